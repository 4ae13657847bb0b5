/*
 * Keeps terrain pieces for just the map cells in and around the view. updateView turns the view
 * rectangle into a window of cells, requests the atlases that new cells need, makes their pieces,
 * and releases the pieces of cells that left the window. _pieces maps a cell to its piece, or to
 * null for a cell known to have nothing to draw. setMap comes first and keeps only a pointer, so
 * the map has to stay alive while it is set here.
 */
#include "game/world/MyTerrain.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/renderer/TextureCache.h"
#include "game/world/MapInfo.h"
#include "game/world/TerrainNode.h"
#include "game/world/VKMapNameCache.h"
#include "game/world/VKSceneMapObjects.h"
#include "game/world/VKSceneMapSmallTiles.h"
#include "game/world/VKSceneMapTiles.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace ax
{

namespace
{

struct TerrainExtraRows
{
    const char* path;
    int32_t rows;
};

// Maps whose tall scenery stands in rows far below the view.
constexpr TerrainExtraRows kMapExtraRows[] = {
    {"scene/map/sldg.map.lz4", 25}, {"scene/map/0.map.lz4", 20},     {"scene/map/n0.map.lz4", 20},
    {"scene/map/3.map.lz4", 20},    {"scene/map/n3.map.lz4", 20},    {"scene/map/4.map.lz4", 23},
    {"scene/map/n4.map.lz4", 20},   {"scene/map/hy248.map.lz4", 20}, {"scene/map/hero1.map.lz4", 20},
};
constexpr int32_t kTerrainDefaultExtraRows = 5;
constexpr int32_t kTerrainMargin = 8;
// Far beyond any map (sides are at most 2000 cells): keeps the cell arithmetic in range.
constexpr double kTerrainCoordinateLimit = 1.0e8;

// Clamped before the cast, since converting a double outside the int32_t range is undefined. The
// cast cuts toward zero, and NaN would pass through the clamp, so callers have to refuse it.
int32_t terrainCellIndex(double value)
{
    return static_cast<int32_t>(std::clamp(value, -kTerrainCoordinateLimit, kTerrainCoordinateLimit));
}

// Rounds up, so a partly covered cell counts: 100 pixels in cells of 48 give 147 / 48 = 3. The sum
// is made in 64 bits and can't overflow.
int32_t terrainCeilCells(int32_t pixels, int32_t cell)
{
    const int64_t total = static_cast<int64_t>(pixels);
    return static_cast<int32_t>(total <= 0 ? 0 : (total + cell - 1) / cell);
}

// A tile counts only on its anchor cell. Animation is tested separately because cellInfo clears
// hasObject for animated cells.
bool terrainHasDrawing(const MapCellInfo& cell)
{
    return cell.isTileAnchor() || cell.hasSmallTile || cell.hasObject || cell.isAnimated;
}

} // namespace

MyTerrain* MyTerrain::create()
{
    auto* terrain = new MyTerrain();
    if (!terrain->init())
    {
        delete terrain;
        return nullptr;
    }
    terrain->autorelease();
    return terrain;
}

int32_t MyTerrain::extraRows(const std::string& mapPath)
{
    // The whole path has to match exactly; any other path gets the default.
    for (const TerrainExtraRows& entry : kMapExtraRows)
        if (mapPath == entry.path)
            return entry.rows;
    return kTerrainDefaultExtraRows;
}

MyTerrain::~MyTerrain()
{
    // Runs before the count is read, so that this terrain's own pieces have been released by then.
    clear();
    // The pool is shared by every terrain: only the last one deletes pieces in use.
    if (TerrainNode::activeCount() == 0)
        TerrainNode::freeAll();
    else
        TerrainNode::freeUnused();
}

// Unique while row stays within 0 to _rows - 1: with 100 rows, column 2 takes keys 101 to 200.
// Column 0 wraps around to the top of the unsigned range, clear of the others. The key depends on
// _rows, so _rows must not change while _pieces holds entries.
uint32_t MyTerrain::cellKey(int32_t column, int32_t row) const
{
    return static_cast<uint32_t>(column) * static_cast<uint32_t>(_rows) - static_cast<uint32_t>(row);
}

// A null result has two meanings, which found tells apart: true for a cell known to be empty,
// false for one with no entry.
TerrainNode* MyTerrain::pieceAt(int32_t column, int32_t row, bool* found) const
{
    const auto entry = _pieces.find(cellKey(column, row));
    if (found)
        *found = entry != _pieces.end();
    return entry == _pieces.end() ? nullptr : entry->second;
}

void MyTerrain::setMap(MapInfo* map)
{
    // Has to come before _rows changes, because the keys of the held pieces were made with the old
    // value.
    clear();
    _map = map;
    _hasMap = map ? 1 : 0;
    if (!map)
    {
        _originX = _originY = _columns = _rows = 0;
        return;
    }
    _originX = map->originX();
    _originY = map->originY();
    _columns = terrainCeilCells(map->pixelWidth() + _originX, MapInfo::kCellWidth);
    _rows = terrainCeilCells(map->pixelHeight() + _originY, MapInfo::kCellHeight);
}

void MyTerrain::releasePending()
{
    std::vector<VKSceneObject*> pending;
    // The member list is emptied first, so nothing set off by a release can meet a loader that is
    // already let go. Each release matches the retain in updateView.
    pending.swap(_pending);
    for (VKSceneObject* loader : pending)
        loader->release();
}

void MyTerrain::clear()
{
    std::unordered_map<uint32_t, TerrainNode*> pieces;
    pieces.swap(_pieces);
    for (const auto& [key, piece] : pieces)
        TerrainNode::release(piece);
    releasePending();
    removeAllChildren();
    // If the old window stayed, the next updateView with the same view would return early and
    // leave the terrain empty.
    _window = Window{};
}

void MyTerrain::updateView(const Rect& view, Node* objectLayer, const std::string& mapPath)
{
    if (!_hasMap)
        return;
    if (!std::isfinite(view.origin.x) || !std::isfinite(view.origin.y) || !std::isfinite(view.size.width) ||
        !std::isfinite(view.size.height))
    {
        AXLOGW("{}MyTerrain::updateView: refused the view ({}, {}, {}, {})\n", view.origin.x, view.origin.y,
               view.size.width, view.size.height);
        return;
    }
    _viewRect = view;
    // The table is read once per path: an unchanged view costs the window's comparison.
    if (mapPath != _extraRowsPath)
    {
        _extraRowsPath = mapPath;
        _extraRows = extraRows(mapPath);
    }
    const int32_t extra = _extraRows;
    // With cells 48 wide, a view at x 960 and 480 wide spans columns 20 to 30; c0 becomes 12 and
    // c1 becomes 10 + 12 + 16 = 38, eight columns more on either side.
    const int32_t c0 = terrainCellIndex(view.origin.x / _cellWidth - kTerrainMargin);
    const int32_t c1 = terrainCellIndex(view.size.width / _cellWidth + c0 + 2 * kTerrainMargin);
    const int32_t r0 = terrainCellIndex(view.origin.y / _cellHeight - kTerrainMargin);
    const int32_t r1 = terrainCellIndex(view.size.height / _cellHeight + r0 + 2 * kTerrainMargin);
    Window next;
    next.firstColumn = std::max(c0, 0);
    // A view wholly outside the map leaves last below first, so the loops over the new window do
    // nothing and the old pieces are still released.
    next.lastColumn = std::min(c1, _columns - 1);
    // Rows count up from the bottom, so the extra rows for tall scenery are taken off the low end
    // only.
    next.firstRow = std::max(r0 - extra, 0);
    next.lastRow = std::min(r1, _rows - 1);
    if (next == _window)
        return;

    releasePending();
    TextureCache* textures = Director::getInstance()->getTextureCache();
    VKMapNameCache* names = VKMapNameCache::GetInstance();
    // Each atlas is asked for once per update, and only when it is not in memory.
    std::unordered_set<std::string> requested;
    const auto preload = [&](const std::string& atlas, VKSceneObject* (*make)(const std::string&))
    {
        // The name is recorded even when its texture turns out to be loaded, so the cache lookup
        // also happens once per atlas.
        if (atlas.empty() || !requested.insert(atlas).second)
            return;
        if (textures && textures->getTextureForKey(atlas))
            return;
        VKSceneObject* loader = make(atlas);
        if (!loader)
            return;
        // _pending holds this reference until the window next changes or the terrain is cleared.
        loader->retain();
        _pending.push_back(loader);
        loader->LoadResource();
    };
    const auto makeTiles = [](const std::string& name) -> VKSceneObject*
    { return VKSceneMapTiles::create(name); };
    const auto makeSmallTiles = [](const std::string& name) -> VKSceneObject*
    { return VKSceneMapSmallTiles::create(name); };
    const auto makeObjects = [](const std::string& name) -> VKSceneObject*
    { return VKSceneMapObjects::create(name); };

    // A separate pass, so that every atlas of the new cells is requested before the first piece is
    // made.
    for (int32_t column = next.firstColumn; column <= next.lastColumn; ++column)
        for (int32_t row = next.lastRow; row >= next.firstRow; --row)
        {
            if (_pieces.count(cellKey(column, row)))
                continue;
            // Copied, because cellInfo returns one shared record that its next call overwrites.
            const MapCellInfo cell = _map->cellInfo(column, row);
            if (!terrainHasDrawing(cell))
                continue;
            if (cell.isTileAnchor())
                preload(names->GetMapNameTiles(cell.tileFile, cell.tile), makeTiles);
            if (cell.hasSmallTile)
                preload(names->GetMapNameSmallTiles(cell.smallTileFile, cell.smallTile), makeSmallTiles);
            if (cell.hasObject || cell.isAnimated)
                preload(names->GetMapNameObject(cell.objectFile, cell.object), makeObjects);
        }

    for (int32_t column = next.firstColumn; column <= next.lastColumn; ++column)
        for (int32_t row = next.lastRow; row >= next.firstRow; --row)
        {
            const uint32_t key = cellKey(column, row);
            if (_pieces.count(key))
                continue;
            const MapCellInfo cell = _map->cellInfo(column, row);
            if (!cell.isTileAnchor() && !cell.hasSmallTile && !cell.hasObject && !cell.isAnimated)
            {
                // The null entry lets later updates skip this cell without decoding it again.
                _pieces.emplace(key, nullptr);
                continue;
            }
            // Below the view only what stands tall enough to reach into it.
            if (row < r0 && !cell.hasObject)
                continue;
            TerrainNode* piece =
                TerrainNode::acquire(this, static_cast<float>(column * MapInfo::kCellWidth - _originX),
                                     static_cast<float>(row * MapInfo::kCellHeight - _originY), cell);
            _pieces.emplace(key, piece);
            piece->load(objectLayer);
        }

    const Window previous = _window;
    for (int32_t column = previous.firstColumn; column <= previous.lastColumn; ++column)
        for (int32_t row = previous.firstRow; row <= previous.lastRow; ++row)
        {
            if (column >= next.firstColumn && column <= next.lastColumn && row >= next.firstRow &&
                row <= next.lastRow)
                continue;
            // An entry can be missing here, since the low rows without an object were passed over.
            const auto entry = _pieces.find(cellKey(column, row));
            if (entry == _pieces.end())
                continue;
            TerrainNode* piece = entry->second;
            // Erased before the release, so _pieces never refers to a piece that has been given
            // back.
            _pieces.erase(entry);
            if (piece)
                TerrainNode::release(piece);
        }
    // Set last, because the loop above still needs the old window.
    _window = next;
}

} // namespace ax
