/*
 * Turns a run of quads into a triangles command by pointing it at the quads' own vertices and at
 * one index array that quad commands share. init asks reserveIndices for room when this command's
 * last reservation is too small, and reserveIndices replaces the array with a larger one when
 * needed. The replaced array stays with the command that outgrew it until that command is
 * destroyed.
 */
#include "engine/renderer/QuadCommand.h"

#include "engine/base/VertexBatch.h"

#include <algorithm>

namespace ax
{

uint16_t* QuadCommand::_sharedIndices = nullptr;
int32_t QuadCommand::_sharedIndexCount = -1;

// The shared array lives until process exit.
QuadCommand::SharedIndicesCleanup::~SharedIndicesCleanup()
{
    delete[] _sharedIndices;
    _sharedIndices = nullptr;
    _sharedIndexCount = -1;
}

QuadCommand::SharedIndicesCleanup QuadCommand::_sharedIndicesCleanup;

QuadCommand::~QuadCommand()
{
    // An entry can be null, since the first growth stores the array pointer before an array
    // exists; delete[] ignores it.
    for (uint16_t* indices : _ownedIndices)
        delete[] indices;
}

void QuadCommand::reserveIndices(int32_t needed)
{
    int32_t size = needed;
    if (_sharedIndexCount == -1)
        size = std::max(needed, 2048);
    if (size > _sharedIndexCount)
    {
        // The first call asks for at least 2048, so it allocates 2048 * 1.25 = 2560 indices,
        // enough for 426 whole quads. Every index fits 16 bits, because the cap of 65536 indices
        // means at most 10922 quads and so a highest vertex of 43687.
        const int32_t newCount =
            std::min(static_cast<int32_t>(static_cast<double>(size) * 1.25), MAX_SHARED_INDICES);
        // Commands queued earlier this frame still point at the old array.
        _ownedIndices.push_back(_sharedIndices);
        _sharedIndices = new uint16_t[static_cast<std::size_t>(newCount)];
        _sharedIndexCount = newCount;
        size = newCount;
        for (int32_t i = 0; i < _sharedIndexCount / 6; ++i)
        {
            uint16_t* out = _sharedIndices + 6 * i;
            const auto base = static_cast<uint16_t>(4 * i);
            out[0] = base;
            out[1] = static_cast<uint16_t>(base + 1);
            out[2] = static_cast<uint16_t>(base + 2);
            out[3] = static_cast<uint16_t>(base + 3);
            out[4] = static_cast<uint16_t>(base + 2);
            out[5] = static_cast<uint16_t>(base + 1);
        }
    }
    _indexSize = size;
}

void QuadCommand::init(float globalOrder, backend::TextureBackend* texture, const BlendFunc& blendType,
                       PosColorTexQuad* quads, std::size_t quadCount, const Mat4& mv, uint32_t flags)
{
    _quadCount = quadCount;
    // Longer runs reuse the indices of the first MAX_QUADS quads; the renderer draws them
    // piece by piece.
    const std::size_t addressable = std::min<std::size_t>(quadCount, MAX_QUADS);
    const auto needed = static_cast<int32_t>(addressable * 6);
    if (_indexSize < needed)
        reserveIndices(needed);
    Triangles triangles;
    triangles.verts = reinterpret_cast<PosColorTexVertex*>(quads);
    triangles.indices = _sharedIndices;
    const uint64_t vertexCount = static_cast<uint64_t>(quadCount) * 4;
    const uint64_t indexCount = static_cast<uint64_t>(quadCount) * 6;
    // Both caps stand for the same 715827882 quads, so a clamped command still ends on a whole
    // quad.
    triangles.vertCount = static_cast<uint32_t>(std::min<uint64_t>(vertexCount, UINT32_MAX / 6 * 4));
    triangles.indexCount = static_cast<uint32_t>(std::min<uint64_t>(indexCount, UINT32_MAX / 6 * 6));
    TrianglesCommand::init(globalOrder, texture, blendType, triangles, mv, flags);
}

} // namespace ax
