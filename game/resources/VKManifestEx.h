#pragma once

#include "engine/base/Data.h"
#include "engine/base/Object.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct WebResGroupRecord
{
    uint32_t count = 0;
    std::string name;
    uint64_t offset = 0;
};

struct WebResDirEntry
{
    std::string dir;
    std::vector<std::string> names;
};

// One web-resource index ("webres_project.bin" or "webres_cache.bin") in memory.
//
// - load reads the whole file and parses only its group table; a group's file list is
//   parsed when one of its paths is first looked up, and only once.
// - A load that reads a file starts from an empty index; a missing file changes nothing but
//   the URLs.
// - save writes the directories read or added in this run, nothing else.
// - Every offset and length of the file is checked against the bytes read; a damaged list
//   ends at its last complete entry. Lists that overlap (two groups at one offset, or a list
//   running into the next group's) refuse the whole index, at load or at that group's first
//   lookup: each list is read from its own bytes, so all of them together stay within the
//   file. One thread at a time.
class VKManifestEx : public ax::Object
{
public:
    static constexpr size_t kHeaderSize = 21;
    static constexpr size_t kGroupRecordSize = 62;
    static constexpr size_t kGroupNameSize = 50;
    static constexpr uint32_t kFormatTag = 0x01350000;

    VKManifestEx();
    ~VKManifestEx() override;

    void load(std::string_view baseUrl, std::string_view indexPath);
    // The path when the index lists it, else "".
    std::string find(std::string_view path);
    void addEntry(std::string_view path);
    void save(std::string_view path) const;
    bool saveRawData(std::string_view path) const;

    bool isLoaded() const { return loaded; }
    const std::string& getAssetsUrl() const { return assetsUrl; }

private:
    void loadGroup(const std::string& dir);
    void readGroupTable();
    // Drops everything read from the file, with one line saying why.
    void refuse(std::string_view why);

    std::map<std::string, WebResDirEntry, std::less<>> dirs;
    std::map<std::string, WebResGroupRecord, std::less<>> groups;
    bool loaded = false;
    std::string indexPath;
    bool isCache = false;
    ax::Data rawData;
    std::string assetsUrl;
    std::string projectManifestUrl;
    std::string versionManifestUrl;
    std::map<std::string, std::string, std::less<>> names;
    std::map<std::string, std::string, std::less<>> added;
    // Groups whose lists have been parsed: a miss in one of them needs no second read.
    std::set<std::string, std::less<>> groupsRead;
    // The list offsets of the groups with entries, sorted: a list ends where the next begins.
    std::vector<uint64_t> listStarts;
};
