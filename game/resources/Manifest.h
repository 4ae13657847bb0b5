#pragma once

#include "engine/base/Object.h"
#include "game/resources/ManifestFields.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ax
{
class FileUtils;
}

namespace ax::extension
{

// One hot-update manifest (project or version file) of a resource module.
//
// - Every read starts from a reset: a read replaces what the instance held; only the package
//   URL and the local root persist. Bad or missing files are silent and leave both flags
//   cleared.
// - The JSON document last read is retained: download states are written into it and
//   storeToFile writes it back.
// - String results are references into the manifest, valid until it changes.
// - One thread at a time.
class Manifest : public Object
{
public:
    enum class AssetState : int32_t
    {
        NotStarted = 0,
        Downloading = 1,
        Done = 2,
        Unrecorded = 3,
    };

    struct AssetEntry
    {
        std::string md5;
        std::string path;
        bool compressed = false;
        float size = 0;
        int32_t downloadState = static_cast<int32_t>(AssetState::Unrecorded);
    };

    enum class ChangeKind : int32_t
    {
        Added = 0,
        Removed = 1,
        Changed = 2,
    };

    struct AssetChange
    {
        AssetEntry entry;
        ChangeKind kind;
    };

    struct DownloadEntry
    {
        std::string url;
        std::string storagePath;
        std::string id;
        float size = 0;
    };

    // Takes this version first and the other's second.
    using CompareHandle = std::function<int(std::string_view, std::string_view)>;

    Manifest(std::string_view moduleName, std::string_view baseUrl, std::string_view localRoot);
    ~Manifest() override;

    bool isVersionLoaded() const { return _fields.versionLoaded; }
    bool isLoaded() const { return _fields.loaded; }
    const std::string& getPackageUrl() const { return _fields.packageUrl; }
    const std::string& getManifestFileUrl() const { return _fields.manifestFileUrl; }
    const std::string& getVersionFileUrl() const { return _fields.versionFileUrl; }
    const std::string& getVersion() const { return _fields.version; }
    const std::unordered_map<std::string, AssetEntry>& assets() const { return _fields.assets; }

    // The local root, then root + each search path from the last to the first. Entries that
    // are absolute or climb out with ".." are left out with a log line.
    std::vector<std::string> getSearchPaths() const;

    void parseManifestFile(std::string_view path);
    void parseVersionFile(std::string_view path);
    void loadDefaultManifest();

    bool sameVersionAs(const Manifest& other) const;
    bool isNewerThan(const Manifest& other, const CompareHandle& handle = {}) const;
    std::unordered_map<std::string, AssetChange> diffAssets(const Manifest& other) const;
    // Assets whose state is neither Done nor Unrecorded, unless the map holds their id
    // already; assets with an absolute path or a ".." component are skipped.
    void collectPendingDownloads(std::unordered_map<std::string, DownloadEntry>& downloads) const;
    // The folder the module's files live in; an update sets it on the manifest it installs.
    void setLocalRoot(std::string_view root) { _localRoot = root; }
    const std::string& getLocalRoot() const { return _localRoot; }

    // False for an absolute path or one with a ".." component: no local path is built from it.
    static bool isPathInsideRoot(std::string_view path);
    // The asset path with its "." and ".." segments resolved and its separators ("/" or "\\")
    // made single "/"; empty for an absolute path, one that climbs above its root on the way
    // or one that names no file.
    static std::string normalisedAssetPath(std::string_view path);
    // The URL of an asset path under the package URL: each segment percent-encoded (RFC 3986,
    // all but the unreserved characters), placed before the package URL's query or fragment.
    static std::string assetUrl(std::string_view packageUrl, std::string_view path);
    // Puts root + each search path and the root in front of the file utilities' paths.
    void applySearchPaths() const;

    // Records the state in the table and in the retained document.
    void setAssetState(std::string_view key, AssetState state);
    enum class StoreResult
    {
        Written,
        // The file utilities could not write it (they log why).
        WriteFailed,
        // Its text does not fit in memory or would be more than its reader takes: the file is
        // left as it was, with one line.
        TooLarge,
    };
    StoreResult storeToFile(std::string_view path) const;
    // The retained document as it is stored (pretty-printed while that is within the reader's
    // bound, else compact); empty when it is not within the bound or does not fit in memory,
    // and whyNot says which.
    std::optional<std::string> toJsonText(std::string* whyNot = nullptr) const;

private:
    void reset();
    void readJsonFile(std::string_view path);
    // The manifest's search paths under the local root, in file order, "/" ended.
    std::vector<std::string> rootedSearchPaths() const;

    FileUtils* _fileUtils;
    std::string _localRoot;
    ManifestFields<AssetEntry> _fields;
    std::unique_ptr<ManifestDocument> _document;
};

} // namespace ax::extension
