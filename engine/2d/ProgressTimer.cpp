/*
 * Draws part of a sprite according to a percentage, as a radial sweep around a midpoint or as a
 * bar. A new percentage goes through updateProgress to updateRadial or updateBar, which work in a
 * unit square over the sprite and map its points to positions and texture coordinates through the
 * sprite's quad. The vertices collect in _vertexData, are coloured by updateColor and uploaded,
 * and draw hands the commands to the renderer. The size of _vertexData also records the current
 * shape: clearing it forces a full rebuild, and while it is empty nothing is drawn.
 */
#include "engine/2d/ProgressTimer.h"

#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/renderer/QuadCommand.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramManager.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/Texture.h"
#include "engine/renderer/backend/VertexLayout.h"

#include <algorithm>
#include <cstddef>

namespace ax
{

// progressDescribeLayout relies on this packing for its offsets and stride, so a field added to or
// moved within Vertex has to stop the build.
static_assert(sizeof(ProgressTimer::Vertex) == 20, "the timer uploads 20-byte vertices");
static_assert(offsetof(ProgressTimer::Vertex, color) == 8);
static_assert(offsetof(ProgressTimer::Vertex, texCoord) == 12);

namespace
{

// Where the line a-b meets the line c-d: s along a-b, t along c-d. False when either line is a
// point or they are parallel.
bool progressLineIntersect(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d, float& s, float& t)
{
    if ((a.x == b.x && a.y == b.y) || (c.x == d.x && c.y == d.y))
        return false;
    const float bax = b.x - a.x, bay = b.y - a.y;
    const float dcx = d.x - c.x, dcy = d.y - c.y;
    const float acx = a.x - c.x, acy = a.y - c.y;
    const float denominator = dcy * bax - dcx * bay;
    // Both are written before the parallel test, so they hold undivided values when the result is
    // false.
    s = dcx * acy - dcy * acx;
    t = bax * acy - bay * acx;
    if (denominator == 0.0f)
        return false;
    s /= denominator;
    t /= denominator;
    return true;
}

// The timer's vertex layout on a program state: each attribute the program has, stride 20.
void progressDescribeLayout(backend::ProgramState* state)
{
    auto* layout = state->getMutableVertexLayout();
    const int32_t position = state->getAttributeLocation(backend::Attribute::POSITION);
    if (position != -1)
        layout->setAttribute("a_position", position, backend::VertexFormat::FLOAT2, 0, false);
    const int32_t texCoord = state->getAttributeLocation(backend::Attribute::TEXCOORD);
    if (texCoord != -1)
        layout->setAttribute("a_texCoord", texCoord, backend::VertexFormat::FLOAT2,
                             offsetof(ProgressTimer::Vertex, texCoord), false);
    const int32_t color = state->getAttributeLocation(backend::Attribute::COLOR);
    if (color != -1)
        layout->setAttribute("a_color", color, backend::VertexFormat::UBYTE4,
                             offsetof(ProgressTimer::Vertex, color), true);
    layout->setStride(sizeof(ProgressTimer::Vertex));
}

} // namespace

ProgressTimer* ProgressTimer::create(Sprite* sprite)
{
    auto* timer = new ProgressTimer();
    if (!timer->initWithSprite(sprite))
    {
        delete timer;
        return nullptr;
    }
    timer->autorelease();
    return timer;
}

ProgressTimer::~ProgressTimer()
{
    // The commands hold plain pointers, so they let go before the states are released.
    // _programState2 is the timer's own reference; the first state belongs to the node.
    _customCommand.getPipelineDescriptor().programState = nullptr;
    _customCommand2.getPipelineDescriptor().programState = nullptr;
    if (_programState2)
        _programState2->release();
    if (_sprite)
    {
        unlinkWalked(this, _sprite);
        releaseHeld(_sprite);
    }
}

bool ProgressTimer::initWithSprite(Sprite* sprite)
{
    if (!sprite)
    {
        AXLOGW("{}ProgressTimer::initWithSprite: the sprite is null; a timer needs a sprite to show\n");
        return false;
    }
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _midpoint = Vec2(0.5f, 0.5f);
    _barChangeRate = Vec2(1.0f, 1.0f);
    setSprite(sprite);

    backend::ProgramState* first = nullptr;
    setUpCommand(_customCommand, first, true, _locMVP1, _locTex1);
    // setUpCommand has already given the first command its state, layout and uniform locations, so
    // the base version is called instead of the override, which would do it again. Passing true
    // hands over the reference made by new.
    if (first)
        Node::setProgramState(first, true); // the node releases the earlier state it owned
    backend::ProgramState* second = nullptr;
    setUpCommand(_customCommand2, second, false, _locMVP2, _locTex2);
    if (_programState2)
        _programState2->release();
    _programState2 = second;
    return true;
}

bool ProgressTimer::setProgramState(backend::ProgramState* programState, bool ownPS)
{
    const bool taken = Node::setProgramState(programState, ownPS);
    // The first command holds no reference of its own: it follows the node's state on every
    // change, or it would draw with a state the node has just released.
    _customCommand.getPipelineDescriptor().programState = _programState;
    if (!taken)
        return false;
    progressDescribeLayout(programState);
    _locMVP1 = programState->getUniformLocation("u_MVPMatrix");
    _locTex1 = programState->getUniformLocation("u_tex0");
    return true;
}

// Without a program, state, mvp and texture stay untouched, so a caller that passes null gets null
// back. On success the caller receives the one reference from new: the node takes the first state,
// _programState2 keeps the second.
void ProgressTimer::setUpCommand(CustomCommand& command, backend::ProgramState*& state, bool indexed,
                                 backend::UniformLocation& mvp, backend::UniformLocation& texture)
{
    auto* program = backend::ProgramManager::getInstance()->getBuiltinProgram(
        backend::ProgramType::POSITION_TEXTURE_COLOR);
    if (!program)
    {
        AXLOGW(
            "{}ProgressTimer::initWithSprite: no position-texture-colour program; the timer draws nothing\n");
        command.getPipelineDescriptor().programState = nullptr;
        return;
    }
    state = new backend::ProgramState(program);
    command.getPipelineDescriptor().programState = state;
    progressDescribeLayout(state);
    if (indexed)
    {
        command.setDrawType(CustomCommand::DrawType::ELEMENT);
        command.setPrimitiveType(CustomCommand::PrimitiveType::TRIANGLE);
    }
    else
    {
        command.setDrawType(CustomCommand::DrawType::ARRAY);
        command.setPrimitiveType(CustomCommand::PrimitiveType::TRIANGLE_STRIP);
    }
    mvp = state->getUniformLocation("u_MVPMatrix");
    texture = state->getUniformLocation("u_tex0");
}

void ProgressTimer::setSprite(Sprite* sprite)
{
    if (sprite == _sprite)
        return;
    if (!sprite)
    {
        AXLOGW("{}ProgressTimer::setSprite: the sprite is null; the timer keeps its sprite\n");
        return;
    }
    // The opacity cascade goes on into the sprite: it must not lead back to this timer.
    if (refuseLoop(this, sprite, "ProgressTimer::setSprite"))
        return;
    sprite->retain();
    linkWalked(this, sprite);
    if (_sprite)
    {
        unlinkWalked(this, _sprite);
        _sprite->release();
    }
    _sprite = sprite;
    setContentSize(_sprite->getContentSize());
    // Without clearing, vertices that are placed just once per rebuild, such as the radial
    // midpoint or a reversed bar's outer edges, would keep the old sprite's coordinates. An empty
    // list means there is nothing to rebuild.
    if (!_vertexData.empty())
    {
        _vertexData.clear();
        updateProgress();
    }
}

void ProgressTimer::setType(Type type)
{
    // Set even when the type stays the same, because setUpCommand leaves the first command indexed
    // whatever _type says.
    if (type == Type::RADIAL)
    {
        _customCommand.setDrawType(CustomCommand::DrawType::ELEMENT);
        _customCommand.setPrimitiveType(CustomCommand::PrimitiveType::TRIANGLE);
    }
    else
    {
        _customCommand.setDrawType(CustomCommand::DrawType::ARRAY);
        _customCommand.setPrimitiveType(CustomCommand::PrimitiveType::TRIANGLE_STRIP);
    }
    if (type == _type)
        return;
    // A plain bar's 4 vertices would pass for a radial fan with one passed corner, and
    // updateRadial would then reuse them instead of building its own.
    _vertexData.clear();
    _type = type;
}

void ProgressTimer::setPercentage(float percentage)
{
    if (percentage == _percentage)
        return;
    _percentage = percentage < 0.0f ? 0.0f : std::min(percentage, 100.0f);
    updateProgress();
}

void ProgressTimer::setMidpoint(const Vec2& midpoint)
{
    _midpoint = Vec2(std::clamp(midpoint.x, 0.0f, 1.0f), std::clamp(midpoint.y, 0.0f, 1.0f));
}

void ProgressTimer::setReverseDirection(bool reverse)
{
    if (reverse == _reverseDirection)
        return;
    _reverseDirection = reverse;
    // Direction changes a fan's corner order and a bar's vertex count, 4 against 8. A fan can keep
    // its size across the switch, so its size alone would not trigger the rebuild.
    _vertexData.clear();
}

void ProgressTimer::setAnchorPoint(const Vec2& anchorPoint)
{
    Node::setAnchorPoint(anchorPoint);
}

const Color3B& ProgressTimer::getColor() const
{
    return _sprite ? _sprite->getColor() : Node::getColor();
}

void ProgressTimer::setColor(const Color3B& color)
{
    if (_sprite)
        _sprite->setColor(color);
    updateColor();
}

uint8_t ProgressTimer::getOpacity() const
{
    return _sprite ? _sprite->getOpacity() : Node::getOpacity();
}

uint8_t ProgressTimer::getDisplayedOpacity() const
{
    return _sprite ? _sprite->getDisplayedOpacity() : Node::getDisplayedOpacity();
}

void ProgressTimer::setOpacity(uint8_t opacity)
{
    _realOpacity = opacity;
    _displayedOpacity = opacity;
    if (_sprite)
        _sprite->setOpacity(opacity);
    updateColor();
    Node::updateCascadeOpacity();
}

void ProgressTimer::updateDisplayedOpacity(uint8_t parentOpacity)
{
    LinkedWalkScope walk(this, LinkedWalk::Opacity, "ProgressTimer::updateDisplayedOpacity");
    if (!walk)
        return;
    Node::updateDisplayedOpacity(parentOpacity);
    _displayedOpacity = static_cast<uint8_t>(_realOpacity * parentOpacity / 255);
    if (_sprite)
        _sprite->setOpacity(_displayedOpacity);
    updateColor();
    // updateColor changes just the list in memory; this call rebuilds the shape and uploads the
    // new colours.
    updateProgress();
    if (_cascadeOpacityEnabled)
    {
        if (_sprite)
            _sprite->updateDisplayedOpacity(_displayedOpacity);
        for (Node* child : getChildren())
            child->updateDisplayedOpacity(_displayedOpacity);
    }
}

// Gives the whole shape one flat colour: that of the quad's first vertex, with all four channels
// scaled by the sprite's opacity. A channel of 200 at opacity 128 becomes 100. updateRadial and
// updateBar call it just before they upload.
void ProgressTimer::updateColor()
{
    if (!_sprite || _vertexData.empty())
        return;
    Color4B color = _sprite->getQuad().vertices[0].color;
    const float opacity = _sprite->getOpacity();
    color.r = static_cast<uint8_t>(opacity * color.r / 255.0f);
    color.g = static_cast<uint8_t>(opacity * color.g / 255.0f);
    color.b = static_cast<uint8_t>(opacity * color.b / 255.0f);
    color.a = static_cast<uint8_t>(opacity * color.a / 255.0f);
    for (auto& vertex : _vertexData)
        vertex.color = color;
}

void ProgressTimer::updateProgress()
{
    if (_type == Type::RADIAL)
        updateRadial();
    else if (_type == Type::BAR)
        updateBar();
}

// alpha is a point in the unit square, (0, 0) at the bottom left and (1, 1) at the top right. With
// x running from 10 to 110, alpha.x = 0.25 gives 7.5 + 27.5 = 35.
Vec2 ProgressTimer::vertexFromAlphaPoint(const Vec2& alpha) const
{
    if (!_sprite)
        return Vec2(0.0f, 0.0f);
    const auto& quad = _sprite->getQuad();
    const Vec3& bl = quad.vertices[1].position;
    const Vec3& tr = quad.vertices[2].position;
    return Vec2((1.0f - alpha.x) * bl.x + alpha.x * tr.x, (1.0f - alpha.y) * bl.y + alpha.y * tr.y);
}

Tex2F ProgressTimer::textureCoordFromAlphaPoint(Vec2 alpha) const
{
    if (!_sprite)
        return Tex2F{0.0f, 0.0f};
    const auto& quad = _sprite->getQuad();
    const Tex2F& bl = quad.vertices[1].texCoord;
    const Tex2F& tr = quad.vertices[2].texCoord;
    // A rotated frame lies turned by a quarter in its texture, so moving across the sprite moves
    // along v. Swapping turns (1, 0) into (0, 1), which picks bl.u and tr.v.
    if (_sprite->isTextureRectRotated())
        std::swap(alpha.x, alpha.y);
    return Tex2F{(1.0f - alpha.x) * bl.u + alpha.x * tr.u, (1.0f - alpha.y) * bl.v + alpha.y * tr.v};
}

// Unpacks a corner of the unit square from two bits, in the order the sweep passes them. Forward
// gives (1, 1), (1, 0), (0, 0), (0, 1), clockwise from the top right; reversed reads the pattern
// from its other end and gives (0, 1), (0, 0), (1, 0), (1, 1).
Vec2 ProgressTimer::boundaryTexCoord(int8_t index) const
{
    constexpr unsigned kCornerPattern = 0x4B;
    if (index < 0 || index >= 4)
        return Vec2(0.0f, 0.0f);
    if (_reverseDirection)
        return Vec2(static_cast<float>((kCornerPattern >> (7 - (index << 1))) & 1),
                    static_cast<float>((kCornerPattern >> (7 - ((index << 1) | 1))) & 1));
    return Vec2(static_cast<float>((kCornerPattern >> ((index << 1) | 1)) & 1),
                static_cast<float>((kCornerPattern >> (index << 1)) & 1));
}

void ProgressTimer::updateRadial()
{
    if (!_sprite)
        return;
    const float alpha = _percentage / 100.0f;
    // The rotation below is counter-clockwise, so a forward sweep turns by what is left of the
    // circle: 25 percent gives 270°, the same as 90° clockwise, and with a centred midpoint sweep
    // lands on (1, 0.5).
    const float angle = 6.2831855f * (_reverseDirection ? alpha : 1.0f - alpha);
    const Vec2 top(_midpoint.x, 1.0f);
    // top rotated counter-clockwise by angle about the midpoint
    const float cs = std::cos(angle), sn = std::sin(angle);
    const Vec2 rel(top.x - _midpoint.x, top.y - _midpoint.y);
    const Vec2 sweep(_midpoint.x + rel.x * cs - rel.y * sn, _midpoint.y + rel.x * sn + rel.y * cs);

    int corners = 0;
    Vec2 hit;
    // At both ends the sweep points straight at top, where rounding could pick either part of the
    // top edge. The corner count is therefore set directly: 0 gives a flat triangle, 4 the whole
    // sprite.
    if (alpha == 0.0f)
        hit = top;
    else if (alpha == 1.0f)
    {
        hit = top;
        corners = 4;
    }
    else
    {
        float best = 3.4028235e38f;
        // Edge k joins corner k to the one before it, so a hit there means k corners have been
        // passed. The top edge is split in two, k = 0 and k = 4; both parts lie on one line, so s
        // must fall within the part. For the others the nearest hit ahead is enough, as the
        // midpoint lies inside the square. At 25 percent with a centred midpoint, k = 1 is hit at
        // (1, 0.5).
        for (int k = 0; k <= 4; ++k)
        {
            const int previous = (k + 3) % 4;
            Vec2 edgeA = boundaryTexCoord(static_cast<int8_t>(k % 4));
            Vec2 edgeB = boundaryTexCoord(static_cast<int8_t>(previous));
            if (k == 0)
                edgeB = edgeA * _midpoint.x + edgeB * (1.0f - _midpoint.x);
            else if (k == 4)
                edgeA = edgeA * _midpoint.x + edgeB * (1.0f - _midpoint.x);
            float s = 0.0f, t = 0.0f;
            if (progressLineIntersect(edgeA, edgeB, _midpoint, sweep, s, t))
            {
                if ((k == 0 || k == 4) && !(s >= 0.0f && s <= 1.0f))
                    continue;
                if (t >= 0.0f && t < best)
                {
                    best = t;
                    corners = k;
                }
            }
        }
        hit = _midpoint + (sweep - _midpoint) * best;
    }

    bool changed = false;
    // Midpoint, top and hit plus the passed corners, in corners + 1 triangles: one passed corner
    // needs 4 vertices and 6 indices. While the count holds, just the last vertex is placed again.
    const std::size_t vertexCount = static_cast<std::size_t>(corners) + 3;
    if (_vertexData.size() != vertexCount)
    {
        _vertexData.assign(vertexCount, Vertex{});
        _customCommand.createVertexBuffer(sizeof(Vertex), vertexCount, CustomCommand::BufferUsage::DYNAMIC);
        changed = true;
    }
    const std::size_t indexCount = 3 * (static_cast<std::size_t>(corners) + 1);
    if (_indexData.size() != indexCount)
    {
        _indexData.assign(indexCount, 0);
        _customCommand.createIndexBuffer(CustomCommand::IndexFormat::U_SHORT, indexCount,
                                         CustomCommand::BufferUsage::STATIC);
    }
    auto place = [this](std::size_t i, const Vec2& point)
    {
        _vertexData[i].position = vertexFromAlphaPoint(point);
        _vertexData[i].texCoord = textureCoordFromAlphaPoint(point);
    };
    if (changed)
    {
        place(0, _midpoint);
        place(1, top);
        for (int k = 0; k < corners; ++k)
            place(static_cast<std::size_t>(k) + 2, boundaryTexCoord(static_cast<int8_t>(k)));
        // One passed corner gives the triangles 0-2-1 and 0-3-2; the last triangle ends at the
        // hit.
        for (int k = 0; k <= corners; ++k)
        {
            _indexData[3 * k] = 0;
            _indexData[3 * k + 1] = static_cast<uint16_t>(k + 2);
            _indexData[3 * k + 2] = static_cast<uint16_t>(k + 1);
        }
        _customCommand.updateIndexBuffer(_indexData.data(), _indexData.size() * sizeof(uint16_t));
    }
    place(vertexCount - 1, hit);
    updateColor();
    _customCommand.updateVertexBuffer(_vertexData.data(), _vertexData.size() * sizeof(Vertex));
}

void ProgressTimer::updateBar()
{
    if (!_sprite)
        return;
    const float alpha = _percentage / 100.0f;
    // Half the band's size on each axis. A change rate of 1 follows the percentage, a rate of 0
    // keeps the axis full: 40 percent with rates (1, 0) gives (0.2, 0.5).
    const Vec2 offset((_barChangeRate.x * alpha + (1.0f - _barChangeRate.x)) * 0.5f,
                      (_barChangeRate.y * alpha + (1.0f - _barChangeRate.y)) * 0.5f);
    // A band that sticks out moves back inside at its full size: with the midpoint's x at 0,
    // −0.2…0.2 becomes 0…0.4, so the bar grows from that side.
    Vec2 low = _midpoint - offset;
    Vec2 high = _midpoint + offset;
    // shift, not cut
    if (low.x < 0.0f)
    {
        high.x -= low.x;
        low.x = 0.0f;
    }
    if (high.x > 1.0f)
    {
        low.x -= high.x - 1.0f;
        high.x = 1.0f;
    }
    if (low.y < 0.0f)
    {
        high.y -= low.y;
        low.y = 0.0f;
    }
    if (high.y > 1.0f)
    {
        low.y -= high.y - 1.0f;
        high.y = 1.0f;
    }
    auto place = [this](std::size_t i, const Vec2& point)
    {
        _vertexData[i].position = vertexFromAlphaPoint(point);
        _vertexData[i].texCoord = textureCoordFromAlphaPoint(point);
    };
    if (!_reverseDirection)
    {
        if (_vertexData.size() != 4)
        {
            _vertexData.assign(4, Vertex{});
            _customCommand.createVertexBuffer(sizeof(Vertex), 4, CustomCommand::BufferUsage::DYNAMIC);
        }
        place(0, Vec2(low.x, high.y));
        place(1, Vec2(low.x, low.y));
        place(2, Vec2(high.x, high.y));
        place(3, Vec2(high.x, low.y));
        updateColor();
        _customCommand.updateVertexBuffer(_vertexData.data(), 4 * sizeof(Vertex));
        return;
    }
    // Reversed, the band is the gap between two strips: a band of 0.3…0.7 at full height leaves
    // 0…0.3 and 0.7…1 visible. The outer vertices 0, 1, 6 and 7 are placed once per rebuild; 2 to
    // 5 follow the percentage.
    if (_vertexData.size() != 8)
    {
        _vertexData.assign(8, Vertex{});
        _customCommand.createVertexBuffer(sizeof(Vertex), 4, CustomCommand::BufferUsage::DYNAMIC);
        _customCommand2.createVertexBuffer(sizeof(Vertex), 4, CustomCommand::BufferUsage::DYNAMIC);
        place(0, Vec2(0.0f, 1.0f));
        place(1, Vec2(0.0f, 0.0f));
        place(6, Vec2(1.0f, 1.0f));
        place(7, Vec2(1.0f, 0.0f));
    }
    place(2, Vec2(low.x, high.y));
    place(3, Vec2(low.x, low.y));
    place(4, Vec2(high.x, high.y));
    place(5, Vec2(high.x, low.y));
    updateColor();
    _customCommand.updateVertexBuffer(_vertexData.data(), 4 * sizeof(Vertex));
    _customCommand2.updateVertexBuffer(_vertexData.data() + 4, 4 * sizeof(Vertex));
}

void ProgressTimer::draw(Renderer* renderer, const Mat4& transform, uint32_t)
{
    if (_vertexData.empty() || !_sprite || !renderer)
        return;
    Director* director = _director ? _director : Director::getInstance();
    Mat4 mvp;
    Mat4::multiply(director->getMatrix(MatrixStackType::MATRIX_STACK_PROJECTION), transform, &mvp);
    Texture2D* texture = _sprite->getTexture();
    auto* backendTexture = texture ? texture->getBackendTexture() : nullptr;
    if (_programState)
    {
        _programState->setUniform(_locMVP1, mvp.m, sizeof(mvp.m));
        _programState->setTexture(_locTex1, 0, backendTexture);
    }
    _customCommand.init(_globalZOrder, _sprite->getBlendFunc());
    renderer->addCommand(&_customCommand);
    // The second strip exists just for a reversed bar, and its separate program state needs the
    // same matrix and texture set again.
    if (_type == Type::BAR && _reverseDirection)
    {
        _customCommand2.init(_globalZOrder, _sprite->getBlendFunc());
        if (_programState2)
        {
            _programState2->setUniform(_locMVP2, mvp.m, sizeof(mvp.m));
            _programState2->setTexture(_locTex2, 0, backendTexture);
        }
        renderer->addCommand(&_customCommand2);
    }
}

} // namespace ax
