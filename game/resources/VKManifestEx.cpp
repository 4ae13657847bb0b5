/*
 * Reads a binary index of resource paths into memory, answers whether it lists a path, and writes
 * a new index from the paths gathered in this run. Loading keeps the raw bytes and decodes the
 * group table; a lookup then decodes the one group named by the path's directory and remembers its
 * paths. Paths added by the caller go into a separate map that lookups try first, and into the
 * directory lists that saving writes. Look a path up before adding it: a group's list is not
 * merged into a directory entry that already exists.
 */
#include "game/resources/VKManifestEx.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace
{

constexpr std::string_view kWebResKind = "webres_version";
constexpr std::string_view kCacheIndexName = "webres_cache.bin";
constexpr std::string_view kMiniMapGroup = "scene/uiminimap";
constexpr size_t kMaxWrittenGroups = 255;

// Numbers in the file are little-endian and may stand at odd addresses, as the tag at byte 1 does,
// so they are put together byte by byte instead of being cast.
uint32_t webResU32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

uint64_t webResU64(const uint8_t* at)
{
    return uint64_t(webResU32(at)) | uint64_t(webResU32(at + 4)) << 32;
}

// Overwrites four bytes that must already exist in the string, lowest byte first: kFormatTag,
// 0x01350000, becomes 00 00 35 01.
void webResPutU32(std::string& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>(value >> (8 * i));
}

void webResAppendU32(std::string& out, uint32_t value)
{
    out.append(4, '\0');
    webResPutU32(out, out.size() - 4, value);
}

// The text up to the first NUL within the field.
std::string_view webResField(const uint8_t* at, size_t size)
{
    const auto* text = reinterpret_cast<const char*>(at);
    const void* nul = std::memchr(text, 0, size);
    return std::string_view(text, nul ? static_cast<const char*>(nul) - text : size);
}

// The position of the last "/" or backslash, npos when there is neither.
size_t webResLastSeparator(std::string_view path)
{
    return path.find_last_of("/\\");
}

} // namespace

VKManifestEx::VKManifestEx() = default;

VKManifestEx::~VKManifestEx() = default;

void VKManifestEx::load(std::string_view baseUrl, std::string_view path)
{
    indexPath = std::string(path);
    const size_t separator = webResLastSeparator(path);
    // A bare file name has no separator and does not count as the cache index;
    // "official/webres_cache.bin" does, its name starting at position 9.
    const bool cacheName =
        separator != std::string_view::npos && path.substr(separator + 1) == kCacheIndexName;
    if (cacheName)
        isCache = true;

    ax::FileUtils* files = ax::FileUtils::getInstance();
    if (files && files->isFileExist(path))
    {
        // The records of an earlier file would point into the new bytes: start empty.
        dirs.clear();
        groups.clear();
        names.clear();
        added.clear();
        groupsRead.clear();
        listStarts.clear();
        loaded = false;
        isCache = cacheName;
        rawData = files->getDataFromFile(path);
        readGroupTable();
    }

    if (!baseUrl.empty())
    {
        const std::string base(baseUrl);
        assetsUrl = base + "/assets/";
        projectManifestUrl = base + "/webres_project.manifest";
        versionManifestUrl = base + "/webres_version.manifest";
    }
}

void VKManifestEx::readGroupTable()
{
    const uint8_t* bytes = rawData.getBytes();
    const size_t size = rawData.getSize();
    // The size test comes first because the other two read as far as byte 20. A file that fails
    // here leaves the index empty and not loaded.
    if (size <= 20 || webResField(bytes + 5, 16) != kWebResKind || webResU32(bytes + 1) != kFormatTag)
        return;
    const uint64_t count = bytes[0];
    for (uint64_t i = 0; i < count; ++i)
    {
        const uint64_t at = kHeaderSize + kGroupRecordSize * i;
        // A table cut short keeps its complete records: with a count of 3 and 150 bytes, the
        // records at 21 and 83 fit (the second ends at 145), while the third would need 207.
        if (at + kGroupRecordSize > size)
            break;
        const uint8_t* record = bytes + at;
        WebResGroupRecord group;
        group.count = webResU32(record);
        group.name = std::string(webResField(record + 4, kGroupNameSize));
        group.offset = webResU64(record + 4 + kGroupNameSize);
        const std::string name = group.name;
        groups.emplace(name, std::move(group));
    }
    // A list past the end reads nothing, so only those within the file can overlap.
    for (const auto& [name, group] : groups)
        if (group.count > 0 && (group.offset & 0xffffffffu) < size)
            listStarts.push_back(group.offset & 0xffffffffu);
    // Two steps rely on the order: adjacent_find sees equal offsets only as neighbours, and
    // loadGroup finds the next list's start with a binary search.
    std::sort(listStarts.begin(), listStarts.end());
    const auto shared = std::adjacent_find(listStarts.begin(), listStarts.end());
    if (shared != listStarts.end())
    {
        refuse(fmt::format("two groups list their entries at offset {}", *shared));
        return;
    }
    // Set before the group below is read, because loadGroup may refuse the index and must have the
    // last word on this flag.
    loaded = true;
    if (isCache && groups.count(kMiniMapGroup))
        loadGroup(std::string(kMiniMapGroup));
}

void VKManifestEx::loadGroup(const std::string& dir)
{
    const auto found = groups.find(dir);
    if (found == groups.end())
        return;
    // Marked before parsing, so a list that ends early at a damaged entry is not parsed again at
    // each miss.
    groupsRead.insert(dir);
    const uint8_t* bytes = rawData.getBytes();
    const uint64_t size = rawData.getSize();
    uint64_t off = found->second.offset & 0xffffffffu;
    const auto next = std::upper_bound(listStarts.begin(), listStarts.end(), off);
    const uint64_t end = next != listStarts.end() ? std::min(*next, size) : size;
    std::vector<std::string> list;
    for (uint32_t i = 0; i < found->second.count; ++i)
    {
        // Tested in this order because the subtraction is unsigned and would wrap once off has
        // passed size.
        if (off >= size || size - off < 4)
            break;
        if (off >= end)
        {
            refuse(fmt::format("the list of group \"{}\" runs into the next group's", dir));
            return;
        }
        const uint64_t length = webResU32(bytes + off);
        const uint64_t start = off + 4;
        if (size - start < length + 1)
            break;
        const void* nul = std::memchr(bytes + start, 0, size - start);
        if (!nul)
            break;
        if (start > end || end - start < length + 1)
        {
            refuse(fmt::format("the list of group \"{}\" runs into the next group's", dir));
            return;
        }
        std::string path(reinterpret_cast<const char*>(bytes + start),
                         static_cast<const uint8_t*>(nul) - (bytes + start));
        names.emplace(path, dir);
        list.push_back(std::move(path));
        // The stored length leaves out the closing NUL: an entry at 100 with length 5 has its text
        // at 104 to 108 and its NUL at 109, so the next one starts at 110.
        off = start + length + 1;
    }
    if (!dirs.count(dir))
        dirs.emplace(dir, WebResDirEntry{dir, std::move(list)});
}

// The paths in added survive, yet find answers "" until addEntry or a new load sets loaded again.
// Callers must return at once, since their iterators into groups are gone.
void VKManifestEx::refuse(std::string_view why)
{
    AXLOGW("{}VKManifestEx: {} in \"{}\"; the index is refused\n", why, indexPath);
    dirs.clear();
    groups.clear();
    names.clear();
    groupsRead.clear();
    listStarts.clear();
    loaded = false;
}

std::string VKManifestEx::find(std::string_view path)
{
    if (!loaded)
        return {};
    if (added.find(path) != added.end())
        return std::string(path);
    const size_t separator = webResLastSeparator(path);
    if (separator == std::string_view::npos)
        return {};
    if (names.find(path) != names.end())
        return std::string(path);
    const std::string_view dir = path.substr(0, separator);
    if (groupsRead.find(dir) != groupsRead.end())
        return {};
    loadGroup(std::string(dir));
    // Looked up afresh because loadGroup may have added the path, found no such group, or refused
    // the index and emptied names.
    return names.find(path) != names.end() ? std::string(path) : std::string();
}

void VKManifestEx::addEntry(std::string_view path)
{
    // An index whose file was missing becomes usable with its first added path; find would
    // otherwise go on answering "".
    loaded = true;
    if (added.find(path) == added.end())
        added.emplace(std::string(path), std::string(path));
    const size_t separator = webResLastSeparator(path);
    // A path without a directory can be found in this run but is not saved, since the file keeps
    // paths by directory.
    if (separator == std::string_view::npos)
        return;
    const std::string dir(path.substr(0, separator));
    auto entry = dirs.find(dir);
    if (entry == dirs.end())
        entry = dirs.emplace(dir, WebResDirEntry{dir, {}}).first;
    std::vector<std::string>& list = entry->second.names;
    if (std::find(list.begin(), list.end(), path) == list.end())
        list.emplace_back(path);
}

void VKManifestEx::save(std::string_view path) const
{
    std::vector<const WebResDirEntry*> written;
    for (const auto& [dir, entry] : dirs)
    {
        // The name field keeps at least one NUL: 49 bytes fit, 50 do not.
        if (dir.size() >= kGroupNameSize)
        {
            AXLOGW("{}VKManifestEx::save: the directory \"{}\" is longer than an index holds; left out of "
                   "\"{}\"\n",
                   dir, path);
            continue;
        }
        written.push_back(&entry);
    }
    // The header holds the number of groups in one byte.
    if (written.size() > kMaxWrittenGroups)
    {
        AXLOGW("{}VKManifestEx::save: {} directories, of which an index holds {}; \"{}\" gets the first of "
               "them\n",
               written.size(), kMaxWrittenGroups, path);
        written.resize(kMaxWrittenGroups);
    }

    // Header and table are laid out first, zero-filled, so unused name bytes are already NUL. Two
    // directories take 21 + 2 * 62 = 145 bytes, which makes 145 the offset of the first list.
    std::string out(kHeaderSize + kGroupRecordSize * written.size(), '\0');
    out[0] = static_cast<char>(written.size());
    webResPutU32(out, 1, kFormatTag);
    std::memcpy(out.data() + 5, kWebResKind.data(), kWebResKind.size());
    for (size_t i = 0; i < written.size(); ++i)
    {
        const size_t record = kHeaderSize + kGroupRecordSize * i;
        webResPutU32(out, record, static_cast<uint32_t>(written[i]->names.size()));
        std::memcpy(out.data() + record + 4, written[i]->dir.data(), written[i]->dir.size());
    }
    // A second pass fills in the offsets, because a list's position is known only when the lists
    // before it have been appended.
    for (size_t i = 0; i < written.size(); ++i)
    {
        const uint64_t offset = out.size();
        const size_t field = kHeaderSize + kGroupRecordSize * i + 4 + kGroupNameSize;
        webResPutU32(out, field, static_cast<uint32_t>(offset));
        webResPutU32(out, field + 4, static_cast<uint32_t>(offset >> 32));
        for (const std::string& name : written[i]->names)
        {
            webResAppendU32(out, static_cast<uint32_t>(name.size()));
            out += name;
            out.push_back('\0');
        }
    }
    ax::FileUtils::writeBinaryToFile(out.data(), out.size(), path);
}

bool VKManifestEx::saveRawData(std::string_view path) const
{
    ax::FileUtils* files = ax::FileUtils::getInstance();
    return files && files->writeDataToFile(rawData, path);
}
