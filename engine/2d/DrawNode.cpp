/*
 * Turns shape calls into coloured vertices kept in three growing lists, for triangles, points and
 * thin lines, and draws each list that is not empty with one command. The public methods check
 * their sizes and then append directly or go through shared routines, which build outlines in
 * reusable scratch lists. Appending marks a list as dirty, and the next draw uploads the dirty
 * lists before it queues the commands. Shapes pile up until clear is called, so a caller that
 * redraws a changing picture must clear first.
 */
#include "engine/2d/DrawNode.h"

#include "engine/2d/PointArray.h"
#include "engine/2d/PolygonTriangulation.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/backend/ProgramManager.h"
#include "engine/renderer/backend/ProgramState.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace ax
{

namespace
{

// Alpha 0 makes addPolygon leave out the fill, so this colour asks for a border alone. As a border
// colour it saves no vertices; only a thickness of 0 does that.
constexpr Color4B drawNodeTransparent(0, 0, 0, 0);
constexpr float drawNodeTwoPi = 6.2831855f;
// Pi / 180, by which addPie multiplies whole degrees: 90 becomes about 1.5708.
constexpr float drawNodeDegree = 0.017453292f;

// A quarter turn, counter-clockwise with y pointing up: (1, 0) becomes (0, 1). Applied twice it
// reverses the vector, which writeCappedSegment uses to get a direction along the segment.
Vec2 drawNodePerp(const Vec2& v)
{
    return Vec2(-v.y, v.x);
}

Vec2 drawNodeNormalize(const Vec2& v)
{
    return v.getNormalized();
}

// The caller's points into copy, with the first appended when closed and the ends differ.
void drawNodeClosingCopy(std::vector<Vec2>& copy, const Vec2* points, std::size_t count, bool closed)
{
    // Emptied first so that zero points leave nothing from an earlier call. The return then comes
    // before front() and back(), which need an element.
    copy.clear();
    if (count == 0)
        return;
    // One extra place holds the closing point: a closed triangle becomes four points, while a list
    // that already ends where it began stays as it is. The points must not lie in copy itself,
    // because it has just been cleared.
    copy.reserve(count + 1);
    copy.assign(points, points + count);
    if (closed && (copy.front().x != copy.back().x || copy.front().y != copy.back().y))
        copy.push_back(copy.front());
}

// The texture coordinate is not a place in an image here: addPoints stores the point size in x,
// and border vertices carry the side of the edge they lie on.
DrawNode::Vertex drawNodeVertex(const Vec2& position, const Color4B& color, const Vec2& texCoord)
{
    return DrawNode::Vertex{position, color, Tex2F{texCoord.x, texCoord.y}};
}

} // namespace

// Lists that a primitive fills and is done with before it returns. A primitive that builds a
// shape hands it to a shared routine, so the shape has a list of its own.
struct DrawNode::Scratch
{
    // Holds the points that a shape builder passes to addPolygon or addLineStrip. Those two write
    // to other lists and never to this one, so the pointer they receive stays valid while they
    // run.
    std::vector<Vec2> shape;
    // The control points of a spline, read while shape is being filled with the curve, so the two
    // must stay apart.
    std::vector<Vec2> path;
    std::vector<Vec2> closed;
    std::vector<Vec2> fill;
    std::vector<Vec2> offsets;
    std::vector<Vec2> normals;
    std::vector<PolygonTriangulation::Point> outline;
    std::vector<PolygonTriangulation::Triangle> triangles;
    PolygonTriangulation::Workspace triangulation;
};

// Made when a primitive first needs it and kept with the node, so later primitives reuse the
// memory. The lists keep their old contents between calls and must be cleared or resized before
// they are filled.
DrawNode::Scratch& DrawNode::scratch()
{
    if (!_scratch)
        _scratch = std::make_unique<Scratch>();
    return *_scratch;
}

DrawNode* DrawNode::create()
{
    auto* node = new DrawNode();
    if (!node->init())
    {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

DrawNode::DrawNode() : _trianglesDirty(false), _pointsDirty(false), _linesDirty(false), _isolated(false)
{
    // Thicknesses are divided by this factor to get node units: 4 at a factor of 2 gives 2.
    // Without a director it is 1, which leaves them unchanged.
    _contentScaleFactor = _director ? _director->getContentScaleFactor() : 1.0f;
}

DrawNode::~DrawNode()
{
    // The node owns the program states made in setupCommand. Each pointer is cleared after its
    // release because the command members are destroyed only after this body and would otherwise
    // still hold it.
    for (CustomCommand* command : {&_trianglesCommand, &_pointsCommand, &_linesCommand})
    {
        auto& pipeline = command->getPipelineDescriptor();
        if (pipeline.programState)
            pipeline.programState->release();
        pipeline.programState = nullptr;
    }
    // Pairs with the realloc in appendVertices; free also accepts the null pointer of a list that
    // never grew.
    std::free(_triangles.data);
    std::free(_points.data);
    std::free(_lines.data);
}

bool DrawNode::init()
{
    _blendFunc = BlendFunc{backend::BlendFactor::ONE, backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
    setupCommand(_trianglesCommand, backend::ProgramType::DRAW_NODE, backend::PrimitiveType::TRIANGLE);
    setupCommand(_pointsCommand, backend::ProgramType::DRAW_NODE_POINT, backend::PrimitiveType::POINT);
    setupCommand(_linesCommand, backend::ProgramType::DRAW_NODE, backend::PrimitiveType::LINE);
    // Marked dirty although empty, so that the first draw goes through uploadBuffer and gives each
    // command a draw count of 0.
    _trianglesDirty = _pointsDirty = _linesDirty = true;
    return true;
}

void DrawNode::setupCommand(CustomCommand& command, uint32_t programType, backend::PrimitiveType primitive)
{
    auto& pipeline = command.getPipelineDescriptor();
    // Releasing an earlier state lets init run again without leaking it. The pointer is cleared at
    // once, since a missing program would otherwise leave it dangling.
    if (pipeline.programState)
        pipeline.programState->release();
    pipeline.programState = nullptr;
    auto* program = backend::ProgramManager::getInstance()->getBuiltinProgram(programType);
    if (program)
    {
        // This reference is the one the destructor releases. Triangles and lines use the same
        // program type but get separate states, because uniforms are set on the state.
        pipeline.programState = new backend::ProgramState(program);
        pipeline.programState->validateSharedVertexLayout(backend::VertexLayoutType::POS2_COLOR_TEX);
    }
    command.setDrawType(CustomCommand::DrawType::ARRAY);
    command.setPrimitiveType(primitive);
}

void DrawNode::clear()
{
    // Only the counts drop; the memory stays for the next shapes. Without the dirty flags the next
    // draw would repeat the old vertices, because the commands keep their draw counts until an
    // upload.
    _triangles.count = _points.count = _lines.count = 0;
    _trianglesDirty = _pointsDirty = _linesDirty = true;
}

void DrawNode::setIsConvex(bool)
{
    AXLOGW("{}'setIsConvex()' No longer supported. Use the new drawPolygon API.\n");
}

// Reserves n vertices at the end of a list and returns the first. The count includes them on
// return, so the caller must write all n. The pointer lasts until the next append to the same
// list, since realloc may move the block. On failure it throws std::bad_alloc before the count
// changes, so earlier shapes stay intact.
DrawNode::Vertex* DrawNode::appendVertices(VertexBuffer& buffer, std::size_t n)
{
    // 64-bit sums: a count past the limit must fail, not wrap below the capacity.
    const uint64_t needed = static_cast<uint64_t>(buffer.count) + n;
    if (needed > MAX_VERTICES)
        throw std::bad_alloc();
    if (buffer.capacity < needed)
    {
        const uint64_t capacity = buffer.capacity;
        // Grows by half, up to MAX_VERTICES. A full list of 100 that needs 10 more goes to 150; if
        // it needs 60 more, the max on the next line makes it 160. From a capacity of 0, that max
        // alone sets the size.
        uint64_t grown = capacity / 2 > MAX_VERTICES - capacity ? MAX_VERTICES : capacity + capacity / 2;
        grown = std::max(grown, needed);
        // Kept in a separate variable because a failed realloc returns null and leaves the old
        // block valid; storing the null in the buffer would lose that block.
        void* data = std::realloc(buffer.data, static_cast<std::size_t>(grown) * sizeof(Vertex));
        if (!data)
            throw std::bad_alloc();
        buffer.data = static_cast<Vertex*>(data);
        buffer.capacity = static_cast<uint32_t>(grown);
    }
    Vertex* first = buffer.data + buffer.count;
    buffer.count = static_cast<uint32_t>(needed);
    return first;
}

// Drawing

void DrawNode::uploadBuffer(CustomCommand& command, const VertexBuffer& buffer)
{
    if (buffer.count > 0)
    {
        // The upload gives the GPU buffer exactly this size, so a buffer object made for at
        // least as many vertices is kept rather than made again.
        if (!command.getVertexBuffer() || command.getVertexCapacity() < buffer.count)
            command.createVertexBuffer(sizeof(Vertex), buffer.count, CustomCommand::BufferUsage::STATIC);
        command.updateVertexBuffer(buffer.data, static_cast<std::size_t>(buffer.count) * sizeof(Vertex));
    }
    else
    {
        // An empty list lets go of its GPU buffer, and the count of 0 set below makes draw skip
        // the command.
        command.setVertexBuffer(nullptr);
    }
    command.setVertexDrawInfo(0, buffer.count);
}

void DrawNode::updateBuffers()
{
    // The flags are separate so that adding a point does not upload the triangles again.
    if (_trianglesDirty)
    {
        _trianglesDirty = false;
        uploadBuffer(_trianglesCommand, _triangles);
    }
    if (_pointsDirty)
    {
        _pointsDirty = false;
        uploadBuffer(_pointsCommand, _points);
    }
    if (_linesDirty)
    {
        _linesDirty = false;
        uploadBuffer(_linesCommand, _lines);
    }
}

void DrawNode::updateBlendState(CustomCommand& command)
{
    auto& blend = command.getPipelineDescriptor().blendDescriptor;
    blend.blendEnabled = true;
    // Only two cases are told apart: the straight-alpha pair multiplies the source by its alpha,
    // and any other _blendFunc is drawn with ONE, as premultiplied colours need.
    const bool straight =
        _blendFunc == BlendFunc{backend::BlendFactor::SRC_ALPHA, backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
    const auto source = straight ? backend::BlendFactor::SRC_ALPHA : backend::BlendFactor::ONE;
    blend.sourceRGBBlendFactor = source;
    blend.sourceAlphaBlendFactor = source;
    blend.destinationRGBBlendFactor = backend::BlendFactor::ONE_MINUS_SRC_ALPHA;
    blend.destinationAlphaBlendFactor = backend::BlendFactor::ONE_MINUS_SRC_ALPHA;
    // With premultiplied colours a node's opacity has to scale RGB too; with straight ones the
    // blend factor does that.
    setOpacityModifyRGB(!straight);
}

void DrawNode::updateUniforms(const Mat4& transform, CustomCommand& command)
{
    auto* state = command.getPipelineDescriptor().programState;
    if (!state)
        return;
    Mat4 mvp;
    // The order matters: the node transform applies to a vertex first and the projection second.
    Mat4::multiply(_director->getMatrix(MatrixStackType::MATRIX_STACK_PROJECTION), transform, &mvp);
    state->setUniform(state->getUniformLocation("u_MVPMatrix"), mvp.m, sizeof(mvp.m));
    // Maps the opacity from 0..255 to 0..1, so 51 becomes 0.2.
    const float alpha = static_cast<float>(getDisplayedOpacity()) / 255.0f;
    state->setUniform(state->getUniformLocation("u_alpha"), &alpha, sizeof(alpha));
}

void DrawNode::draw(Renderer* renderer, const Mat4& transform, uint32_t)
{
    if (_trianglesDirty || _pointsDirty || _linesDirty)
        updateBuffers();
    // The lists are queued in this order whatever the order of the shape calls: a thin line added
    // before a filled polygon is still queued after it.
    for (CustomCommand* command : {&_trianglesCommand, &_pointsCommand, &_linesCommand})
    {
        if (command->getVertexDrawCount() == 0)
            continue;
        updateBlendState(*command);
        updateUniforms(transform, *command);
        command->setGlobalZOrder(getGlobalZOrder());
        renderer->addCommand(command);
    }
}

void DrawNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    // An isolated node gets a default matrix in place of its parent's transform, so its ancestors'
    // placement does not move it.
    if (_isolated)
        Node::visit(renderer, Mat4(), parentFlags);
    else
        Node::visit(renderer, parentTransform, parentFlags);
}

// Shared routines

void DrawNode::addLineStrip(const Vec2* points, std::size_t count, bool closed, const Color4B& color,
                            float thickness)
{
    // Any thickness but 1 is drawn as triangles by addPolygon, where the transparent colour leaves
    // the border alone. A thickness of 1 stays here and uses line primitives.
    if (thickness != 1.0f)
    {
        addPolygon(points, count, drawNodeTransparent, color, closed, thickness, false);
        return;
    }
    std::vector<Vec2>& copy = scratch().closed;
    drawNodeClosingCopy(copy, points, count, closed);
    // One point makes no edge, and the check also keeps size() - 1 from wrapping at zero. Four
    // points with closed set become five here, which gives 4 edges and 8 vertices.
    if (copy.size() < 2)
        return;
    Vertex* out = appendVertices(_lines, (copy.size() - 1) * 2);
    for (std::size_t i = 0; i + 1 < copy.size(); ++i)
    {
        *out++ = drawNodeVertex(copy[i], color, Vec2());
        *out++ = drawNodeVertex(copy[i + 1], color, Vec2());
    }
    _linesDirty = true;
}

// Writes a segment as a body of two triangles plus two more for each cap that is not flat, and
// returns the place after the last vertex. The caller must have reserved 6 vertices plus 6 for
// each such cap, or the writes run past the list.
DrawNode::Vertex* DrawNode::writeCappedSegment(Vertex* out, const Vec2& a, const Vec2& b, float r,
                                               const Color4B& color, LineCap startCap, LineCap endCap)
{
    // n is the unit normal and t points from b back to a. For a (0, 0), b (10, 0) and r 1, n is
    // (0, 1) and t is (-1, 0). P and Q come to (11, -1) and (11, 1), V and W to (-1, -1) and (-1,
    // 1), so a cap reaches r beyond its end.
    const Vec2 n = drawNodeNormalize(drawNodePerp(b - a));
    const Vec2 t = drawNodePerp(n);
    const Vec2 nw = n * r;
    const Vec2 tw = t * r;
    const Vec2 P = b - (nw + tw);
    const Vec2 Q = b + (nw - tw);
    const Vec2 R = b - nw;
    const Vec2 S = b + nw;
    const Vec2 T = a - nw;
    const Vec2 U = a + nw;
    const Vec2 V = a - (nw - tw);
    const Vec2 W = a + (nw + tw);
    auto put = [&](const Vec2& position, const Vec2& texCoord)
    { *out++ = drawNodeVertex(position, color, texCoord); };

    // Round and square caps cover the same corners and differ only in their texture coordinates.
    // For a round cap the coordinate is the corner's offset from the end point in units of r: P
    // above gets (1, -1).
    if (endCap == LineCap::Round)
    {
        put(P, -(n + t));
        put(Q, n - t);
        put(R, -n);
        put(S, n);
        put(Q, n - t);
        put(R, -n);
    }
    else if (endCap == LineCap::Square)
    {
        put(P, Vec2());
        put(Q, -n);
        put(R, n);
        put(S, n);
        put(Q, Vec2());
        put(R, -n);
    }

    // The body is written for every cap style, and with two flat caps it is the whole output. Its
    // sides carry n and -n, so the coordinate passes through zero along the centre line.
    put(S, n);
    put(T, -n);
    put(R, -n);
    put(S, n);
    put(T, -n);
    put(U, n);

    if (startCap == LineCap::Round)
    {
        put(V, t - n);
        put(T, -n);
        put(U, n);
        put(V, t - n);
        put(W, t + n);
        put(U, n);
    }
    else if (startCap == LineCap::Square)
    {
        put(V, Vec2());
        put(T, -n);
        put(U, n);
        put(V, -n);
        put(W, Vec2());
        put(U, n);
    }
    return out;
}

// Appends a fill, a border or both as triangles. The fill needs an alpha above 0 and at least
// three points: it is a fan from the first point when the shape is open, hinted as convex or found
// convex, and a triangulation otherwise. The border needs a thickness other than 0. The hint skips
// the convexity test, so passing true for a concave shape can make the fan spill outside it.
void DrawNode::addPolygon(const Vec2* points, std::size_t count, const Color4B& fillColor,
                          const Color4B& borderColor, bool closed, float thickness, bool convexHint)
{
    Scratch& lists = scratch();
    const std::vector<Vec2>& copy = lists.closed;
    drawNodeClosingCopy(lists.closed, points, count, closed);
    // Counts the closing point as well: a closed square has n = 5, with copy[4] equal to copy[0].
    const std::size_t n = copy.size();
    if (n == 0)
        return;

    // The fill, as triangles of three points each.
    std::vector<Vec2>& fill = lists.fill;
    fill.clear();
    if (fillColor.a > 0 && n >= 3)
    {
        if (closed && !convexHint && !isConvex(copy.data(), n))
        {
            std::vector<PolygonTriangulation::Point>& outline = lists.outline;
            outline.clear();
            outline.reserve(n - 1);
            // Stops before the last point, which repeats the first in a closed copy. The triangles
            // that come back hold indices into outline, not into copy.
            for (std::size_t i = 0; i + 1 < n; ++i)
                outline.push_back({static_cast<double>(copy[i].x), static_cast<double>(copy[i].y)});
            std::vector<PolygonTriangulation::Triangle>& triangles = lists.triangles;
            const auto result = PolygonTriangulation::triangulate(outline, triangles, lists.triangulation);
            // A failure is only logged, and the border below is still added.
            if (result != PolygonTriangulation::Result::OK)
                AXLOGW("{}ax::DrawNode: polygon of {} points not filled ({}); drawing its outline only\n",
                       outline.size(), PolygonTriangulation::describe(result));
            fill.reserve(triangles.size() * 3);
            for (const auto& triangle : triangles)
                for (uint32_t corner : triangle)
                    fill.emplace_back(static_cast<float>(outline[corner][0]),
                                      static_cast<float>(outline[corner][1]));
        }
        else
        {
            // A fan of n - 2 triangles around copy[0]. The closed square with n = 5 gets three,
            // the last of which has two equal corners and covers no area.
            fill.reserve((n - 2) * 3);
            for (std::size_t i = 2; i < n; ++i)
            {
                fill.push_back(copy[0]);
                fill.push_back(copy[i - 1]);
                fill.push_back(copy[i]);
            }
        }
    }

    // Must match what the border loops write. At thickness 1 each of the n edges takes 2
    // triangles; otherwise each of the n - 1 segments takes 6, the 18 vertices of a body with two
    // round caps. The closed square needs 10 or 24 triangles.
    std::size_t outlineTriangles = 0;
    if (thickness != 0.0f)
        outlineTriangles = thickness == 1.0f ? 2 * n : 6 * (n - 1);
    // Ends here when there is nothing to add, for example a single point with a thickness of 2,
    // which has no segment.
    if (fill.empty() && outlineTriangles == 0)
        return;

    // One reservation covers fill and border, because a second one could move the block and leave
    // out dangling. The fill is written first so that the border is drawn over it.
    Vertex* out = appendVertices(_triangles, fill.size() + 3 * outlineTriangles);
    for (const Vec2& corner : fill)
        *out++ = drawNodeVertex(corner, fillColor, Vec2());

    if (thickness != 0.0f)
    {
        const float w = thickness / _contentScaleFactor;
        // addLineStrip handles a thickness of 1 by itself, so this branch serves the callers that
        // come here directly. Its modulo indices join the last point to the first whatever closed
        // says.
        if (thickness == 1.0f)
        {
            // A mitred border around the closed loop, straddling the outline.
            std::vector<Vec2>& offsets = lists.offsets;
            std::vector<Vec2>& normals = lists.normals;
            offsets.resize(n);
            normals.resize(n);
            for (std::size_t i = 0; i < n; ++i)
            {
                const Vec2& prev = copy[(i + n - 1) % n];
                const Vec2& cur = copy[i];
                const Vec2& next = copy[(i + 1) % n];
                const Vec2 na = drawNodeNormalize(drawNodePerp(cur - prev));
                const Vec2 nb = drawNodeNormalize(drawNodePerp(next - cur));
                // The sum of the two unit normals, divided by 1 plus their dot product, reaches
                // the point where the two border lines meet. For normals (0, 1) and (-1, 0) the
                // dot is 0 and the offset (-1, 1), which lies 1 away along either normal. On a
                // straight run the dot is 1 and the offset is the normal itself.
                offsets[i] = (na + nb) * (1.0f / (na.dot(nb) + 1.0f));
                normals[i] = nb;
            }
            for (std::size_t i = 0; i < n; ++i)
            {
                const std::size_t j = (i + 1) % n;
                const Vec2& e = normals[i];
                // Neighbouring edges use the same offset at their shared corner, so their quads
                // meet without a gap.
                const Vec2 inner0 = copy[i] - offsets[i] * w;
                const Vec2 inner1 = copy[j] - offsets[j] * w;
                const Vec2 outer0 = copy[i] + offsets[i] * w;
                const Vec2 outer1 = copy[j] + offsets[j] * w;
                *out++ = drawNodeVertex(inner0, borderColor, -e);
                *out++ = drawNodeVertex(inner1, borderColor, -e);
                *out++ = drawNodeVertex(outer1, borderColor, e);
                *out++ = drawNodeVertex(inner0, borderColor, -e);
                *out++ = drawNodeVertex(outer0, borderColor, e);
                *out++ = drawNodeVertex(outer1, borderColor, e);
            }
        }
        else
        {
            // No wrap-around is needed, since a closed copy already ends with its first point. The
            // round caps of neighbouring segments overlap and cover the joints.
            for (std::size_t i = 1; i < n; ++i)
                out = writeCappedSegment(out, copy[i - 1], copy[i], w, borderColor, LineCap::Round,
                                         LineCap::Round);
        }
    }
    _trianglesDirty = true;
}

void DrawNode::addSegment(const Vec2& from, const Vec2& to, const Color4B& color, float thickness,
                          LineCap startCap, LineCap endCap)
{
    // A thickness below 1 is raised to 1, and 1 is drawn as a plain line of two vertices, for
    // which the caps are ignored.
    thickness = std::max(1.0f, thickness);
    if (thickness == 1.0f)
    {
        Vertex* out = appendVertices(_lines, 2);
        out[0] = drawNodeVertex(from, color, Vec2());
        out[1] = drawNodeVertex(to, color, Vec2());
        _linesDirty = true;
        return;
    }
    // Half the thickness in node units: 4 at a content scale factor of 2 gives 1.
    const float r = thickness / (2.0f * _contentScaleFactor);
    // Must equal what writeCappedSegment writes: 6 with two flat caps, 12 with one, 18 with none.
    const std::size_t count = 6 + (endCap != LineCap::Flat ? 6 : 0) + (startCap != LineCap::Flat ? 6 : 0);
    writeCappedSegment(appendVertices(_triangles, count), from, to, r, color, startCap, endCap);
    _trianglesDirty = true;
}

void DrawNode::addTriangle(const Vec2* points, const Color4B& borderColor, const Color4B& fillColor,
                           float thickness)
{
    // A border needs addPolygon, which gets the convex hint because a triangle cannot be concave.
    // Without one, the three vertices are written directly, whatever the alpha of the fill.
    if (thickness != 0.0f)
    {
        addPolygon(points, 3, fillColor, borderColor, true, thickness, true);
        return;
    }
    Vertex* out = appendVertices(_triangles, 3);
    for (int i = 0; i < 3; ++i)
        out[i] = drawNodeVertex(points[i], fillColor, Vec2());
    _trianglesDirty = true;
}

void DrawNode::addEllipse(const Vec2& center, float radius, float angle, unsigned int segments,
                          bool drawLineToCenter, float scaleX, float scaleY, const Color4B& borderColor,
                          const Color4B& fillColor, bool solid, float thickness)
{
    // Zero segments would divide by zero in step and leave no front point to close the loop with.
    if (segments == 0)
        return;
    std::vector<Vec2>& points = scratch().shape;
    points.clear();
    points.reserve(static_cast<std::size_t>(segments) + 2);
    const float step = drawNodeTwoPi / static_cast<float>(segments);
    for (unsigned int i = 0; i < segments; ++i)
    {
        const float alpha = step * static_cast<float>(i) + angle;
        // The scales stretch the circle before the centre is added. With radius 10, 4 segments, no
        // angle, scales of 1 and the centre at the origin, the points are about (10, 0), (0, 10),
        // (-10, 0) and (0, -10).
        points.emplace_back(radius * scaleX * std::cos(alpha) + center.x,
                            radius * scaleY * std::sin(alpha) + center.y);
    }
    // The loop is closed here and closed is passed as false below. With the centre as the last
    // point, closed would add another edge from there back to the start.
    points.push_back(points.front());
    if (drawLineToCenter)
        points.push_back(center);
    if (solid)
        addPolygon(points.data(), points.size(), fillColor, borderColor, false, thickness, true);
    else
        addLineStrip(points.data(), points.size(), false, borderColor, thickness);
}

void DrawNode::addStar(const Vec2& center, float innerRadius, float outerRadius, unsigned int segments,
                       const Color4B& borderColor, const Color4B& fillColor, float thickness, bool solid)
{
    if (segments == 0)
        return;
    std::vector<Vec2>& points = scratch().shape;
    points.clear();
    points.reserve(2 * static_cast<std::size_t>(segments) + 1);
    const float e = drawNodeTwoPi / static_cast<float>(segments);
    for (unsigned int j = 0; j < segments; ++j)
    {
        // Outer points lie on whole steps and inner points half a step further: with 5 segments
        // the first outer point is at 0 degrees and the first inner one at 36.
        const float a = static_cast<float>(j) * e;
        points.emplace_back(std::cos(a) * outerRadius + center.x, std::sin(a) * outerRadius + center.y);
        points.emplace_back(std::cos(a + e / 2.0f) * innerRadius + center.x,
                            std::sin(a + e / 2.0f) * innerRadius + center.y);
    }
    if (solid)
    {
        // A star usually has inward corners, so the hint is false and addPolygon tests the shape
        // itself.
        addPolygon(points.data(), points.size(), fillColor, borderColor, true, thickness, false);
        return;
    }
    // The ends are equal after this, so the closed flag below adds no second closing point.
    points.push_back(points.front());
    addLineStrip(points.data(), points.size(), true, borderColor, thickness);
}

void DrawNode::addPie(const Vec2& center, float radius, float rotation, int startAngle, int endAngle,
                      float scaleX, float scaleY, const Color4B& fillColor, const Color4B& borderColor,
                      PieMode mode, float thickness)
{
    if (startAngle == endAngle)
        return;
    // Widened to 64 bits because the difference of two ints can overflow. A full turn is handled
    // before the clamping below, which would cut -180 to 180 down to 0 to 180.
    if (std::abs(static_cast<long long>(endAngle) - startAngle) == 360)
    {
        if (static_cast<int32_t>(mode) > static_cast<int32_t>(PieMode::Chord))
            return;
        // The two outline modes become a transparent fill, which addPolygon skips; solid stays
        // true, so the border still goes through addPolygon.
        const bool outlineOnly = mode == PieMode::SectorOutline || mode == PieMode::Arc;
        addEllipse(center, radius, 0.0f, 360, false, scaleX, scaleY, borderColor,
                   outlineOnly ? drawNodeTransparent : fillColor, true, thickness);
        return;
    }

    // Puts the angles in order and keeps them within 0 to 360, so 90 to 0 draws the same arc as 0
    // to 90. For 400 to 500, lo ends up above hi, the loop adds nothing and the empty check
    // returns.
    const int lo = std::max(0, std::min(startAngle, endAngle));
    const int hi = std::min(360, std::max(startAngle, endAngle));
    std::vector<Vec2>& points = scratch().shape;
    points.clear();
    // Enough for 361 points, one per degree from 0 to 360, plus the centre and a closing point.
    points.reserve(363);
    for (int k = lo; k <= hi; ++k)
    {
        const float alpha = static_cast<float>(k) * drawNodeDegree + rotation * drawNodeDegree;
        points.emplace_back(std::cos(alpha) * radius * scaleX + center.x,
                            std::sin(alpha) * radius * scaleY + center.y);
    }
    if (points.empty())
        return;

    switch (mode)
    {
    case PieMode::Sector:
        points.push_back(center);
        points.push_back(points.front());
        // Thickness 0 asks for the fill alone. The strip that follows draws the border along the
        // arc, to the centre and back to the start, or nothing if the thickness is 0.
        addPolygon(points.data(), points.size(), fillColor, drawNodeTransparent, true, 0.0f, false);
        addLineStrip(points.data(), points.size(), false, borderColor, thickness);
        break;
    case PieMode::SectorOutline:
        points.push_back(center);
        points.push_back(points.front());
        addLineStrip(points.data(), points.size(), false, borderColor, thickness);
        break;
    case PieMode::Arc:
        addLineStrip(points.data(), points.size(), false, borderColor, thickness);
        break;
    case PieMode::Chord:
        // The chord itself is the straight edge that closed adds from the last arc point to the
        // first.
        if (fillColor != drawNodeTransparent)
            addPolygon(points.data(), points.size(), fillColor, borderColor, true, 0.0f, false);
        addLineStrip(points.data(), points.size(), true, borderColor, thickness);
        break;
    }
}

void DrawNode::addPoints(const Vec2* points, std::size_t count, float pointSize, const Color4B& color)
{
    if (count == 0)
        return;
    // Each vertex carries its size in the x texture coordinate, so points of different sizes can
    // share one command.
    Vertex* out = appendVertices(_points, count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = drawNodeVertex(points[i], color, Vec2(pointSize, 0.0f));
    _pointsDirty = true;
}

// Compares the direction of the turns around the loop and stops once it has seen both. For (0, 0),
// (4, 0), (4, 4), (3, 1) the products are 16, 4 and -8, so the third corner settles it as concave.
bool DrawNode::isConvex(const Vec2* points, std::size_t count)
{
    bool positive = false;
    bool negative = false;
    for (std::size_t i = 0; i < count; ++i)
    {
        const Vec2& a = points[i];
        const Vec2& b = points[(i + 1) % count];
        const Vec2& c = points[(i + 2) % count];
        const float z = (c.y - b.y) * (b.x - a.x) - (b.y - a.y) * (c.x - b.x);
        // A product of 0, from points in line or a repeated closing point, sets neither flag, so
        // it does not make a shape concave.
        if (z > 0.0f)
            positive = true;
        else if (z < 0.0f)
            negative = true;
        if (positive && negative)
            return false;
    }
    return true;
}

// Public primitives

void DrawNode::drawPoint(const Vec2& position, float pointSize, const Color4B& color, int)
{
    if (pointSize <= 0.0f)
        return;
    addPoints(&position, 1, pointSize, color);
}

void DrawNode::drawPoints(const Vec2* points, unsigned int count, const Color4B& color, int)
{
    addPoints(points, count, 1.0f, color);
}

void DrawNode::drawPoints(const Vec2* points, unsigned int count, float pointSize, const Color4B& color, int)
{
    if (pointSize <= 0.0f)
        return;
    addPoints(points, count, pointSize, color);
}

void DrawNode::drawLine(const Vec2& origin, const Vec2& destination, const Color4B& color, float thickness,
                        LineCap startCap, LineCap endCap)
{
    // A thickness between 0 and 1 passes this check and is raised to 1 in addSegment.
    if (thickness <= 0.0f)
    {
        AXLOGW("{}{}: thickness <= 0\n", "ax::DrawNode::drawLine");
        return;
    }
    addSegment(origin, destination, color, thickness, startCap, endCap);
}

void DrawNode::drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4B& color,
                           LineCap startCap, LineCap endCap)
{
    if (radius <= 0.0f)
    {
        AXLOGW("{}{}: thickness <= 0\n", "ax::DrawNode::drawSegment");
        return;
    }
    addSegment(from, to, color, radius, startCap, endCap);
}

void DrawNode::drawRect(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Vec2& p4, const Color4B& color,
                        float thickness)
{
    if (thickness <= 0.0f)
    {
        AXLOGW("{}{}: thickness <= 0\n", "ax::DrawNode::drawRect");
        return;
    }
    // The first corner is repeated, so five points give four edges without the closed flag.
    const Vec2 corners[] = {p1, p2, p3, p4, p1};
    addLineStrip(corners, 5, false, color, thickness);
}

void DrawNode::drawRect(const Vec2& origin, const Vec2& destination, const Color4B& color, float thickness)
{
    if (thickness <= 0.0f)
    {
        AXLOGW("{}{}: thickness <= 0\n", "ax::DrawNode::drawRect");
        return;
    }
    // The other two corners mix the given coordinates: (0, 0) and (4, 2) add (4, 0) and (0, 2).
    const Vec2 corners[] = {origin, Vec2(destination.x, origin.y), destination, Vec2(origin.x, destination.y),
                            origin};
    addLineStrip(corners, 5, false, color, thickness);
}

void DrawNode::drawPoly(const Vec2* points, unsigned int count, bool closePolygon, const Color4B& color,
                        float thickness)
{
    if (thickness <= 0.0f)
    {
        AXLOGW("{}{}: thickness <= 0\n", "ax::DrawNode::drawPoly");
        return;
    }
    addLineStrip(points, count, closePolygon, color, thickness);
}

void DrawNode::drawPolygon(const Vec2* points, unsigned int count, const Color4B& fillColor, float thickness,
                           const Color4B& borderColor, bool isConvex)
{
    // Zero is valid here, unlike in drawPoly: it means a fill without a border, and negative
    // values are treated the same way.
    if (thickness < 0.0f)
    {
        AXLOGW("{}{}: thickness < 0, changed to 0\n", "ax::DrawNode::drawPolygon");
        thickness = 0.0f;
    }
    addPolygon(points, count, fillColor, borderColor, true, thickness, isConvex);
}

void DrawNode::drawSolidPoly(const Vec2* points, unsigned int count, const Color4B& fillColor,
                             float thickness, const Color4B& borderColor, bool isConvex)
{
    if (thickness < 0.0f)
    {
        AXLOGW("{}{}: thickness < 0, changed to 0\n", "ax::DrawNode::drawSolidPoly");
        thickness = 0.0f;
    }
    addPolygon(points, count, fillColor, borderColor, true, thickness, isConvex);
}

void DrawNode::drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4B& fillColor,
                             float thickness, const Color4B& borderColor)
{
    if (thickness < 0.0f)
    {
        AXLOGW("{}{}: thickness < 0, changed to 0\n", "ax::DrawNode::drawSolidRect");
        thickness = 0.0f;
    }
    const Vec2 corners[] = {origin, Vec2(destination.x, origin.y), destination, Vec2(origin.x, destination.y),
                            origin};
    // The convex hint holds for any two corners, since they always span a rectangle.
    addPolygon(corners, 5, fillColor, borderColor, true, thickness, true);
}

void DrawNode::drawTriangle(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Color4B& color)
{
    const Vec2 corners[] = {p1, p2, p3};
    // Thickness 0 takes the direct path in addTriangle, where the border colour is not used.
    addTriangle(corners, color, color, 0.0f);
}

void DrawNode::drawTriangle(const Vec2* vertices, const Color4B& color)
{
    addTriangle(vertices, color, color, 0.0f);
}

void DrawNode::drawSolidTriangle(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Color4B& color,
                                 const Color4B& filledColor, float thickness)
{
    const Vec2 corners[] = {p1, p2, p3};
    drawSolidTriangle(corners, color, filledColor, thickness);
}

void DrawNode::drawSolidTriangle(const Vec2* vertices, const Color4B& color, const Color4B& filledColor,
                                 float thickness)
{
    if (thickness < 0.0f)
    {
        AXLOGW("{}{}: thickness < 0, changed to 0\n", "ax::DrawNode::drawSolidTriangle");
        thickness = 0.0f;
    }
    addTriangle(vertices, color, filledColor, thickness);
}

void DrawNode::drawCircle(const Vec2& center, float radius, float angle, unsigned int segments,
                          bool drawLineToCenter, const Color4B& color, float thickness)
{
    drawCircle(center, radius, angle, segments, drawLineToCenter, 1.0f, 1.0f, color, thickness);
}

void DrawNode::drawCircle(const Vec2& center, float radius, float angle, unsigned int segments,
                          bool drawLineToCenter, float scaleX, float scaleY, const Color4B& color,
                          float thickness)
{
    if (thickness <= 0.0f)
    {
        AXLOGW("{}{}: thickness <= 0\n", "ax::DrawNode::drawCircle");
        return;
    }
    if (radius == 0.0f)
    {
        AXLOGW("{}{}: radius == 0\n", "ax::DrawNode::drawCircle");
        return;
    }
    addEllipse(center, radius, angle, segments, drawLineToCenter, scaleX, scaleY, color, drawNodeTransparent,
               false, thickness);
}

void DrawNode::drawSolidCircle(const Vec2& center, float radius, float angle, unsigned int segments,
                               const Color4B& color)
{
    drawSolidCircle(center, radius, angle, segments, 1.0f, 1.0f, color);
}

void DrawNode::drawSolidCircle(const Vec2& center, float radius, float angle, unsigned int segments,
                               float scaleX, float scaleY, const Color4B& color)
{
    if (radius < 0.0f)
    {
        AXLOGW("{}{}: radius < 0, changed to 0\n", "ax::DrawNode::drawSolidCircle");
        radius = 0.0f;
    }
    addEllipse(center, radius, angle, segments, false, scaleX, scaleY, drawNodeTransparent, color, true,
               1.0f);
}

void DrawNode::drawSolidCircle(const Vec2& center, float radius, float angle, unsigned int segments,
                               float scaleX, float scaleY, const Color4B& fillColor, float thickness,
                               const Color4B& borderColor, bool drawLineToCenter)
{
    if (thickness < 0.0f)
    {
        AXLOGW("{}{}: thickness < 0, changed to 0\n", "ax::DrawNode::drawSolidCircle");
        thickness = 0.0f;
    }
    addEllipse(center, radius, angle, segments, drawLineToCenter, scaleX, scaleY, borderColor, fillColor,
               true, thickness);
}

void DrawNode::drawStar(const Vec2& center, float innerRadius, float outerRadius, unsigned int segments,
                        const Color4B& color, float thickness)
{
    if (thickness <= 0.0f)
    {
        AXLOGW("{}{}: thickness <= 0\n", "ax::DrawNode::drawStar");
        return;
    }
    addStar(center, innerRadius, outerRadius, segments, color, drawNodeTransparent, thickness, false);
}

void DrawNode::drawSolidStar(const Vec2& center, float innerRadius, float outerRadius, unsigned int segments,
                             const Color4B& color, const Color4B& filledColor, float thickness)
{
    if (thickness < 0.0f)
    {
        AXLOGW("{}{}: thickness < 0, changed to 0\n", "ax::DrawNode::drawSolidStar");
        thickness = 0.0f;
    }
    addStar(center, innerRadius, outerRadius, segments, color, filledColor, thickness, true);
}

void DrawNode::drawPie(const Vec2& center, float radius, float rotation, int startAngle, int endAngle,
                       float scaleX, float scaleY, const Color4B& fillColor, const Color4B& borderColor,
                       PieMode mode, float thickness)
{
    if (thickness < 0.0f)
    {
        AXLOGW("{}{}: thickness < 0, changed to 0\n", "ax::DrawNode::drawPie");
        thickness = 0.0f;
    }
    addPie(center, radius, rotation, startAngle, endAngle, scaleX, scaleY, fillColor, borderColor, mode,
           thickness);
}

void DrawNode::drawPie(const Vec2& center, float radius, float rotation, int startAngle, int endAngle,
                       float scaleX, float scaleY, const Color4B& color, PieMode mode)
{
    // With a transparent fill, Sector adds only its border and so draws the same as SectorOutline.
    addPie(center, radius, rotation, startAngle, endAngle, scaleX, scaleY, drawNodeTransparent, color, mode,
           1.0f);
}

void DrawNode::drawDot(const Vec2& position, float radius, const Color4B& color)
{
    if (radius <= 0.0f)
    {
        AXLOGW("{}{}: radius <= 0\n", "ax::DrawNode::drawDot");
        return;
    }
    const float x = position.x;
    const float y = position.y;
    // Two triangles form a square with sides of twice the radius. The texture coordinates run from
    // -1 to 1 and give the offset from the centre in units of the radius, as in a round cap.
    Vertex* out = appendVertices(_triangles, 6);
    out[0] = drawNodeVertex(Vec2(x - radius, y - radius), color, Vec2(-1.0f, -1.0f));
    out[1] = drawNodeVertex(Vec2(x - radius, y + radius), color, Vec2(-1.0f, 1.0f));
    out[2] = drawNodeVertex(Vec2(x + radius, y + radius), color, Vec2(1.0f, 1.0f));
    out[3] = drawNodeVertex(Vec2(x - radius, y - radius), color, Vec2(-1.0f, -1.0f));
    out[4] = drawNodeVertex(Vec2(x + radius, y + radius), color, Vec2(1.0f, 1.0f));
    out[5] = drawNodeVertex(Vec2(x + radius, y - radius), color, Vec2(1.0f, -1.0f));
    _trianglesDirty = true;
}

void DrawNode::drawQuadBezier(const Vec2& origin, const Vec2& control, const Vec2& destination,
                              unsigned int segments, const Color4B& color, float thickness)
{
    if (thickness <= 0.0f)
    {
        AXLOGW("{}{}: thickness <= 0\n", "ax::DrawNode::drawQuadBezier");
        return;
    }
    std::vector<Vec2>& points = scratch().shape;
    points.clear();
    points.reserve(static_cast<std::size_t>(segments) + 1);
    // Avoids a division by zero. With 0 segments the list holds the destination alone, for which
    // addLineStrip draws nothing.
    const float step = segments > 0 ? 1.0f / static_cast<float>(segments) : 0.0f;
    float t = 0.0f;
    for (unsigned int i = 0; i < segments; ++i)
    {
        const float u = 1.0f - t;
        // The weights sum to 1: at t = 0.5 they are 0.25, 0.5 and 0.25.
        points.emplace_back(u * u * origin.x + 2.0f * u * t * control.x + t * t * destination.x,
                            u * u * origin.y + 2.0f * u * t * control.y + t * t * destination.y);
        t += step;
    }
    // Added as given, because the summed steps can miss t = 1 through rounding.
    points.push_back(destination);
    addLineStrip(points.data(), points.size(), false, color, thickness);
}

void DrawNode::drawCubicBezier(const Vec2& origin, const Vec2& control1, const Vec2& control2,
                               const Vec2& destination, unsigned int segments, const Color4B& color,
                               float thickness)
{
    if (thickness <= 0.0f)
    {
        AXLOGW("{}{}: thickness <= 0\n", "ax::DrawNode::drawCubicBezier");
        return;
    }
    std::vector<Vec2>& points = scratch().shape;
    points.clear();
    points.reserve(static_cast<std::size_t>(segments) + 1);
    const float step = segments > 0 ? 1.0f / static_cast<float>(segments) : 0.0f;
    float t = 0.0f;
    for (unsigned int i = 0; i < segments; ++i)
    {
        const float u = 1.0f - t;
        // The four weights sum to 1: at t = 0.5 they are 0.125, 0.375, 0.375 and 0.125.
        const float a = u * u * u;
        const float b = 3.0f * u * u * t;
        const float c = 3.0f * u * t * t;
        const float d = t * t * t;
        points.emplace_back(a * origin.x + b * control1.x + c * control2.x + d * destination.x,
                            a * origin.y + b * control1.y + c * control2.y + d * destination.y);
        t += step;
    }
    points.push_back(destination);
    addLineStrip(points.data(), points.size(), false, color, thickness);
}

void DrawNode::drawCardinalSpline(PointArray* config, float tension, unsigned int segments,
                                  const Color4B& color, float thickness, bool closed)
{
    if (thickness <= 0.0f)
    {
        AXLOGW("{}{}: thickness <= 0\n", "ax::DrawNode::drawCardinalSpline");
        return;
    }
    // An empty list would make m zero and divide by it below.
    if (!config || config->count() == 0 || segments == 0)
        return;

    Scratch& lists = scratch();
    std::vector<Vec2>& path = lists.path;
    path.clear();
    for (int i = 0; i < config->count(); ++i)
        path.push_back(config->getPointAt(i));
    // Points a, b, c, d become c, d, a, b, c, d, a, b, so the spans between real points have their
    // true neighbours on both sides. Two points or fewer are left as they are.
    if (closed && path.size() > 2)
    {
        // The last two points wrap to the front and the first two to the back, copied before
        // the list moves.
        const Vec2 first = path[0];
        const Vec2 second = path[1];
        const Vec2 last = path[path.size() - 1];
        const Vec2 beforeLast = path[path.size() - 2];
        path.push_back(first);
        path.push_back(second);
        path.insert(path.begin(), last);
        path.insert(path.begin(), beforeLast);
    }

    const int m = static_cast<int>(path.size());
    // Indices are clamped to the points there are, as the point array's own reads are.
    auto pointAt = [&](int index) -> const Vec2&
    { return path[static_cast<std::size_t>(std::clamp(index, 0, m - 1))]; };
    const float deltaT = 1.0f / static_cast<float>(m);
    std::vector<Vec2>& vertices = lists.shape;
    vertices.clear();
    vertices.reserve(static_cast<std::size_t>(segments));
    for (unsigned int i = 0; i < segments; ++i)
    {
        const float t = static_cast<float>(i) / static_cast<float>(segments);
        // p picks the span and lt is the place within it. With m = 4 and 8 segments, i = 1 gives t
        // = 0.125, p = 0 and lt = 0.5; i = 6 gives p = 3, the last point, so the curve ends there
        // with 7 vertices.
        const int p = static_cast<int>(t / deltaT);
        if (p >= m - 1)
        {
            vertices.push_back(pointAt(m - 1));
            break;
        }
        const float lt = (t - deltaT * static_cast<float>(p)) / deltaT;
        vertices.push_back(
            cardinalSplinePoint(pointAt(p - 1), pointAt(p), pointAt(p + 1), pointAt(p + 2), tension, lt));
    }

    std::size_t first = 0;
    std::size_t number = vertices.size();
    // With closed set, m is above 2 only when the points were wrapped, and this also keeps the
    // divisor m - 2 above zero.
    if (closed && m > 2)
    {
        // Drop the stretches that the wrap-around points added at both ends.
        const std::size_t skip = number / static_cast<std::size_t>(m - 2);
        // With m = 8 and 71 vertices, skip is 11 and the 49 vertices from index 11 on remain. The
        // comparison below keeps the unsigned subtraction from wrapping.
        first = skip;
        number = number > 2 * skip ? number - 2 * skip : 0;
    }
    if (number == 0)
        return;
    addLineStrip(vertices.data() + first, number, false, color, thickness);
}

void DrawNode::drawCatmullRom(PointArray* points, unsigned int segments, const Color4B& color,
                              float thickness, bool closed)
{
    if (thickness <= 0.0f)
    {
        AXLOGW("{}{}: thickness <= 0\n", "ax::DrawNode::drawCatmullRom");
        return;
    }
    // A Catmull-Rom curve is a cardinal spline with tension 0.5. The segments count for the whole
    // curve, not for each span.
    drawCardinalSpline(points, 0.5f, segments, color, thickness, closed);
}

} // namespace ax
