#pragma once

#include "engine/2d/Node.h"
#include "engine/base/Geometry.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class MapInfo;
class VKSceneObject;

namespace ax
{

class TerrainNode;

// The drawn part of the current map: one pooled piece for every cell with something to draw
// in a window of cells around the view, made as cells enter the window and returned as they
// leave it.
//
// - setMap starts a map with an empty table and a zero window; the map stays the caller's.
// - updateView moves the window; an unchanged window touches nothing, and an examined cell
//   with nothing to draw keeps an empty entry so it is not decoded again.
// - Destruction returns the pieces; the pool is freed once no terrain holds pieces.
// - Main thread only.
class MyTerrain : public Node
{
public:
    struct Window
    {
        int32_t firstColumn = 0;
        int32_t firstRow = 0;
        int32_t lastColumn = 0;
        int32_t lastRow = 0;
        bool operator==(const Window&) const = default;
    };

    // Autoreleased, without a map.
    static MyTerrain* create();
    // Rows loaded below the view for a map path; 5 for a path not listed.
    static int32_t extraRows(const std::string& mapPath);

    MyTerrain() = default;
    ~MyTerrain() override;

    void setMap(MapInfo* map);
    void clear();
    void updateView(const Rect& view, Node* objectLayer, const std::string& mapPath);
    void update(float) override {}

    bool hasMap() const { return _hasMap != 0; }
    const Window& getWindow() const { return _window; }
    const Rect& getViewRect() const { return _viewRect; }
    int32_t getColumns() const { return _columns; }
    int32_t getRows() const { return _rows; }
    uint32_t cellKey(int32_t column, int32_t row) const;
    // The entry of a cell: found is false when it has none; piece is null for an examined
    // cell with nothing to draw.
    TerrainNode* pieceAt(int32_t column, int32_t row, bool* found = nullptr) const;
    size_t entryCount() const { return _pieces.size(); }
    size_t pendingCount() const { return _pending.size(); }

private:
    void releasePending();

    uint8_t _hasMap = 0;
    std::unordered_map<uint32_t, TerrainNode*> _pieces;
    std::vector<VKSceneObject*> _pending;
    MapInfo* _map = nullptr;
    Rect _viewRect;
    Window _window;
    float _cellWidth = 48.0f;
    float _cellHeight = 32.0f;
    int32_t _columns = 0;
    int32_t _rows = 0;
    int32_t _originX = 0;
    int32_t _originY = 0;
    std::string _extraRowsPath;
    int32_t _extraRows = 5;
};

} // namespace ax
