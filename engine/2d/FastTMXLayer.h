#pragma once

#include "engine/2d/Node.h"
#include "engine/base/Mat4.h"
#include "engine/base/Value.h"
#include "engine/base/Vec2.h"
#include "engine/base/VertexBatch.h"
#include "engine/renderer/backend/ProgramState.h"

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ax
{

class CustomCommand;
class Sprite;
namespace backend
{
class Buffer;
}
class Texture2D;
class TMXLayerInfo;
class TMXMapInfo;
class TMXTileAnimManager;
class TMXTilesetInfo;

// A cell that shows an animated tile: its cell coordinate and the flip bits of its GID.
struct TMXTileAnimFlag
{
    Vec2 _position;
    uint32_t _flags = 0;
};

// One tile layer of a TMX map, drawn with the texture of one tileset.
//
// - The map node creates a layer with create, then calls setupTiles once; the layer owns
//   the tile array from then on.
// - Cell coordinates hold whole numbers inside the layer; a cell outside (or NaN) reads as
//   empty and is never written, with one log line naming the layer and the cell.
// - getTileAt turns a cell into a Sprite child that leaves the batch; setTileGID and
//   removeTileAt keep such a sprite in step with the cell.
class FastTMXLayer : public Node
{
public:
    static FastTMXLayer* create(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);

    FastTMXLayer();
    ~FastTMXLayer() override;

    bool initWithTilesetInfo(TMXTilesetInfo* tilesetInfo, TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);
    void setupTiles();

    uint32_t getTileGIDAt(const Vec2& tileCoordinate, uint32_t* flags = nullptr);
    Sprite* getTileAt(const Vec2& tileCoordinate);
    void setTileGID(uint32_t gid, const Vec2& tileCoordinate);
    void setTileGID(uint32_t gid, const Vec2& tileCoordinate, uint32_t flags);
    void removeTileAt(const Vec2& tileCoordinate);
    Vec2 getPositionAt(const Vec2& tileCoordinate);
    Value getProperty(std::string_view propertyName) const;
    void setupTileSprite(Sprite* sprite, const Vec2& pos, uint32_t gid);
    int vertexZAt(const Vec2& tileCoordinate) const;

    const std::string& getLayerName() const { return _layerName; }
    void setLayerName(std::string_view layerName) { _layerName = layerName; }
    const Vec2& getLayerSize() const { return _layerSize; }
    void setLayerSize(const Vec2& size) { _layerSize = size; }
    const Vec2& getMapTileSize() const { return _mapTileSize; }
    void setMapTileSize(const Vec2& size) { _mapTileSize = size; }
    TMXTilesetInfo* getTileSet() const { return _tileSet; }
    void setTileSet(TMXTilesetInfo* info);
    int getLayerOrientation() const { return _layerOrientation; }
    void setLayerOrientation(int orientation) { _layerOrientation = orientation; }
    const ValueMap& getProperties() const { return _properties; }
    ValueMap& getProperties() { return _properties; }
    void setProperties(const ValueMap& properties) { _properties = properties; }
    std::unordered_map<uint32_t, std::vector<TMXTileAnimFlag>>* getAnimTileCoord() { return &_animTileCoord; }
    bool hasTileAnimation() const { return !_animTileCoord.empty(); }
    TMXTileAnimManager* getTileAnimManager() const { return _tileAnimManager; }

    // Rendering state the drawing reads; edits set both flags.
    bool isQuadsDirty() const { return _quadsDirty; }
    bool isDirty() const { return _dirty; }

    // What the last draw built, for inspection.
    const std::vector<PosColorTexVertex>& getQuadVertices() const { return _quads; }
    const std::vector<uint32_t>& getIndices() const { return _indices; }
    const std::unordered_map<int, CustomCommand*>& getDrawCommands() const { return _renderCommands; }

    std::string getDescription() const override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void setOpacity(uint8_t opacity) override;

protected:
    // The cell index, or -1 for a cell outside the layer (logged, naming `operation`).
    int cellIndex(const Vec2& tileCoordinate, const char* operation) const;
    // The layer's columns and rows in whole cells, bounded by the tile array: no loop over
    // them reads past the array, whatever size was set.
    std::pair<int64_t, int64_t> arrayGrid() const;
    void readLayerProperties();
    // Hands the tile array back to the description it came from, else frees it.
    void releaseTiles();
    Rect tileRectInPoints(uint32_t gid) const;

    std::string _layerName;
    Vec2 _layerSize;
    Vec2 _mapTileSize;
    // The layer's own array: taken from a description that owned it, else copied.
    uint32_t* _tiles = nullptr;
    // Entries of _tiles.
    size_t _tileCount = 0;
    // The description the array was taken from, held so that the layer can hand the array
    // back to it rather than free it under the description's pointer.
    TMXLayerInfo* _tilesSource = nullptr;
    TMXTilesetInfo* _tileSet = nullptr;
    int _layerOrientation = 0;
    int _staggerAxis = 1;
    int _staggerIndex = 1;
    ValueMap _properties;
    std::unordered_map<uint32_t, std::vector<TMXTileAnimFlag>> _animTileCoord;
    TMXTileAnimManager* _tileAnimManager = nullptr;
    Texture2D* _texture = nullptr;
    std::map<int, std::pair<Sprite*, uint32_t>> _spriteContainer;
    int _vertexZvalue = 0;
    bool _useAutomaticVertexZ = false;
    float _alphaFuncValue = 0.0f;
    Mat4 _tileToNodeTransform;
    bool _quadsDirty = true;
    bool _dirty = true;

private:
    void buildAllQuads();
    void rebuildVisibleCells(const Rect& nodeRect);
    void refreshDrawCommands();

    Vec2 _cameraPositionDirty{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
    float _cameraZoomDirty = 0.0f;
    std::vector<int> _tileToQuadIndex;
    // Four vertices per cell: tl, bl, tr, br.
    std::vector<PosColorTexVertex> _quads;
    std::vector<uint32_t> _indices;
    std::map<int, int> _indicesVertexZOffsets;
    std::unordered_map<int, int> _indicesVertexZNumber;
    backend::Buffer* _vertexBuffer = nullptr;
    backend::Buffer* _indexBuffer = nullptr;
    std::unordered_map<int, CustomCommand*> _renderCommands;
    backend::UniformLocation _mvpMatrixLocation;
    backend::UniformLocation _textureLocation;
    backend::UniformLocation _alphaValueLocation;
};

} // namespace ax
