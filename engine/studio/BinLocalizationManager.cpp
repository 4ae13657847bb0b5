/*
 * Loads a table of translated texts from a FlatBuffers file and looks texts up by key. A load
 * checks the whole buffer before following any offset in it, then copies the strings out, so the
 * table does not depend on the file's bytes afterwards. Readers reach the table through
 * currentLocalizationManager, which falls back to the binary singleton.
 */
#include "engine/studio/BinLocalizationManager.h"

#include "engine/base/Data.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/studio/schema/LayoutFile_generated.h"

namespace axstudio
{

namespace
{

BinLocalizationManager* binLocalizationManagerInstance = nullptr;
ILocalizationManager* currentLocalizationManagerInstance = nullptr;

} // namespace

BinLocalizationManager* BinLocalizationManager::getInstance()
{
    if (binLocalizationManagerInstance == nullptr)
        binLocalizationManagerInstance = new BinLocalizationManager();
    return binLocalizationManagerInstance;
}

bool BinLocalizationManager::loadLanguageFile(std::string_view fileName)
{
    // Cleared before the read, so none of the early returns below can leave texts of the previous
    // language behind.
    _localizationStrings.clear();
    const ax::Data data = ax::FileUtils::getInstance()->getDataFromFile(fileName);
    if (data.isNull())
    {
        AXLOGW("{}BinLocalizationManager::loadLanguageFile: can't read \"{}\"\n", fileName);
        return false;
    }
    // The file comes from outside: its offsets are checked before anything is read.
    flatbuffers::Verifier verifier(data.getBytes(), data.getSize());
    // The null argument means that no file identifier is asked for; only the structure is
    // verified.
    if (!verifier.VerifyBuffer<fbs::LanguageSet>(nullptr))
    {
        AXLOGW("{}BinLocalizationManager::loadLanguageFile: \"{}\" is not a language file\n", fileName);
        return false;
    }
    const auto* items = flatbuffers::GetRoot<fbs::LanguageSet>(data.getBytes())->languageItems();
    if (items == nullptr || items->size() == 0)
    {
        AXLOGW("{}BinLocalizationManager::loadLanguageFile: \"{}\" holds no items\n", fileName);
        return false;
    }
    for (const fbs::LanguageItem* item : *items)
    {
        if (item == nullptr || item->key() == nullptr || item->key()->size() == 0)
            continue;
        const flatbuffers::String* value = item->value();
        // An item without a value is stored as an empty text, so its lookup gives an empty string
        // and not the key.
        _localizationStrings.insert_or_assign(item->key()->str(),
                                              value != nullptr ? value->str() : std::string());
    }
    return true;
}

std::string BinLocalizationManager::getLocalizedString(std::string_view key) const
{
    // The map is keyed by std::string and has no lookup by view, so each call builds a temporary
    // key.
    const auto found = _localizationStrings.find(std::string(key));
    return found != _localizationStrings.end() ? found->second : std::string(key);
}

ILocalizationManager* currentLocalizationManager()
{
    if (currentLocalizationManagerInstance == nullptr)
        currentLocalizationManagerInstance = BinLocalizationManager::getInstance();
    return currentLocalizationManagerInstance;
}

} // namespace axstudio
