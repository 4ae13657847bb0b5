#pragma once

#include "engine/base/Object.h"
#include "game/resources/ManifestFields.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ax
{
class FileUtils;
}

// The web resources' version manifest ("webres_version.manifest"): the hot-update manifest's
// keys, URL names fixed under a base URL, a built-in version when no file could be read.
//
// - Every read starts from a reset; missing files are silent, empty or unparsable ones write
//   a debug line to the file logger. The flags then stay cleared.
// - With a non-empty base URL, every read replaces the three URLs with the fixed names.
// - One thread at a time.
class VKManifest : public ax::Object
{
public:
    struct AssetEntry
    {
        std::string md5;
        std::string path;
        bool compressed = false;
        int64_t size = 0;
        int32_t downloadState = 0;
    };

    VKManifest();
    ~VKManifest() override;

    void parseProjectFile(std::string_view baseUrl, std::string_view path);
    void parseVersionFile(std::string_view baseUrl, std::string_view path);
    // Takes the built-in version when no document was read, then names the URLs.
    void loadDefaultVersion(std::string_view baseUrl);
    // Writes the document as read, pretty-printed, in place of the file whole. A write that fails
    // or a text that does not fit in memory leaves the file as it was (one line); the caller is
    // not told.
    void saveToFile(std::string_view path) const;

    bool isVersionLoaded() const { return _fields.versionLoaded; }
    bool isLoaded() const { return _fields.loaded; }
    const std::string& getVersion() const { return _fields.version; }
    const std::string& getManifestFileUrl() const { return _fields.manifestFileUrl; }
    const std::string& getVersionFileUrl() const { return _fields.versionFileUrl; }
    const std::string& getPackageUrl() const { return _fields.packageUrl; }
    const std::unordered_map<std::string, AssetEntry>& assets() const { return _fields.assets; }

private:
    void reset();
    void readJsonFile(std::string_view path);
    void applyUrlNames(std::string_view baseUrl);

    ax::extension::ManifestFields<AssetEntry> _fields;
    std::unique_ptr<ax::extension::ManifestDocument> _document;
};
