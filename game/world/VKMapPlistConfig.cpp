/*
 * Reads the atlas configuration from JSON into one list of image runs per layer and answers
 * lookups by scanning a list from the front. LoadFile empties everything first and sets the loaded
 * mark last, so an early return leaves an empty, unloaded configuration. The entry pointers that
 * lookups return point into those lists and do not survive the next LoadFile.
 */
#include "game/world/VKMapPlistConfig.h"

#include "engine/base/FileUtils.h"
#include "engine/base/JsonReader.h"
#include "engine/base/Log.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <utility>

namespace
{

const MapPlistEntry* mapPlistFind(const std::vector<MapPlistEntry>& entries, int32_t file, int32_t image)
{
    // Both ends of a run count: one from 0 to 99 covers image 99, and image 100 needs another
    // entry. Where runs overlap, the earlier entry wins.
    for (const MapPlistEntry& entry : entries)
        if (entry.index == file && entry.start <= image && image <= entry.end)
            return &entry;
    return nullptr;
}

bool mapPlistInt(const ax::JsonValue& object, const char* name, int32_t& field)
{
    // IsInt refuses strings, fractions, numbers beyond 32 bits and even 1.0; the field then keeps
    // its value.
    const auto member = object.FindMember(name);
    if (member == object.MemberEnd() || !member->value.IsInt())
        return false;
    field = member->value.GetInt();
    return true;
}

void mapPlistReadLayer(const ax::JsonValue& root, const char* name, std::vector<MapPlistEntry>& entries)
{
    // A layer that is absent or not an array stays empty, and the file still counts as loaded.
    const auto member = root.FindMember(name);
    if (member == root.MemberEnd() || !member->value.IsArray())
        return;
    for (const ax::JsonValue& element : member->value.GetArray())
    {
        if (!element.IsObject())
            continue;
        MapPlistEntry entry;
        if (!mapPlistInt(element, "index", entry.index) || !mapPlistInt(element, "start", entry.start) ||
            !mapPlistInt(element, "end", entry.end))
            continue;
        // The "md5" text is optional: an entry without it is kept with an empty one.
        const auto md5 = element.FindMember("md5");
        if (md5 != element.MemberEnd() && md5->value.IsString())
            entry.md5.assign(md5->value.GetString(), md5->value.GetStringLength());
        entries.push_back(std::move(entry));
    }
}

} // namespace

VKMapPlistConfig::VKMapPlistConfig(std::string_view path)
{
    if (!path.empty())
        LoadFile(path);
}

void VKMapPlistConfig::LoadFile(std::string_view path)
{
    _loaded = false;
    _objects.clear();
    _smallTiles.clear();
    _tiles.clear();
    _parseError = 0;
    _parseErrorOffset = 0;

    ax::FileUtils* files = ax::FileUtils::getInstance();
    if (!files || !files->isFileExist(path))
        return;
    const std::string text = files->getStringFromFile(path);
    if (text.empty())
    {
        AXLOGD("{}Fail to retrieve local file content: {}\n", path);
        return;
    }
    ax::JsonDocument document;
    const ax::JsonReadResult read = ax::readJson(document, text);
    if (read.failure == ax::JsonReadResult::Failure::Syntax)
    {
        _parseError = static_cast<int32_t>(read.parseCode);
        _parseErrorOffset = read.offset;
        // The log shows up to 10 characters from just before the error: offset 20 starts at 19,
        // offset 0 at 0. Capping at the text's size keeps substr from throwing.
        const size_t from = std::min(_parseErrorOffset == 0 ? 0 : _parseErrorOffset - 1, text.size());
        AXLOGE("{}File parse error {} at <{}>\n", _parseError, std::string_view(text).substr(from, 10));
        return;
    }
    if (!read.ok())
    {
        // Not a syntax error: rapidjson's "terminated" code, so the caller still sees a failed parse.
        _parseError = static_cast<int32_t>(rapidjson::kParseErrorTermination);
        AXLOGE("{}VKMapPlistConfig: \"{}\" is not read: {}\n", path, read.reason());
        return;
    }
    // FindMember needs an object, so other roots stop here. The parse error stays 0 in this case,
    // and only isLoaded tells the failure.
    if (!document.IsObject())
        return;
    mapPlistReadLayer(document, "objs", _objects);
    mapPlistReadLayer(document, "smtiles", _smallTiles);
    mapPlistReadLayer(document, "tiles", _tiles);
    _loaded = true;
}

const MapPlistEntry* VKMapPlistConfig::FindObject(int32_t file, int32_t image) const
{
    return mapPlistFind(_objects, file, image);
}

const MapPlistEntry* VKMapPlistConfig::FindSmallTile(int32_t file, int32_t image) const
{
    return mapPlistFind(_smallTiles, file, image);
}

const MapPlistEntry* VKMapPlistConfig::FindTile(int32_t file, int32_t image) const
{
    return mapPlistFind(_tiles, file, image);
}
