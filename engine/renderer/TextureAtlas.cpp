/*
 * Keeps a growable array of quads for one retained texture, with a matching array of triangle
 * indices. Slots up to _capacity are allocated, while _totalQuads counts those in use and may not
 * exceed it. Edits check their range first, then shift the quads with memmove. The indices depend
 * only on a quad's position, so they are rebuilt when the capacity changes and not when quads
 * move.
 */
#include "engine/renderer/TextureAtlas.h"

#include "engine/base/Log.h"
#include "engine/renderer/QuadCommand.h"
#include "engine/renderer/Texture2D.h"

#include <fmt/format.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace ax
{

namespace
{

constexpr std::size_t kAtlasQuadBytes = sizeof(PosColorTexQuad);
constexpr std::size_t kAtlasIndexBytes = 6 * sizeof(uint16_t);

// Edits that would reach outside the arrays are refused rather than corrupt the heap.
bool atlasRunFits(const char* operation, int64_t index, int64_t amount, int64_t limit)
{
    // The 64-bit parameters keep index + amount from overflowing for int32 arguments. A run may
    // end exactly at the limit: index 8 with amount 2 fits in 10.
    if (index >= 0 && amount >= 0 && index + amount <= limit)
        return true;
    AXLOGE("{}TextureAtlas: {} of {} quads at index {} reaches outside the {} quads available\n", operation,
           amount, index, limit);
    return false;
}

} // namespace

TextureAtlas::~TextureAtlas()
{
    freeArrays();
    if (_texture)
        _texture->release();
}

bool TextureAtlas::initWithTexture(Texture2D* texture, int32_t capacity)
{
    // Retained before the old one is released: if both are the same texture, releasing first could
    // destroy it.
    if (texture)
        texture->retain();
    if (_texture)
        _texture->release();
    _texture = texture;
    freeArrays();
    _totalQuads = 0;
    _capacity = 0;

    if (capacity < 0 || capacity > MAX_CAPACITY)
    {
        AXLOGW("{}TextureAtlas: initWithTexture capacity {} refused: an atlas holds 0 to {} quads\n",
               capacity, MAX_CAPACITY);
        // A refused capacity also gives back the texture just retained, which leaves an empty
        // atlas without a texture.
        if (_texture)
            _texture->release();
        _texture = nullptr;
        return false;
    }

    if (capacity > 0)
    {
        // Zero-filled, so slots that haven't been written yet hold defined bytes.
        _quads = static_cast<PosColorTexQuad*>(std::calloc(capacity, kAtlasQuadBytes));
        _indices = static_cast<uint16_t*>(std::calloc(capacity, kAtlasIndexBytes));
        if (!_quads || !_indices)
        {
            freeArrays();
            if (_texture)
                _texture->release();
            _texture = nullptr;
            return false;
        }
    }
    _capacity = capacity;
    // Reads _capacity, so it has to come after the assignment.
    setupIndices();
    _dirty = true;
    return true;
}

std::string TextureAtlas::getDescription() const
{
    return fmt::format("<TextureAtlas | totalQuads = {}>", _totalQuads);
}

void TextureAtlas::setTexture(Texture2D* texture)
{
    if (texture)
        texture->retain();
    if (_texture)
        _texture->release();
    _texture = texture;
}

// The caller can write through the returned pointer unnoticed, so the atlas is marked dirty in
// advance. The pointer goes stale once resizeCapacity or initWithTexture replaces the array.
PosColorTexQuad* TextureAtlas::getQuads()
{
    _dirty = true;
    return _quads;
}

void TextureAtlas::updateQuad(const PosColorTexQuad* quad, int32_t index)
{
    if (!atlasRunFits("updateQuad", index, 1, _capacity))
        return;
    _quads[index] = *quad;
    // Writing past the used part extends it: with 3 quads, an update at index 5 makes 6, and slots
    // 3 and 4 count with whatever they held.
    if (_totalQuads < index + 1)
        _totalQuads = index + 1;
    _dirty = true;
}

void TextureAtlas::insertQuad(const PosColorTexQuad* quad, int32_t index)
{
    // Two separate limits: the slot must exist, and there must be room for one more quad.
    if (!atlasRunFits("insertQuad", index, 1, _capacity) ||
        !atlasRunFits("insertQuad", _totalQuads, 1, _capacity))
        return;
    const int32_t oldTotal = _totalQuads;
    ++_totalQuads;
    // With 4 quads and index 1, the 3 quads at 1 to 3 move to 2 to 4. The ranges overlap, which
    // rules out memcpy.
    if (index < oldTotal)
        std::memmove(_quads + index + 1, _quads + index, (oldTotal - index) * kAtlasQuadBytes);
    _quads[index] = *quad;
    _dirty = true;
}

void TextureAtlas::removeQuadAtIndex(int32_t index)
{
    removeQuadsAtIndex(index, 1);
}

void TextureAtlas::removeQuadsAtIndex(int32_t index, int32_t amount)
{
    if (!atlasRunFits("removeQuadsAtIndex", index, amount, _totalQuads))
        return;
    // The quads behind the gap: of 10 quads, removing 3 at index 2 leaves 5 to move, from 5..9 to
    // 2..6, and a total of 7.
    const int32_t after = _totalQuads - index - amount;
    if (after > 0)
        std::memmove(_quads + index, _quads + index + amount, after * kAtlasQuadBytes);
    _totalQuads -= amount;
    _dirty = true;
}

void TextureAtlas::removeAllQuads()
{
    _totalQuads = 0;
}

// Moves a run so that it starts at newIndex afterwards, and shifts the quads between to fill its
// old place. From A B C D E, moving 2 quads from index 3 to index 1 gives A D E B C.
void TextureAtlas::moveQuadsFromIndex(int32_t oldIndex, int32_t amount, int32_t newIndex)
{
    if (oldIndex == newIndex)
        return;
    if (!atlasRunFits("moveQuadsFromIndex", oldIndex, amount, _capacity) ||
        !atlasRunFits("moveQuadsFromIndex", newIndex, amount, _capacity))
        return;
    // The shift below overwrites the run, so it is saved first.
    const std::vector<PosColorTexQuad> run(_quads + oldIndex, _quads + oldIndex + amount);
    if (newIndex < oldIndex)
        std::memmove(_quads + newIndex + amount, _quads + newIndex, (oldIndex - newIndex) * kAtlasQuadBytes);
    else
        std::memmove(_quads + oldIndex, _quads + oldIndex + amount, (newIndex - oldIndex) * kAtlasQuadBytes);
    std::memcpy(_quads + newIndex, run.data(), amount * kAtlasQuadBytes);
    _dirty = true;
}

// Shifts all used quads from index on to newIndex without changing _totalQuads; the caller adjusts
// the count separately, with increaseTotalQuadsWith.
void TextureAtlas::moveQuadsFromIndex(int32_t index, int32_t newIndex)
{
    if (!atlasRunFits("moveQuadsFromIndex", index, 0, _totalQuads))
        return;
    const int32_t amount = _totalQuads - index;
    if (!atlasRunFits("moveQuadsFromIndex", newIndex, amount, _capacity))
        return;
    std::memmove(_quads + newIndex, _quads + index, amount * kAtlasQuadBytes);
}

void TextureAtlas::fillWithEmptyQuadsFromIndex(int32_t index, int32_t amount)
{
    if (!atlasRunFits("fillWithEmptyQuadsFromIndex", index, amount, _capacity))
        return;
    std::memset(static_cast<void*>(_quads + index), 0, amount * kAtlasQuadBytes);
}

void TextureAtlas::increaseTotalQuadsWith(int32_t amount)
{
    // A negative amount lowers the count. Added in 64 bits, so the range test sees the true sum.
    const int64_t total = int64_t{_totalQuads} + amount;
    if (total < 0 || total > _capacity)
    {
        AXLOGE("{}TextureAtlas: increaseTotalQuadsWith({}) would make {} quads of {}\n", amount, total,
               _capacity);
        return;
    }
    _totalQuads = static_cast<int32_t>(total);
}

bool TextureAtlas::resizeCapacity(int32_t capacity)
{
    if (capacity == _capacity)
        return true;
    if (capacity < 0 || capacity > MAX_CAPACITY)
    {
        AXLOGW("{}TextureAtlas: resizeCapacity({}) refused: an atlas holds 0 to {} quads\n", capacity,
               MAX_CAPACITY);
        return false;
    }

    const int32_t oldCapacity = _capacity;
    _capacity = capacity;
    // Shrinking drops the quads at the end that no longer fit.
    if (_totalQuads > capacity)
        _totalQuads = capacity;
    // Handled apart, because what realloc does with a size of 0 varies between implementations.
    if (capacity == 0)
    {
        freeArrays();
        _dirty = true;
        return true;
    }

    auto* quads = static_cast<PosColorTexQuad*>(std::realloc(_quads, capacity * kAtlasQuadBytes));
    if (quads)
    {
        // Stored at once, since a successful realloc has already given up the old block. If the
        // other array then fails, freeArrays still frees the right pointers.
        _quads = quads;
        // realloc leaves the added part uninitialised. Growing from 4 to 10 clears slots 4 to 9.
        if (capacity > oldCapacity)
            std::memset(static_cast<void*>(_quads + oldCapacity), 0,
                        (capacity - oldCapacity) * kAtlasQuadBytes);
    }
    auto* indices = static_cast<uint16_t*>(std::realloc(_indices, capacity * kAtlasIndexBytes));
    if (indices)
        _indices = indices;
    if (!quads || !indices)
    {
        freeArrays();
        _totalQuads = 0;
        _capacity = 0;
        return false;
    }
    setupIndices();
    _dirty = true;
    return true;
}

// Writes two triangles per quad that share an edge: base 4 gives 4, 5, 6 and 7, 6, 5. Because
// numbering restarts in each block, drawing a later block needs its vertices offset to the start
// of that block.
void TextureAtlas::setupIndices()
{
    for (int32_t i = 0; i < _capacity; ++i)
    {
        // Each block of BLOCK_QUADS quads numbers its vertices from 0 again.
        const auto base = static_cast<uint16_t>((i % BLOCK_QUADS) * 4);
        uint16_t* out = _indices + static_cast<std::size_t>(i) * 6;
        out[0] = base;
        out[1] = static_cast<uint16_t>(base + 1);
        out[2] = static_cast<uint16_t>(base + 2);
        out[3] = static_cast<uint16_t>(base + 3);
        out[4] = static_cast<uint16_t>(base + 2);
        out[5] = static_cast<uint16_t>(base + 1);
    }
}

// Nulling the pointers makes a second call harmless. The counts aren't touched, so callers that go
// on using the atlas set them themselves.
void TextureAtlas::freeArrays()
{
    std::free(_quads);
    std::free(_indices);
    _quads = nullptr;
    _indices = nullptr;
}

} // namespace ax
