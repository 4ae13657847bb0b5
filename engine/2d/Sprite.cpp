/*
 * Turns a texture, a part of it or a sprite frame into coloured vertices and hands them to the
 * renderer. Setters for rectangle, size, flip and stretch end in updatePoly, which rebuilds a
 * plain quad or a nine-part grid; a polygon keeps its own vertices. In batch mode the setters mark
 * the sprite dirty instead, and updateTransform writes its quad into the batch's atlas. Sprites
 * with the same built-in program, texture and projection share one program state from a pool, so
 * draw can pass plain quads on without a command of their own.
 */
#include "engine/2d/Sprite.h"

#include "engine/2d/Animation.h"
#include "engine/2d/AnimationCache.h"
#include "engine/2d/Camera.h"
#include "engine/2d/SpriteBatchNode.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/Data.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramManager.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/ProgramStateRegistry.h"
#include "engine/renderer/backend/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace ax
{

namespace
{

// An absolute tolerance. Neighbouring floats from 1 upwards lie at least this far apart and the
// comparison is strict, so values of 1 or more must match exactly; the slack helps only smaller
// ones.
constexpr float kSpriteEpsilon = 1.1920929e-7f;
// Program types below this count as built in: setTexture may replace them and setProgramState may
// take them from the pool. Types from here on are left as the caller set them.
constexpr uint32_t kSpriteCustomProgramBase = 0x1000;
constexpr uint32_t kSpriteGrayProgram = 15;

// The two triangles of a plain quad, as the renderer draws its quads.
constexpr uint16_t kSpriteQuadIndices[6] = {0, 1, 2, 3, 2, 1};

// Nine cells of two triangles, over 16 vertices in four rows of four. Vertex n stands in row n / 4
// from the bottom and column n % 4, so the first cell uses 0, 1, 4 and 5.
constexpr uint16_t kSpriteSlice9Indices[54] = {
    4, 0,  5, 1,  5, 0,  5, 1,  6, 2,  6, 1,  6, 2,  7, 3,  7, 2,  8,  4,  9, 5,  9,  4,  9,  5,  10,
    6, 10, 5, 10, 6, 11, 7, 11, 6, 12, 8, 13, 9, 13, 8, 13, 9, 14, 10, 14, 9, 14, 10, 15, 11, 15, 10};

bool spriteNearlyEqual(float a, float b)
{
    return std::fabs(a - b) < kSpriteEpsilon;
}

bool spriteRectNearlyEqual(const Rect& a, const Rect& b)
{
    return spriteNearlyEqual(a.origin.x, b.origin.x) && spriteNearlyEqual(a.origin.y, b.origin.y) &&
           spriteNearlyEqual(a.size.width, b.size.width) && spriteNearlyEqual(a.size.height, b.size.height);
}

// What a shared sprite state is made from: the program asked for, the texture it samples
// and the projection it holds (a Director's stamp names one matrix).
struct SpriteSharedStateKey
{
    uint32_t programType = 0;
    int samplerFlags = 0;
    const backend::TextureBackend* texture = nullptr;
    const Director* director = nullptr;
    // Part of the key, so a changed projection leads to another state and a pooled one need not be
    // rewritten.
    uint64_t projectionStamp = 0;

    bool operator==(const SpriteSharedStateKey&) const = default;
};

struct SpriteSharedStateHash
{
    std::size_t operator()(const SpriteSharedStateKey& key) const noexcept
    {
        std::size_t h = std::hash<const void*>()(key.texture);
        h = h * 31 + std::hash<const void*>()(key.director);
        h = h * 31 + std::hash<uint64_t>()(key.projectionStamp);
        // The shift binds tighter than the xor, which keeps program type and flags apart while the
        // flags stay below 256. Collisions cost time only, as equality compares every field.
        return h * 31 +
               (static_cast<std::size_t>(key.programType) << 8 ^ static_cast<std::size_t>(key.samplerFlags));
    }
};

// The shared states, each held once by the pool. A state only the pool still holds goes
// when its last sprite lets go of it, or at the next sweep when someone else held it then.
class SpriteSharedStates
{
public:
    // Returns the pooled state for the key, or makes and fills one. The caller gets no reference
    // of its own and must retain the state if it keeps it. Null when the registry gives no state;
    // nothing is stored then.
    backend::ProgramState* acquire(const SpriteSharedStateKey& key)
    {
        if (auto found = _states.find(key); found != _states.end())
            return found->second;
        // Swept before the new state exists, since a fresh state has the pool as its one holder
        // and would look unused. If 50 states survive, the next sweep comes at 100; if 10 survive,
        // at 64 again.
        if (_states.size() >= _sweepAt)
        {
            sweep();
            _sweepAt = std::max<std::size_t>(kFirstSweep, _states.size() * 2);
        }
        backend::ProgramState* state =
            backend::ProgramStateRegistry::getInstance()->newProgramState(key.programType, key.samplerFlags);
        if (!state)
            return nullptr;
        state->validateSharedVertexLayout(backend::VertexLayoutType::POS3_COLOR_TEX);
        state->setTexture(const_cast<backend::TextureBackend*>(key.texture));
        if (key.director)
        {
            const Mat4& projection = key.director->getMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);
            state->setUniform(state->getUniformLocation(backend::Uniform::MVP_MATRIX), projection.m,
                              sizeof(projection.m));
        }
        _states.emplace(key, state);
        _keys.emplace(state, key);
        return state;
    }

    // Looks the pointer up without following it.
    bool owns(const backend::ProgramState* state) const { return state && _keys.count(state) != 0; }

    // After a sprite released the state.
    void dropIfUnused(backend::ProgramState* state)
    {
        // The lookup comes first, so a pointer that is not pooled is never followed, even if its
        // object is gone. A count of 1 is the pool's own reference.
        auto found = _keys.find(state);
        if (found == _keys.end() || state->getReferenceCount() != 1)
            return;
        _states.erase(found->second);
        _keys.erase(found);
        state->release();
    }

private:
    static constexpr std::size_t kFirstSweep = 64;

    void sweep()
    {
        for (auto it = _keys.begin(); it != _keys.end();)
        {
            backend::ProgramState* state = const_cast<backend::ProgramState*>(it->first);
            if (state->getReferenceCount() != 1)
            {
                ++it;
                continue;
            }
            // The key is read from the entry in _keys, so that entry has to go second.
            _states.erase(it->second);
            it = _keys.erase(it);
            state->release();
        }
    }

    std::unordered_map<SpriteSharedStateKey, backend::ProgramState*, SpriteSharedStateHash> _states;
    // The reverse of _states, for finding the key from a state. Both maps must gain and lose their
    // entries together.
    std::unordered_map<const backend::ProgramState*, SpriteSharedStateKey> _keys;
    std::size_t _sweepAt = kFirstSweep;
};

// Never destroyed: its states may outlive the last context at exit, and are let go of by
// their sprites before that in an orderly run.
SpriteSharedStates& spriteSharedStates()
{
    static auto* states = new SpriteSharedStates();
    return *states;
}

// A zero or infinite divisor would put non-finite positions into the vertices.
float spriteStretchQuotient(float numerator, float denominator)
{
    // 0 / 0 and 50 / 0 both give 0, and so does a negative quotient such as -10 / 40. A sprite
    // smaller than its borders thus gets a middle of no size, not a mirrored one.
    const float q = numerator / denominator;
    if (!std::isfinite(q))
        return 0.0f;
    return std::max(0.0f, q);
}

// Shared by the create functions: runs the given initialiser on a new sprite, which is
// autoreleased on success and deleted on failure, so callers get a usable sprite or null.
template <typename T>
Sprite* spriteCreateWith(T&& initialise)
{
    auto* sprite = new Sprite();
    if (initialise(sprite))
    {
        sprite->autorelease();
        return sprite;
    }
    delete sprite;
    return nullptr;
}

} // namespace

Sprite* Sprite::create()
{
    return spriteCreateWith([](Sprite* s) { return s->init(); });
}

Sprite* Sprite::create(std::string_view fileName)
{
    return spriteCreateWith([fileName](Sprite* s) { return s->initWithFile(fileName); });
}

Sprite* Sprite::create(std::string_view fileName, backend::PixelFormat format)
{
    return spriteCreateWith([fileName, format](Sprite* s) { return s->initWithFile(fileName, format); });
}

Sprite* Sprite::create(std::string_view fileName, const Rect& rect)
{
    // The rectangle may be captured by reference because the lambda runs before create returns.
    return spriteCreateWith([fileName, &rect](Sprite* s) { return s->initWithFile(fileName, rect); });
}

Sprite* Sprite::createWithTexture(Texture2D* texture)
{
    return spriteCreateWith([texture](Sprite* s) { return s->initWithTexture(texture); });
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated)
{
    return spriteCreateWith([texture, &rect, rotated](Sprite* s)
                            { return s->initWithTexture(texture, rect, rotated); });
}

Sprite* Sprite::create(const PolygonInfo& info)
{
    return spriteCreateWith([&info](Sprite* s) { return s->initWithPolygon(info); });
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame)
{
    if (!frame)
        return nullptr;
    return spriteCreateWith([frame](Sprite* s) { return s->initWithSpriteFrame(frame); });
}

Sprite* Sprite::createWithSpriteFrameName(std::string_view spriteFrameName)
{
    SpriteFrame* frame = SpriteFrameCache::getInstance()->findFrame(spriteFrameName);
    if (!frame)
    {
        AXLOGE("{}Sprite::createWithSpriteFrameName: no sprite frame named \"{}\"\n", spriteFrameName);
        return nullptr;
    }
    return createWithSpriteFrame(frame);
}

Sprite::Sprite()
{
    // Holds until setTexture picks the blending that suits the texture.
    _blendFunc = BlendFunc{backend::BlendFactor::ONE, backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
}

Sprite::~Sprite()
{
    if (_texture)
        _texture->release();
    if (_spriteFrame)
        _spriteFrame->release();
    if (_savedProgramState)
    {
        _savedProgramState->release();
        // The pointer is used after the release, but only as a key unless the pool still holds the
        // state and so keeps it alive.
        spriteSharedStates().dropIfUnused(_savedProgramState);
    }
    if (_programStateShared && _programState)
    {
        // The member is emptied first, so that the base class does not release the shared state a
        // second time.
        backend::ProgramState* shared = std::exchange(_programState, nullptr);
        shared->release();
        spriteSharedStates().dropIfUnused(shared);
    }
}

Sprite::SpriteRare& Sprite::spriteRare()
{
    // Made on first use, so sprites without slices or batching do not pay for it.
    if (!_spriteRare)
        _spriteRare = std::make_unique<SpriteRare>();
    return *_spriteRare;
}

const Rect& Sprite::centerRectNormalized() const
{
    // Stands for "no centre set" without creating the rare part, which a const getter could not
    // do.
    static const Rect whole(0.0f, 0.0f, 1.0f, 1.0f);
    return _spriteRare ? _spriteRare->centerRectNormalized : whole;
}

bool Sprite::init()
{
    // No texture means the cache's white texture, here with an empty rectangle, so the sprite has
    // no size until it is given one.
    initWithTexture(nullptr, Rect());
    return true;
}

bool Sprite::initWithTexture(Texture2D* texture)
{
    Rect rect;
    if (texture)
        rect.size = texture->getContentSize();
    return initWithTexture(texture, rect, false);
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect)
{
    return initWithTexture(texture, rect, false);
}

// The other initialisers end up here. A sprite may be initialised again: batch link, flips, offset
// and quad are reset before the texture and the rectangle are applied.
bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated)
{
    bool result = false;
    if (Node::init())
    {
        _batchNode = nullptr;
        _recursiveDirty = false;
        setDirty(false);
        _flippedX = _flippedY = false;
        setAnchorPoint(Vec2(0.5f, 0.5f));
        _offsetPosition = Vec2(0.0f, 0.0f);
        _quad = PosColorTexQuad{};
        for (auto& vertex : _quad.vertices)
            vertex.color = Color4B(255, 255, 255, 255);
        // The texture comes before the rectangle, since texture coordinates are divided by its
        // pixel size.
        setTexture(texture);
        setTextureRect(rect, rotated, rect.size);
        setBatchNode(nullptr);
        result = true;
    }
    // Leaves the sprite dirty, so that its quad is computed if it is put into a batch afterwards.
    _recursiveDirty = true;
    setDirty(true);
    return result;
}

bool Sprite::initWithFile(std::string_view fileName)
{
    return initWithFile(fileName, Texture2D::getDefaultAlphaPixelFormat());
}

bool Sprite::initWithFile(std::string_view fileName, backend::PixelFormat format)
{
    if (fileName.empty())
        return false;
    // Recorded before the load, so the name is kept even when the image cannot be found and the
    // method returns false.
    _resourceName = std::string(fileName);
    TextureCache* cache = getDirector() ? getDirector()->getTextureCache() : nullptr;
    Texture2D* texture = cache ? cache->addImage(fileName, format) : nullptr;
    if (!texture)
        return false;
    Rect rect;
    rect.size = texture->getContentSize();
    return initWithTexture(texture, rect);
}

bool Sprite::initWithFile(std::string_view fileName, const Rect& rect)
{
    if (fileName.empty())
        return false;
    _resourceName = std::string(fileName);
    TextureCache* cache = getDirector() ? getDirector()->getTextureCache() : nullptr;
    Texture2D* texture = cache ? cache->addImage(fileName) : nullptr;
    if (!texture)
        return false;
    return initWithTexture(texture, rect);
}

bool Sprite::initWithImageData(const Data& data, std::string_view key)
{
    // The key is required because the cache files the texture under it; raw data has no file name
    // to use instead.
    if (data.isNull() || data.getSize() == 0 || key.empty())
        return false;
    TextureCache* cache = getDirector() ? getDirector()->getTextureCache() : nullptr;
    Texture2D* texture = cache ? cache->addImage(data, key) : nullptr;
    if (!texture)
        return false;
    Rect rect;
    rect.size = texture->getContentSize();
    return initWithTexture(texture, rect);
}

bool Sprite::initWithPolygon(const PolygonInfo& info)
{
    TextureCache* cache = getDirector() ? getDirector()->getTextureCache() : nullptr;
    Texture2D* texture = cache ? cache->addImage(info.getFilename()) : nullptr;
    if (!texture || !initWithTexture(texture))
        return false;
    _polyInfo = info;
    _renderMode = RenderMode::POLYGON;
    // No null check is needed on the director here: without one there would be no cache and no
    // texture, and the method would have returned.
    const float s = getDirector()->getContentScaleFactor();
    // Calls the Node version directly, because a polygon has no stretch or quad to rebuild. A
    // rectangle 200 pixels wide at a scale factor of 2 gives a width of 100 points.
    Node::setContentSize(Size(info.getRect().size.width / s, info.getRect().size.height / s));
    return true;
}

void Sprite::setPolygonInfo(const PolygonInfo& info)
{
    _polyInfo = info;
    _renderMode = RenderMode::POLYGON;
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame)
{
    if (!frame)
        return false;
    const bool result = initWithTexture(frame->getTexture(), frame->getRect(), frame->isRotated());
    // Brings in what the texture alone does not carry: the trimming offset, the untrimmed size
    // and, when present, the polygon, anchor point and centre rectangle.
    setSpriteFrame(frame);
    return result;
}

bool Sprite::initWithSpriteFrameName(std::string_view spriteFrameName)
{
    if (spriteFrameName.empty())
        return false;
    _resourceName = std::string(spriteFrameName);
    _resourceType = 1;
    SpriteFrame* frame = SpriteFrameCache::getInstance()->findFrame(spriteFrameName);
    if (!frame)
        AXLOGE("{}Sprite::initWithSpriteFrameName: no sprite frame named \"{}\"\n", spriteFrameName);
    // An unknown name is logged above and then fails here, as a null frame makes
    // initWithSpriteFrame return false.
    return initWithSpriteFrame(frame);
}

void Sprite::setSpriteFrame(std::string_view spriteFrameName)
{
    if (spriteFrameName.empty())
        return;
    SpriteFrame* frame = SpriteFrameCache::getInstance()->findFrame(spriteFrameName);
    if (!frame)
    {
        AXLOGE("{}Sprite::setSpriteFrame: no sprite frame named \"{}\"\n", spriteFrameName);
        return;
    }
    setSpriteFrame(frame);
}

// Every failure on the way, from an empty name to a frame entry without a sprite frame, leaves the
// picture shown before.
void Sprite::setDisplayFrameWithAnimationName(std::string_view animationName, int32_t frameIndex)
{
    if (animationName.empty())
        return;
    Animation* animation = AnimationCache::getInstance()->getAnimation(animationName);
    if (!animation)
    {
        AXLOGE("{}Sprite::setDisplayFrameWithAnimationName: no animation named \"{}\"\n", animationName);
        return;
    }
    const auto& frames = animation->getFrames();
    if (frameIndex < 0 || static_cast<std::size_t>(frameIndex) >= frames.size())
    {
        AXLOGE("{}Sprite::setDisplayFrameWithAnimationName: frame {} is outside the {} frames of \"{}\"\n",
               frameIndex, frames.size(), animationName);
        return;
    }
    AnimationFrame* animationFrame = frames.at(static_cast<std::size_t>(frameIndex));
    SpriteFrame* frame = animationFrame ? animationFrame->getSpriteFrame() : nullptr;
    if (!frame)
    {
        AXLOGE("{}Sprite::setDisplayFrameWithAnimationName: frame {} of \"{}\" has no sprite frame\n",
               frameIndex, animationName);
        return;
    }
    setSpriteFrame(frame);
}

void Sprite::setSpriteFrame(SpriteFrame* frame)
{
    if (!frame)
        return;
    if (frame != _spriteFrame)
    {
        // The new frame is retained before the old one goes, in case the old one holds the last
        // link to it.
        frame->retain();
        if (_spriteFrame)
            _spriteFrame->release();
        _spriteFrame = frame;
    }
    // Stored before setTextureRect, which reads it through setVertexCoords when it places the
    // quad.
    _unflippedOffsetPositionFromCenter = frame->getOffset();
    Texture2D* texture = frame->getTexture();
    if (texture != _texture)
        setTexture(texture);
    _textureRectRotated = frame->isRotated();
    setTextureRect(frame->getRect(), frame->isRotated(), frame->getOriginalSize());
    if (frame->hasPolygonInfo())
    {
        // The frame's polygon is unflipped and has its own colours, so the sprite's current flips
        // and tint are applied again. The content size must already be set, since flipping mirrors
        // across it.
        _polyInfo = frame->getPolygonInfo();
        _renderMode = RenderMode::POLYGON;
        if (_flippedX)
            flipPolygonX();
        if (_flippedY)
            flipPolygonY();
        updateColor();
    }
    if (frame->hasAnchorPoint())
        setAnchorPoint(frame->getAnchorPoint());
    // Comes last because setCenterRect divides by the size of the new texture rectangle. It
    // refuses polygon sprites with a warning.
    if (frame->hasCenterRect())
        setCenterRect(frame->getCenterRect());
}

SpriteFrame* Sprite::getSpriteFrame() const
{
    // Without a stored frame a new one is made on each call and not kept. Its values are in
    // pixels, so points are multiplied by the scale factor.
    if (_spriteFrame)
        return _spriteFrame;
    const float s = getDirector() ? getDirector()->getContentScaleFactor() : 1.0f;
    const Rect rect(_textureRect.origin.x * s, _textureRect.origin.y * s, _textureRect.size.width * s,
                    _textureRect.size.height * s);
    return SpriteFrame::createWithTexture(
        _texture, rect, _textureRectRotated,
        Vec2(_unflippedOffsetPositionFromCenter.x * s, _unflippedOffsetPositionFromCenter.y * s),
        Size(_untrimmedContentSize.width * s, _untrimmedContentSize.height * s));
}

bool Sprite::isFrameDisplayed(SpriteFrame* frame) const
{
    if (!frame)
        return false;
    const Vec2& offset = frame->getOffset();
    // Compares values, not identity: another frame object with the same rectangle, texture and
    // offset counts as displayed.
    return spriteRectNearlyEqual(frame->getRect(), _textureRect) && frame->getTexture() == _texture &&
           spriteNearlyEqual(offset.x, _unflippedOffsetPositionFromCenter.x) &&
           spriteNearlyEqual(offset.y, _unflippedOffsetPositionFromCenter.y);
}

// Links the sprite to a batch, or with null turns it back into one that draws itself. The batch is
// kept as a plain pointer and not retained.
void Sprite::setBatchNode(SpriteBatchNode* batchNode)
{
    _batchNode = batchNode;
    if (batchNode)
    {
        _renderMode = RenderMode::QUAD_BATCHNODE;
        // Starts as identity; updateTransform fills it in once the sprite is dirty.
        spriteRare().transformToBatch = Mat4();
        _textureAtlas = batchNode->getTextureAtlas();
        return;
    }
    // A sliced sprite keeps its mode, because its vertex and index arrays are still in place.
    if (_renderMode != RenderMode::SLICE9)
        _renderMode = RenderMode::QUAD;
    _atlasIndex = -1;
    _textureAtlas = nullptr;
    _recursiveDirty = false;
    setDirty(false);
    // In batch mode the corners were written in the batch's space, so they are set back to the
    // sprite's own space here.
    const float x1 = _offsetPosition.x;
    const float y1 = _offsetPosition.y;
    const float x2 = x1 + _textureRect.size.width;
    const float y2 = y1 + _textureRect.size.height;
    _quad.vertices[1].position = Vec3(x1, y1, 0.0f);
    _quad.vertices[3].position = Vec3(x2, y1, 0.0f);
    _quad.vertices[0].position = Vec3(x1, y2, 0.0f);
    _quad.vertices[2].position = Vec3(x2, y2, 0.0f);
}

// Replaces the texture and then brings blending and program state into line with it. Null stands
// for the white texture, if a cache is at hand.
void Sprite::setTexture(Texture2D* texture)
{
    if (!texture)
    {
        TextureCache* cache = getDirector() ? getDirector()->getTextureCache() : nullptr;
        texture = cache ? cache->getWhiteTexture() : nullptr;
    }
    const bool builtinProgram = !_programState || !_programState->getProgram() ||
                                _programState->getProgram()->getProgramType() < kSpriteCustomProgramBase;
    // Compared before _texture is replaced below, or the old flags would be lost. A sprite without
    // a texture counts as changed, which is how a new sprite gets its first program.
    const bool samplerChanged =
        !_texture || (texture && _texture->getSamplerFlags() != texture->getSamplerFlags());
    const bool needsProgram = _autoUpdatePS && builtinProgram && samplerChanged;

    // A batched sprite samples the atlas of its batch, so its own texture and blending stay as
    // they are.
    if (_renderMode != RenderMode::QUAD_BATCHNODE)
    {
        if (_texture != texture)
        {
            if (texture)
                texture->retain();
            if (_texture)
                _texture->release();
            _texture = texture;
        }
        updateBlendFunc();
    }

    // Three cases: other sampler flags need a newly chosen program; a shared state must be
    // exchanged, as writing the texture into it would change every sprite using it; a state of its
    // own just gets the new texture.
    if (needsProgram)
        setProgramState(backend::ProgramType::POSITION_TEXTURE_COLOR);
    else if (_programStateShared)
        adoptSharedProgramState(_sharedProgramType);
    else
        updateProgramStateTexture(_texture);
}

void Sprite::setTexture(std::string_view fileName)
{
    TextureCache* cache = getDirector() ? getDirector()->getTextureCache() : nullptr;
    Texture2D* texture = cache ? cache->addImage(fileName) : nullptr;
    setTexture(texture);
    _unflippedOffsetPositionFromCenter = Vec2(0.0f, 0.0f);
    Rect rect;
    // A failed load leaves an empty rectangle on the white texture.
    if (texture)
        rect.size = texture->getContentSize();
    setTextureRect(rect);
}

// Premultiplied textures already contain alpha, so the source is added as it is and the tint must
// be multiplied by the opacity too. Other textures leave that to the blending. Since setTexture
// calls this outside batch mode, a blend function set earlier is overwritten there.
void Sprite::updateBlendFunc()
{
    if (_texture && _texture->hasPremultipliedAlpha())
    {
        _blendFunc = BlendFunc{backend::BlendFactor::ONE, backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
        setOpacityModifyRGB(true);
    }
    else
    {
        _blendFunc = BlendFunc{backend::BlendFactor::SRC_ALPHA, backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
        setOpacityModifyRGB(false);
    }
}

// Every change of state passes through here, so that the draw command, the matrix location and the
// shared flag stay in step with the state in use.
bool Sprite::setProgramState(backend::ProgramState* programState, bool ownPS)
{
    // Remembered because the Node call replaces the member. It is followed later only if it was
    // shared, and then the pool still holds it.
    backend::ProgramState* previous = _programState;
    const bool taken = Node::setProgramState(programState, ownPS);
    if (previous != _programState)
    {
        // The pool goes on holding a shared state that was let go of until it is unused.
        if (_programStateShared)
            spriteSharedStates().dropIfUnused(previous);
        // Asked of the pool and not passed in, so a pooled state handed back later, as setGray
        // does, is recognised as shared again.
        _programStateShared = spriteSharedStates().owns(_programState);
    }
    if (!taken)
    {
        // A null state released the old one: the command must not keep pointing at it.
        if (!_programState)
        {
            if (_trianglesCommand)
                _trianglesCommand->getPipelineDescriptor().programState = nullptr;
            _mvpMatrixLocation = backend::UniformLocation();
        }
        return false;
    }
    if (_trianglesCommand)
        _trianglesCommand->getPipelineDescriptor().programState = _programState;
    _mvpMatrixLocation = _programState->getUniformLocation(backend::Uniform::MVP_MATRIX);
    // A shared state has its layout, texture and projection from the pool.
    if (!_programStateShared)
    {
        setVertexLayout();
        updateProgramStateTexture(_texture);
        setMVPMatrixUniform();
    }
    return true;
}

bool Sprite::setProgramState(uint32_t programType)
{
    // The pool is tried for built-in types only; a custom program, or a failure to get a shared
    // state, goes to the registry.
    if (programType < kSpriteCustomProgramBase && adoptSharedProgramState(programType))
        return true;
    return setProgramStateWithRegistry(programType, _texture, true);
}

// Switches to the pooled state for this program, the current texture and the current projection.
// Called again after any of these changed, it moves the sprite to another state and lets the old
// one go.
bool Sprite::adoptSharedProgramState(uint32_t programType)
{
    Director* director = getDirector();
    const SpriteSharedStateKey key{programType, _texture ? static_cast<int>(_texture->getSamplerFlags()) : 0,
                                   _texture ? _texture->getBackendTexture() : nullptr, director,
                                   director ? director->getProjectionStamp() : 0};
    backend::ProgramState* shared = spriteSharedStates().acquire(key);
    if (!shared)
        return false;
    _sharedProgramType = programType;
    setProgramState(shared, false);
    // Notes which projection the state holds, so that setMVPMatrixUniform can tell when another
    // state is due.
    if (_programStateShared)
        _writtenProjection = {_programState, director, _mvpMatrixLocation, key.projectionStamp, 0};
    return true;
}

// Swaps a shared state for a private copy, so that uniforms written afterwards do not reach the
// other sprites on the shared one.
void Sprite::ownProgramState()
{
    if (_programStateShared && _programState)
        setProgramState(_programState->clone(), true);
    _programStateShared = false;
}

void Sprite::setVertexLayout()
{
    if (_programState)
        _programState->validateSharedVertexLayout(backend::VertexLayoutType::POS3_COLOR_TEX);
}

// Run on each draw, so the common case must be cheap: stamps are compared, and the matrix is
// written only when something differs.
void Sprite::setMVPMatrixUniform()
{
    Director* director = getDirector();
    if (!_programState || _mvpMatrixLocation.location < 0 || !director)
        return;
    WrittenProjection& written = _writtenProjection;
    if (_programStateShared)
    {
        // A shared state holds its projection from the start; another projection is
        // another shared state.
        if (written.state != _programState || written.director != director ||
            written.projectionStamp != director->getProjectionStamp())
            adoptSharedProgramState(_sharedProgramType);
        return;
    }
    // The uniform stamp is included because someone else may have written to the state since; the
    // matrix could then have been replaced although projection and location are the same.
    if (written.state == _programState && written.director == director &&
        written.location == _mvpMatrixLocation && written.projectionStamp == director->getProjectionStamp() &&
        written.uniformStamp == _programState->getUniformStamp())
        return;
    const Mat4& projection = director->getMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);
    if (_programState->setUniform(_mvpMatrixLocation, projection.m, sizeof(projection.m)))
        written = {_programState, director, _mvpMatrixLocation, director->getProjectionStamp(),
                   _programState->getUniformStamp()};
}

// Swaps in the gray program and keeps the former state aside, so that turning gray off restores it
// with its own uniforms.
void Sprite::setGray(bool gray)
{
    if (_gray == gray)
        return;
    _gray = gray;
    if (gray)
    {
        if (!_savedProgramState)
        {
            if (!_programState)
                return;
            _savedProgramState = _programState;
            // This extra reference keeps the former state alive while the gray one takes its
            // place.
            _savedProgramState->retain();
        }
        setProgramStateWithRegistry(kSpriteGrayProgram, _texture, true);
    }
    else if (_savedProgramState)
    {
        // Put back before the extra reference is given up, so the state is not destroyed between
        // the two.
        setProgramState(_savedProgramState, false);
        _savedProgramState->release();
        _savedProgramState = nullptr;
    }
}

void Sprite::setTextureRect(const Rect& rect)
{
    setTextureRect(rect, false, rect.size);
}

// Every change of the shown texture part ends here. It sets the sizes first, then the stretch,
// then the geometry, as each step reads the results of the one before.
void Sprite::setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize)
{
    _textureRectRotated = rotated;
    // An automatic size follows the picture, and a sprite that has no size yet takes its first
    // from it. The Node version is used because the sprite's own would rebuild the geometry with
    // the old rectangle.
    if (_autoSize || (_contentSize.width == 0.0f && _contentSize.height == 0.0f))
        Node::setContentSize(untrimmedSize);
    _untrimmedContentSize = untrimmedSize;
    setVertexRect(rect);
    updateStretchFactor();
    updatePoly();
}

void Sprite::setVertexRect(const Rect& rect)
{
    _textureRect = rect;
}

void Sprite::setHalfTexelInset(bool value)
{
    if (_halfTexelInset == value)
        return;
    _halfTexelInset = value;
    // Only texture coordinates depend on this, but updatePoly is the one path that rewrites them
    // for both plain and sliced quads.
    updatePoly();
}

// Works out how far the picture must be enlarged to fill the content size. Batched and polygon
// sprites keep their old factor, as they do not stretch.
void Sprite::updateStretchFactor()
{
    const Size size = _contentSize;
    if (_renderMode == RenderMode::QUAD)
    {
        // An untrimmed size of 100 by 100 and a content size of 200 by 50 give (2, 0.5).
        _stretchFactor = Vec2(spriteStretchQuotient(size.width, _untrimmedContentSize.width),
                              spriteStretchQuotient(size.height, _untrimmedContentSize.height));
    }
    else if (_renderMode == RenderMode::SLICE9)
    {
        const Rect& center = centerRectNormalized();
        const float x = center.origin.x;
        const float y = center.origin.y;
        const float w = center.size.width;
        const float h = center.size.height;
        const float rw = _textureRect.size.width;
        const float rh = _textureRect.size.height;
        // Only the middle stretches, so trimmed space and borders are taken off first. A picture
        // 100 wide with its centre from 0.25 to 0.75 has borders of 50; at a width of 200 the
        // middle grows by (200 - 50) / 50 = 3.
        const float borderW = x * rw + (1.0f - x - w) * rw;
        const float borderH = y * rh + (1.0f - y - h) * rh;
        _stretchFactor =
            Vec2(spriteStretchQuotient(size.width - (_untrimmedContentSize.width - rw) - borderW, w * rw),
                 spriteStretchQuotient(size.height - (_untrimmedContentSize.height - rh) - borderH, h * rh));
    }
}

// Rebuilds the vertices from rectangle, sizes, flips and stretch. Polygon sprites are left alone,
// as their vertices came from outside.
void Sprite::updatePoly()
{
    if (_renderMode == RenderMode::QUAD || _renderMode == RenderMode::QUAD_BATCHNODE)
    {
        Rect vertexRect;
        if (_stretchEnabled)
        {
            // With 100 untrimmed, 80 trimmed and a content width of 200, the factor is 2 and the
            // quad becomes 160 wide; setVertexCoords scales the offset in the same way.
            vertexRect = Rect(0.0f, 0.0f, _stretchFactor.x * _textureRect.size.width,
                              _stretchFactor.y * _textureRect.size.height);
        }
        else
        {
            // Without stretching the picture keeps its own size and is centred in the content
            // size.
            vertexRect = Rect((_contentSize.width - _untrimmedContentSize.width) / 2.0f,
                              (_contentSize.height - _untrimmedContentSize.height) / 2.0f,
                              _textureRect.size.width, _textureRect.size.height);
        }
        setTextureCoords(_textureRect, &_quad);
        setVertexCoords(vertexRect, &_quad);
        _polyInfo.setQuad(&_quad);
    }
    else if (_renderMode == RenderMode::SLICE9)
    {
        updateSlice9Geometry();
    }
}

// Computes the nine cells one by one as quads, then keeps only the corner cells: their four
// corners each make up all 16 vertices of the grid. Returns early while the arrays do not exist.
void Sprite::updateSlice9Geometry()
{
    if (!_spriteRare || !_spriteRare->slice9Vertices || !_spriteRare->slice9Indices)
        return;
    PosColorTexVertex* slice9Vertices = _spriteRare->slice9Vertices;
    const float x0 = _textureRect.origin.x;
    const float y0 = _textureRect.origin.y;
    const float W = _textureRect.size.width;
    const float H = _textureRect.size.height;
    const Rect& center = _spriteRare->centerRectNormalized;
    const float cx = center.origin.x;
    const float cy = center.origin.y;
    const float cw = center.size.width;
    const float ch = center.size.height;

    const float colFrac[4] = {0.0f, cx, cx + cw, 1.0f};
    // Fractions count from the bottom, like vertex positions, whereas the texture counts from the
    // top.
    const float rowFrac[4] = {0.0f, cy, cy + ch, 1.0f};

    float leftW = cx * W;
    float rightW = (1.0f - cx - cw) * W;
    // When the borders do not fit, they share the width evenly and are squeezed. Borders of 30 and
    // 30 in a width of 40 become 20 and 20.
    if (_contentSize.width < leftW + rightW)
        leftW = rightW = _contentSize.width / 2.0f;
    float bottomH = cy * H;
    float topH = (1.0f - cy - ch) * H;
    if (_contentSize.height < bottomH + topH)
        bottomH = topH = _contentSize.height / 2.0f;
    const float midW = cw * W * _stretchFactor.x;
    const float midH = ch * H * _stretchFactor.y;

    const float widths[3] = {leftW, midW, rightW};
    const float heights[3] = {bottomH, midH, topH};
    float xOrigins[3] = {0.0f, leftW, leftW + midW};
    if (_flippedX)
    {
        // Flipping swaps the places of the columns: widths of 10, 30 and 20 start at 0, 10 and 40,
        // but when flipped at 50, 20 and 0. setTextureCoords mirrors the picture inside each cell.
        xOrigins[0] = rightW + midW;
        xOrigins[1] = rightW;
        xOrigins[2] = 0.0f;
    }
    float yOrigins[3] = {0.0f, bottomH, bottomH + midH};
    if (_flippedY)
    {
        yOrigins[0] = topH + midH;
        yOrigins[1] = topH;
        yOrigins[2] = 0.0f;
    }

    // Copied from _quad for its vertex colours, which the calls below leave alone; a rebuild thus
    // keeps the tint.
    PosColorTexQuad cell = _quad;
    for (int number = 0; number < 9; ++number)
    {
        const int row = number / 3;
        const int column = number % 3;
        const float a = colFrac[column];
        const float b = colFrac[column + 1];
        const float p = rowFrac[row];
        const float q = rowFrac[row + 1];
        // A rotated picture lies on its side in the texture, so rows run along its x axis and
        // columns along y. Width and height stay unrotated, because setTextureCoords swaps them.
        // Unrotated, a bottom row up to 0.3 starts at 0.7 of the height from the top.
        Rect texRect = _textureRectRotated ? Rect(x0 + p * H, y0 + a * W, (b - a) * W, (q - p) * H)
                                           : Rect(x0 + a * W, y0 + (1.0f - q) * H, (b - a) * W, (q - p) * H);
        setTextureCoords(texRect, &cell);
        setVertexCoords(Rect(xOrigins[column], yOrigins[row], widths[column], heights[row]), &cell);

        // The edge and middle cells share all their vertices with the corner cells.
        if (column == 1 || row == 1)
            continue;
        int target = number;
        // A flipped cell stands on the other side, so its vertices go to the slots of the opposite
        // corner. Slots are kept by position, which lets the index table stay the same.
        if (_flippedX)
            target = target == 0 ? 2 : target == 2 ? 0 : target == 6 ? 8 : 6;
        if (_flippedY)
            target = target == 0 ? 6 : target == 6 ? 0 : target == 2 ? 8 : 2;
        // Gives the lower left vertex of the corner in the grid: cell 8 starts at 10 and fills 10,
        // 11, 14 and 15.
        const int g = target == 0 ? 0 : target == 2 ? 2 : target == 6 ? 8 : 10;
        slice9Vertices[g] = cell.vertices[1];
        slice9Vertices[g + 1] = cell.vertices[3];
        slice9Vertices[g + 4] = cell.vertices[0];
        slice9Vertices[g + 5] = cell.vertices[2];
    }
    Triangles grid;
    grid.verts = slice9Vertices;
    grid.vertCount = 16;
    grid.indices = _spriteRare->slice9Indices;
    grid.indexCount = 54;
    _polyInfo.setTriangles(grid);
}

void Sprite::setTextureCoords(const Rect& rect)
{
    setTextureCoords(rect, &_quad);
}

// Turns a rectangle in points into texture coordinates from 0 to 1, with rotation and flips worked
// in. Uses the texture of the atlas in batch mode. Without a usable texture the old coordinates
// stay.
void Sprite::setTextureCoords(const Rect& rectInPoints, PosColorTexQuad* outQuad)
{
    Texture2D* texture = _renderMode == RenderMode::QUAD_BATCHNODE
                             ? (_textureAtlas ? _textureAtlas->getTexture() : nullptr)
                             : _texture;
    if (!texture || !outQuad)
        return;
    const float s = getDirector() ? getDirector()->getContentScaleFactor() : 1.0f;
    const float X = s * rectInPoints.origin.x;
    const float Y = s * rectInPoints.origin.y;
    const float W = s * rectInPoints.size.width;
    const float H = s * rectInPoints.size.height;
    // A rotated picture takes up its height across the texture and its width down it.
    const float w = _textureRectRotated ? H : W;
    const float h = _textureRectRotated ? W : H;
    const float aw = static_cast<float>(texture->getPixelsWide());
    const float ah = static_cast<float>(texture->getPixelsHigh());
    if (aw <= 0.0f || ah <= 0.0f)
        return;

    float left, right, top, bottom;
    if (_halfTexelInset)
    {
        // Moves each edge half a texel inwards, so that filtering does not pick up neighbours in
        // an atlas. For X = 0, w = 32 and a texture 64 wide, the edges are 0.5 / 64 and 31.5 / 64.
        left = (2.0f * X + 1.0f) / (2.0f * aw);
        right = left + (2.0f * w - 2.0f) / (2.0f * aw);
        top = (2.0f * Y + 1.0f) / (2.0f * ah);
        bottom = top + (2.0f * h - 2.0f) / (2.0f * ah);
    }
    else
    {
        left = X / aw;
        right = (X + w) / aw;
        top = Y / ah;
        bottom = (Y + h) / ah;
    }

    auto& v = outQuad->vertices;
    if (_textureRectRotated)
    {
        // On a rotated picture the sprite's vertical runs along the texture's u axis, so the two
        // flips trade places.
        if (_flippedY)
            std::swap(left, right);
        if (_flippedX)
            std::swap(top, bottom);
        v[0].texCoord = Tex2F{right, top};
        v[1].texCoord = Tex2F{left, top};
        v[2].texCoord = Tex2F{right, bottom};
        v[3].texCoord = Tex2F{left, bottom};
    }
    else
    {
        if (_flippedX)
            std::swap(left, right);
        if (_flippedY)
            std::swap(top, bottom);
        // The vertex order is top left, bottom left, top right, bottom right, the same as in
        // setVertexCoords.
        v[0].texCoord = Tex2F{left, top};
        v[1].texCoord = Tex2F{left, bottom};
        v[2].texCoord = Tex2F{right, top};
        v[3].texCoord = Tex2F{right, bottom};
    }
}

// Updates _offsetPosition and places the quad there. It always works from the unflipped offset, so
// calling it again does not add up flips.
void Sprite::setVertexCoords(const Rect& rect, PosColorTexQuad* outQuad)
{
    Vec2 relative = _unflippedOffsetPositionFromCenter;
    if (_flippedX)
        relative.x = -relative.x;
    if (_flippedY)
        relative.y = -relative.y;
    // The trimmed picture sits centred, moved by the offset. With 100 untrimmed, 80 trimmed and an
    // offset of 4, it starts at 14; flipped, it starts at -4 + 10 = 6, which mirrors its margins.
    _offsetPosition = Vec2(relative.x + (_untrimmedContentSize.width - _textureRect.size.width) / 2.0f,
                           relative.y + (_untrimmedContentSize.height - _textureRect.size.height) / 2.0f);
    if (_renderMode == RenderMode::QUAD)
    {
        _offsetPosition.x *= _stretchFactor.x;
        _offsetPosition.y *= _stretchFactor.y;
    }
    else if (_renderMode == RenderMode::QUAD_BATCHNODE)
    {
        // The corners of a batched sprite depend on its transform too, so they are left to
        // updateTransform.
        setDirty(true);
        return;
    }
    if (!outQuad)
        return;
    const float x1 = _offsetPosition.x + rect.origin.x;
    const float y1 = _offsetPosition.y + rect.origin.y;
    const float x2 = x1 + rect.size.width;
    const float y2 = y1 + rect.size.height;
    outQuad->vertices[1].position = Vec3(x1, y1, 0.0f);
    outQuad->vertices[3].position = Vec3(x2, y1, 0.0f);
    outQuad->vertices[0].position = Vec3(x1, y2, 0.0f);
    outQuad->vertices[2].position = Vec3(x2, y2, 0.0f);
}

// Sets the part that stretches, as fractions of the picture counted from its top. The whole
// picture means no slicing; anything else moves the sprite to the sliced mode and gives it its
// arrays.
void Sprite::setCenterRectNormalized(const Rect& rect)
{
    if (_renderMode != RenderMode::QUAD && _renderMode != RenderMode::SLICE9)
    {
        AXLOGW("{}Warning: Sprite::setCenterRectNormalized() only works with QUAD and SLICE9 render modes\n");
        return;
    }
    // Turned to count from the bottom: y = 0.1 with a height of 0.6 is stored as 0.3.
    // getCenterRectNormalized applies the same formula and gets 0.1 again.
    const Rect stored(rect.origin.x, 1.0f - rect.origin.y - rect.size.height, rect.size.width,
                      rect.size.height);
    if (spriteRectNearlyEqual(stored, centerRectNormalized()))
        return;
    SpriteRare& rare = spriteRare();
    rare.centerRectNormalized = stored;

    if (spriteRectNearlyEqual(stored, Rect(0.0f, 0.0f, 1.0f, 1.0f)))
    {
        // The mode changes before updatePoly runs below, so that _polyInfo is set to the plain
        // quad again and no longer relies on the freed arrays.
        _renderMode = RenderMode::QUAD;
        delete[] rare.slice9Vertices;
        delete[] rare.slice9Indices;
        rare.slice9Vertices = nullptr;
        rare.slice9Indices = nullptr;
    }
    else if (_renderMode != RenderMode::SLICE9)
    {
        // Allocated on entering the mode only; a later change of the centre reuses the arrays.
        _renderMode = RenderMode::SLICE9;
        rare.slice9Vertices = new PosColorTexVertex[16]();
        rare.slice9Indices = new uint16_t[54];
        std::memcpy(rare.slice9Indices, kSpriteSlice9Indices, sizeof(kSpriteSlice9Indices));
    }
    // The factor is calculated differently in each mode, so it must be renewed before the geometry
    // that uses it.
    updateStretchFactor();
    updatePoly();
    updateColor();
}

Rect Sprite::getCenterRectNormalized() const
{
    const Rect& c = centerRectNormalized();
    return Rect(c.origin.x, 1.0f - c.origin.y - c.size.height, c.size.width, c.size.height);
}

void Sprite::setCenterRect(const Rect& rect)
{
    if (_renderMode != RenderMode::QUAD && _renderMode != RenderMode::SLICE9)
    {
        AXLOGW("{}Warning: Sprite::setCenterRect() only works with QUAD and SLICE9 render modes\n");
        return;
    }
    // A sprite without a size would make the divisions below meaningless.
    if (spriteNearlyEqual(_untrimmedContentSize.width, 0.0f) &&
        spriteNearlyEqual(_untrimmedContentSize.height, 0.0f))
        return;
    const float W = _textureRect.size.width;
    const float H = _textureRect.size.height;
    // A centre of (10, 10, 20, 20) on a picture of 40 by 40 becomes (0.25, 0.25, 0.5, 0.5).
    setCenterRectNormalized(
        Rect(rect.origin.x / W, rect.origin.y / H, rect.size.width / W, rect.size.height / H));
}

Rect Sprite::getCenterRect() const
{
    Rect r = getCenterRectNormalized();
    r.origin.x *= _textureRect.size.width;
    r.size.width *= _textureRect.size.width;
    r.origin.y *= _textureRect.size.height;
    r.size.height *= _textureRect.size.height;
    return r;
}

void Sprite::setStretchEnabled(bool enabled)
{
    if (_stretchEnabled == enabled)
        return;
    _stretchEnabled = enabled;
    // Slicing makes no sense without stretching, so the centre goes back to the whole picture and
    // a sliced sprite becomes a plain quad.
    if (!enabled)
        setCenterRectNormalized(Rect(0.0f, 0.0f, 1.0f, 1.0f));
    updateStretchFactor();
    updatePoly();
}

void Sprite::setContentSize(const Size& size)
{
    if (_stretchEnabled && (_renderMode == RenderMode::QUAD_BATCHNODE || _renderMode == RenderMode::POLYGON))
    {
        AXLOGW("{}Sprite::setContentSize() doesn't stretch the sprite when using QUAD_BATCHNODE or POLYGON "
               "render "
               "modes\n");
    }
    // The size is stored even in the modes that do not stretch. Factor and geometry follow in this
    // order, as each depends on the one before.
    Node::setContentSize(size);
    updateStretchFactor();
    updatePoly();
}

void Sprite::setFlippedX(bool flippedX)
{
    // The check matters for polygons: their vertices are mirrored in place, so a repeated call
    // would turn them back.
    if (_flippedX == flippedX)
        return;
    _flippedX = flippedX;
    flipPolygonX();
}

void Sprite::setFlippedY(bool flippedY)
{
    if (_flippedY == flippedY)
        return;
    _flippedY = flippedY;
    flipPolygonY();
}

void Sprite::flipPolygonX()
{
    flipPolygon(false);
}

void Sprite::flipPolygonY()
{
    flipPolygon(true);
}

// A polygon is mirrored vertex by vertex across the content size, a batched sprite is recomputed
// later, and the others are rebuilt from the flip flags.
void Sprite::flipPolygon(bool vertical)
{
    switch (_renderMode)
    {
    case RenderMode::QUAD_BATCHNODE:
        setDirty(true);
        break;
    case RenderMode::POLYGON:
    {
        const float extent = vertical ? _contentSize.height : _contentSize.width;
        for (uint32_t i = 0; _polyInfo.triangles.verts && i < _polyInfo.triangles.vertCount; ++i)
        {
            float& coordinate =
                vertical ? _polyInfo.triangles.verts[i].position.y : _polyInfo.triangles.verts[i].position.x;
            // At a width of 100 a vertex at 30 goes to 70, and a second flip brings it back to 30.
            coordinate = extent - coordinate;
        }
        break;
    }
    default:
        updatePoly();
        break;
    }
}

void Sprite::setOpacityModifyRGB(bool value)
{
    if (_opacityModifyRGB == value)
        return;
    _opacityModifyRGB = value;
    updateColor();
}

// Writes the displayed colour into both vertex sets. Has to run after any change of tint, opacity
// or polygon, as the vertices carry the colour.
void Sprite::updateColor()
{
    const Color3B& rgb = getDisplayedColor();
    const uint8_t a = getDisplayedOpacity();
    Color4B color(rgb.r, rgb.g, rgb.b, a);
    if (_opacityModifyRGB)
    {
        // With an opacity of 128, a red of 200 becomes 200 * 128 / 255 = 100.4, cut to 100.
        const float factor = static_cast<float>(a) / 255.0f;
        color.r = static_cast<uint8_t>(static_cast<float>(rgb.r) * factor);
        color.g = static_cast<uint8_t>(static_cast<float>(rgb.g) * factor);
        color.b = static_cast<uint8_t>(static_cast<float>(rgb.b) * factor);
    }
    for (uint32_t i = 0; _polyInfo.triangles.verts && i < _polyInfo.triangles.vertCount; ++i)
        _polyInfo.triangles.verts[i].color = color;
    for (auto& vertex : _quad.vertices)
        vertex.color = color;

    if (_renderMode == RenderMode::QUAD_BATCHNODE)
    {
        // A sprite that already has a slot in the atlas gets its colour at once; otherwise the
        // quad is written when updateTransform runs.
        if (_atlasIndex != -1 && _textureAtlas)
            _textureAtlas->updateQuad(&_quad, _atlasIndex);
        else
            setDirty(true);
    }
}

void Sprite::setDirtyRecursively(bool value)
{
    _recursiveDirty = value;
    setDirty(value);
    // Children follow because their batch transform is built on this one. The walk goes through
    // sprites only; other nodes and what hangs below them are passed over.
    for (Node* child : _children)
    {
        if (auto* sprite = dynamic_cast<Sprite*>(child))
            sprite->setDirtyRecursively(true);
    }
}

// Marks this sprite and the sprites above it, so that a sort starting at the top finds its way
// down to the changed children.
void Sprite::setReorderChildDirtyRecursively()
{
    if (_reorderChildDirty)
        return;
    _reorderChildDirty = true;
    for (Node* node = _parent; node; node = node->getParent())
    {
        auto* sprite = dynamic_cast<Sprite*>(node);
        // The walk stops at the batch node, which is not a sprite.
        if (!sprite)
            break;
        // An ancestor already marked has its own ancestors marked too, so the rest of the way can
        // be skipped.
        if (sprite->_reorderChildDirty)
            break;
        sprite->_reorderChildDirty = true;
    }
}

// ---- Batch mode ---------------------------------------------------------------------

bool Sprite::batchChild(Node* child)
{
    // True means that Node::addChild should go on, false that the child is refused. Outside batch
    // mode any node is welcome.
    if (_renderMode != RenderMode::QUAD_BATCHNODE || !_batchNode)
        return true;
    // The node refuses these with its own log line; none of them may reach the atlas.
    if (!child || child == this || child->getParent())
        return true;
    auto* sprite = dynamic_cast<Sprite*>(child);
    if (!sprite)
    {
        AXLOGE("{}Sprite::addChild: a batched sprite takes only sprites as children, not {}\n",
               child->getDescription());
        return false;
    }
    // Registered with the batch before the Node call makes the child part of the tree; the null,
    // self and parent checks above must therefore come first.
    _batchNode->appendChild(sprite);
    if (!_reorderChildDirty)
        setReorderChildDirtyRecursively();
    return true;
}

void Sprite::addChild(Node* child)
{
    if (batchChild(child))
        Node::addChild(child);
}

void Sprite::addChild(Node* child, int zOrder)
{
    if (batchChild(child))
        Node::addChild(child, zOrder);
}

void Sprite::addChild(Node* child, int zOrder, int tag)
{
    if (batchChild(child))
        Node::addChild(child, zOrder, tag);
}

void Sprite::addChild(Node* child, int zOrder, std::string_view name)
{
    if (batchChild(child))
        Node::addChild(child, zOrder, name);
}

void Sprite::removeChild(Node* child, bool cleanup)
{
    if (_renderMode == RenderMode::QUAD_BATCHNODE && _batchNode && child && child->getParent() == this)
    {
        // Taken out of the atlas first, since the Node call may drop the last reference to the
        // child. The parent check keeps another sprite's child in its slot.
        if (auto* sprite = dynamic_cast<Sprite*>(child))
            _batchNode->removeSpriteFromAtlas(sprite);
    }
    Node::removeChild(child, cleanup);
}

void Sprite::removeAllChildrenWithCleanup(bool cleanup)
{
    if (_renderMode == RenderMode::QUAD_BATCHNODE && _batchNode)
    {
        // A copy: the batch node's removal walks the children it is given.
        const std::vector<Node*> children = _children;
        for (Node* child : children)
            if (auto* sprite = dynamic_cast<Sprite*>(child))
                _batchNode->removeSpriteFromAtlas(sprite);
    }
    Node::removeAllChildrenWithCleanup(cleanup);
}

void Sprite::reorderChild(Node* child, int zOrder)
{
    if (_renderMode == RenderMode::QUAD_BATCHNODE && _batchNode && !_reorderChildDirty)
    {
        // Skipped when the flag is already set, because the batch was then told of the pending
        // sort before.
        setReorderChildDirtyRecursively();
        _batchNode->reorderBatch(true);
    }
    Node::reorderChild(child, zOrder);
}

void Sprite::sortAllChildren()
{
    // Batched children are never visited, so the sort reaches down the subtree from here.
    const bool sortSubtree = _renderMode == RenderMode::QUAD_BATCHNODE && _reorderChildDirty;
    Node::sortAllChildren();
    if (!sortSubtree)
        return;
    for (Node* child : _children)
        if (child)
            child->sortAllChildren();
    // Cleared after the subtree is sorted; the value needed was read before Node's sort, which may
    // change the flag.
    _reorderChildDirty = false;
}

// Writes the quad of a dirty batched sprite in the batch's coordinates and stores it in the atlas.
// A parent sprite has to run before its children, which read its transformToBatch and hidden flag.
void Sprite::updateTransform()
{
    if (_renderMode == RenderMode::QUAD_BATCHNODE && _batchNode && isDirty())
    {
        Sprite* parentSprite =
            _parent && _parent != static_cast<Node*>(_batchNode) ? dynamic_cast<Sprite*>(_parent) : nullptr;
        if (!_visible || (parentSprite && parentSprite->_shouldBeHidden))
        {
            // The slot in the atlas remains, so a hidden sprite is given a quad without area,
            // which draws nothing. Children find _shouldBeHidden and do the same.
            for (auto& vertex : _quad.vertices)
                vertex.position = Vec3(0.0f, 0.0f, 0.0f);
            _shouldBeHidden = true;
        }
        else
        {
            _shouldBeHidden = false;
            const Mat4& toParent = getNodeToParentTransform();
            Mat4& toBatch = spriteRare().transformToBatch;
            // A child of a sprite builds on that sprite's way to the batch; a direct child of the
            // batch already has the full way in its own transform.
            if (parentSprite)
                Mat4::multiply(parentSprite->spriteRare().transformToBatch, toParent, &toBatch);
            else
                toBatch = toParent;
            const float* m = toBatch.m;
            const float z = _positionZ;
            // Whole numbers keep neighbouring batched quads from leaving seams between them.
            auto corner = [m, z](float x, float y) {
                // The matrix is stored by columns, so m[12] and m[13] are the translation. An x of
                // 10.2 is rounded up to 11.
                return Vec3(std::ceil(m[0] * x + m[4] * y + m[12]), std::ceil(m[1] * x + m[5] * y + m[13]),
                            z);
            };
            const float x1 = _offsetPosition.x;
            const float y1 = _offsetPosition.y;
            const float x2 = x1 + _textureRect.size.width;
            const float y2 = y1 + _textureRect.size.height;
            _quad.vertices[1].position = corner(x1, y1);
            _quad.vertices[3].position = corner(x2, y1);
            _quad.vertices[0].position = corner(x1, y2);
            _quad.vertices[2].position = corner(x2, y2);
            setTextureCoords(_textureRect);
        }
        // Without a slot the quad is merely kept in the sprite.
        if (_textureAtlas && _atlasIndex >= 0)
            _textureAtlas->updateQuad(&_quad, _atlasIndex);
        _recursiveDirty = false;
        setDirty(false);
    }
    // Runs last, so that whatever it does for the children finds this sprite's matrix and hidden
    // flag up to date.
    Node::updateTransform();
}

namespace
{

// Batched sprites recompute their quad; the flag is pushed to the children once.
void spriteMarkTransformDirty(Sprite* sprite, bool& recursiveDirty, bool hasChildren)
{
    // Once set, the flag makes further setters return here at once; updateTransform clears it when
    // the batched quad has been recomputed.
    if (recursiveDirty)
        return;
    recursiveDirty = true;
    sprite->setDirty(true);
    if (hasChildren)
        sprite->setDirtyRecursively(true);
}

} // namespace

// Generates setters that let Node store the value and then mark the sprite dirty. The order
// counts, as the transform must be new by the time the quad is recomputed.
#define AX_SPRITE_DIRTY_OVERRIDE(signature, call)                                                            \
    void Sprite::signature                                                                                   \
    {                                                                                                        \
        Node::call;                                                                                          \
        spriteMarkTransformDirty(this, _recursiveDirty, !_children.empty());                                 \
    }

AX_SPRITE_DIRTY_OVERRIDE(setScaleX(float scaleX), setScaleX(scaleX))
AX_SPRITE_DIRTY_OVERRIDE(setScaleY(float scaleY), setScaleY(scaleY))
AX_SPRITE_DIRTY_OVERRIDE(setScale(float scaleX, float scaleY), setScale(scaleX, scaleY))
AX_SPRITE_DIRTY_OVERRIDE(setScale(float scale), setScale(scale))
AX_SPRITE_DIRTY_OVERRIDE(setPosition(float x, float y), setPosition(x, y))
AX_SPRITE_DIRTY_OVERRIDE(setPosition(const Vec2& position), setPosition(position))
AX_SPRITE_DIRTY_OVERRIDE(setPositionZ(float positionZ), setPositionZ(positionZ))
AX_SPRITE_DIRTY_OVERRIDE(setSkewX(float skewX), setSkewX(skewX))
AX_SPRITE_DIRTY_OVERRIDE(setSkewY(float skewY), setSkewY(skewY))
AX_SPRITE_DIRTY_OVERRIDE(setAnchorPoint(const Vec2& anchorPoint), setAnchorPoint(anchorPoint))
AX_SPRITE_DIRTY_OVERRIDE(setVisible(bool visible), setVisible(visible))
AX_SPRITE_DIRTY_OVERRIDE(setRotation(float rotation), setRotation(rotation))
AX_SPRITE_DIRTY_OVERRIDE(setRotationSkewX(float rotationX), setRotationSkewX(rotationX))
AX_SPRITE_DIRTY_OVERRIDE(setRotationSkewY(float rotationY), setRotationSkewY(rotationY))

#undef AX_SPRITE_DIRTY_OVERRIDE

void Sprite::setIgnoreAnchorPointForPosition(bool ignore)
{
    Node::setIgnoreAnchorPointForPosition(ignore);
}

std::string Sprite::getDescription() const
{
    Texture2D* texture = _renderMode == RenderMode::QUAD_BATCHNODE
                             ? (_textureAtlas ? _textureAtlas->getTexture() : nullptr)
                             : _texture;
    const void* backendTexture = texture ? static_cast<const void*>(texture->getBackendTexture()) : nullptr;
    char buffer[100];
    // Cut off at the end of the buffer if it should be longer, and still terminated.
    std::snprintf(buffer, sizeof(buffer), "<Sprite | Tag = %d, TextureID = %p>", _tag, backendTexture);
    return buffer;
}

bool Sprite::cullWith(const Camera* camera, Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    // A sprite that stands still under an unchanged camera gets the answer it got before: the
    // test is a function of exactly what the stamp, the transform and the size name. A moved
    // one (transform-dirty flag) is tested afresh without looking.
    const bool still = (flags & 1u) == 0;
    // A stamp of 0 means that no answer is stored yet. The stored answer counts only if stamp,
    // size and transform all agree.
    if (still && _cullStamp != 0 && std::memcmp(&_cullSize, &_contentSize, sizeof(Size)) == 0 &&
        std::memcmp(_cullTransform.m, transform.m, sizeof(transform.m)) == 0 &&
        camera->getCullStamp() == _cullStamp)
        return _culledVisible;

    // Content clear of the visible edges is decided in world space; the rest is projected.
    const int decided = camera->classifyVisibility(transform, _contentSize);
    // 1 means visible, another value from 0 upwards not visible, and a negative value undecided,
    // which needs the renderer's test.
    const bool visible = decided >= 0 ? decided == 1 : renderer->checkVisibility(transform, _contentSize);
    // A moving sprite stores nothing, since its transform would be out of date by the next frame
    // and copying it would be wasted.
    if (still)
    {
        _culledVisible = visible;
        _cullStamp = camera->getCullStamp();
        _cullTransform = transform;
        _cullSize = _contentSize;
    }
    return visible;
}

void Sprite::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    // Nothing can be drawn before the texture exists on the backend.
    if (!_texture || !_texture->getBackendTexture() || !renderer)
        return;
    // Comes before the state is used below, as it may exchange a shared state for the one of the
    // current projection.
    setMVPMatrixUniform();

    // Without a camera everything counts as visible. A sprite that stands still under the
    // unchanged default camera keeps its last _insideBounds; the other cases ask cullWith.
    Camera* camera = Camera::getVisitingCamera();
    if (!camera)
        _insideBounds = true;
    // The cheap tests first: a moved sprite needs no look at the running scene's camera.
    else if (!((flags & 1u) == 0 && !camera->isViewProjectionUpdated() &&
               camera == Camera::getDefaultCamera()))
        _insideBounds = cullWith(camera, renderer, transform, flags);
    if (!_insideBounds)
        return;

    // A plain quad on a state that batches needs no command of its own.
    const Triangles& triangles = _polyInfo.triangles;
    // The comparison of pointers shows that the geometry is the sprite's own quad, and the counts
    // and indices that it is still in the standard layout. Sliced, polygon and 3D sprites go on to
    // the command.
    if ((flags & FLAGS_RENDER_AS_3D) == 0 && _programState && _programState->isBatchable() &&
        triangles.verts == _quad.vertices && triangles.vertCount == 4 && triangles.indexCount == 6 &&
        std::memcmp(triangles.indices, kSpriteQuadIndices, sizeof(kSpriteQuadIndices)) == 0)
    {
        renderer->addQuad(_globalZOrder, _texture->getBackendTexture(), _blendFunc, _programState,
                          _quad.vertices, transform);
        return;
    }
    if (!_trianglesCommand)
    {
        _trianglesCommand = std::make_unique<TrianglesCommand>();
        _trianglesCommand->getPipelineDescriptor().blendDescriptor.blendEnabled = true;
        // Set once here; later changes of the state are written into the command by
        // setProgramState.
        _trianglesCommand->getPipelineDescriptor().programState = _programState;
    }
    _trianglesCommand->init(_globalZOrder, _texture->getBackendTexture(), _blendFunc, triangles, transform,
                            flags);
    // The renderer receives a plain pointer, so the command is a member that outlives this call
    // and is filled again on the next draw.
    renderer->addCommand(_trianglesCommand.get());
}

} // namespace ax
