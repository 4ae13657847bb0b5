#pragma once

// Reading and writing of the manifests' JSON, shared by Manifest and VKManifest; included
// only by their sources.

#include "game/resources/ManifestFields.h"

#include <rapidjson/document.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ax
{
class FileUtils;
}

namespace ax::extension
{

struct ManifestDocument
{
    rapidjson::Document json;
    // The objects of json's "assets" by key (the first of a repeated key), made on first use and
    // dropped with the document: finding a member of a large object one by one is linear.
    std::unordered_map<std::string, rapidjson::Value*> assetIndex;
    bool assetsIndexed = false;
};

namespace manifestjson
{

// Deeper documents are not taken: writing a document back recurses once per level.
inline constexpr size_t kMaxDepth = 512;

struct ParseResult
{
    bool ok = false;
    int code = 0;
    size_t offset = 0;
    bool tooDeep = false;
};

// Parses the text into the document; on failure the document holds null.
ParseResult parse(rapidjson::Document& document, std::string_view text);

struct FileRead
{
    // False when the file does not exist.
    bool found = false;
    std::string text;
    ParseResult parse;
};

// Empties the document, then reads and parses the file when it exists and is not empty; a
// document nested too deep gets one log line naming the owner and the path.
FileRead readDocument(FileUtils* files, std::string_view owner, std::string_view path,
                      rapidjson::Document& document);

// RapidJSON's pretty form: four spaces per level, no final line break.
std::string toPrettyText(const rapidjson::Document& document);

inline const rapidjson::Value* member(const rapidjson::Value& object, const char* name)
{
    const auto found = object.FindMember(name);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

inline void copyString(const rapidjson::Value& object, const char* name, std::string& field)
{
    const rapidjson::Value* value = member(object, name);
    if (value && value->IsString())
        field.assign(value->GetString(), value->GetStringLength());
}

inline std::string text(const rapidjson::Value& value)
{
    return std::string(value.GetString(), value.GetStringLength());
}

// The keys both asset entries read alike; false when the value is not an object, which
// leaves the entry at its defaults.
template <typename Entry>
bool readCommonAssetKeys(const std::string& key, const rapidjson::Value& value, Entry& entry)
{
    entry.path = key;
    if (!value.IsObject())
        return false;
    copyString(value, "md5", entry.md5);
    copyString(value, "path", entry.path);
    if (const rapidjson::Value* compressed = member(value, "compressed"); compressed && compressed->IsBool())
        entry.compressed = compressed->GetBool();
    return true;
}

template <typename Entry>
void readVersionFields(const rapidjson::Value& object, ManifestFields<Entry>& fields)
{
    copyString(object, "remoteManifestUrl", fields.manifestFileUrl);
    copyString(object, "remoteVersionUrl", fields.versionFileUrl);
    copyString(object, "version", fields.version);
    const rapidjson::Value* groups = member(object, "groupVersions");
    if (groups && groups->IsObject())
    {
        for (const auto& group : groups->GetObject())
        {
            std::string name = text(group.name);
            fields.groups.push_back(name);
            fields.groupVersions.emplace(std::move(name), group.value.IsString() ? text(group.value) : "0");
        }
    }
    copyString(object, "engineVersion", fields.engineVersion);
    fields.versionLoaded = true;
}

// readAsset(key, value) builds one entry; value may be of any JSON type.
template <typename Entry, typename ReadAsset>
void readManifestFields(const rapidjson::Value& object, ManifestFields<Entry>& fields, ReadAsset readAsset)
{
    readVersionFields(object, fields);
    const rapidjson::Value* packageUrl = member(object, "packageUrl");
    if (packageUrl && packageUrl->IsString())
    {
        fields.packageUrl = text(*packageUrl);
        if (!fields.packageUrl.empty() && fields.packageUrl.back() != '/')
            fields.packageUrl.push_back('/');
    }
    const rapidjson::Value* assets = member(object, "assets");
    if (assets && assets->IsObject())
    {
        for (const auto& asset : assets->GetObject())
        {
            std::string key = text(asset.name);
            if (fields.assets.count(key))
                continue;
            Entry entry = readAsset(key, asset.value);
            fields.assets.emplace(std::move(key), std::move(entry));
        }
    }
    const rapidjson::Value* searchPaths = member(object, "searchPaths");
    if (searchPaths && searchPaths->IsArray())
    {
        for (const auto& path : searchPaths->GetArray())
            if (path.IsString())
                fields.searchPaths.push_back(text(path));
    }
    fields.loaded = true;
}

template <typename Entry>
void resetFields(ManifestFields<Entry>& fields, rapidjson::Document& document)
{
    if (!fields.versionLoaded && !fields.loaded)
        return;
    fields.groups.clear();
    fields.groupVersions.clear();
    fields.manifestFileUrl.clear();
    fields.versionFileUrl.clear();
    fields.version.clear();
    fields.engineVersion.clear();
    fields.versionLoaded = false;
    if (fields.loaded)
    {
        fields.assets.clear();
        fields.searchPaths.clear();
        rapidjson::Document().Swap(document);
        fields.loaded = false;
    }
}

} // namespace manifestjson
} // namespace ax::extension
