#pragma once

#include "engine/2d/PolygonInfo.h"
#include "engine/base/Geometry.h"
#include "engine/base/Vec2.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ax
{

class Image;

// Turns the opaque part of an image into a triangle mesh for polygon sprites: marching
// squares from the first opaque pixel, simplification, a margin clipped to the rectangle,
// triangulation, texture coordinates into the image.
//
// - Rectangles are in points (zero: the whole image); only the island holding the first
//   opaque pixel in row order is traced, and the rectangle's last row and column never
//   count as opaque.
// - Pixels outside the image count as transparent, so a rectangle reaching past the image,
//   or a file that did not decode, reads nothing outside the pixels.
// - Failures give an empty mesh with one error line per stage that could not work; the
//   result keeps its rectangle and file name. Not reference counted; main thread.
class AutoPolygon
{
public:
    explicit AutoPolygon(std::string_view filename);
    ~AutoPolygon();
    AutoPolygon(const AutoPolygon&) = delete;
    AutoPolygon& operator=(const AutoPolygon&) = delete;

    PolygonInfo generateTriangles(const Rect& rect = Rect(), float epsilon = 2.0f, float threshold = 0.05f);
    static PolygonInfo generatePolygon(std::string_view filename, const Rect& rect = Rect(),
                                       float epsilon = 2.0f, float threshold = 0.05f);

    std::vector<Vec2> traceOutline(const Rect& rect, const Vec2& start, float threshold) const;
    std::vector<Vec2> reduce(const std::vector<Vec2>& points, const Rect& rect, float epsilon) const;
    static std::vector<Vec2> simplify(const std::vector<Vec2>& points, float epsilon);
    std::vector<Vec2> expand(const std::vector<Vec2>& points, const Rect& rect, float epsilon) const;
    Triangles triangulate(const std::vector<Vec2>& points) const;
    int squareValue(int x, int y, const Rect& rect, float threshold) const;

private:
    // The alpha byte of a pixel inside the image; outside it, 0.
    int alphaAt(int x, int y) const;
    bool findStart(const Rect& rect, float threshold, Vec2& start) const;

    Image* _image = nullptr;
    const uint8_t* _pixels = nullptr;
    std::string _filename;
    uint32_t _width = 0;
    uint32_t _height = 0;
    float _scaleFactor = 1.0f;
};

} // namespace ax
