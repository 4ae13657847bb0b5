/*
 * Forwards vertex and index batches to the SIMD kernels, which are entered only with a non-zero
 * count and two non-null arrays; other calls return with nothing written.
 */
#include "engine/base/VertexBatch.h"

#include "engine/base/Mat4.h"
#include "engine/base/MathSimd.h"

namespace ax
{

void transformVertices(PosColorTexVertex* destination, const PosColorTexVertex* source, size_t count,
                       const Mat4& matrix)
{
    if (count == 0 || !destination || !source)
        return;
    simd::transformVertices(destination, source, count, matrix.m);
}

void transformIndices(uint16_t* destination, const uint16_t* source, size_t count, uint16_t offset)
{
    if (count == 0 || !destination || !source)
        return;
    simd::transformIndices(destination, source, count, offset);
}

} // namespace ax
