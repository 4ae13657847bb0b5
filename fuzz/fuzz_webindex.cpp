// Web-resource indexes as the resource server sends them: the first byte chooses the file's
// name (bit 0: "webres_cache.bin", which reads the minimap group at once; else
// "webres_project.bin"), the bytes up to the next zero byte are a path the client looks up,
// and the rest is the index. After the load and that lookup, every group the table names is
// looked up once, so every lazily read list is parsed; then the path is added and the index
// written back, as after a finished download.
#include "fuzz/FuzzSupport.h"

#include "engine/base/AutoreleasePool.h"
#include "game/resources/VKManifestEx.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    static const std::string cachePath = vorn::fuzz::scratchFolder() + "webres_cache.bin";
    static const std::string projectPath = vorn::fuzz::scratchFolder() + "webres_project.bin";
    static const std::string savedPath = vorn::fuzz::scratchFolder() + "saved.bin";
    uint8_t setting = 0;
    if (!vorn::fuzz::takeSettingByte(data, size, setting))
        return 0;
    const auto* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t pathSize = split != nullptr ? static_cast<size_t>(split - data) : size;
    const std::string path(reinterpret_cast<const char*>(data), pathSize);
    const size_t indexStart = split != nullptr ? pathSize + 1 : size;
    const uint8_t* index = data + indexStart;
    const size_t indexSize = size - indexStart;
    const std::string& indexPath = (setting & 1) != 0 ? cachePath : projectPath;
    vorn::fuzz::writeScratchFile(indexPath, index, indexSize);

    size_t found = 0;
    {
        VKManifestEx manifest;
        manifest.load("http://web.example.com", indexPath);
        found += manifest.find(path).size();
        // The group table as the format lays it out: a count byte, 21 header bytes, then
        // 62-byte records whose name field (50 bytes from byte 4) is read up to its NUL.
        const size_t groups = indexSize > 0 ? index[0] : 0;
        for (size_t i = 0; i < groups && 21 + 62 * (i + 1) <= indexSize; ++i)
        {
            const auto* name = reinterpret_cast<const char*>(index + 21 + 62 * i + 4);
            const std::string dir(name, strnlen(name, 50));
            found += manifest.find(dir + "/").size();
            found += manifest.find(path).size();
        }
        manifest.addEntry(path);
        found += manifest.find(path).size();
        manifest.save(savedPath);
        found += manifest.isLoaded();
    }
    (void)found;
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
