#pragma once

// Reading and writing of the manifests' JSON, shared by Manifest and VKManifest; included
// only by their sources.

#include "engine/base/JsonReader.h"
#include "game/resources/ManifestFields.h"

#include <rapidjson/document.h>

#include <cstddef>
#include <new>
#include <optional>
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
    ax::JsonDocument json;
    // The objects of json's "assets" by key (the first of a repeated key), made on first use and
    // dropped with the document: finding a member of a large object one by one is linear.
    std::unordered_map<std::string, ax::JsonValue*> assetIndex;
    bool assetsIndexed = false;
};

namespace manifestjson
{

// Deeper documents are not taken: writing a document back recurses once per level.
inline constexpr size_t kMaxDepth = 512;

// The most assets, groups and search paths one manifest may list. Each asset becomes an entry,
// and an update adds a change and a download of it; a manifest that lists more is refused
// whole, so that what the largest manifest the reader takes builds stays a few times its text.
inline constexpr size_t kMaxAssets = 500000;
inline constexpr size_t kMaxGroups = 4096;
inline constexpr size_t kMaxSearchPaths = 4096;

struct ParseResult
{
    bool ok = false;
    // RapidJSON's error code and offset when the text is no JSON.
    int code = 0;
    size_t offset = 0;
    bool tooDeep = false;
    // The reader's verdict: a syntax error, or a refused size or a parse out of memory (which
    // readDocument reports).
    JsonReadResult read;
};

// Parses the text into the document; on failure the document holds null.
ParseResult parse(ax::JsonDocument& document, std::string_view text);

struct FileRead
{
    // False when the file does not exist.
    bool found = false;
    // Empty when the file is empty or larger than the reader takes (parse.read says TooLarge).
    std::string text;
    ParseResult parse;
};

// Empties the document, then reads and parses the file when it exists and is not empty; a
// document nested too deep, larger than the reader takes or out of memory gets one log line
// naming the owner and the path (one that is no JSON is the owner's to report).
FileRead readDocument(FileUtils* files, std::string_view owner, std::string_view path,
                      ax::JsonDocument& document);

// The text a manifest is stored as: RapidJSON's pretty form (four spaces per level, no final
// line break) when that is within the reader's bound, else the compact form; a deep document
// indents to far more than the text it was read from. Empty when neither is within the bound
// or the text does not fit in memory; whyNot then says which, for the caller's own line.
std::optional<std::string> toStoredText(const ax::JsonDocument& document, std::string* whyNot = nullptr);

inline const ax::JsonValue* member(const ax::JsonValue& object, const char* name)
{
    const auto found = object.FindMember(name);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

inline void copyString(const ax::JsonValue& object, const char* name, std::string& field)
{
    const ax::JsonValue* value = member(object, name);
    if (value && value->IsString())
        field.assign(value->GetString(), value->GetStringLength());
}

inline std::string text(const ax::JsonValue& value)
{
    return std::string(value.GetString(), value.GetStringLength());
}

// The keys both asset entries read alike; false when the value is not an object, which
// leaves the entry at its defaults.
template <typename Entry>
bool readCommonAssetKeys(const std::string& key, const ax::JsonValue& value, Entry& entry)
{
    entry.path = key;
    if (!value.IsObject())
        return false;
    copyString(value, "md5", entry.md5);
    copyString(value, "path", entry.path);
    if (const ax::JsonValue* compressed = member(value, "compressed"); compressed && compressed->IsBool())
        entry.compressed = compressed->GetBool();
    return true;
}

template <typename Entry>
void readVersionFields(const ax::JsonValue& object, ManifestFields<Entry>& fields)
{
    copyString(object, "remoteManifestUrl", fields.manifestFileUrl);
    copyString(object, "remoteVersionUrl", fields.versionFileUrl);
    copyString(object, "version", fields.version);
    const ax::JsonValue* groups = member(object, "groupVersions");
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
void readManifestFields(const ax::JsonValue& object, ManifestFields<Entry>& fields, ReadAsset readAsset)
{
    readVersionFields(object, fields);
    const ax::JsonValue* packageUrl = member(object, "packageUrl");
    if (packageUrl && packageUrl->IsString())
    {
        fields.packageUrl = text(*packageUrl);
        if (!fields.packageUrl.empty() && fields.packageUrl.back() != '/')
            fields.packageUrl.push_back('/');
    }
    const ax::JsonValue* assets = member(object, "assets");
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
    const ax::JsonValue* searchPaths = member(object, "searchPaths");
    if (searchPaths && searchPaths->IsArray())
    {
        for (const auto& path : searchPaths->GetArray())
            if (path.IsString())
                fields.searchPaths.push_back(text(path));
    }
    fields.loaded = true;
}

// One line: "<owner>: "<path>" is not read: <why>".
void logNotRead(std::string_view owner, std::string_view path, std::string_view why);

// Why the document lists more than a manifest may ("600000 assets, more than the 500000 a
// manifest may list"); none when it is within the bounds.
std::optional<std::string> overListBounds(const ax::JsonValue& object);

template <typename Entry>
void dropFields(ManifestFields<Entry>& fields, ax::JsonDocument& document)
{
    fields.groups.clear();
    fields.groupVersions.clear();
    fields.assets.clear();
    fields.searchPaths.clear();
    fields.versionLoaded = false;
    fields.loaded = false;
    ax::JsonDocument().Swap(document);
}

// Runs read() (which fills the fields from the document) when the document is an object within
// the list bounds. A document past them, or whose fields do not fit in memory, leaves the
// manifest unloaded (fields dropped, document emptied) with one line naming the owner and the
// path; false then.
template <typename Entry, typename Read>
bool buildFields(ax::JsonDocument& document, ManifestFields<Entry>& fields, std::string_view owner,
                 std::string_view path, Read read)
{
    if (!document.IsObject())
        return false;
    if (const std::optional<std::string> over = overListBounds(document))
    {
        logNotRead(owner, path, *over);
        dropFields(fields, document);
        return false;
    }
    try
    {
        read();
        return true;
    }
    catch (const std::bad_alloc&)
    {
        dropFields(fields, document);
        logNotRead(owner, path, "its entries do not fit in memory");
        return false;
    }
}

template <typename Entry>
void resetFields(ManifestFields<Entry>& fields, ax::JsonDocument& document)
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
        ax::JsonDocument().Swap(document);
        fields.loaded = false;
    }
}

} // namespace manifestjson
} // namespace ax::extension
