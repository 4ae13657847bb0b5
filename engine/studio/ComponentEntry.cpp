/*
 * Reads a component's scene-file entry into one plain struct, so that the caller need not care
 * which form the file had. A JSON entry is looked up by key, a binary one by member position, with
 * the count checked before a member is touched. Missing required parts give an empty optional;
 * missing optional parts stay unset in the result.
 */
#include "engine/studio/ComponentEntry.h"

#include "engine/base/Utils.h"
#include "engine/studio/AxonLoader.h"
#include "engine/studio/ComponentSource.h"
#include "engine/studio/DictionaryHelper.h"

#include <rapidjson/document.h>

namespace axstudio
{

namespace
{

std::optional<std::string> componentEntryString(const ax::JsonValue& object, const char* key)
{
    const char* text = DictionaryHelper::getInstance()->getStringValue(object, key);
    if (text == nullptr)
        return std::nullopt;
    return std::string(text);
}

} // namespace

std::optional<std::string> ComponentEntry::binaryText(const ComponentSource& source, int position)
{
    // The count guards the index: with 5 members, position 4 is read and position 5 gives nothing.
    if (source.axonNode == nullptr || source.axonLoader == nullptr || position >= source.axonMemberCount)
        return std::nullopt;
    return std::string(source.axonNode[position].getValue(source.axonLoader));
}

std::optional<ComponentEntry> ComponentEntry::read(const ComponentSource* source, int fileDataPosition)
{
    if (source == nullptr)
        return std::nullopt;
    ComponentEntry entry;
    // The JSON form is tried first and decides the result alone; a failure in it does not fall
    // through to the binary form.
    if (source->jsonValue != nullptr)
    {
        const ax::JsonValue& object = *source->jsonValue;
        auto className = componentEntryString(object, "classname");
        if (!className)
            return std::nullopt;
        entry.className = std::move(*className);
        entry.name = componentEntryString(object, "name");
        const ax::JsonValue& fileData = DictionaryHelper::getInstance()->getSubDictionary(object, "fileData");
        if (!fileData.IsObject())
            return std::nullopt;
        entry.path = componentEntryString(fileData, "path");
        entry.plistFile = componentEntryString(fileData, "plistFile");
        // A missing type stays at -1, which is neither the plain-file value 0 nor the sheet value
        // 1 that ComRender accepts.
        entry.resourceType = DictionaryHelper::getInstance()->getIntValue(fileData, "resourceType", -1);
        return entry;
    }
    if (source->axonNode == nullptr || source->axonLoader == nullptr)
        return std::nullopt;
    entry.binary = true;
    auto className = binaryText(*source, 1);
    // The file data's position is checked here because the node is indexed directly below, without
    // binaryText.
    if (!className || fileDataPosition >= source->axonMemberCount)
        return std::nullopt;
    entry.className = std::move(*className);
    entry.name = binaryText(*source, 2);
    AxonLoader* loader = source->axonLoader;
    stExpAxonNode& fileDataNode = source->axonNode[fileDataPosition];
    const int count = fileDataNode.getChildCount();
    if (count == 0)
        return std::nullopt;
    stExpAxonNode* fileData = fileDataNode.getChildArray(loader);
    entry.path = std::string(fileData[0].getValue(loader));
    // The file data is positional: path, plist, resource type. With two children the path and
    // plist are set and the type keeps its default of -1.
    if (count > 1)
        entry.plistFile = std::string(fileData[1].getValue(loader));
    if (count > 2)
        entry.resourceType = ax::utils::parseInteger(fileData[2].getValue(loader));
    return entry;
}

} // namespace axstudio
