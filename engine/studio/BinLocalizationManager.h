#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace axstudio
{

// What the text readers ask for a localised text: the translation of its key.
class ILocalizationManager
{
public:
    virtual ~ILocalizationManager() = default;

    virtual bool loadLanguageFile(std::string_view fileName) = 0;
    // The stored text, or the key itself when the table has none for it.
    virtual std::string getLocalizedString(std::string_view key) const = 0;
};

// The key-to-text table of a binary language file (a FlatBuffers `LanguageSet`).
//
// - A process-wide singleton on the main thread, never destroyed.
// - Each load replaces the whole table; a failed load leaves it empty. A later item of the
//   same key wins; items with an empty key are skipped.
class BinLocalizationManager : public ILocalizationManager
{
public:
    static BinLocalizationManager* getInstance();

    // True when the file's item list has an entry, even if no key was stored.
    bool loadLanguageFile(std::string_view fileName) override;
    std::string getLocalizedString(std::string_view key) const override;

private:
    BinLocalizationManager() = default;

    std::unordered_map<std::string, std::string> _localizationStrings;
};

// The installed manager; the binary one, installed on first use, while there is none.
ILocalizationManager* currentLocalizationManager();

} // namespace axstudio
