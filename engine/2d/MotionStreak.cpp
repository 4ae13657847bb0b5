/*
 * Draws a fading ribbon behind a moving point. The position setters only store a target; update
 * ages the points, drops expired ones, appends the target when it is far enough away and refreshes
 * the strip, and draw copies the arrays into the vertex buffer. The arrays run in parallel: point
 * i owns entries 2i and 2i + 1 of the vertices, colours and texture coordinates. initWithFade has
 * to succeed first, since it sizes the arrays, creates the buffer and schedules update.
 */
#include "engine/2d/MotionStreak.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/VertexLayout.h"

#include <cmath>
#include <cstring>
#include <string>

namespace ax
{

namespace
{

// One vertex is two position floats (bytes 0 to 7), two texture floats (8 to 15) and four colour
// bytes (16 to 19). The layout in setProgramState and the writes in draw both rely on these
// values.
constexpr std::size_t kStreakVertexSize = 20;
constexpr std::size_t kStreakTexCoordOffset = 8;
constexpr std::size_t kStreakColorOffset = 16;

// Leaves unit vectors and near-zero vectors as they are.
Vec2 streakNormalize(const Vec2& v)
{
    const float n = v.x * v.x + v.y * v.y;
    if (n == 1.0f)
        return v;
    const float length = std::sqrt(n);
    // Two points at the same place give length 0; the zero vector is passed on rather than divided
    // into NaN.
    if (length < 2e-37f)
        return v;
    return Vec2(v.x / length, v.y / length);
}

float streakDistanceSquared(const Vec2& a, const Vec2& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

Vec2 streakPerp(const Vec2& v)
{
    // A quarter turn counter-clockwise: (1, 0) becomes (0, 1).
    return Vec2(-v.y, v.x);
}

// Where the segment a-d meets the line through b and c, as a fraction of a-d; false when
// either is degenerate or they are parallel.
bool streakSegmentCut(const Vec2& a, const Vec2& d, const Vec2& b, const Vec2& c, float& fraction)
{
    if ((a.x == d.x && a.y == d.y) || (b.x == c.x && b.y == c.y))
        return false;
    const float dx = d.x - a.x, dy = d.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    const float ux = dx / length, uy = dy / length;
    // Each "along" value is a distance in the direction a-d, each "across" value the signed
    // distance from that line.
    const float alongB = ux * (b.x - a.x) + uy * (b.y - a.y);
    const float acrossB = ux * (b.y - a.y) - uy * (b.x - a.x);
    const float alongC = ux * (c.x - a.x) + uy * (c.y - a.y);
    const float acrossC = ux * (c.y - a.y) - uy * (c.x - a.x);
    if (acrossB == acrossC)
        return false;
    // The cut lies where the across value reaches 0. For a (0, 0), d (4, 0), b (1, 1), c (3, -1)
    // this is (3 + (1 - 3) * -1 / (-1 - 1)) / 4 = 0.5.
    fraction = (alongC + (alongB - alongC) * acrossC / (acrossC - acrossB)) / length;
    return true;
}

} // namespace

MotionStreak* MotionStreak::create(float fade, float minSeg, float stroke, const Color3B& color,
                                   Texture2D* texture)
{
    auto* streak = new MotionStreak();
    if (!streak->initWithFade(fade, minSeg, stroke, color, texture))
    {
        delete streak;
        return nullptr;
    }
    streak->autorelease();
    return streak;
}

MotionStreak* MotionStreak::create(float fade, float minSeg, float stroke, const Color3B& color,
                                   std::string_view path)
{
    auto* streak = new MotionStreak();
    if (!streak->initWithFade(fade, minSeg, stroke, color, path))
    {
        delete streak;
        return nullptr;
    }
    streak->autorelease();
    return streak;
}

MotionStreak::MotionStreak()
{
    _customCommand.setDrawType(CustomCommand::DrawType::ARRAY);
    _customCommand.setPrimitiveType(CustomCommand::PrimitiveType::TRIANGLE_STRIP);
}

MotionStreak::~MotionStreak()
{
    // The command is a member and is destroyed after this body; clearing the pointer leaves it
    // without a program state by then.
    _customCommand.getPipelineDescriptor().programState = nullptr;
    if (_texture)
        _texture->release();
}

bool MotionStreak::initWithFade(float fade, float minSeg, float stroke, const Color3B& color,
                                std::string_view path)
{
    Texture2D* texture = nullptr;
    Director* director = Director::getInstance();
    if (director->getTextureCache())
        texture = director->getTextureCache()->addImage(path);
    if (!texture)
        AXLOGW("{}MotionStreak::initWithFade: can't load the texture \"{}\"; the streak draws nothing\n",
               path);
    // On a new streak a null texture makes setTexture return early, so it sets no program state; a
    // later setTexture with a real texture does that part.
    return initWithFade(fade, minSeg, stroke, color, texture);
}

bool MotionStreak::initWithFade(float fade, float minSeg, float stroke, const Color3B& color,
                                Texture2D* texture)
{
    // The point arrays are sized from fade x frame rate: refuse what would wrap or exhaust memory.
    if (!std::isfinite(fade) || fade <= 0.0f)
    {
        AXLOGW("{}MotionStreak::initWithFade: fade {} is not a positive number of seconds\n", fade);
        return false;
    }
    Director* director = _director ? _director : Director::getInstance();
    float fps = static_cast<float>(1.0 / static_cast<double>(director->getAnimationInterval()));
    if (std::nearbyint(fps) > 240.0f)
        fps = 240.0f;
    // An update appends at most one point, so this covers one fade time at the given rate: 0.51 s
    // at 60 frames a second gives floor(30.6) + 2 = 32.
    const double points = std::floor(static_cast<double>(fade * fps)) + 2.0;
    // Written as a negated comparison so that a NaN count is refused as well.
    if (!(points <= static_cast<double>(kMaxPointsLimit)))
    {
        AXLOGW("{}MotionStreak::initWithFade: fade {} s at {} frames a second needs more than {} points\n",
               fade, fps, kMaxPointsLimit);
        return false;
    }

    // The class's own setPosition would move the target and start the trail. The node itself stays
    // at the origin, because the vertices already carry the target's coordinates.
    Node::setPosition(Vec2(0.0f, 0.0f));
    setAnchorPoint(Vec2(0.0f, 0.0f));
    setIgnoreAnchorPointForPosition(true);
    _fastMode = true;
    _startingPositionInitialized = false;
    _positionR = Vec2(0.0f, 0.0f);
    // Minus one asks for a default: stroke 20 gives a segment of 4, stored squared as 16 to match
    // the squared distances in update.
    if (minSeg == -1.0f)
        minSeg = stroke / 5.0f;
    _minSeg = minSeg * minSeg;
    _stroke = stroke;
    // The share of life lost per second: a fade of 2 s gives 0.5, so a point that starts at 1.0
    // expires after 2 s.
    _fadeDelta = 1.0f / fade;

    _maxPoints = static_cast<uint32_t>(points);
    _nuPoints = 0;
    _previousNuPoints = 0;
    _pointVertexes.assign(_maxPoints, Vec2(0.0f, 0.0f));
    _pointState.assign(_maxPoints, 0.0f);
    _vertexCount = 2 * _maxPoints;
    _vertices.assign(_vertexCount, Vec2(0.0f, 0.0f));
    _colorPointer.assign(_vertexCount, Color4B(0, 0, 0, 0));
    _texCoords.assign(_vertexCount, Tex2F{0.0f, 0.0f});

    const std::size_t bytes = kStreakVertexSize * _vertexCount;
    _customCommand.createVertexBuffer(kStreakVertexSize, _vertexCount, CustomCommand::BufferUsage::DYNAMIC);
    std::vector<uint8_t> zeros(bytes, 0);
    _customCommand.updateVertexBuffer(zeros.data(), bytes);

    setTexture(texture);
    setColor(color);
    scheduleUpdate();
    return true;
}

void MotionStreak::tintWithColor(const Color3B& color)
{
    setColor(color);
    // Alpha is left alone, since it carries each point's fade.
    for (uint32_t i = 0; i < 2 * _nuPoints; ++i)
    {
        _colorPointer[i].r = color.r;
        _colorPointer[i].g = color.g;
        _colorPointer[i].b = color.b;
    }
}

// Moves the target, not the node. Until a position setter has run, update returns at once, so no
// trail starts from a place nobody gave.
void MotionStreak::setPosition(float x, float y)
{
    _startingPositionInitialized = true;
    _positionR = Vec2(x, y);
}

void MotionStreak::setPosition(const Vec2& position)
{
    _startingPositionInitialized = true;
    _positionR = position;
}

void MotionStreak::getPosition(float* x, float* y) const
{
    if (x)
        *x = _positionR.x;
    if (y)
        *y = _positionR.y;
}

void MotionStreak::setPositionX(float x)
{
    _startingPositionInitialized = true;
    _positionR.x = x;
}

void MotionStreak::setPositionY(float y)
{
    _startingPositionInitialized = true;
    _positionR.y = y;
}

Vec3 MotionStreak::getPosition3D() const
{
    return Vec3(_positionR.x, _positionR.y, getPositionZ());
}

void MotionStreak::setTexture(Texture2D* texture)
{
    if (texture == _texture)
        return;
    if (texture)
        texture->retain();
    if (_texture)
        _texture->release();
    _texture = texture;
    setProgramStateWithRegistry(backend::ProgramType::POSITION_TEXTURE_COLOR, _texture);
}

bool MotionStreak::setProgramState(backend::ProgramState* programState, bool ownPS)
{
    if (!Node::setProgramState(programState, ownPS))
        return false;
    _customCommand.getPipelineDescriptor().programState = programState;
    _locMVP = programState->getUniformLocation("u_MVPMatrix");
    _locTexture = programState->getUniformLocation("u_tex0");
    auto* layout = programState->getMutableVertexLayout();
    const int32_t position = programState->getAttributeLocation(backend::Attribute::POSITION);
    // Location -1 means the shader has no such attribute, which is then left out of the layout.
    if (position != -1)
        layout->setAttribute("a_position", position, backend::VertexFormat::FLOAT2, 0, false);
    const int32_t texCoord = programState->getAttributeLocation(backend::Attribute::TEXCOORD);
    if (texCoord != -1)
        layout->setAttribute("a_texCoord", texCoord, backend::VertexFormat::FLOAT2, kStreakTexCoordOffset,
                             false);
    const int32_t color = programState->getAttributeLocation(backend::Attribute::COLOR);
    // The final true normalises the bytes: 255 reaches the shader as 1.0.
    if (color != -1)
        layout->setAttribute("a_color", color, backend::VertexFormat::UBYTE4, kStreakColorOffset, true);
    layout->setStride(kStreakVertexSize);
    updateProgramStateTexture(_texture);
    return true;
}

// Writes two vertices, half a stroke to either side, for each point from first to first + count -
// 1, reading neighbours before first as well. Fewer than two points in total give no direction,
// and nothing is written.
void MotionStreak::buildStripVertices(const Vec2* points, float stroke, Vec2* vertices, uint32_t first,
                                      uint32_t count)
{
    const uint32_t end = first + count;
    if (end < 2)
        return;
    const float half = stroke * 0.5f;
    for (uint32_t i = first; i < end; ++i)
    {
        const Vec2& p = points[i];
        Vec2 side;
        // An end point has one segment to go by. For (0, 0) followed by (10, 0) and stroke 4 the
        // side is (0, -1), giving vertices (0, -2) and (0, 2).
        if (i == 0)
            side = streakPerp(streakNormalize(p - points[1]));
        else if (i == end - 1)
            side = streakPerp(streakNormalize(points[i - 1] - p));
        else
        {
            const Vec2 a = streakNormalize(points[i + 1] - p);
            const Vec2 b = streakNormalize(points[i - 1] - p);
            // The angle between the directions to both neighbours: near 0 for a hairpin, pi for a
            // straight path. Below 70 degrees the side is perpendicular to the bisector, up to 170
            // degrees it follows the bisector. Beyond that a + b nearly cancels out, so the line
            // from the previous to the next point gives the direction.
            const float angle = std::acos(b.x * a.x + b.y * a.y);
            if (angle < 1.2217305f)
                side = streakPerp(streakNormalize((a + b) * 0.5f));
            else if (angle < 2.9670596f)
                side = streakNormalize((a + b) * 0.5f);
            else
                side = streakPerp(streakNormalize(points[i + 1] - points[i - 1]));
        }
        vertices[2 * i] = p + side * half;
        vertices[2 * i + 1] = p - side * half;
    }
    // The sides chosen above can flip from one point to the next, which would twist the ribbon. In
    // an untwisted quad the diagonals a-d and b-c cross; if they do not, the later pair is
    // swapped. Starting at first - 1 checks a newly added pair against the one before it.
    for (uint32_t i = first == 0 ? 0 : first - 1; i + 1 < end; ++i)
    {
        const Vec2 a = vertices[2 * i], b = vertices[2 * i + 1];
        const Vec2 c = vertices[2 * i + 2], d = vertices[2 * i + 3];
        float fraction = 0.0f;
        if (!streakSegmentCut(a, d, b, c, fraction) || fraction < 0.0f || fraction > 1.0f)
        {
            vertices[2 * i + 2] = d;
            vertices[2 * i + 3] = c;
        }
    }
}

void MotionStreak::update(float delta)
{
    if (!_startingPositionInitialized)
        return;

    const float d = delta * _fadeDelta;
    uint32_t removed = 0;
    for (uint32_t i = 0; i < _nuPoints; ++i)
    {
        _pointState[i] -= d;
        if (_pointState[i] <= 0.0f)
        {
            ++removed;
            continue;
        }
        // Survivors slide down over the expired points: with points 0 and 1 gone, point 2 moves to
        // 0 and its vertices 4 and 5 to 0 and 1. The target never lies above i, so no unread entry
        // is overwritten.
        const uint32_t to = i - removed;
        if (removed > 0)
        {
            _pointState[to] = _pointState[i];
            _pointVertexes[to] = _pointVertexes[i];
            _vertices[2 * to] = _vertices[2 * i];
            _vertices[2 * to + 1] = _vertices[2 * i + 1];
            for (uint32_t k = 0; k < 2; ++k)
            {
                _colorPointer[2 * to + k].r = _colorPointer[2 * i + k].r;
                _colorPointer[2 * to + k].g = _colorPointer[2 * i + k].g;
                _colorPointer[2 * to + k].b = _colorPointer[2 * i + k].b;
            }
        }
        // Alpha follows the remaining life, which is why the copy above leaves it out: 0.5 gives
        // 127.
        const auto alpha = static_cast<uint8_t>(_pointState[to] * 255.0f);
        _colorPointer[2 * to].a = alpha;
        _colorPointer[2 * to + 1].a = alpha;
    }
    _nuPoints -= removed;

    if (_nuPoints < _maxPoints)
    {
        bool append = true;
        const uint32_t n = _nuPoints;
        // Keeps points from crowding: with _minSeg 16 the target must be at least 4 from the last
        // point and about 5.66 from the one before it.
        if (n >= 1 && streakDistanceSquared(_pointVertexes[n - 1], _positionR) < _minSeg)
            append = false;
        if (n >= 2 && streakDistanceSquared(_pointVertexes[n - 2], _positionR) < _minSeg * 2.0f)
            append = false;
        if (append)
        {
            _pointVertexes[n] = _positionR;
            _pointState[n] = 1.0f;
            const Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, 255);
            _colorPointer[2 * n] = color;
            _colorPointer[2 * n + 1] = color;
            if (_fastMode && n >= 1)
            {
                // Fast mode builds only the new point, as an end point, and keeps the earlier
                // vertices. The second point also builds the first, which had no direction while
                // it was alone.
                if (n > 1)
                    buildStripVertices(_pointVertexes.data(), _stroke, _vertices.data(), n, 1);
                else
                    buildStripVertices(_pointVertexes.data(), _stroke, _vertices.data(), 0, 2);
            }
            _nuPoints = n + 1;
        }
    }
    // The full rebuild gives inner points their angle-dependent join, at the cost of redoing the
    // whole strip every update.
    if (!_fastMode)
        buildStripVertices(_pointVertexes.data(), _stroke, _vertices.data(), 0, _nuPoints);

    // The coordinates depend on the point count alone, so an unchanged count skips the work. Four
    // points get 0, 0.25, 0.5 and 0.75 along the streak.
    if (_nuPoints != 0 && _nuPoints != _previousNuPoints)
    {
        const float step = 1.0f / static_cast<float>(_nuPoints);
        for (uint32_t i = 0; i < _nuPoints; ++i)
        {
            _texCoords[2 * i] = Tex2F{0.0f, step * static_cast<float>(i)};
            _texCoords[2 * i + 1] = Tex2F{1.0f, step * static_cast<float>(i)};
        }
        _previousNuPoints = _nuPoints;
    }
}

void MotionStreak::draw(Renderer* renderer, const Mat4& transform, uint32_t)
{
    // One point gives only two vertices, too few for a triangle.
    if (_nuPoints <= 1 || !renderer || !_programState)
        return;
    _customCommand.init(_globalZOrder, _blendFunc);
    _customCommand.setVertexDrawInfo(0, 2 * _nuPoints);
    renderer->addCommand(&_customCommand);

    Director* director = _director ? _director : Director::getInstance();
    Mat4 mvp;
    Mat4::multiply(director->getMatrix(MatrixStackType::MATRIX_STACK_PROJECTION), transform, &mvp);
    _programState->setUniform(_locMVP, mvp.m, sizeof(mvp.m));

    for (uint32_t i = 0; i < 2 * _nuPoints; ++i)
    {
        const std::size_t offset = kStreakVertexSize * i;
        // The three parts go to their own offsets within the vertex: vertex 3 has its position at
        // byte 60, texture coordinate at 68 and colour at 76.
        _customCommand.updateVertexBuffer(&_vertices[i], offset, sizeof(Vec2));
        _customCommand.updateVertexBuffer(&_texCoords[i], offset + kStreakTexCoordOffset, sizeof(Tex2F));
        _customCommand.updateVertexBuffer(&_colorPointer[i], offset + kStreakColorOffset, sizeof(Color4B));
    }
}

} // namespace ax
