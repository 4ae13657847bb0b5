#pragma once

#include "engine/2d/Node.h"
#include "engine/base/Data.h"
#include "engine/base/Vec2.h"
#include "game/world/MapInfo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class VKSceneObject;

namespace ax
{

class GameScene;
class MyTerrain;
class Sprite;

// The scripts' current map: owns the map's cells and walk grid, draws them through a
// terrain in the game scene, loads a map and its mini-map placeholder through scene
// objects, and answers questions about cells, paths and zones.
//
// - create binds the node to a game scene: the terrain goes into render group 200, the
//   scene's "Scene_obj_node" and "Mini_obj_node" are taken over. The scene is used only
//   while it is the current game scene.
// - load may come at any time: the loaders of the previous one are let go with their
//   callbacks cleared, so only the last handler hears an outcome, and a loader that outlives
//   the node calls no one.
// - A map that the cells' reader refuses still reports true, with every cell blocked.
// - About 20 MB (the walk grid): make few. Main thread only.
class GameMap : public Node
{
public:
    using LoadHandler = std::function<void(bool)>;

    static constexpr int32_t kTerrainGroup = 200;
    static constexpr int32_t kSceneObjectGroup = 3000;
    static constexpr int32_t kMiniMapGroup = 100;
    static constexpr float kMiniMapSeconds = 2.0f;

    // Autoreleased.
    static GameMap* create(GameScene* scene);

    GameMap();
    ~GameMap() override;

    void InitGameScene(GameScene* scene);
    void cleanUp();
    void createSceneSize(int32_t width, int32_t height);
    // False, with nothing changed, when the map path is empty.
    bool load(const std::string& mapPath, const std::string& miniMapPath, int32_t mapWidth, int32_t mapHeight,
              int32_t centreColumn, int32_t centreRow, LoadHandler handler);
    void loadMiniMap(const std::string& imagePath, int32_t mapWidth, int32_t mapHeight, int32_t centreColumn,
                     int32_t centreRow);
    void setViewCenterPoint(int32_t x, int32_t y);

    // Points are read as (row, column). The number of steps; 0 when there is none.
    int32_t findPath(const Vec2& start, const Vec2& goal, int32_t limit);
    // (row, column) of a path entry, the goal first; (0, 0) outside the path.
    Vec2 getFindPathPoint(int32_t index) const;
    int32_t get_next_combat_pos(int32_t row, int32_t column);
    void init_mainrole_pos(int32_t row, int32_t column);
    bool isBlock(int32_t row, int32_t column) const;
    int32_t getZoneInfo(int32_t row, int32_t column) const;
    void setZoneInfo(int32_t row, int32_t column, int32_t character, int32_t mode);
    void resetZoneInfo(int32_t row, int32_t column);
    void setMapConfigMask(int32_t mask, int32_t flags);
    MapNodeInfo getMapNodeInfor(int32_t column, int32_t row) const;
    void setAllMapCanYouWalk();
    void setCameraScale(float scale);
    float getCameraScale() const { return _cameraScale; }
    void setIgnoreBlock(bool ignore) { _ignoreBlock = ignore ? 1 : 0; }
    bool getIgnoreBlock() const { return _ignoreBlock != 0; }
    int32_t getLogicWidth() const;
    int32_t getLogicHeight() const;
    void setMapIsGray(bool) {}
    void showDebugLayer(bool) {}
    void update(float) override {}

    MapInfo& getMapInfo() { return *_mapInfo; }
    MyTerrain* getTerrain() const { return _terrain; }
    Node* getSceneObjectNode() const { return _sceneObjects; }
    Sprite* getMiniMapSprite() const { return _miniMap; }
    const std::string& getMapPath() const { return _mapPath; }
    bool isWalkGridRequested() const { return _walkGridRequested != 0; }
    VKSceneObject* getMapDataLoader() const { return _mapDataLoader; }
    VKSceneObject* getMiniMapLoader() const { return _miniMapLoader; }

private:
    // The bound scene while it is the current game scene.
    GameScene* liveScene() const;
    void onMapReady(const std::string& name);
    void onMapFailed();
    void dropTerrain();
    void setSceneObjectsVisible(bool keepRolesOnly);
    void clearMiniMapTexture();

    GameScene* _scene = nullptr;
    MyTerrain* _terrain = nullptr;
    Node* _sceneObjects = nullptr;
    Sprite* _miniMap = nullptr;
    int32_t _miniWidth = 0;
    int32_t _miniHeight = 0;
    int32_t _miniColumn = 0;
    int32_t _miniRow = 0;
    VKSceneObject* _mapDataLoader = nullptr;
    VKSceneObject* _miniMapLoader = nullptr;
    std::unique_ptr<MapInfo> _mapInfo;
    float _cameraScale = 1.0f;
    uint8_t _ignoreBlock = 0;
    uint8_t _walkGridRequested = 0;
    LoadHandler _loadHandler;
    std::string _mapPath;
    // What a map without cached bytes is read from: the reader refuses it.
    Data _noMapData;
};

} // namespace ax
