/*
 * Holds a sprite's triangle mesh and keeps track of who frees its arrays. setQuad and setTriangles
 * point the mesh at someone else's arrays, which must stay alive while they are viewed; copying
 * allocates new arrays and makes the copy their owner, even when the source is just a view.
 * ownsVertices records which case holds, and releaseVertsAndIndices reads it whenever a mesh is
 * replaced or dropped.
 */
#include "engine/2d/PolygonInfo.h"

#include "engine/base/VertexBatch.h"
#include "engine/renderer/QuadCommand.h"

#include <cstring>

namespace ax
{

namespace
{
// Triangles 0-1-2 and 3-2-1 share the edge between vertices 1 and 2 and wind the same way. Quad
// views all point here, so a write through one view's triangles.indices would change the others.
uint16_t polygonInfoQuadIndices[] = {0, 1, 2, 3, 2, 1};
} // namespace

PolygonInfo::PolygonInfo() = default;

PolygonInfo::PolygonInfo(const PolygonInfo& other) : rect(other.rect), filename(other.filename)
{
    triangles.verts = new PosColorTexVertex[other.triangles.vertCount];
    triangles.indices = new uint16_t[other.triangles.indexCount];
    triangles.vertCount = other.triangles.vertCount;
    triangles.indexCount = other.triangles.indexCount;
    // An empty source may hold null arrays, and memcpy must not get a null pointer even for zero
    // bytes.
    if (triangles.vertCount > 0)
        std::memcpy(triangles.verts, other.triangles.verts, triangles.vertCount * sizeof(PosColorTexVertex));
    if (triangles.indexCount > 0)
        std::memcpy(triangles.indices, other.triangles.indices, triangles.indexCount * sizeof(uint16_t));
    ownsVertices = true;
}

PolygonInfo& PolygonInfo::operator=(const PolygonInfo& other)
{
    if (this == &other)
        return *this;
    // Allocate before freeing so a failed allocation leaves this object intact.
    auto* verts = new PosColorTexVertex[other.triangles.vertCount];
    uint16_t* indices = nullptr;
    try
    {
        indices = new uint16_t[other.triangles.indexCount];
    }
    catch (...)
    {
        delete[] verts;
        throw;
    }
    if (other.triangles.vertCount > 0)
        std::memcpy(verts, other.triangles.verts, other.triangles.vertCount * sizeof(PosColorTexVertex));
    if (other.triangles.indexCount > 0)
        std::memcpy(indices, other.triangles.indices, other.triangles.indexCount * sizeof(uint16_t));
    // Runs while ownsVertices still describes the old arrays; with the flag set first, a viewed
    // array would be deleted.
    releaseVertsAndIndices();
    triangles.verts = verts;
    triangles.indices = indices;
    triangles.vertCount = other.triangles.vertCount;
    triangles.indexCount = other.triangles.indexCount;
    ownsVertices = true;
    rect = other.rect;
    filename = other.filename;
    return *this;
}

PolygonInfo::~PolygonInfo()
{
    releaseVertsAndIndices();
}

void PolygonInfo::setQuad(PosColorTexQuad* quad)
{
    releaseVertsAndIndices();
    ownsVertices = false;
    triangles.verts = quad->vertices;
    triangles.indices = polygonInfoQuadIndices;
    triangles.vertCount = 4;
    triangles.indexCount = 6;
}

void PolygonInfo::setTriangles(const Triangles& other)
{
    releaseVertsAndIndices();
    ownsVertices = false;
    triangles = other;
}

unsigned int PolygonInfo::getVertCount() const
{
    return triangles.vertCount;
}

unsigned int PolygonInfo::getTrianglesCount() const
{
    return triangles.indexCount / 3;
}

float PolygonInfo::getArea() const
{
    float area = 0.0f;
    const uint32_t triangleCount = triangles.indexCount / 3;
    for (uint32_t i = 0; i < triangleCount; ++i)
    {
        const uint16_t ia = triangles.indices[i * 3];
        const uint16_t ib = triangles.indices[i * 3 + 1];
        const uint16_t ic = triangles.indices[i * 3 + 2];
        // An index past the mesh contributes nothing rather than reading outside it.
        if (ia >= triangles.vertCount || ib >= triangles.vertCount || ic >= triangles.vertCount)
            continue;
        const Vec3& a = triangles.verts[ia].position;
        const Vec3& b = triangles.verts[ib].position;
        const Vec3& c = triangles.verts[ic].position;
        // Counter-clockwise corners count as positive: (0, 0), (1, 0), (0, 1) gives (1 + 0 + 0) ·
        // 0.5 = 0.5, and the opposite order −0.5.
        area += ((c.y - a.y) * b.x + (b.y - c.y) * a.x + (a.y - b.y) * c.x) * 0.5f;
    }
    return area;
}

// Leaves an empty mesh, so a second call deletes only null pointers. ownsVertices keeps its value;
// callers that install a new mesh set it afterwards.
void PolygonInfo::releaseVertsAndIndices()
{
    if (ownsVertices)
    {
        delete[] triangles.verts;
        delete[] triangles.indices;
    }
    triangles.verts = nullptr;
    triangles.indices = nullptr;
    triangles.vertCount = 0;
    triangles.indexCount = 0;
}

} // namespace ax
