// Hot-update manifests as a download server sends them: the bytes before the first zero byte
// are a project manifest, the bytes after it a version file. Both are read from the scratch
// folder in memory by the module's Manifest and by the web resources' VKManifest, every field
// read is walked, and the update's steps run against a fixed local manifest: the version
// comparisons, the asset diff, the download states written into the retained document, the
// pending downloads and the document written back.
#include "fuzz/FuzzSupport.h"

#include "engine/base/AutoreleasePool.h"
#include "game/resources/Manifest.h"
#include "game/resources/VKManifest.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

namespace
{

using ax::extension::Manifest;

// The manifest a client starts an update from: a version with groups, two search paths and
// assets that the remote one may keep, change or drop.
constexpr char kManifestFuzzLocal[] =
    R"({"packageUrl": "http://cdn.example.com/mod", "version": "1.2.3.4", "engineVersion": "zadodi1.0",)"
    R"( "groupVersions": {"1": "1.0", "2": "2.5"}, "searchPaths": ["res", "lua/"],)"
    R"( "assets": {"res/a.png": {"md5": "0cc175b9c0f1b6a831c399e269772661", "size": 10},)"
    R"( "lua/main.lua": {"md5": "92eb5ffee6ae2fec3ad71c777531578f", "compressed": true, "downloadState": 2},)"
    R"( "res/gone.png": {"md5": "4a8a08f09d37b73795649038408b5f33"}}})";

uint64_t manifestFuzzFold(uint64_t hash, const std::string& text)
{
    for (const char c : text)
        hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    return hash;
}

uint64_t manifestFuzzWalk(uint64_t hash, const Manifest& manifest)
{
    hash = manifestFuzzFold(hash, manifest.getPackageUrl());
    hash = manifestFuzzFold(hash, manifest.getManifestFileUrl());
    hash = manifestFuzzFold(hash, manifest.getVersionFileUrl());
    hash = manifestFuzzFold(hash, manifest.getVersion());
    for (const std::string& path : manifest.getSearchPaths())
        hash = manifestFuzzFold(hash, path);
    for (const auto& [key, entry] : manifest.assets())
    {
        hash = manifestFuzzFold(manifestFuzzFold(manifestFuzzFold(hash, key), entry.md5), entry.path);
        hash += static_cast<uint64_t>(static_cast<int64_t>(entry.size)) +
                static_cast<uint64_t>(entry.downloadState) + entry.compressed;
    }
    return hash;
}

uint64_t vkManifestFuzzWalk(uint64_t hash, const VKManifest& manifest)
{
    hash = manifestFuzzFold(hash, manifest.getPackageUrl());
    hash = manifestFuzzFold(hash, manifest.getManifestFileUrl());
    hash = manifestFuzzFold(hash, manifest.getVersionFileUrl());
    hash = manifestFuzzFold(hash, manifest.getVersion());
    for (const auto& [key, entry] : manifest.assets())
    {
        hash = manifestFuzzFold(manifestFuzzFold(manifestFuzzFold(hash, key), entry.md5), entry.path);
        hash += static_cast<uint64_t>(static_cast<int64_t>(entry.size)) +
                static_cast<uint64_t>(entry.downloadState) + entry.compressed;
    }
    return hash + manifest.isLoaded() + manifest.isVersionLoaded();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    const std::string& folder = vorn::fuzz::scratchFolder();
    static const std::string projectPath = folder + "remote/project.manifest";
    static const std::string versionPath = folder + "remote/version.manifest";
    static const std::string storedPath = folder + "stored.manifest";
    static Manifest* local = []
    {
        const std::string path = vorn::fuzz::scratchFolder() + "local/project.manifest";
        std::filesystem::create_directories(vorn::fuzz::scratchFolder() + "local");
        std::filesystem::create_directories(vorn::fuzz::scratchFolder() + "remote");
        vorn::fuzz::writeScratchFile(path, reinterpret_cast<const uint8_t*>(kManifestFuzzLocal),
                                     sizeof(kManifestFuzzLocal) - 1);
        auto* manifest = new Manifest("mod", "http://cdn.example.com", "");
        manifest->parseManifestFile(path);
        if (!manifest->isLoaded())
            std::abort();
        return manifest;
    }();

    const auto* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t projectSize = split != nullptr ? static_cast<size_t>(split - data) : size;
    vorn::fuzz::writeScratchFile(projectPath, data, projectSize);
    const size_t versionStart = split != nullptr ? projectSize + 1 : size;
    vorn::fuzz::writeScratchFile(versionPath, data + versionStart, size - versionStart);

    uint64_t hash = 0;
    {
        Manifest remote("mod", "http://cdn.example.com", "");
        remote.parseManifestFile(projectPath);
        hash = manifestFuzzWalk(hash, remote);
        Manifest version("mod", "http://cdn.example.com", "");
        version.parseVersionFile(versionPath);
        hash = manifestFuzzWalk(hash, version);

        hash += local->isNewerThan(version) + local->sameVersionAs(version) + version.isNewerThan(*local);
        hash += local->isNewerThan(remote) + remote.sameVersionAs(version);
        for (const auto& [key, change] : local->diffAssets(remote))
        {
            hash = manifestFuzzFold(manifestFuzzFold(hash, key), change.entry.path) +
                   static_cast<uint64_t>(change.kind);
            remote.setAssetState(key, Manifest::AssetState::NotStarted);
        }
        std::unordered_map<std::string, Manifest::DownloadEntry> downloads;
        remote.collectPendingDownloads(downloads);
        for (const auto& [key, download] : downloads)
            hash = manifestFuzzFold(manifestFuzzFold(hash, download.url), download.storagePath);
        remote.storeToFile(storedPath);

        // What was written back reads again as the same assets.
        Manifest stored("mod", "http://cdn.example.com", "");
        stored.parseManifestFile(storedPath);
        if (remote.isLoaded() && stored.assets().size() != remote.assets().size())
            __builtin_trap();
    }
    {
        VKManifest project;
        project.parseProjectFile("http://web.example.com", projectPath);
        hash = vkManifestFuzzWalk(hash, project);
        VKManifest version;
        version.parseVersionFile("http://web.example.com", versionPath);
        version.loadDefaultVersion("http://web.example.com");
        hash = vkManifestFuzzWalk(hash, version);
        project.saveToFile(storedPath);
    }
    (void)hash;
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
