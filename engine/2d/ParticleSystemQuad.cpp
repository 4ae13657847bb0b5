/*
 * Turns the particle arrays kept by the base ParticleSystem into textured, coloured quads, one for
 * each live particle, and queues them for drawing. Outside a batch the system owns a quad array
 * and an index array on the heap; on joining a batch it frees both and writes into its block of
 * the batch's atlas instead. The update step fills positions and colours, while texture
 * coordinates are written when a texture or frame is set, and again per particle for animated
 * systems. Draw submits quads only when the system owns them. Both update and draw first check
 * whether a batch has disappeared, so that private arrays exist again before they are used.
 */
#include "engine/2d/ParticleSystemQuad.h"

#include "engine/2d/ParticleBatchNode.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/base/VertexBatch.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/Texture.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace ax
{

namespace
{

constexpr float kQuadDegToRad = 0.017453292f;

uint8_t quadColourByte(float value)
{
    // The float times 255, truncated, keeps its low byte.
    return static_cast<uint8_t>(static_cast<int>(value * 255.0f));
}

// Shared tail of the create functions. The initialiser has already run when this is called, so a
// failed system is deleted here and the caller gets null; a good one is returned autoreleased, and
// a caller that wants to keep it must retain it.
template <class T>
T* quadCreate(T* system, bool ok)
{
    if (ok)
    {
        system->autorelease();
        return system;
    }
    delete system;
    return nullptr;
}

} // namespace

ParticleSystemQuad* ParticleSystemQuad::create()
{
    auto* system = new ParticleSystemQuad();
    return quadCreate(system, system->init());
}

ParticleSystemQuad* ParticleSystemQuad::create(std::string_view plistFile)
{
    auto* system = new ParticleSystemQuad();
    return quadCreate(system, system->initWithFile(plistFile));
}

ParticleSystemQuad* ParticleSystemQuad::create(const ValueMap& dictionary)
{
    auto* system = new ParticleSystemQuad();
    return quadCreate(system, system->initWithDictionary(dictionary, ""));
}

ParticleSystemQuad* ParticleSystemQuad::createWithTotalParticles(int numberOfParticles)
{
    auto* system = new ParticleSystemQuad();
    return quadCreate(system, system->initWithTotalParticles(numberOfParticles));
}

ParticleSystemQuad::~ParticleSystemQuad()
{
    // In a batch both pointers are null, which free accepts; the atlas block is not owned here and
    // is left alone.
    std::free(_quads);
    std::free(_indices);
}

std::string ParticleSystemQuad::getDescription() const
{
    return fmt::format("<ParticleSystemQuad | Tag = {}, Total Particles = {}>", _tag, _totalParticles);
}

bool ParticleSystemQuad::initWithTotalParticles(int numberOfParticles)
{
    // The check comes before the base initialiser so that a refusal leaves the particle data
    // untouched. The same count is let through, because the block in the atlas still fits it.
    if (_batchNode && numberOfParticles != _totalParticles)
    {
        AXLOGW(
            "{}ParticleSystemQuad::initWithTotalParticles: {} refused while in a batch of fixed blocks; the "
            "system keeps {}\n",
            numberOfParticles, _totalParticles);
        return false;
    }
    if (!ParticleSystem::initWithTotalParticles(numberOfParticles))
        return false;
    // In a batch the quads live in the batch's atlas.
    if (_batchNode)
        return true;
    if (!allocMemory())
        return false;
    initIndices();
    return true;
}

// Replaces both arrays with zeroed ones sized for _totalParticles. Either both exist afterwards or
// both are null, so testing one pointer is enough elsewhere. Old contents are lost, so callers
// must rebuild the indices and texture coordinates.
bool ParticleSystemQuad::allocMemory()
{
    std::free(_quads);
    std::free(_indices);
    _quads = nullptr;
    _indices = nullptr;
    const uint64_t count = _totalParticles > 0 ? static_cast<uint64_t>(_totalParticles) : 0;
    const uint64_t quadBytes = count * sizeof(PosColorTexQuad);
    const uint64_t indexBytes = count * 6 * sizeof(uint16_t);
    // The sizes are computed in 64 bits and compared with PTRDIFF_MAX because calloc takes a
    // size_t, which on a 32-bit platform would silently cut a large product down to a small
    // allocation.
    if (quadBytes <= static_cast<uint64_t>(PTRDIFF_MAX))
    {
        // At least one byte is requested, since calloc may return null for zero bytes and a system
        // with no particles would then look like an allocation failure.
        _quads = static_cast<PosColorTexQuad*>(std::calloc(1, quadBytes ? quadBytes : 1));
        _indices = static_cast<uint16_t*>(std::calloc(1, indexBytes ? indexBytes : 1));
    }
    if (!_quads || !_indices)
    {
        AXLOGW("{}axon: Particle system: not enough memory\n");
        std::free(_quads);
        std::free(_indices);
        _quads = nullptr;
        _indices = nullptr;
        return false;
    }
    return true;
}

void ParticleSystemQuad::initIndices()
{
    if (!_indices)
        return;
    for (int i = 0; i < _totalParticles; ++i)
    {
        // 16-bit indices wrap past 16,384 quads; the quad command draws from shared indices.
        const auto base = static_cast<uint16_t>(i * 4);
        uint16_t* out = _indices + static_cast<size_t>(i) * 6;
        // Two triangles share the edge between vertices 1 and 2. For i = 1 the base is 4 and the
        // six indices are 4, 5, 6, 7, 6, 5.
        out[0] = base;
        out[1] = static_cast<uint16_t>(base + 1);
        out[2] = static_cast<uint16_t>(base + 2);
        out[3] = static_cast<uint16_t>(base + 3);
        out[4] = static_cast<uint16_t>(base + 2);
        out[5] = static_cast<uint16_t>(base + 1);
    }
}

// Writes the same texture rectangle into every quad up to _totalParticles, not just the live ones,
// so a particle born later already has its coordinates. The rectangle arrives in points and is
// scaled to pixels, because the texture is measured in pixels: at scale factor 2, a 32-point width
// on a 128-pixel texture ends at 64 / 128 = 0.5.
void ParticleSystemQuad::initTexCoordsWithRect(const Rect& pointRect)
{
    auto* director = Director::getInstance();
    const float scale = director ? director->getContentScaleFactor() : 1.0f;
    const Rect rect(pointRect.origin.x * scale, pointRect.origin.y * scale, pointRect.size.width * scale,
                    pointRect.size.height * scale);
    float wide = pointRect.size.width;
    float high = pointRect.size.height;
    if (_texture)
    {
        wide = static_cast<float>(_texture->getPixelsWide());
        high = static_cast<float>(_texture->getPixelsHigh());
    }
    PosColorTexQuad* quads = targetQuads();
    if (wide == 0.0f || high == 0.0f || !quads)
        return;
    const float left = rect.origin.x / wide;
    const float top = rect.origin.y / high;
    const float right = left + rect.size.width / wide;
    const float bottom = top + rect.size.height / high;
    for (int i = 0; i < _totalParticles; ++i)
    {
        PosColorTexVertex* v = quads[i].vertices;
        v[0].texCoord = Tex2F{left, top};
        v[1].texCoord = Tex2F{left, bottom};
        v[2].texCoord = Tex2F{right, top};
        v[3].texCoord = Tex2F{right, bottom};
    }
}

// Gives the place where quads must be written now: the private array, or this system's block in
// the atlas. Null means there is nowhere to write, and callers have to check for it.
PosColorTexQuad* ParticleSystemQuad::targetQuads() const
{
    if (!_batchNode)
        return _quads;
    TextureAtlas* atlas = _batchNode->getTextureAtlas();
    // The whole block must fit: index 100 with 50 particles needs a capacity of at least 150. The
    // sum is done in 64 bits so that it can't overflow an int and slip past the test.
    if (!atlas || _atlasIndex < 0 || int64_t{_atlasIndex} + _totalParticles > atlas->getCapacity())
        return nullptr;
    return atlas->getQuads() + _atlasIndex;
}

void ParticleSystemQuad::listenRendererRecreated(EventCustom* /*event*/) {}

void ParticleSystemQuad::setBatchNode(ParticleBatchNode* batchNode)
{
    if (_batchNode == batchNode)
        return;
    // The old batch is remembered before the base class is told of the new one, since both the
    // choice of branch and the texture lookup below need it.
    ParticleBatchNode* oldBatch = _batchNode;
    ParticleSystem::setBatchNode(batchNode);
    if (batchNode && !oldBatch)
    {
        // Joining: the quads move into this system's block of the atlas.
        if (PosColorTexQuad* block = targetQuads(); block && _quads)
            std::memcpy(static_cast<void*>(block), _quads,
                        static_cast<size_t>(std::max(0, _totalParticles)) * sizeof(PosColorTexQuad));
        std::free(_quads);
        std::free(_indices);
        _quads = nullptr;
        _indices = nullptr;
        _quadsInBatch = true;
    }
    else if (!batchNode && oldBatch)
    {
        _quadsInBatch = false;
        if (allocMemory())
        {
            initIndices();
            // The fresh arrays are zeroed, so setting the texture is also what gives the quads
            // usable coordinates again.
            setTexture(oldBatch->getTexture());
        }
    }
}

void ParticleSystemQuad::ensureProgramState()
{
    if (_programStateTried)
        return;
    // Set before the attempt, so a failure is logged once and not repeated on every frame; draw
    // then returns early for want of a program state.
    _programStateTried = true;
    if (!setProgramStateWithRegistry(backend::ProgramType::POSITION_TEXTURE_COLOR, _texture, true) ||
        !_programState)
    {
        AXLOGW("{}ParticleSystemQuad: no program state for the quad program\n");
        return;
    }
    _quadCommand.getPipelineDescriptor().programState = _programState;
    _programState->validateSharedVertexLayout(backend::VertexLayoutType::POS3_COLOR_TEX);
    updateProgramStateTexture(_texture);
    _mvpMatrixLocation = _programState->getUniformLocation("u_MVPMatrix");
    _textureLocation = _programState->getUniformLocation("u_tex0");
}

// The texture is replaced only when the backend texture differs, so another wrapper around the
// same one keeps the present object. The coordinates are rewritten in either case, and must come
// last because they are divided by the size of the current _texture.
void ParticleSystemQuad::setTextureWithRect(Texture2D* texture, const Rect& rect)
{
    if (!_texture || !texture || _texture->getBackendTexture() != texture->getBackendTexture())
    {
        ParticleSystem::setTexture(texture);
        if (_programState)
            updateProgramStateTexture(texture);
    }
    initTexCoordsWithRect(rect);
}

void ParticleSystemQuad::setTexture(Texture2D* texture)
{
    const Size size = texture ? texture->getContentSize() : Size(0.0f, 0.0f);
    setTextureWithRect(texture, Rect(0.0f, 0.0f, size.width, size.height));
}

void ParticleSystemQuad::setDisplayFrame(SpriteFrame* spriteFrame)
{
    if (!spriteFrame)
        return;
    setTextureWithRect(spriteFrame->getTexture(), spriteFrame->getRect());
}

// Handles a batch that went away without setBatchNode(nullptr) taking its leaving path: the flag
// still says the quads are in a batch, yet _batchNode is null. The flag is cleared first, so this
// runs once per lost batch even if the allocation fails.
void ParticleSystemQuad::regainQuadsOfAGoneBatch()
{
    if (!_quadsInBatch || _batchNode)
        return;
    _quadsInBatch = false;
    AXLOGW("{}ParticleSystemQuad: the batch this system drew into has gone; it draws on its own\n");
    if (allocMemory())
    {
        initIndices();
        setTexture(_texture);
    }
}

// Rebuilds position, rotation, size and colour for each live particle from the simulation arrays.
// Texture coordinates are left as they are unless the system is animated.
void ParticleSystemQuad::updateParticleQuads()
{
    regainQuadsOfAGoneBatch();
    if (_particleCount <= 0)
        return;
    PosColorTexQuad* quads = targetQuads();
    if (!quads)
        return;
    const ParticleData& d = _particleData;
    Vec2 current;
    if (_positionType == PositionType::Free)
        current = convertToWorldSpace(Vec2(0.0f, 0.0f));
    else if (_positionType == PositionType::Relative)
        current = _position;
    // Private quads are moved by the transform given to the draw command. Batched quads don't go
    // through that command, so the system's position is added to the vertices here.
    const Vec2 offset = _batchNode ? _position : Vec2(0.0f, 0.0f);
    // In a batch each particle owns the atlas quad its slot names; the quads of dead slots
    // are blanked by the step.
    const int32_t* quadOf = _batchNode ? d.quadIndex : nullptr;

    const Mat4 worldToNode = _positionType == PositionType::Free ? getWorldToNodeTransform() : Mat4();
    Vec3 p1;
    // Free particles stay where they were born in the world while the node moves. Each is shifted
    // by the difference between its birth origin and the node's present origin, both in node
    // space. With an unrotated, unscaled node now at world x 130 and a birth origin of 100, p1.x
    // is 0 and p2.x is -30, so x drops by 30.
    if (_positionType == PositionType::Free)
        worldToNode.transformVector(current.x, current.y, 0.0f, 1.0f, &p1);

    // Everything the loop reads is copied into locals first: its colour stores are byte
    // stores, which could alias any member or array pointer the compiler would otherwise
    // have to read again for every particle.
    const int count = _particleCount;
    const int total = _totalParticles;
    const PositionType positionType = _positionType;
    const bool premultiply = _opacityModifyRGB;
    const float* const posX = d.posX;
    const float* const posY = d.posY;
    const float* const originX = d.originX;
    const float* const originY = d.originY;
    const float* const size = d.size;
    const float* const spin = d.spin;
    const float* const spawnSpin = d.spawnSpin;
    const float* const red = d.red;
    const float* const green = d.green;
    const float* const blue = d.blue;
    const float* const alpha = d.alpha;
    // A null pointer doubles as the switch for each optional feature, so the loop tests the
    // pointer and never reads arrays that were not allocated.
    const float* const growElapsed = d.growAllocated ? d.growElapsed : nullptr;
    const float* const growDuration = d.growDuration;
    const float* const fadeElapsed = d.fadeAllocated ? d.fadeElapsed : nullptr;
    const float* const fadeDuration = d.fadeDuration;
    const float* const hueShift = d.hsvAllocated ? d.hueShift : nullptr;
    const float* const saturation = d.saturation;
    const float* const brightness = d.brightness;
    const float offsetX = offset.x;
    const float offsetY = offset.y;
    const float currentX = current.x;
    const float currentY = current.y;

    for (int i = 0; i < count; ++i)
    {
        const int32_t q = quadOf ? quadOf[i] : i;
        // Guards the neighbouring blocks of a shared atlas: an index outside this system's own
        // range is skipped, not written.
        if (q < 0 || q >= total)
            continue;
        float x = posX[i] + offsetX;
        float y = posY[i] + offsetY;
        if (positionType == PositionType::Free)
        {
            Vec3 p2;
            worldToNode.transformVector(originX[i], originY[i], 0.0f, 1.0f, &p2);
            x -= p1.x - p2.x;
            y -= p1.y - p2.y;
        }
        else if (positionType == PositionType::Relative)
        {
            // Same idea without rotation or scale: a system moved from x 100 to 130 since the
            // birth pulls the particle back by 30.
            x -= currentX - originX[i];
            y -= currentY - originY[i];
        }

        float drawnSize = size[i];
        if (growElapsed)
        {
            const float progress = growElapsed[i] / growDuration[i];
            // Exponential ease-out: halfway through, the size is 1 - 2^-5, about 0.97 of full. The
            // curve only reaches about 0.999 at the end, so progress 1 is set to exactly full
            // size.
            drawnSize *= progress == 1.0f ? 1.0f : 1.0f - std::pow(2.0f, -10.0f * progress);
        }
        const float h = drawnSize * 0.5f;
        // Negated so that positive spin turns clockwise with y pointing up. At 90 degrees c is 0
        // and s is -1, which moves vertex 0 from the upper left corner (-h, h) to the upper right
        // (h, h).
        const float a = -(spin[i] + spawnSpin[i]) * kQuadDegToRad;
        const float c = std::cos(a);
        const float s = std::sin(a);

        PosColorTexVertex* v = quads[q].vertices;
        // Vertices 0 to 3 are upper left, lower left, upper right and lower right before rotation.
        // The texture coordinates and the index pattern rely on this order.
        v[1].position.x = -h * c + h * s + x;
        v[1].position.y = -h * s - h * c + y;
        v[3].position.x = h * c + h * s + x;
        v[3].position.y = h * s - h * c + y;
        v[2].position.x = h * c - h * s + x;
        v[2].position.y = h * s + h * c + y;
        v[0].position.x = -h * c - h * s + x;
        v[0].position.y = -h * s + h * c + y;

        const float fade = fadeElapsed ? fadeElapsed[i] / fadeDuration[i] : 1.0f;
        Color4B colour;
        if (hueShift)
        {
            HSV hsv(Color4F(red[i], green[i], blue[i], alpha[i] * fade));
            // Hue is added to the particle's own, whereas saturation and brightness replace it;
            // their absolute value is taken, so a value that has gone negative mirrors back up.
            hsv.h += hueShift[i];
            hsv.s = std::abs(saturation[i]);
            hsv.v = std::abs(brightness[i]);
            const Color4F rgb = hsv.toColor4F();
            if (premultiply)
                colour = Color4B(quadColourByte(rgb.r * rgb.a), quadColourByte(rgb.g * rgb.a),
                                 quadColourByte(rgb.b * rgb.a), quadColourByte(rgb.a));
            else
                colour = Color4B(quadColourByte(rgb.r), quadColourByte(rgb.g), quadColourByte(rgb.b),
                                 quadColourByte(rgb.a));
        }
        else if (premultiply)
        {
            colour = Color4B(quadColourByte(red[i] * alpha[i]), quadColourByte(green[i] * alpha[i]),
                             quadColourByte(blue[i] * alpha[i]), quadColourByte(alpha[i] * fade));
        }
        else
        {
            colour = Color4B(quadColourByte(red[i]), quadColourByte(green[i]), quadColourByte(blue[i]),
                             quadColourByte(alpha[i] * fade));
        }
        for (int k = 0; k < 4; ++k)
            v[k].color = colour;
    }
    if (isAnimated() && d.animationAllocated)
        updateAnimationTexCoords(quads);
}

// Gives each live particle the rectangle of its current animation cell. Cell rectangles are
// divided directly by the pixel size, with no content scale applied: a cell from x 64 to 96 on a
// 128-pixel texture spans 0.5 to 0.75.
void ParticleSystemQuad::updateAnimationTexCoords(PosColorTexQuad* quads)
{
    if (!_texture)
        return;
    const ParticleData& d = _particleData;
    const float wide = static_cast<float>(_texture->getPixelsWide());
    const float high = static_cast<float>(_texture->getPixelsHigh());
    if (wide <= 0.0f || high <= 0.0f)
        return;
    const Rect whole(0.0f, 0.0f, wide, high);
    for (int i = 0; i < _particleCount; ++i)
    {
        const int32_t q = _batchNode ? d.quadIndex[i] : i;
        if (q < 0 || q >= _totalParticles)
            continue;
        // A cell index without a cell draws the whole texture.
        const auto it = _animationIndices.find(d.cellIndex[i]);
        const Rect& r = it == _animationIndices.end() ? whole : it->second.rect;
        const float left = r.origin.x / wide;
        const float right = (r.origin.x + r.size.width) / wide;
        const float top = r.origin.y / high;
        const float bottom = (r.origin.y + r.size.height) / high;
        PosColorTexVertex* v = quads[q].vertices;
        v[0].texCoord = Tex2F{left, top};
        v[1].texCoord = Tex2F{left, bottom};
        v[2].texCoord = Tex2F{right, top};
        v[3].texCoord = Tex2F{right, bottom};
    }
}

void ParticleSystemQuad::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    regainQuadsOfAGoneBatch();
    // In a batch _quads is null, so the system queues nothing itself.
    if (_particleCount <= 0 || !renderer || !_quads)
        return;
    ensureProgramState();
    if (!_programState)
        return;
    Director* director = Director::getInstance();
    const Mat4& projection = director->getMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);
    _programState->setUniform(_mvpMatrixLocation, projection.m, sizeof(projection.m));
    // The first _particleCount quads are drawn, which works because outside a batch particle i
    // always writes quad i.
    _quadCommand.init(_globalZOrder, _texture ? _texture->getBackendTexture() : nullptr, _blendFunc, _quads,
                      static_cast<std::size_t>(_particleCount), transform, flags);
    // The renderer receives the address of a member, not of a local, so the command still exists
    // after this function returns.
    renderer->addCommand(&_quadCommand);
}

// Changes the particle limit and restarts the system. Arrays are reallocated only when the limit
// exceeds what was ever allocated; a refusal or failed allocation returns before the emission rate
// changes or the reset runs.
void ParticleSystemQuad::setTotalParticles(int tp)
{
    if (_batchNode && tp != _totalParticles)
    {
        AXLOGW("{}ParticleSystemQuad::setTotalParticles: {} refused while in a batch of fixed blocks; the "
               "system keeps {}\n",
               tp, _totalParticles);
        return;
    }
    if (refusesParticleCount(tp))
        return;
    if (tp > _allocatedParticles)
    {
        // Everything new is allocated before anything old is given up, so a failure leaves
        // the system running at its old size.
        ParticleData larger;
        if (!larger.init(tp))
        {
            AXLOGW("{}Particle system: not enough memory\n");
            return;
        }
        const uint64_t count = static_cast<uint64_t>(tp);
        auto* quads = static_cast<PosColorTexQuad*>(std::calloc(count, sizeof(PosColorTexQuad)));
        auto* indices = static_cast<uint16_t*>(std::calloc(count * 6, sizeof(uint16_t)));
        if (!quads || !indices)
        {
            std::free(quads);
            std::free(indices);
            AXLOGW("{}Particle system: out of memory\n");
            return;
        }
        // The optional arrays in use are noted before release, because the replacement was set up
        // by init alone and needs the same ones allocated again after the swap.
        const bool hsv = _particleData.hsvAllocated;
        const bool fade = _particleData.fadeAllocated;
        const bool grow = _particleData.growAllocated;
        const bool animation = _particleData.animationAllocated;
        _particleData.release();
        _particleData.swap(larger);
        if (hsv)
            _particleData.allocateHSV();
        if (fade)
            _particleData.allocateFade();
        if (grow)
            _particleData.allocateGrow();
        if (animation)
            _particleData.allocateAnimation();
        std::free(_quads);
        std::free(_indices);
        _quads = quads;
        _indices = indices;
        _allocatedParticles = _totalParticles = tp;
        if (_batchNode)
        {
            for (int i = 0; i < _totalParticles; ++i)
                _particleData.quadIndex[i] = i;
        }
        initIndices();
        if (_texture)
        {
            const Size size = _texture->getContentSize();
            // The new quads are zeroed, so the whole-texture coordinates have to be written again.
            initTexCoordsWithRect(Rect(0.0f, 0.0f, size.width, size.height));
        }
    }
    else
    {
        // The larger arrays are kept when shrinking, so going from 500 to 200 and back to 500
        // allocates nothing.
        _totalParticles = tp;
    }
    // The rate is matched to the limit so that births balance deaths when full: 200 particles
    // living 4 seconds need 50 per second.
    _emissionRate = static_cast<float>(_totalParticles) / _life;
    resetSystem();
}

} // namespace ax
