#pragma once

#include "engine/base/VertexBatch.h"
#include "engine/renderer/TrianglesCommand.h"

#include <cstdint>
#include <vector>

namespace ax
{

// Drawn as the triangles (0, 1, 2) and (3, 2, 1) of its own vertices.
struct PosColorTexQuad
{
    PosColorTexVertex vertices[4];
};

static_assert(sizeof(PosColorTexQuad) == 96);

// A triangles command over quads; every quad command shares one generated index array that
// grows by 1.25 up to 65,536 indices (10,922 quads).
class QuadCommand : public TrianglesCommand
{
public:
    QuadCommand() = default;
    ~QuadCommand() override;
    QuadCommand(const QuadCommand&) = delete;
    QuadCommand& operator=(const QuadCommand&) = delete;

    static constexpr int32_t MAX_SHARED_INDICES = 65536;
    static constexpr int32_t MAX_QUADS = MAX_SHARED_INDICES / 6;

    // The quads are quadCount consecutive PosColorTexQuad. Runs longer than the shared array
    // can address are drawn by the renderer in several pieces over the same indices.
    void init(float globalOrder, backend::TextureBackend* texture, const BlendFunc& blendType,
              PosColorTexQuad* quads, std::size_t quadCount, const Mat4& mv, uint32_t flags);

    int32_t getIndexSize() const { return _indexSize; }

    static const uint16_t* getSharedIndices() { return _sharedIndices; }
    static int32_t getSharedIndexCount() { return _sharedIndexCount; }

private:
    // Makes sure the shared array holds at least needed indices (at most MAX_SHARED_INDICES);
    // called when this command's last reservation was smaller.
    void reserveIndices(int32_t needed);

    int32_t _indexSize = -1;
    std::vector<uint16_t*> _ownedIndices;

    struct SharedIndicesCleanup
    {
        ~SharedIndicesCleanup();
    };

    static uint16_t* _sharedIndices;
    static int32_t _sharedIndexCount;
    static SharedIndicesCleanup _sharedIndicesCleanup;
};

} // namespace ax
