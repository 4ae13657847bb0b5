#pragma once

#include "engine/base/Geometry.h"
#include "engine/renderer/TrianglesCommand.h"

#include <string>
#include <string_view>

namespace ax
{

struct PosColorTexQuad;

// A sprite's mesh: a quad for plain sprites, a triangle list for polygon sprites. Either
// owns its two arrays (after a copy) or views someone else's (after setQuad/setTriangles).
class PolygonInfo
{
public:
    PolygonInfo();
    PolygonInfo(const PolygonInfo& other);
    PolygonInfo& operator=(const PolygonInfo& other);
    ~PolygonInfo();

    // Views the quad's four vertices with the shared two-triangle index table.
    void setQuad(PosColorTexQuad* quad);
    // Views the record's arrays; nothing is copied.
    void setTriangles(const Triangles& other);

    unsigned int getVertCount() const;
    unsigned int getTrianglesCount() const;
    // Signed: the sign follows each triangle's winding.
    float getArea() const;

    const Rect& getRect() const { return rect; }
    void setRect(const Rect& r) { rect = r; }
    const std::string& getFilename() const { return filename; }
    void setFilename(std::string_view name) { filename = name; }

    Triangles triangles;
    bool ownsVertices = true;
    Rect rect;
    std::string filename;

private:
    void releaseVertsAndIndices();
};

} // namespace ax
