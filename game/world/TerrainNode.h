#pragma once

#include "engine/base/Object.h"
#include "game/world/MapInfo.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class VKSceneObject;

namespace ax
{

class Node;
class Sprite;

// One drawn cell of the terrain: up to four images (tile, small tile, static object,
// animated object), each shown at once when its frame is in memory or when the loader of
// its atlas reports ready.
//
// - Pieces come only from the process-wide pool (acquire) and go back to it (release);
//   freeAll deletes them all.
// - A piece clears the callbacks of every loader it lets go of, so a loader that lives on in
//   an autorelease pool never calls a piece that was returned or handed to another cell.
// - The piece holds its sprites while it shows them; they are drawn by the terrain or the
//   object layer. Main thread only.
class TerrainNode : public Object
{
public:
    // The terrain is the node the piece adds its ground images to (the terrain that owns it).
    static TerrainNode* acquire(Node* terrain, float x, float y, const MapCellInfo& cell);
    static void release(TerrainNode* piece);
    static void freeAll();
    // Deletes the pieces of the free list only.
    static void freeUnused();
    static size_t activeCount();
    static size_t freeCount();
    // The pixel offset of an animated object's sprite from its piece; (0, 0) when not listed.
    static void animationOffset(int32_t objectFile, int32_t image, int32_t& dx, int32_t& dy);

    void load(Node* objectLayer);
    void unload();
    void showTile();
    void showSmallTile();
    void showObject();
    void startAnimation();

    Node* getTerrain() const { return _terrain; }
    float getX() const { return _x; }
    float getY() const { return _y; }
    const MapCellInfo& getCell() const { return _cell; }
    Sprite* getTileSprite() const { return _tileSprite; }
    Sprite* getSmallTileSprite() const { return _smallTileSprite; }
    Sprite* getObjectSprite() const { return _objectSprite; }
    Sprite* getAnimationSprite() const { return _animationSprite; }
    size_t loaderCount() const;

private:
    TerrainNode() = default;
    ~TerrainNode() override;

    // Starts the loader of one image's atlas into the slot; the handler shows the image.
    void startImageLoader(VKSceneObject*& slot, VKSceneObject* loader, void (TerrainNode::*show)());
    void showLayerSprite(Sprite*& sprite, const std::string& frameName, int32_t localZOrder);
    void releaseAnimationLoaders();

    VKSceneObject* _tileLoader = nullptr;
    VKSceneObject* _smallTileLoader = nullptr;
    VKSceneObject* _objectLoader = nullptr;
    std::string _tileFrame;
    std::string _smallTileFrame;
    std::string _objectFrame;
    std::vector<VKSceneObject*> _animationLoaders;
    Sprite* _tileSprite = nullptr;
    Sprite* _smallTileSprite = nullptr;
    Sprite* _objectSprite = nullptr;
    Sprite* _animationSprite = nullptr;
    Node* _terrain = nullptr;
    Node* _objectLayer = nullptr;
    float _x = 0.0f;
    float _y = 0.0f;
    int32_t _animationZOrder = 0;
    MapCellInfo _cell{};
    // Where the piece sits in the active list; the list's size when it is not in it.
    size_t _activeIndex = 0;
    bool _active = false;
};

} // namespace ax
