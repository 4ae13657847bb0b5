#pragma once

#include "engine/renderer/RenderCommand.h"

#include <cstddef>
#include <cstdint>

namespace ax
{

struct PosColorTexVertex;

namespace backend
{
class TextureBackend;
}

// Arrays the command points at but does not own; they stay valid until the frame is rendered.
struct Triangles
{
    PosColorTexVertex* verts = nullptr;
    uint16_t* indices = nullptr;
    uint32_t vertCount = 0;
    uint32_t indexCount = 0;
};

struct BlendFunc
{
    backend::BlendFactor src = backend::BlendFactor::ONE;
    backend::BlendFactor dst = backend::BlendFactor::ZERO;

    bool operator==(const BlendFunc&) const = default;
};

// Triangles that the renderer transforms on the CPU into its shared batch arrays and merges
// with neighbours of the same material id into one draw call.
class TrianglesCommand : public RenderCommand
{
public:
    TrianglesCommand();

    // The program state must be set in the pipeline descriptor before init. An index count
    // that is not a multiple of 3 is cut down to one, with a log line.
    void init(float globalOrder, backend::TextureBackend* texture, const BlendFunc& blendType,
              const Triangles& triangles, const Mat4& mv, uint32_t flags);

    uint32_t getMaterialID() const { return _materialID; }
    const Triangles& getTriangles() const { return _triangles; }
    const PosColorTexVertex* getVertices() const { return _triangles.verts; }
    const uint16_t* getIndices() const { return _triangles.indices; }
    uint32_t getVertexCount() const { return _triangles.vertCount; }
    uint32_t getIndexCount() const { return _triangles.indexCount; }
    const BlendFunc& getBlendType() const { return _blendType; }
    backend::TextureBackend* getTextureBackend() const { return _textureBackend; }
    uint64_t getProgramBatchId() const { return _programBatchId; }
    // The quads given to a quad command's init (may exceed what one draw can address); 0 for
    // a plain triangles command. The renderer reads it per command instead of asking the type.
    std::size_t getQuadCount() const { return _quadCount; }

    // XXH32 (seed 0) of the 24-byte little-endian record: texture identity (8), program batch
    // id (8), blend source (4), blend destination (4).
    static uint32_t computeMaterialID(const backend::TextureBackend* texture, uint64_t programBatchId,
                                      const BlendFunc& blend);

protected:
    explicit TrianglesCommand(Type type);

    void generateMaterialID();

    uint32_t _materialID = 0;
    Triangles _triangles;
    BlendFunc _blendType;
    uint64_t _programBatchId = 0;
    backend::TextureBackend* _textureBackend = nullptr;
    std::size_t _quadCount = 0;
};

} // namespace ax
