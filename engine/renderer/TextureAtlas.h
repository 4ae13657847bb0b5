#pragma once

#include "engine/base/Object.h"

#include <cstdint>
#include <string>

namespace ax
{

class Texture2D;
struct PosColorTexQuad;

// A growable array of quads of one texture and the matching 16-bit index array (quad i uses
// vertices 4i .. 4i+3 as triangles 4i, 4i+1, 4i+2 and 4i+3, 4i+2, 4i+1). Batch-drawing nodes
// edit the quads in place and draw them with one quad command; the atlas issues no draw.
//
// Sixteen-bit indices number the vertices of 16,384 quads only, so past that the index array
// starts over for every block of BLOCK_QUADS quads: whoever draws from it draws block by block,
// with the block's first vertex as base (the renderer splits large quad commands this way).
//
// - initWithTexture first, once; resizeCapacity grows or shrinks it later.
// - Every edit of the quads raises the dirty flag; the atlas never clears it.
// - Indices passed to the edits must lie within the quads in use (and the capacity); an
//   edit that would reach outside the arrays is refused with an error line.
// - Main thread only.
class TextureAtlas : public Object
{
public:
    // 16-bit indices give distinct vertex numbers to this many quads: one block.
    static constexpr int32_t BLOCK_QUADS = 16384;
    // The index array's 6 entries a quad must stay countable in a signed 32-bit integer.
    static constexpr int32_t MAX_CAPACITY = INT32_MAX / 6;

    TextureAtlas() = default;
    ~TextureAtlas() override;

    // Retains the texture and allocates capacity zeroed quads and filled indices. False (and
    // no arrays, capacity 0, texture released) when allocation fails or the capacity is
    // negative or above MAX_CAPACITY.
    bool initWithTexture(Texture2D* texture, int32_t capacity);

    virtual std::string getDescription() const;

    int32_t getTotalQuads() const { return _totalQuads; }
    int32_t getCapacity() const { return _capacity; }
    Texture2D* getTexture() const { return _texture; }
    // Retains the new texture, then releases the old one.
    void setTexture(Texture2D* texture);

    // The quad array; marks the atlas dirty, as the caller is expected to write through it.
    PosColorTexQuad* getQuads();
    const uint16_t* getIndices() const { return _indices; }
    bool isDirty() const { return _dirty; }

    // Copies the quad to index; the total becomes at least index + 1.
    void updateQuad(const PosColorTexQuad* quad, int32_t index);
    // Shifts the quads from index on up by one and copies the quad to index.
    void insertQuad(const PosColorTexQuad* quad, int32_t index);
    void removeQuadAtIndex(int32_t index);
    void removeQuadsAtIndex(int32_t index, int32_t amount);
    void removeAllQuads();
    // Moves amount quads from oldIndex so that they start at newIndex, keeping the order of
    // all the others.
    void moveQuadsFromIndex(int32_t oldIndex, int32_t amount, int32_t newIndex);
    // Moves the quads from index to the end so that they start at newIndex (leaves dirty).
    void moveQuadsFromIndex(int32_t index, int32_t newIndex);
    void fillWithEmptyQuadsFromIndex(int32_t index, int32_t amount);
    void increaseTotalQuadsWith(int32_t amount);

    // Reallocates both arrays: new quads zeroed, total cut to the capacity, all indices
    // refilled. A capacity above MAX_CAPACITY or below 0 is refused (false, atlas unchanged);
    // a failed allocation leaves an empty atlas (no arrays, capacity 0) and returns false.
    bool resizeCapacity(int32_t capacity);

private:
    void setupIndices();
    void freeArrays();

    uint16_t* _indices = nullptr;
    bool _dirty = false;
    int32_t _totalQuads = 0;
    int32_t _capacity = 0;
    Texture2D* _texture = nullptr;
    PosColorTexQuad* _quads = nullptr;
};

} // namespace ax
