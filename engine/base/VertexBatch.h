#pragma once

#include "engine/base/Color.h"
#include "engine/base/Vec3.h"

#include <cstddef>
#include <cstdint>

namespace ax
{

class Mat4;

struct Tex2F
{
    float u = 0.0f;
    float v = 0.0f;
};

// The vertex of batched 2D drawing, laid out as the renderer uploads it.
struct PosColorTexVertex
{
    Vec3 position;
    Color4B color;
    Tex2F texCoord;
};

static_assert(sizeof(PosColorTexVertex) == 24, "the renderer uploads 24-byte vertices");
static_assert(offsetof(PosColorTexVertex, color) == 12);
static_assert(offsetof(PosColorTexVertex, texCoord) == 16);

// Each position becomes xyz of matrix x (x, y, z, 1); colours and texture coordinates are
// copied. The destination may be the source.
void transformVertices(PosColorTexVertex* destination, const PosColorTexVertex* source, size_t count,
                       const Mat4& matrix);
// destination[i] = source[i] + offset, wrapping at 16 bits. The destination may be the source.
void transformIndices(uint16_t* destination, const uint16_t* source, size_t count, uint16_t offset);

} // namespace ax
