#pragma once

#include "engine/2d/Node.h"
#include "engine/base/VertexBatch.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/TrianglesCommand.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ax
{

class PointArray;

namespace backend
{
class ProgramState;
}

// A node that keeps coloured geometry (lines, polygons, circles, curves, dots, points) until
// clear, and draws it every frame.
//
// - Each primitive appends to one of three buffers: triangles (fills, and every line whose
//   thickness is not exactly 1), points, lines (thickness 1). They are drawn in that order,
//   each as one draw at the node's global z order; an empty one submits nothing.
// - A buffer that changed is uploaded whole at the next draw, giving its GPU buffer exactly
//   its size (the buffer object is made again only when it was made for fewer vertices);
//   clear keeps the memory, and the primitives' temporary lists are kept too, so a node
//   refilled every frame stops allocating.
// - Thickness is divided by the director's content scale factor as it was when the node
//   was made. Segments (drawLine, drawSegment) are half as wide as outlines at the same
//   thickness.
// - Refused arguments (thickness, radius) log a warning naming the operation; growth beyond
//   the buffers' limit throws std::bad_alloc and leaves the geometry as it was.
// - Colours are straight alpha. Main thread only.
class DrawNode : public Node
{
public:
    enum class LineCap : int32_t
    {
        Square = 0,
        Round = 1,
        Flat = 2,
    };

    enum class PieMode : int32_t
    {
        Sector = 0,
        SectorOutline = 1,
        Arc = 2,
        Chord = 3,
    };

    // 20 bytes, as the three buffers upload it.
    struct Vertex
    {
        Vec2 position;
        Color4B color;
        Tex2F texCoord;
    };

    struct VertexBuffer
    {
        Vertex* data = nullptr;
        uint32_t count = 0;
        uint32_t capacity = 0;
    };

    // The most 20-byte records that 32-bit sizes address.
    static constexpr uint32_t MAX_VERTICES = 214748364;

    static DrawNode* create();

    DrawNode();
    ~DrawNode() override;
    DrawNode(const DrawNode&) = delete;
    DrawNode& operator=(const DrawNode&) = delete;

    bool init() override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    using Node::draw;
    using Node::visit;

    void clear();
    const BlendFunc& getBlendFunc() const { return _blendFunc; }
    void setBlendFunc(const BlendFunc& blendFunc) { _blendFunc = blendFunc; }
    void setIsolated(bool isolated) { _isolated = isolated; }
    bool isIsolated() const { return _isolated; }
    void setIsConvex(bool isConvex);
    // Every line width is divided by this (the content scale factor at construction).
    void setThicknessDivisor(float divisor) { _contentScaleFactor = divisor; }
    float getThicknessDivisor() const { return _contentScaleFactor; }

    void drawPoint(const Vec2& position, float pointSize, const Color4B& color, int pointType = 1);
    void drawPoints(const Vec2* points, unsigned int count, const Color4B& color, int pointType = 1);
    void drawPoints(const Vec2* points, unsigned int count, float pointSize, const Color4B& color,
                    int pointType = 1);
    void drawLine(const Vec2& origin, const Vec2& destination, const Color4B& color, float thickness = 1.0f,
                  LineCap startCap = LineCap::Round, LineCap endCap = LineCap::Round);
    void drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4B& color,
                     LineCap startCap = LineCap::Round, LineCap endCap = LineCap::Round);
    void drawRect(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Vec2& p4, const Color4B& color,
                  float thickness = 1.0f);
    void drawRect(const Vec2& origin, const Vec2& destination, const Color4B& color, float thickness = 1.0f);
    void drawPoly(const Vec2* points, unsigned int count, bool closePolygon, const Color4B& color,
                  float thickness = 1.0f);
    void drawPolygon(const Vec2* points, unsigned int count, const Color4B& fillColor, float thickness,
                     const Color4B& borderColor, bool isConvex = false);
    void drawSolidPoly(const Vec2* points, unsigned int count, const Color4B& fillColor,
                       float thickness = 0.0f, const Color4B& borderColor = Color4B(0, 0, 0, 0),
                       bool isConvex = false);
    void drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4B& fillColor,
                       float thickness = 0.0f, const Color4B& borderColor = Color4B(0, 0, 0, 0));
    void drawTriangle(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Color4B& color);
    void drawTriangle(const Vec2* vertices, const Color4B& color);
    void drawSolidTriangle(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Color4B& color,
                           const Color4B& filledColor, float thickness = 1.0f);
    void drawSolidTriangle(const Vec2* vertices, const Color4B& color, const Color4B& filledColor,
                           float thickness = 1.0f);
    void drawCircle(const Vec2& center, float radius, float angle, unsigned int segments,
                    bool drawLineToCenter, const Color4B& color, float thickness = 1.0f);
    void drawCircle(const Vec2& center, float radius, float angle, unsigned int segments,
                    bool drawLineToCenter, float scaleX, float scaleY, const Color4B& color,
                    float thickness = 1.0f);
    void drawSolidCircle(const Vec2& center, float radius, float angle, unsigned int segments,
                         const Color4B& color);
    void drawSolidCircle(const Vec2& center, float radius, float angle, unsigned int segments, float scaleX,
                         float scaleY, const Color4B& color);
    void drawSolidCircle(const Vec2& center, float radius, float angle, unsigned int segments, float scaleX,
                         float scaleY, const Color4B& fillColor, float thickness, const Color4B& borderColor,
                         bool drawLineToCenter = false);
    void drawStar(const Vec2& center, float innerRadius, float outerRadius, unsigned int segments,
                  const Color4B& color, float thickness = 1.0f);
    void drawSolidStar(const Vec2& center, float innerRadius, float outerRadius, unsigned int segments,
                       const Color4B& color, const Color4B& filledColor, float thickness = 1.0f);
    void drawPie(const Vec2& center, float radius, float rotation, int startAngle, int endAngle, float scaleX,
                 float scaleY, const Color4B& fillColor, const Color4B& borderColor,
                 PieMode mode = PieMode::SectorOutline, float thickness = 1.0f);
    void drawPie(const Vec2& center, float radius, float rotation, int startAngle, int endAngle, float scaleX,
                 float scaleY, const Color4B& color, PieMode mode = PieMode::SectorOutline);
    void drawDot(const Vec2& position, float radius, const Color4B& color);
    void drawQuadBezier(const Vec2& origin, const Vec2& control, const Vec2& destination,
                        unsigned int segments, const Color4B& color, float thickness = 1.0f);
    void drawCubicBezier(const Vec2& origin, const Vec2& control1, const Vec2& control2,
                         const Vec2& destination, unsigned int segments, const Color4B& color,
                         float thickness = 1.0f);
    void drawCardinalSpline(PointArray* config, float tension, unsigned int segments, const Color4B& color,
                            float thickness = 1.0f, bool closed = false);
    void drawCatmullRom(PointArray* points, unsigned int segments, const Color4B& color,
                        float thickness = 1.0f, bool closed = false);

    // Grows the buffer by n records and returns the first of them; the caller writes them and
    // marks the buffer dirty.
    Vertex* appendVertices(VertexBuffer& buffer, std::size_t n);

protected:
    void addLineStrip(const Vec2* points, std::size_t count, bool closed, const Color4B& color,
                      float thickness);
    void addPolygon(const Vec2* points, std::size_t count, const Color4B& fillColor,
                    const Color4B& borderColor, bool closed, float thickness, bool convexHint);
    void addSegment(const Vec2& from, const Vec2& to, const Color4B& color, float thickness, LineCap startCap,
                    LineCap endCap);
    void addTriangle(const Vec2* points, const Color4B& borderColor, const Color4B& fillColor,
                     float thickness);
    void addEllipse(const Vec2& center, float radius, float angle, unsigned int segments,
                    bool drawLineToCenter, float scaleX, float scaleY, const Color4B& borderColor,
                    const Color4B& fillColor, bool solid, float thickness);
    void addStar(const Vec2& center, float innerRadius, float outerRadius, unsigned int segments,
                 const Color4B& borderColor, const Color4B& fillColor, float thickness, bool solid);
    void addPie(const Vec2& center, float radius, float rotation, int startAngle, int endAngle, float scaleX,
                float scaleY, const Color4B& fillColor, const Color4B& borderColor, PieMode mode,
                float thickness);
    void addPoints(const Vec2* points, std::size_t count, float pointSize, const Color4B& color);
    static bool isConvex(const Vec2* points, std::size_t count);

    // Writes the capped segment from a to b (half-width r) at out and returns the end.
    static Vertex* writeCappedSegment(Vertex* out, const Vec2& a, const Vec2& b, float r,
                                      const Color4B& color, LineCap startCap, LineCap endCap);

    // The primitives' temporary lists, made on first use.
    struct Scratch;
    Scratch& scratch();

    void setupCommand(CustomCommand& command, uint32_t programType, backend::PrimitiveType primitive);
    void updateBuffers();
    void uploadBuffer(CustomCommand& command, const VertexBuffer& buffer);
    void updateBlendState(CustomCommand& command);
    void updateUniforms(const Mat4& transform, CustomCommand& command);

    bool _trianglesDirty : 1;
    bool _pointsDirty : 1;
    bool _linesDirty : 1;
    bool _isolated : 1;
    BlendFunc _blendFunc{backend::BlendFactor::ONE, backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
    CustomCommand _trianglesCommand;
    CustomCommand _pointsCommand;
    CustomCommand _linesCommand;
    VertexBuffer _triangles;
    VertexBuffer _points;
    VertexBuffer _lines;
    float _contentScaleFactor = 1.0f;
    std::unique_ptr<Scratch> _scratch;
};

static_assert(sizeof(DrawNode::Vertex) == 20, "the draw node uploads 20-byte vertices");

} // namespace ax
