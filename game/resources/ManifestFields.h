#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace ax::extension
{

// The fields that the hot-update manifest and the web-resource manifest read with the same
// keys and rules; only the asset entry differs.
template <typename Entry>
struct ManifestFields
{
    bool versionLoaded = false;
    bool loaded = false;
    std::string packageUrl;
    std::string manifestFileUrl;
    std::string versionFileUrl;
    std::string version;
    std::vector<std::string> groups;
    std::unordered_map<std::string, std::string> groupVersions;
    std::string engineVersion;
    std::unordered_map<std::string, Entry> assets;
    std::vector<std::string> searchPaths;
};

// The retained JSON document of a manifest (defined where it is read and written).
struct ManifestDocument;

} // namespace ax::extension
