/*
 * Loads a map and its mini-map placeholder, and answers cell and path queries on it. load hides
 * the terrain and starts the loaders; onMapReady later fills _mapInfo from MapDataCache, gives it
 * to the terrain and calls the handler. Queries go to the walk grid inside _mapInfo, which also
 * keeps the last path found. The terrain, object node and mini-map sprite are retained here, while
 * the scene is not and is reached through liveScene after InitGameScene has stored it.
 */
#include "game/world/GameMap.h"

#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "game/world/GameScene.h"
#include "game/world/MapDataCache.h"
#include "game/world/MyTerrain.h"
#include "game/world/RenderGroup.h"
#include "game/world/SceneObjectLoader.h"
#include "game/world/VKMapData.h"
#include "game/world/VKMiniMap.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ax
{

namespace
{

// Far outside any grid (sides are at most 2000 cells), inside int's range.
constexpr double kGameMapPointLimit = 1.0e6;

// Retains the new node before releasing the old one, so storing the node already held can't free
// it. Null empties the slot.
void gameMapHold(Node*& slot, Node* node)
{
    if (node)
        node->retain();
    if (slot)
        slot->release();
    slot = node;
}

int32_t gameMapTruncate(float value)
{
    // Converting NaN or infinity to an integer is undefined, so they become -1. The rest is
    // clamped, then cut toward zero: 2.9 gives 2 and 5e9 gives 1000000.
    if (!std::isfinite(value))
        return -1;
    return static_cast<int32_t>(
        std::clamp(static_cast<double>(value), -kGameMapPointLimit, kGameMapPointLimit));
}

} // namespace

GameMap* GameMap::create(GameScene* scene)
{
    auto* map = new GameMap();
    if (!map->init())
    {
        // Deleted directly, since the map has not entered the autorelease pool yet.
        delete map;
        return nullptr;
    }
    map->InitGameScene(scene);
    map->autorelease();
    return map;
}

// The MapInfo exists from here to destruction and is emptied rather than replaced, so the methods
// use it without a null check.
GameMap::GameMap() : _mapInfo(std::make_unique<MapInfo>()) {}

GameMap::~GameMap()
{
    // Goes first, so that the terrain lets go of the cells while _mapInfo still exists.
    dropTerrain();
    gameMapHold(_sceneObjects, nullptr);
    if (_miniMap)
        _miniMap->release();
    _miniMap = nullptr;
    _mapInfo->reset();
    if (GameScene* scene = liveScene())
        scene->resetSceneCamera(false);
    // The loaders' callbacks capture this map, so it must not leave them behind.
    dropSceneObjectLoader(_mapDataLoader);
    dropSceneObjectLoader(_miniMapLoader);
}

GameScene* GameMap::liveScene() const
{
    // Only compares the stored pointer with the current scene and doesn't follow it, so a scene
    // that is already gone is never touched.
    return _scene && GameScene::GetGameScene() == _scene ? _scene : nullptr;
}

void GameMap::dropTerrain()
{
    if (!_terrain)
        return;
    MyTerrain* terrain = _terrain;
    // Cleared before the calls below, so anything that comes back here during the removal finds no
    // terrain.
    _terrain = nullptr;
    // The terrain may outlive this node in a pool: it keeps no pointer to the map's cells.
    terrain->setMap(nullptr);
    terrain->removeFromParent();
    // Gives back the reference taken in InitGameScene. It comes last because removeFromParent may
    // drop the only other one.
    terrain->release();
}

// Can be called again: each of the three nodes is looked up or made only while its slot is empty.
// A null scene is stored too, but the nodes already held stay.
void GameMap::InitGameScene(GameScene* scene)
{
    _scene = scene;
    if (!scene)
    {
        AXLOGW("{}GameMap::InitGameScene: no scene\n");
        return;
    }
    if (!_terrain)
    {
        MyTerrain* terrain = MyTerrain::create();
        if (!terrain)
            return;
        // The map's own reference, besides the render group's, keeps the terrain alive until
        // dropTerrain.
        terrain->retain();
        _terrain = terrain;
        scene->addChildToRenderGroup(terrain, kTerrainGroup);
    }
    if (!_sceneObjects)
    {
        RenderGroup* group = scene->getRenderGroup(kSceneObjectGroup);
        Node* objects = group ? group->getChildByName("Scene_obj_node") : nullptr;
        gameMapHold(_sceneObjects, objects);
    }
    if (!_miniMap)
    {
        RenderGroup* group = scene->getRenderGroup(kMiniMapGroup);
        // A node of that name that is no Sprite counts as missing, and the mini-map code then does
        // nothing.
        auto* sprite = group ? dynamic_cast<Sprite*>(group->getChildByName("Mini_obj_node")) : nullptr;
        if (sprite)
            sprite->retain();
        _miniMap = sprite;
    }
}

// Empties the map but leaves the object usable: the mini-map sprite stays held, and InitGameScene
// can fill the other two slots again.
void GameMap::cleanUp()
{
    dropTerrain();
    if (_sceneObjects)
    {
        // The node belongs to the scene's render group and can outlive the release below, so its
        // children are removed explicitly.
        _sceneObjects->removeAllChildren();
        gameMapHold(_sceneObjects, nullptr);
    }
    _mapInfo->reset();
    if (GameScene* scene = liveScene())
        scene->resetSceneCamera(false);
}

void GameMap::createSceneSize(int32_t width, int32_t height)
{
    if (GameScene* scene = liveScene())
        scene->setWorldSize(Size(static_cast<float>(width) * MapInfo::kCellWidth,
                                 static_cast<float>(height) * MapInfo::kCellHeight));
}

void GameMap::setSceneObjectsVisible(bool keepRolesOnly)
{
    if (!_sceneObjects)
        return;
    for (Node* child : _sceneObjects->getChildren())
    {
        const std::string& name = child->getName();
        // With the flag set, only the two role nodes stay visible; without it, every child is
        // shown again. load does the first and onMapReady the second.
        child->setVisible(!keepRolesOnly || name == "role_corenode" || name == "role_shadw_corenode");
    }
}

void GameMap::clearMiniMapTexture()
{
    if (!_miniMap)
        return;
    // No texture and no rectangle: a bare sprite would draw a white one.
    _miniMap->setTexture(static_cast<Texture2D*>(nullptr));
    _miniMap->setTextureRect(Rect(0.0f, 0.0f, 0.0f, 0.0f));
}

// Returns false only for an empty path. True doesn't mean that the data has arrived: onMapReady
// and onMapFailed report that through the handler.
bool GameMap::load(const std::string& mapPath, const std::string& miniMapPath, int32_t mapWidth,
                   int32_t mapHeight, int32_t centreColumn, int32_t centreRow, LoadHandler handler)
{
    if (mapPath.empty())
    {
        AXLOGW("{}GameMap::load: no map path (mini-map \"{}\")\n", miniMapPath);
        return false;
    }
    _mapPath = mapPath;
    if (_terrain)
        _terrain->setVisible(false);
    setSceneObjectsVisible(true);
    clearMiniMapTexture();

    // Kept in members because the mini-map's callback runs after these parameters are gone.
    _miniWidth = mapWidth;
    _miniHeight = mapHeight;
    _miniColumn = centreColumn;
    _miniRow = centreRow;
    dropSceneObjectLoader(_miniMapLoader);
    TextureCache* textures = Director::getInstance()->getTextureCache();
    // An image already cached or on disk is shown at once; otherwise a VKMiniMap gets it and calls
    // back with the name to show.
    if ((textures && textures->getTextureForKey(miniMapPath)) ||
        (!miniMapPath.empty() && FileUtils::getInstance()->isFileExist(miniMapPath)))
    {
        loadMiniMap(miniMapPath, _miniWidth, _miniHeight, _miniColumn, _miniRow);
    }
    else if (VKMiniMap* mini = VKMiniMap::create(miniMapPath))
    {
        mini->retain();
        _miniMapLoader = mini;
        mini->SetReadyCall([this](Object*, const std::string& name)
                           { loadMiniMap(name, _miniWidth, _miniHeight, _miniColumn, _miniRow); });
    }

    // Stored before LoadResource starts, so both callbacks find the handler of this call.
    _loadHandler = std::move(handler);
    // Lets setAllMapCanYouWalk act once more for the new map.
    _walkGridRequested = 0;
    dropSceneObjectLoader(_mapDataLoader);
    VKMapData* data = VKMapData::create(mapPath);
    if (!data)
        return true;
    data->retain();
    _mapDataLoader = data;
    data->SetReadyCall([this](Object*, const std::string& name) { onMapReady(name); });
    data->SetErrorCall([this](Object*, const std::string&) { onMapFailed(); });
    data->LoadResource();
    return true;
}

void GameMap::onMapReady(const std::string& name)
{
    dropSceneObjectLoader(_mapDataLoader);
    if (_terrain)
        _terrain->setVisible(true);
    setSceneObjectsVisible(false);

    const Data* bytes = MapDataCache::GetInstance()->Get(name);
    if (!bytes)
        AXLOGW("{}GameMap::load: no cached data for \"{}\"; every cell is blocked\n", name);
    // Missing data is loaded as _noMapData instead of being skipped, so the previous map's cells
    // don't stay in use under the new name.
    if (!_mapInfo->load(bytes ? *bytes : _noMapData))
        AXLOGW("{}GameMap::load: \"{}\" is no map; every cell is blocked\n", name);
    // Done before the terrain, the scene or the handler gets to see the new map.
    _mapInfo->applyBlocking();
    if (_terrain)
        _terrain->setMap(_mapInfo.get());
    if (GameScene* scene = liveScene())
        scene->setWorldSize(
            Size(static_cast<float>(_mapInfo->pixelWidth()), static_cast<float>(_mapInfo->pixelHeight())));
    // Comes after the load because bytes points to data held by the cache.
    MapDataCache::GetInstance()->KeepOnly(name);
    // A copy: the handler may load the next map and replace itself.
    if (LoadHandler handler = _loadHandler)
        handler(true);
}

// Leaves the scene as load set it, with the terrain hidden and only role nodes visible. _mapInfo
// isn't touched and keeps its earlier content.
void GameMap::onMapFailed()
{
    dropSceneObjectLoader(_mapDataLoader);
    AXLOGW("{}GameMap::load: \"{}\" failed to load\n", _mapPath);
    if (LoadHandler handler = _loadHandler)
        handler(false);
}

void GameMap::loadMiniMap(const std::string& imagePath, int32_t mapWidth, int32_t mapHeight,
                          int32_t centreColumn, int32_t centreRow)
{
    if (!_miniMap)
        return;
    const Size visible = Director::getInstance()->getVisibleSize();
    // Held as doubles so that the products of cells and pixels below can't overflow an integer.
    const double width = mapWidth;
    const double height = mapHeight;
    const double column = centreColumn;
    const double row = centreRow;
    // A view that would reach past the map's edge keeps the placeholder as it is.
    if (column + visible.width / 64.0 > width || column - visible.width / 64.0 < 0.0 ||
        row + visible.height / 96.0 > height || row - visible.height / 96.0 < 0.0)
        return;
    // With a positive view, the edge test above also proves width and height positive, so the
    // divisions for sx and sy have no zero divisor.
    if (visible.width <= 0.0f || visible.height <= 0.0f)
        return;
    _miniMap->setVisible(true);
    _miniMap->setTexture(imagePath);
    Texture2D* texture = _miniMap->getTexture();
    TextureCache* textures = Director::getInstance()->getTextureCache();
    // The white texture stands for an image that could not be loaded, so it is handled like no
    // texture.
    if (!texture || (textures && texture == textures->getWhiteTexture()))
    {
        AXLOGW("{}GameMap::loadMiniMap: can't load \"{}\"\n", imagePath);
        clearMiniMapTexture();
        return;
    }
    const double tw = texture->getPixelsWide();
    const double th = texture->getPixelsHigh();
    // Texels per world pixel. A map 6400 pixels wide with a 640-texel image gives 0.1; a view 1280
    // wide then covers rw = 128 texels, and a centre at 3200 starts the cut at rx = 320 - 64 =
    // 256.
    const double sx = tw / (width * MapInfo::kCellWidth);
    const double sy = th / (height * MapInfo::kCellHeight);
    const double rw = sx * visible.width;
    const double rh = sy * visible.height;
    // The inner limit keeps the cut's far edge inside the image. The outer one wins when the cut
    // is larger than the image and starts it at 0.
    const double rx = std::max(std::min(column * MapInfo::kCellWidth * sx - rw / 2.0, tw - rw), 0.0);
    const double ry = std::max(std::min(row * MapInfo::kCellHeight * sy - rh / 2.0, th - rh), 0.0);
    _miniMap->setTextureRect(
        Rect(static_cast<float>(rx), static_cast<float>(ry), static_cast<float>(rw), static_cast<float>(rh)));
    // Rows count from the top while y grows upward, so the row is mirrored: row 0 of 100 lies 99
    // cells above the bottom.
    _miniMap->setPosition(static_cast<float>(column * MapInfo::kCellWidth + 24.0),
                          static_cast<float>((height - row - 1.0) * MapInfo::kCellHeight + 16.0));
    // Enlarges the cut to fill the view: 1280 over 128 texels is a scale of 10.
    _miniMap->setScaleX(static_cast<float>(visible.width / rw));
    _miniMap->setScaleY(static_cast<float>(visible.height / rh));
    // The sprite is read from the member when the timer fires, not captured, so one that has been
    // dropped is simply skipped.
    scheduleOnce(
        [this](float)
        {
            clearMiniMapTexture();
            if (_miniMap)
                _miniMap->setVisible(false);
        },
        kMiniMapSeconds, "one_time_timer");
}

void GameMap::setViewCenterPoint(int32_t x, int32_t y)
{
    GameScene* scene = liveScene();
    if (!_terrain || !scene)
        return;
    const Size visible = Director::getInstance()->getVisibleSize();
    // The origin is the centre less half the view: centre (2000, 1000) with a 1280 by 720 view
    // gives (1360, 640).
    const Rect view(static_cast<float>(x) - visible.width / 2.0f,
                    static_cast<float>(y) - visible.height / 2.0f, visible.width, visible.height);
    _terrain->updateView(view, _sceneObjects, _mapPath);
    scene->SetGameSceneWorldPos(Vec2(static_cast<float>(x), static_cast<float>(y)));
    scene->SetViewRect(view);
}

// The points carry the row in x and the column in y.
int32_t GameMap::findPath(const Vec2& start, const Vec2& goal, int32_t limit)
{
    const int32_t startRow = gameMapTruncate(start.x);
    const int32_t startColumn = gameMapTruncate(start.y);
    const int32_t goalRow = gameMapTruncate(goal.x);
    const int32_t goalColumn = gameMapTruncate(goal.y);
    // Returns before any search, so the grid still holds its earlier path. A 0 therefore means
    // either no move needed or no path.
    if (startRow == goalRow && startColumn == goalColumn)
        return 0;
    WalkGrid& grid = _mapInfo->walkGrid();
    if (!grid.findPath(startRow, startColumn, goalRow, goalColumn, limit))
        return 0;
    // Counts steps, not entries: a path of five entries gives 4.
    return static_cast<int32_t>(grid.path().size()) - 1;
}

// Reads the path left by the last search, whether from findPath or get_next_combat_pos. With a
// returned count of 4, indexes 0 to 4 are valid. Any other index gives (0, 0), which looks like a
// real cell, so callers should stay within the count.
Vec2 GameMap::getFindPathPoint(int32_t index) const
{
    const std::vector<uint32_t>& path = _mapInfo->walkGrid().path();
    if (index < 0 || static_cast<size_t>(index) >= path.size())
    {
        AXLOGW("{}GameMap::getFindPathPoint: no path entry {} (of {})\n", index, path.size());
        return Vec2(0.0f, 0.0f);
    }
    // One integer packs both coordinates; the result again has the row in x and the column in y.
    const uint32_t entry = path[static_cast<size_t>(index)];
    return Vec2(static_cast<float>(WalkGrid::pathRow(entry)),
                static_cast<float>(WalkGrid::pathColumn(entry)));
}

int32_t GameMap::get_next_combat_pos(int32_t row, int32_t column)
{
    WalkGrid& grid = _mapInfo->walkGrid();
    if (!grid.nextCombatPos(row, column))
        return 0;
    // Same count as findPath, and the points are read the same way.
    return static_cast<int32_t>(grid.path().size()) - 1;
}

void GameMap::init_mainrole_pos(int32_t row, int32_t column)
{
    _mapInfo->walkGrid().startWalker(row, column);
}

bool GameMap::isBlock(int32_t row, int32_t column) const
{
    return _mapInfo->walkGrid().isBlocked(row, column);
}

int32_t GameMap::getZoneInfo(int32_t row, int32_t column) const
{
    return _mapInfo->walkGrid().isZoneFree(row, column) ? 1 : 0;
}

void GameMap::setZoneInfo(int32_t row, int32_t column, int32_t character, int32_t mode)
{
    _mapInfo->walkGrid().setZoneMark(row, column, character, mode);
}

void GameMap::resetZoneInfo(int32_t row, int32_t column)
{
    // An ordinary mark with fixed values, written by the same grid call as setZoneInfo.
    _mapInfo->walkGrid().setZoneMark(row, column, '1', 2);
}

void GameMap::setMapConfigMask(int32_t mask, int32_t flags)
{
    _mapInfo->walkGrid().setConfigMask(mask, flags);
}

// Takes the column first, unlike isBlock and the zone methods, which take the row first.
MapNodeInfo GameMap::getMapNodeInfor(int32_t column, int32_t row) const
{
    return _mapInfo->nodeInfo(column, row);
}

void GameMap::setAllMapCanYouWalk()
{
    // Later calls do nothing until load clears the flag.
    if (_walkGridRequested)
        return;
    _walkGridRequested = 1;
    // onMapReady normally has applied the blocking already; this covers a call made before that.
    if (!_mapInfo->isBlockingApplied())
        _mapInfo->applyBlocking();
}

void GameMap::setCameraScale(float scale)
{
    GameScene* scene = liveScene();
    // Written as a negated "greater than" so that NaN is refused along with zero and negative
    // scales.
    if (!_terrain || !scene || !(scale > 0.0f))
        return;
    _cameraScale = scale;
    scene->setCameraHeight(scale);
}

int32_t GameMap::getLogicWidth() const
{
    // Gives 0 while no map is loaded, so a caller looping over the cells does nothing.
    return _mapInfo->isLoaded() ? _mapInfo->width() : 0;
}

int32_t GameMap::getLogicHeight() const
{
    return _mapInfo->isLoaded() ? _mapInfo->height() : 0;
}

} // namespace ax
