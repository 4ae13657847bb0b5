/*
 * Turns a set of triangles into a render command and reduces its texture, program and blending to
 * a 32-bit material id. init stores the geometry on each call, but redoes the blend descriptor and
 * the id only when the texture, the program's batch id or the blending differs from the last call.
 * The texture counts by its address, so ids are comparable only within one run.
 */
#include "engine/renderer/TrianglesCommand.h"

#include "engine/base/Log.h"
#include "engine/renderer/backend/ProgramState.h"

#include <xxhash.h>

#include <cstring>

namespace ax
{

namespace
{
// Writes the lowest bytes of value, low byte first on any machine: 0x0102 in 4 bytes gives 02 01
// 00 00.
void trianglesCommandPutLE(unsigned char* out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}
} // namespace

TrianglesCommand::TrianglesCommand() : RenderCommand(Type::TRIANGLES) {}

TrianglesCommand::TrianglesCommand(Type type) : RenderCommand(type) {}

void TrianglesCommand::init(float globalOrder, backend::TextureBackend* texture, const BlendFunc& blendType,
                            const Triangles& triangles, const Mat4& mv, uint32_t flags)
{
    RenderCommand::init(globalOrder, mv, flags);
    _triangles = triangles;
    if (_triangles.indexCount % 3 != 0)
    {
        const uint32_t count = _triangles.indexCount;
        // Integer division drops the incomplete triangle: 8 indices become 8 / 3 * 3 = 6.
        _triangles.indexCount = count / 3 * 3;
        AXLOGE("{}Resize indexCount from {} to {}, size must be multiple times of 3\n", count,
               _triangles.indexCount);
    }
    _mv = mv;

    backend::ProgramState* programState = _pipelineDescriptor.programState;
    const uint64_t batchId = programState ? programState->getBatchId() : 0;
    // Geometry and matrix are already stored at this point, so returning here skips only the blend
    // setup and the hashing.
    if (batchId == _programBatchId && texture == _textureBackend && blendType == _blendType)
        return;

    _programBatchId = batchId;
    _textureBackend = texture;
    _blendType = blendType;
    auto& blend = _pipelineDescriptor.blendDescriptor;
    blend.blendEnabled = true;
    blend.sourceRGBBlendFactor = blend.sourceAlphaBlendFactor = blendType.src;
    blend.destinationRGBBlendFactor = blend.destinationAlphaBlendFactor = blendType.dst;

    if (programState && !programState->isBatchable())
        _skipBatching = true;
    if (!_skipBatching)
        generateMaterialID();
}

uint32_t TrianglesCommand::computeMaterialID(const backend::TextureBackend* texture, uint64_t programBatchId,
                                             const BlendFunc& blend)
{
    // The fields fill all 8 + 8 + 4 + 4 = 24 bytes, so no unset byte reaches the hash.
    unsigned char record[24];
    trianglesCommandPutLE(record, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(texture)), 8);
    trianglesCommandPutLE(record + 8, programBatchId, 8);
    trianglesCommandPutLE(record + 16, static_cast<uint32_t>(blend.src), 4);
    trianglesCommandPutLE(record + 20, static_cast<uint32_t>(blend.dst), 4);
    return XXH32(record, sizeof(record), 0);
}

void TrianglesCommand::generateMaterialID()
{
    _materialID = computeMaterialID(_textureBackend, _programBatchId, _blendType);
}

} // namespace ax
