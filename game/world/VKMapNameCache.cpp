/*
 * Turns a (file, image) pair into the name of the atlas that holds the picture and into the
 * picture's frame name inside it. The three atlas getters share lookUp, which tries the layer's
 * name cache, then the developer configuration, then the official one. Frame names are plain
 * formatting and need neither configuration nor instance.
 */
#include "game/world/VKMapNameCache.h"

#include "engine/base/Log.h"
#include "game/world/VKMapPlistConfig.h"

#include <fmt/format.h>

namespace
{

VKMapNameCache* s_mapNameCache = nullptr;

constexpr const char* kOfficialMapPlistPath = "official/data_config/mapPlistResConf.json";

// A pair outside the format's 16-bit fields would share a key with another pair.
bool mapNameKeyFits(int32_t file, int32_t image)
{
    // Without this check file 1, image 65536 would give key 65536, the same as file 1, image 0.
    return file >= 0 && file <= 0xFFFF && image >= 0 && image <= 0xFFFF;
}

} // namespace

VKMapNameCache* VKMapNameCache::GetInstance()
{
    if (!s_mapNameCache)
        s_mapNameCache = new VKMapNameCache();
    return s_mapNameCache;
}

void VKMapNameCache::DestroyInstance()
{
    delete s_mapNameCache;
    s_mapNameCache = nullptr;
}

VKMapNameCache::VKMapNameCache() : _dev(new VKMapPlistConfig()), _official(new VKMapPlistConfig()) {}

VKMapNameCache::~VKMapNameCache()
{
    // The configurations are reference-counted objects, so they are released rather than deleted.
    _dev->release();
    _official->release();
}

bool VKMapNameCache::InitMapNameCache(int32_t devId)
{
    _devId = devId;
    // The official file is required even with a developer id: when it fails, the developer file is
    // not read.
    _official->LoadFile(kOfficialMapPlistPath);
    if (!_official->isLoaded())
    {
        AXLOGW("{}VKMapNameCache::InitMapNameCache: map name config init failed! official (\"{}\")\n",
               kOfficialMapPlistPath);
        return false;
    }
    if (devId == 0)
        return true;
    const std::string devPath = fmt::format("dev_{}/data_config/mapPlistResConf.json", devId);
    _dev->LoadFile(devPath);
    if (!_dev->isLoaded())
    {
        AXLOGW("{}VKMapNameCache::InitMapNameCache: map name config init failed! dev_{} (\"{}\")\n", devId,
               devPath);
        return false;
    }
    return true;
}

// For tiles, file 3 and image 42 inside a run from 0 to 99 give "scene/tiles/T_3_0_99.png". The
// name is cached under 3 × 65536 + 42 = 196650, so each image of a run gets an entry of its own.
std::string VKMapNameCache::lookUp(Layer layer, int32_t file, int32_t image)
{
    const uint32_t key = (static_cast<uint32_t>(file) << 16) | static_cast<uint32_t>(image);
    // A pair that does not fit is still looked up, but bypasses the cache both ways.
    const bool cacheable = mapNameKeyFits(file, image);
    auto& names = _names[layer];
    if (cacheable)
        if (const auto found = names.find(key); found != names.end())
            return found->second;

    const auto find = [layer, file, image](const VKMapPlistConfig& config)
    {
        switch (layer)
        {
        case kTiles:
            return config.FindTile(file, image);
        case kSmallTiles:
            return config.FindSmallTile(file, image);
        default:
            return config.FindObject(file, image);
        }
    };
    const MapPlistEntry* entry = find(*_dev);
    if (!entry)
        entry = find(*_official);
    if (!entry)
    {
        // Indexed by layer, so the order must follow the Layer enum.
        static constexpr const char* kMissing[] = {"tiles", "small tiles", "object"};
        AXLOGD("{}find {} error nFileIndex = {} nImageIndex = {}\n", kMissing[layer], file, image);
        // A miss is not cached, so a configuration loaded later can still answer for the pair.
        return {};
    }
    std::string name;
    switch (layer)
    {
    case kTiles:
        name = fmt::format("scene/tiles/T_{}_{}_{}.png", file, entry->start, entry->end);
        break;
    case kSmallTiles:
        name = fmt::format("scene/smtiles/S_{}_{}_{}.png", file, entry->start, entry->end);
        break;
    default:
        name = fmt::format("scene/objects/O_{}_{}_{}.png", file, entry->start, entry->end);
        break;
    }
    if (cacheable)
        names.emplace(key, name);
    return name;
}

std::string VKMapNameCache::GetMapNameTiles(int32_t file, int32_t image)
{
    return lookUp(kTiles, file, image);
}

std::string VKMapNameCache::GetMapNameSmallTiles(int32_t file, int32_t image)
{
    return lookUp(kSmallTiles, file, image);
}

std::string VKMapNameCache::GetMapNameObject(int32_t file, int32_t image)
{
    return lookUp(kObjects, file, image);
}

std::string VKMapNameCache::tileFrameName(int32_t file, int32_t image)
{
    // The image number is padded to six digits: file 3, image 42 gives "T_3_000042.png".
    return fmt::format("T_{}_{:06}.png", file, image);
}

std::string VKMapNameCache::smallTileFrameName(int32_t file, int32_t image)
{
    return fmt::format("S_{}_{:06}.png", file, image);
}

std::string VKMapNameCache::objectFrameName(int32_t file, int32_t image)
{
    return fmt::format("O_{}_{:06}.png", file, image);
}
