// Map files as they are downloaded with the map resources: the bytes through MapInfo::load,
// then the blocking applied to the walk grid (which labels its zones), and every cell decoded
// both ways the game reads it (cellInfo from the bottom, nodeInfo from the top), with a ring
// of cells just outside the map, which must decode as zeros.
#include "fuzz/FuzzSupport.h"

#include "engine/base/Data.h"
#include "game/world/MapInfo.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    // About 20 MB with its walk grid: one for the run, as the game keeps one for its map.
    static const std::unique_ptr<MapInfo> map = std::make_unique<MapInfo>();
    ax::Data bytes;
    bytes.copy(data, static_cast<ssize_t>(size));
    uint64_t sum = 0;
    if (map->load(bytes))
    {
        map->applyBlocking();
        const int32_t width = map->width();
        const int32_t height = map->height();
        for (int32_t x = -1; x <= width; ++x)
        {
            for (int32_t y = -1; y <= height; ++y)
            {
                const MapCellInfo& cell = map->cellInfo(x, y);
                const bool inside = x >= 0 && x < width && y >= 0 && y < height;
                if (!inside && (cell.hasTile || cell.hasObject || cell.walkable || cell.rowsFromTop))
                    __builtin_trap();
                sum += cell.tile + cell.smallTile + cell.object + cell.doorOffset + cell.animFrames +
                       cell.light + cell.objectFile + cell.tileFile + cell.smallTileFile +
                       cell.isTileAnchor();
                const MapNodeInfo node = map->nodeInfo(x, y);
                sum += node.tile + node.object + node.animation;
                sum += map->walkGrid().zoneLabel(y, x) + map->walkGrid().isBlocked(y, x);
            }
        }
    }
    // The map must not keep the bytes past their life.
    map->reset();
    (void)sum;
    return 0;
}
