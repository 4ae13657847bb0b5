// TMX maps with their tilesets: the bytes before the first zero byte are the map "map.tmx",
// the bytes after it the external tileset "tiles.tsx" that a map's <tileset source="tiles.tsx"/>
// names. Both are read through FileUtils from the scratch folder in memory; inline tilesets,
// layer data in every encoding, objects, properties and tile animations go through the same
// parse.
#include "fuzz/FuzzSupport.h"

#include "engine/2d/TMXMapInfo.h"
#include "engine/base/AutoreleasePool.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    static const std::string mapPath = vorn::fuzz::scratchFolder() + "map.tmx";
    static const std::string tilesetPath = vorn::fuzz::scratchFolder() + "tiles.tsx";
    const auto* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t mapSize = split != nullptr ? static_cast<size_t>(split - data) : size;
    vorn::fuzz::writeScratchFile(mapPath, data, mapSize);
    const size_t tilesetStart = split != nullptr ? mapSize + 1 : size;
    vorn::fuzz::writeScratchFile(tilesetPath, data + tilesetStart, size - tilesetStart);
    if (ax::TMXMapInfo* info = ax::TMXMapInfo::create(mapPath))
    {
        // A layer's tiles are null or exactly width x height cells: every one is read, so a
        // shorter array shows as an overflow.
        uint32_t sum = 0;
        for (ax::TMXLayerInfo* layer : info->getLayers())
        {
            if (layer->_tiles == nullptr)
                continue;
            const auto cells =
                static_cast<size_t>(static_cast<int>(layer->_layerSize.x * layer->_layerSize.y));
            for (size_t i = 0; i < cells; ++i)
                sum += layer->_tiles[i];
        }
        for (ax::TMXTilesetInfo* tileset : info->getTilesets())
            sum += static_cast<uint32_t>(tileset->_firstGid);
        (void)sum;
    }
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
