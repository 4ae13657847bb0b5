/*
 * Reads a module's manifest or version file into a table of fields, compares it with another
 * manifest, and derives download entries and search paths from it. A read fills two stores: the
 * fields that the queries use, and the JSON document they came from. setAssetState writes to both,
 * so queries see a state at once and storeToFile can save it for a later read.
 * collectPendingDownloads passes over assets whose state is Unrecorded, so states have to be read
 * or set before it. Local paths are plain joins of the local root and a checked relative path.
 */
#include "game/resources/Manifest.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "game/resources/ManifestJson.h"

#include <algorithm>
#include <climits>

namespace ax::extension
{

namespace
{

constexpr std::string_view kDefaultManifest =
    R"({"version":"0.0.0.0","assets":{},"engineVersion":"zadodi1.0"})";

// An absolute path or one with a ".." component would reach outside the module root.
bool manifestPathInsideRoot(std::string_view path)
{
    if (FileUtils::isAbsolutePathInternal(path))
        return false;
    size_t start = 0;
    // Whole components are compared, so "a..b/c" passes and "a/../b" does not. The bound includes
    // path.size(), which only adds an empty last component after a trailing separator.
    while (start <= path.size())
    {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = path.size();
        if (path.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// sscanf's "%d.%d.%d.%d": fields that start at 0, the count of fields matched; -1 (sscanf's
// EOF) for a text of white space only, which so compares as 0.0.0.0.
int manifestScanVersion(std::string_view text, int (&fields)[4])
{
    if (text.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos)
        return -1;
    size_t at = 0;
    int matched = 0;
    for (int i = 0; i < 4; ++i)
    {
        if (i > 0)
        {
            // A missing dot ends the scan but keeps the fields so far: "1.2" matches 2 and
            // compares as 1.2.0.0.
            if (at >= text.size() || text[at] != '.')
                break;
            ++at;
        }
        // As with %d, white space may stand before a number but not before a dot: "1. 2" matches
        // two fields, "1 .2" only one.
        while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
            ++at;
        bool negative = false;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        {
            negative = text[at] == '-';
            ++at;
        }
        if (at >= text.size() || text[at] < '0' || text[at] > '9')
            break;
        long long value = 0;
        // The value stops growing one past INT_MAX, so a long run of digits cannot overflow, and
        // the extra one lets "-2147483648" still come out as INT_MIN after the sign is applied.
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
            value = std::min<long long>(value * 10 + (text[at] - '0'), static_cast<long long>(INT_MAX) + 1);
        value = negative ? -value : value;
        fields[i] = static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
        ++matched;
    }
    return matched;
}

Manifest::AssetEntry manifestReadAsset(const std::string& key, const ax::JsonValue& value)
{
    Manifest::AssetEntry entry;
    if (!manifestjson::readCommonAssetKeys(key, value, entry))
        return entry;
    // Only a whole number that fits an int is taken; 12.5 or 3000000000 leaves the size at 0.
    if (const auto* size = manifestjson::member(value, "size"); size && size->IsInt())
        entry.size = static_cast<float>(size->GetInt());
    // Without an integer state the entry stays Unrecorded, which collectPendingDownloads does not
    // queue.
    if (const auto* state = manifestjson::member(value, "downloadState"); state && state->IsInt())
        entry.downloadState = state->GetInt();
    return entry;
}

std::string manifestWithSlash(std::string path)
{
    // An empty path stays empty, so that joined to the root it gives the root itself and not a
    // doubled slash.
    if (!path.empty() && path.back() != '/')
        path.push_back('/');
    return path;
}

} // namespace

bool Manifest::isPathInsideRoot(std::string_view path)
{
    return manifestPathInsideRoot(path);
}

// Segments are kept on a stack that ".." pops: "a/./b/..//c.png" leaves a and c.png and returns
// "a/c.png", while "a/../../a/x" finds the stack empty at the second ".." and returns nothing.
std::string Manifest::normalisedAssetPath(std::string_view path)
{
    // A NUL is refused because C file calls would stop at it and open a shorter path than the one
    // checked here.
    if (path.empty() || FileUtils::isAbsolutePathInternal(path) || path.find('\0') != std::string_view::npos)
        return {};
    std::vector<std::string_view> segments;
    for (size_t start = 0; start <= path.size();)
    {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view segment = path.substr(start, end - start);
        start = end + 1;
        if (segment.empty() || segment == ".")
            continue;
        if (segment == "..")
        {
            // A step above the root is refused even when a later segment would come back.
            if (segments.empty())
                return {};
            segments.pop_back();
            continue;
        }
        segments.push_back(segment);
    }
    // A path whose last segment is empty or a dot segment names a folder, not a file.
    const size_t lastSeparator = path.find_last_of("/\\");
    const std::string_view last =
        lastSeparator == std::string_view::npos ? path : path.substr(lastSeparator + 1);
    if (segments.empty() || last.empty() || last == "." || last == "..")
        return {};
    std::string joined;
    for (const std::string_view segment : segments)
    {
        if (!joined.empty())
            joined += '/';
        joined += segment;
    }
    return joined;
}

// With the package URL "P/?v=1" and the path "a b.png" the result is "P/a%20b.png?v=1". The path
// must come in unencoded, since a "%" in it is itself written as "%25".
std::string Manifest::assetUrl(std::string_view packageUrl, std::string_view path)
{
    const size_t tail = packageUrl.find_first_of("?#");
    const std::string_view head = packageUrl.substr(0, tail);
    std::string url(head);
    // A byte grows to three characters at most, so this reserve covers the longest result.
    url.reserve(packageUrl.size() + path.size() * 3);
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : path)
    {
        // Plain char may be signed; as unsigned, byte >> 4 stays within 0 to 15 for the table.
        // UTF-8 text is encoded byte by byte.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~')
        {
            url += c;
        }
        else
        {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 15];
        }
    }
    if (tail != std::string_view::npos)
        url.append(packageUrl.substr(tail));
    return url;
}

Manifest::Manifest(std::string_view moduleName, std::string_view baseUrl, std::string_view localRoot)
    : _fileUtils(FileUtils::getInstance()), _localRoot(localRoot),
      _document(std::make_unique<ManifestDocument>())
{
    // Without a name or a base all three URLs stay empty, and the manifest can still be filled
    // from a file.
    if (moduleName.empty() || baseUrl.empty())
        return;
    const std::string base(baseUrl);
    const std::string name(moduleName);
    // The test is on the prefix: names that begin with "dev" share one asset folder and one pair
    // of manifest files, and the name goes into none of the URLs.
    if (moduleName.starts_with("dev"))
    {
        _fields.packageUrl = base + "/assets/";
        _fields.manifestFileUrl = base + "/vk_mod_dev_project.manifest";
        _fields.versionFileUrl = base + "/vk_mod_dev_version.manifest";
    }
    else
    {
        _fields.packageUrl = base + "/assets/" + name + "/";
        _fields.manifestFileUrl = base + "/vk_" + name + "_project.manifest";
        _fields.versionFileUrl = base + "/vk_" + name + "_version.manifest";
    }
}

Manifest::~Manifest() = default;

void Manifest::reset()
{
    manifestjson::resetFields(_fields, _document->json);
    // The index holds pointers into the document, so it has to go whenever the document is
    // replaced; setAssetState builds it again when first needed.
    _document->assetIndex.clear();
    _document->assetsIndexed = false;
}

void Manifest::readJsonFile(std::string_view path)
{
    reset();
    manifestjson::readDocument(_fileUtils, "Manifest", path, _document->json);
}

void Manifest::parseManifestFile(std::string_view path)
{
    readJsonFile(path);
    // A failed read stops before the local root is touched, so the root only follows a document
    // that was really read.
    if (!_document->json.IsObject())
        return;
    const size_t separator = path.find_last_of("/\\");
    // The root keeps its last separator, which later joins rely on: "mods/a/p.manifest" gives
    // "mods/a/". A bare file name leaves the old root in place.
    if (separator != std::string_view::npos)
        _localRoot = std::string(path.substr(0, separator + 1));
    manifestjson::buildFields(
        _document->json, _fields, "Manifest", path,
        [this] { manifestjson::readManifestFields(_document->json, _fields, manifestReadAsset); });
}

// The local root is left alone here, unlike in parseManifestFile, so a version file can be read
// from another folder without moving the module's files.
void Manifest::parseVersionFile(std::string_view path)
{
    readJsonFile(path);
    manifestjson::buildFields(_document->json, _fields, "Manifest", path,
                              [this] { manifestjson::readVersionFields(_document->json, _fields); });
}

void Manifest::loadDefaultManifest()
{
    reset();
    // The text is a constant that parses, so the result is not looked at.
    manifestjson::parse(_document->json, kDefaultManifest);
    manifestjson::readManifestFields(_document->json, _fields, manifestReadAsset);
}

// Versions are compared as text, so "1.0" and "1.0.0" differ here although isNewerThan ranks them
// equal. Groups must be listed in the same order.
bool Manifest::sameVersionAs(const Manifest& other) const
{
    if (_fields.version != other._fields.version || _fields.groups.size() != other._fields.groups.size())
        return false;
    for (size_t i = 0; i < _fields.groups.size(); ++i)
    {
        const std::string& group = _fields.groups[i];
        if (group != other._fields.groups[i])
            return false;
        // A group listed without a version on either side counts as a difference, even when both
        // sides lack it.
        const auto mine = _fields.groupVersions.find(group);
        const auto theirs = other._fields.groupVersions.find(group);
        if (mine == _fields.groupVersions.end() || theirs == other._fields.groupVersions.end() ||
            mine->second != theirs->second)
            return false;
    }
    return true;
}

bool Manifest::isNewerThan(const Manifest& other, const CompareHandle& handle) const
{
    if (handle)
        return handle(_fields.version, other._fields.version) > 0;
    int mine[4] = {};
    int theirs[4] = {};
    // A text such as "beta" matches no field and has no order, so any differing version counts as
    // newer, in both directions. An empty version scans as -1, not 0, and goes on as zeros.
    if (manifestScanVersion(_fields.version, mine) == 0 ||
        manifestScanVersion(other._fields.version, theirs) == 0)
        return _fields.version != other._fields.version;
    // Fields are compared as numbers from the left: 1.10.0 against 1.9.9 is settled by 10 > 9,
    // where a text comparison would say the opposite.
    for (int i = 0; i < 4; ++i)
        if (mine[i] != theirs[i])
            return mine[i] > theirs[i];
    return false;
}

// This manifest is the old side and other the new one. Removed carries the old entry, Changed and
// Added the new one, so their path and size are those to download. Only md5 decides on a change; a
// different path or size alone is not reported.
std::unordered_map<std::string, Manifest::AssetChange> Manifest::diffAssets(const Manifest& other) const
{
    std::unordered_map<std::string, AssetChange> changes;
    for (const auto& [key, entry] : _fields.assets)
    {
        const auto found = other._fields.assets.find(key);
        if (found == other._fields.assets.end())
            changes.emplace(key, AssetChange{entry, ChangeKind::Removed});
        else if (found->second.md5 != entry.md5)
            changes.emplace(key, AssetChange{found->second, ChangeKind::Changed});
    }
    for (const auto& [key, entry] : other._fields.assets)
        if (!_fields.assets.count(key))
            changes.emplace(key, AssetChange{entry, ChangeKind::Added});
    return changes;
}

void Manifest::collectPendingDownloads(std::unordered_map<std::string, DownloadEntry>& downloads) const
{
    for (const auto& [key, entry] : _fields.assets)
    {
        // NotStarted and Downloading both pass, so a download that was cut short is queued again.
        // An id already in the map keeps its first entry.
        if (entry.downloadState == static_cast<int32_t>(AssetState::Done) ||
            entry.downloadState == static_cast<int32_t>(AssetState::Unrecorded) || downloads.count(key))
            continue;
        // The URL and the storage path are both built from this one normalised path, so they name
        // the same file.
        const std::string path = normalisedAssetPath(entry.path);
        if (path.empty())
        {
            AXLOGW("{}Manifest::collectPendingDownloads: the asset \"{}\" has the path \"{}\" outside the "
                   "module "
                   "root; skipped\n",
                   key, entry.path);
            continue;
        }
        // The root is joined as it stands and must end in "/": "mods/a/" with "./img//b.png" gives
        // "mods/a/img/b.png".
        downloads.emplace(
            key, DownloadEntry{assetUrl(_fields.packageUrl, path), _localRoot + path, key, entry.size});
    }
}

std::vector<std::string> Manifest::rootedSearchPaths() const
{
    std::vector<std::string> paths;
    for (const std::string& path : _fields.searchPaths)
    {
        if (!manifestPathInsideRoot(path))
        {
            AXLOGW("{}Manifest: the search path \"{}\" lies outside the module root; skipped\n", path);
            continue;
        }
        paths.push_back(_localRoot + manifestWithSlash(path));
    }
    return paths;
}

std::vector<std::string> Manifest::getSearchPaths() const
{
    // Root "r/" with search paths "a" and "b" gives "r/", "r/b/", "r/a/".
    std::vector<std::string> paths{_localRoot};
    const std::vector<std::string> rooted = rootedSearchPaths();
    paths.insert(paths.end(), rooted.rbegin(), rooted.rend());
    return paths;
}

void Manifest::applySearchPaths() const
{
    if (!_fileUtils)
        return;
    std::vector<std::string> paths = _fileUtils->getSearchPaths();
    bool changed = false;
    // The root goes in first so that the module's search paths, inserted in front of it below, are
    // tried before it: "r/a/", "r/b/", "r/", then the paths that were there.
    if (std::find(paths.begin(), paths.end(), _localRoot) == paths.end())
    {
        paths.insert(paths.begin(), _localRoot);
        changed = true;
    }
    const std::vector<std::string> rooted = rootedSearchPaths();
    if (!rooted.empty())
    {
        paths.insert(paths.begin(), rooted.begin(), rooted.end());
        changed = true;
    }
    if (changed)
        _fileUtils->setSearchPaths(paths);
}

void Manifest::setAssetState(std::string_view key, AssetState state)
{
    // An unknown key changes nothing in either store.
    const auto found = _fields.assets.find(std::string(key));
    if (found == _fields.assets.end())
        return;
    const auto value = static_cast<int32_t>(state);
    found->second.downloadState = value;

    ax::JsonDocument& json = _document->json;
    if (!json.IsObject())
        return;
    if (!_document->assetsIndexed)
    {
        // Finding a member scans the object, so an index is made once per document and later calls
        // use a hash lookup. The flag is set first, so a document without assets is not searched
        // again. The pointers hold because members are only added inside an asset, never to
        // "assets" itself.
        _document->assetsIndexed = true;
        const auto assets = json.FindMember("assets");
        if (assets != json.MemberEnd() && assets->value.IsObject())
            for (auto& member : assets->value.GetObject())
                if (member.name.IsString())
                    _document->assetIndex.emplace(
                        std::string(member.name.GetString(), member.name.GetStringLength()), &member.value);
    }
    const auto indexed = _document->assetIndex.find(std::string(key));
    if (indexed == _document->assetIndex.end() || !indexed->second->IsObject())
        return;
    // A new member takes its memory from the document's own allocator and so lives as long as the
    // document.
    ax::JsonValue& asset = *indexed->second;
    const auto current = asset.FindMember("downloadState");
    // A "downloadState" of another type is replaced in place: a second member of that name
    // would be read back in place of the state.
    if (current != asset.MemberEnd())
        current->value.SetInt(value);
    else
        asset.AddMember("downloadState", ax::JsonValue(value), json.GetAllocator());
}

std::optional<std::string> Manifest::toJsonText(std::string* whyNot) const
{
    // The length bound used there is the one readDocument checks, so a stored text is not refused
    // for its size.
    return manifestjson::toStoredText(_document->json, whyNot);
}

Manifest::StoreResult Manifest::storeToFile(std::string_view path) const
{
    if (!_fileUtils)
    {
        AXLOGW("{}Manifest::storeToFile: \"{}\" is not written: there are no file utilities\n", path);
        return StoreResult::WriteFailed;
    }
    std::string whyNot;
    const std::optional<std::string> text = toJsonText(&whyNot);
    // The file on disk stays whole: emptied, it would lose every state it recorded, and a text
    // its reader refuses would lose them at the next start.
    if (!text)
    {
        AXLOGW("{}Manifest::storeToFile: \"{}\" is not written: {}\n", path, whyNot);
        return StoreResult::TooLarge;
    }
    return _fileUtils->writeStringToFile(*text, path) ? StoreResult::Written : StoreResult::WriteFailed;
}

} // namespace ax::extension
