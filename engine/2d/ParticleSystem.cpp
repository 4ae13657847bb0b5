/*
 * Runs a particle emitter: it fills the settings from a property list or from code, gives birth to
 * particles, ages and moves them, and picks their sprite-sheet cells. Particles live in parallel
 * arrays inside _particleData, where slots 0 to _particleCount - 1 are in use and a dead
 * particle's slot is refilled from the end. An init method must allocate those arrays before
 * anything else touches them. After that update() drives each step: emit through addParticles(),
 * age, step the animation, remove the dead, move the rest, then rebuild the quads. The random
 * draws come from a generator kept per system, seeded in the constructor.
 */
#include "engine/2d/ParticleSystem.h"

#include "engine/2d/ComponentContainer.h"
#include "engine/2d/ParticleBatchNode.h"
#include "engine/2d/ParticleEmissionMaskCache.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/Data.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Utils.h"
#include "engine/base/ZipUtils.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace ax
{

namespace
{

// Angles are held in degrees in the settings and the file; the trigonometry needs radians. Spin is
// kept in degrees throughout, orbit angles in radians.
constexpr float kParticleDegToRad = 0.017453292f;
constexpr float kParticleRadToDeg = 57.29578f;

// Advances the caller's state as well as returning a value, so two calls in a row give different
// words. The mixing maps distinct states to distinct results, which seedRandomFromRand() benefits
// from.
uint64_t particleSplitMix64(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// k has to lie between 1 and 31: with 0 the right shift would be by 32 bits, which is undefined
// for a 32-bit value. The callers pass 7 and 11.
uint32_t particleRotl(uint32_t x, int k)
{
    return (x << k) | (x >> (32 - k));
}

// Reads a key of the particle file; a missing key reads as the default.
const Value* particleFind(const ValueMap& dict, std::string_view key)
{
    // The temporary string is needed because the map is searched by std::string. The pointer
    // returned points into the dictionary, so it is good only while that dictionary lives
    // unchanged.
    auto it = dict.find(std::string(key));
    return it == dict.end() ? nullptr : &it->second;
}

float particleFloat(const ValueMap& dict, std::string_view key, float def = 0.0f)
{
    const Value* v = particleFind(dict, key);
    return v ? v->asFloat(def) : def;
}

int particleInt(const ValueMap& dict, std::string_view key, int def = 0)
{
    const Value* v = particleFind(dict, key);
    return v ? v->asInt(def) : def;
}

// A number the file gives as a float, held to int's range (NaN is 0): converting a value out of
// range would be undefined.
int particleFloatAsInt(const ValueMap& dict, std::string_view key)
{
    const float value = particleFloat(dict, key);
    // NaN is the one value that differs from itself. It must be caught first, as it would fail
    // both range tests below and reach the cast.
    if (!(value == value))
        return 0;
    if (value <= static_cast<float>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    // The comparison is >= because the largest int, 2147483647, rounds up to 2147483648 as a
    // float; a value equal to that float is already out of range.
    if (value >= static_cast<float>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

bool particleBool(const ValueMap& dict, std::string_view key)
{
    const Value* v = particleFind(dict, key);
    return v ? v->asBool(false) : false;
}

std::string particleString(const ValueMap& dict, std::string_view key)
{
    const Value* v = particleFind(dict, key);
    return v ? v->asString() : std::string();
}

// truncate(min(count x p, count - 1)) for p from 0 up; 0xFFFF (no cell) for an empty range.
uint16_t particlePick(size_t count, float p)
{
    if (count == 0)
        return 0xFFFF;
    // Written as a negated test so that NaN also gives 0, not just zero and negative values. A
    // particle whose lifetime or frame interval is 0 can produce such a value in stepAnimation().
    if (!(p > 0.0f))
        return 0;
    // The limit is applied before the cast, so even an infinite p converts cleanly. With 4 cells,
    // p = 0.7 gives 2.8 and cell 2, while p = 1 gives min(4, 3) and cell 3.
    const float scaled = std::min(static_cast<float>(count) * p, static_cast<float>(count - 1));
    // The second limit covers large counts, where count - 1 may round up when turned into a float.
    return static_cast<uint16_t>(std::min<size_t>(static_cast<size_t>(scaled), count - 1));
}

// (x, y) turned clockwise by degrees about the origin.
Vec2 particleClockwise(float x, float y, float degrees)
{
    // Clockwise with y pointing up: (0, 10) turned by 90 degrees becomes (10, 0).
    const float a = degrees * kParticleDegToRad;
    const float c = std::cos(a);
    const float s = std::sin(a);
    return Vec2(x * c + y * s, -x * s + y * c);
}

} // namespace

// Shared by all systems and read again at each step, so a change takes effect on running systems.
// It scales the number of particles allowed to live, not the memory allocated: 200 slots at a
// factor of 0.5 allow 100.
float ParticleSystem::s_particleCountFactor = 1.0f;

std::vector<ParticleSystem*>& ParticleSystem::getAllParticleSystems()
{
    // A local static is built on the first call, so the list is ready even if it is asked for
    // during the start-up of other static objects. onEnter() and onExit() keep it filled with the
    // systems now on stage.
    static std::vector<ParticleSystem*> systems;
    return systems;
}

EmissionShape ParticleSystem::createPointShape(const Vec2& pos)
{
    EmissionShape shape;
    shape.kind = EmissionShapeKind::Point;
    shape.offsetX = pos.x;
    shape.offsetY = pos.y;
    return shape;
}

EmissionShape ParticleSystem::createRectShape(const Vec2& pos, const Size& size)
{
    // The shape builders stack: each starts from a simpler one, then overwrites the kind and adds
    // its own fields. The kind has to be set after the inner call, or the simpler kind would
    // remain.
    EmissionShape shape = createPointShape(pos);
    shape.kind = EmissionShapeKind::Rect;
    // Width and height are full extents centred on the position; placeOnShapes() halves them.
    shape.innerW = size.width;
    shape.innerH = size.height;
    return shape;
}

EmissionShape ParticleSystem::createRectTorusShape(const Vec2& pos, const Size& innerSize,
                                                   const Size& outerSize)
{
    EmissionShape shape = createRectShape(pos, innerSize);
    shape.kind = EmissionShapeKind::RectRing;
    shape.outerW = outerSize.width;
    shape.outerH = outerSize.height;
    return shape;
}

EmissionShape ParticleSystem::createCircleShape(const Vec2& pos, float radius, float edgeBias)
{
    // A circle is a cone whose spread is the full 360 degrees, so both share the Circle kind and
    // the same placement code.
    return createConeShape(pos, radius, 0.0f, 360.0f, edgeBias);
}

EmissionShape ParticleSystem::createConeShape(const Vec2& pos, float radius, float offset, float angle,
                                              float edgeBias)
{
    EmissionShape shape = createPointShape(pos);
    shape.kind = EmissionShapeKind::Circle;
    shape.innerR = radius;
    // The cone is centred on offset and reaches half of angle to either side, measured clockwise
    // from straight up. An offset of 90 with an angle of 60 covers 60 to 120 degrees.
    shape.coneCenter = offset;
    shape.coneSpread = angle;
    shape.radialBias = edgeBias;
    return shape;
}

EmissionShape ParticleSystem::createTorusShape(const Vec2& pos, float innerRadius, float outerRadius,
                                               float edgeBias)
{
    return createConeTorusShape(pos, innerRadius, outerRadius, 0.0f, 360.0f, edgeBias);
}

EmissionShape ParticleSystem::createConeTorusShape(const Vec2& pos, float innerRadius, float outerRadius,
                                                   float offset, float angle, float edgeBias)
{
    EmissionShape shape = createConeShape(pos, innerRadius, offset, angle, edgeBias);
    shape.kind = EmissionShapeKind::Ring;
    shape.outerR = outerRadius;
    return shape;
}

EmissionShape ParticleSystem::createMaskShape(std::string_view maskId, const Vec2& pos,
                                              const Vec2& overrideSize, const Vec2& scale, float angle)
{
    EmissionShape shape = createPointShape(pos);
    shape.kind = EmissionShapeKind::AlphaMask;
    // A mask shape borrows fields named for other kinds: the inner pair holds the override size,
    // the outer pair the scale, and coneCenter the rotation. An override of (0, 0) means the
    // mask's own size.
    shape.innerW = overrideSize.x;
    shape.innerH = overrideSize.y;
    shape.outerW = scale.x;
    shape.outerH = scale.y;
    shape.coneCenter = angle;
    // Only the packed key is stored. The mask is looked up in the cache at each birth, so the
    // shape holds no pointer to it.
    shape.maskKey = utils::packFourChars(maskId);
    return shape;
}

ParticleSystem* ParticleSystem::create(std::string_view plistFile)
{
    // The object is handed to the autorelease pool only once it has initialised; a failed one is
    // deleted here, and the caller gets null. A caller that wants to keep the result must retain
    // it or add it to a parent.
    auto* system = new ParticleSystem();
    if (system->initWithFile(plistFile))
    {
        system->autorelease();
        return system;
    }
    delete system;
    return nullptr;
}

ParticleSystem* ParticleSystem::createWithTotalParticles(int numberOfParticles)
{
    auto* system = new ParticleSystem();
    if (system->initWithTotalParticles(numberOfParticles))
    {
        system->autorelease();
        return system;
    }
    delete system;
    return nullptr;
}

ParticleSystem::ParticleSystem()
{
    seedRandomFromRand();
}

ParticleSystem::~ParticleSystem()
{
    _particleData.release();
    // Balances the retain in setTexture(), the only place that stores a texture here.
    if (_texture)
        _texture->release();
}

void ParticleSystem::seedRandomFromRand()
{
    // Two draws of std::rand() fill the halves of one 64-bit seed. Seeding with std::srand()
    // before a system is constructed therefore makes its particles repeatable, provided the other
    // calls to std::rand() come in the same order.
    const uint64_t high = static_cast<uint32_t>(std::rand());
    const uint64_t low = static_cast<uint32_t>(std::rand());
    uint64_t state = (high << 32) | low;
    const uint64_t first = particleSplitMix64(state);
    const uint64_t second = particleSplitMix64(state);
    // The four words must not all be zero, since nextRandomWord() would then return 0 for ever.
    // They cannot be: the two mixed words come from different states, so at most one of them is 0.
    _randomState = {static_cast<uint32_t>(first), static_cast<uint32_t>(first >> 32),
                    static_cast<uint32_t>(second), static_cast<uint32_t>(second >> 32)};
}

uint32_t ParticleSystem::nextRandomWord()
{
    auto& s = _randomState;
    // One step of the xoshiro128** generator. The result is taken from the old state, and the
    // order of the exclusive-ors below is part of the algorithm: swapping two lines gives another
    // sequence of unknown quality.
    const uint32_t result = particleRotl(s[1] * 5, 7) * 9;
    const uint32_t t = s[1] << 9;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = particleRotl(s[3], 11);
    return result;
}

float ParticleSystem::randomUnit()
{
    // Keeps the top 24 bits, as many as a float holds exactly, and scales them by 2^-24. The
    // result runs from 0 up to but not including 1; scaling all 32 bits could round up to 1.
    return static_cast<float>(nextRandomWord() >> 8) * 0x1.0p-24f;
}

bool ParticleSystem::init()
{
    return initWithTotalParticles(150);
}

// Checked before any state is changed, so a refused call leaves an already working system as it
// was.
bool ParticleSystem::refusesParticleCount(int count)
{
    if (count <= kMaxParticles)
        return false;
    AXLOGW("{}Particle system: {} particles refused (at most {})\n", count, kMaxParticles);
    return true;
}

bool ParticleSystem::initWithTotalParticles(int numberOfParticles)
{
    if (refusesParticleCount(numberOfParticles))
        return false;
    _totalParticles = numberOfParticles;
    // Initialising again is allowed: the old arrays go first and are replaced by ones of the new
    // size.
    _particleData.release();
    if (!_particleData.init(numberOfParticles))
    {
        AXLOGW("{}Particle system: not enough memory\n");
        return false;
    }
    _allocatedParticles = numberOfParticles;
    if (_batchNode)
    {
        // In a batch each slot owns one quad of the system's stretch of the atlas. Starting with
        // quad i for slot i gives each slot a quad of its own, and update() only ever swaps them.
        for (int i = 0; i < _totalParticles; ++i)
            _particleData.quadIndex[i] = i;
    }
    _isActive = true;
    // The defaults from here on overwrite earlier settings, so callers have to apply their own
    // blend function, position type and emitter mode after this call, as initWithDictionary()
    // does.
    _blendFunc = {backend::BlendFactor::ONE, backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
    _positionType = PositionType::Free;
    _emitterMode = EmitterMode::Gravity;
    _isAutoRemoveOnFinish = false;
    return true;
}

bool ParticleSystem::initWithFile(std::string_view plistFile)
{
    auto* fileUtils = FileUtils::getInstance();
    // The full path is kept because it later forms part of the cache key for an embedded image and
    // appears in the log messages.
    _plistFile = fileUtils->fullPathForFilename(plistFile);
    ValueMap dict = fileUtils->getValueMapFromFile(_plistFile);
    // The directory comes from the name passed in, not from the full path.
    std::string dirname;
    const size_t slash = plistFile.rfind('/');
    // Keeps the trailing slash, so a file name can be appended directly: "fx/fire.plist" gives
    // "fx/". A name without a slash gives an empty directory, and the texture name is then used as
    // written.
    if (slash != std::string_view::npos)
        dirname = std::string(plistFile.substr(0, slash + 1));
    return initWithDictionary(dict, dirname);
}

bool ParticleSystem::initWithDictionary(const ValueMap& dictionary)
{
    return initWithDictionary(dictionary, "");
}

bool ParticleSystem::initWithDictionary(const ValueMap& dict, std::string_view dirname)
{
    // Has to come first: it allocates the pool and resets the blend function and emitter mode that
    // are read from the dictionary below. A missing maxParticles reads as 0.
    if (!initWithTotalParticles(particleInt(dict, "maxParticles")))
        return false;

    // Read early because a non-empty config name changes how some of the later numbers are parsed.
    _configName = particleString(dict, "configName");
    _angle = particleFloat(dict, "angle");
    _angleVar = particleFloat(dict, "angleVariance");
    _duration = particleFloat(dict, "duration");

    // Files with a config name have their source factor read as a float and then converted, while
    // the destination factor is read as an integer in both kinds of file.
    const int blendSource = _configName.empty() ? particleInt(dict, "blendFuncSource")
                                                : particleFloatAsInt(dict, "blendFuncSource");
    const int blendDestination = particleInt(dict, "blendFuncDestination");
    _blendFunc.src = utils::toBackendBlendFactor(blendSource);
    _blendFunc.dst = utils::toBackendBlendFactor(blendDestination);

    _startColor = Color4F(particleFloat(dict, "startColorRed"), particleFloat(dict, "startColorGreen"),
                          particleFloat(dict, "startColorBlue"), particleFloat(dict, "startColorAlpha"));
    _startColorVar = Color4F(
        particleFloat(dict, "startColorVarianceRed"), particleFloat(dict, "startColorVarianceGreen"),
        particleFloat(dict, "startColorVarianceBlue"), particleFloat(dict, "startColorVarianceAlpha"));
    _endColor = Color4F(particleFloat(dict, "finishColorRed"), particleFloat(dict, "finishColorGreen"),
                        particleFloat(dict, "finishColorBlue"), particleFloat(dict, "finishColorAlpha"));
    _endColorVar = Color4F(
        particleFloat(dict, "finishColorVarianceRed"), particleFloat(dict, "finishColorVarianceGreen"),
        particleFloat(dict, "finishColorVarianceBlue"), particleFloat(dict, "finishColorVarianceAlpha"));

    _startSize = particleFloat(dict, "startParticleSize");
    _startSizeVar = particleFloat(dict, "startParticleSizeVariance");
    _endSize = particleFloat(dict, "finishParticleSize");
    _endSizeVar = particleFloat(dict, "finishParticleSizeVariance");

    const float x = particleFloat(dict, "sourcePositionx");
    const float y = particleFloat(dict, "sourcePositiony");
    // In compatible mode the file's source position moves the node itself; otherwise it becomes an
    // offset inside the node, added to each particle's birth position. Only one of the two is set.
    if (_sourcePositionCompatible)
        setPosition(Vec2(x, y));
    else
        _sourcePosition = Vec2(x, y);
    _posVar =
        Vec2(particleFloat(dict, "sourcePositionVariancex"), particleFloat(dict, "sourcePositionVariancey"));

    _startSpin = particleFloat(dict, "rotationStart");
    _startSpinVar = particleFloat(dict, "rotationStartVariance");
    _endSpin = particleFloat(dict, "rotationEnd");
    _endSpinVar = particleFloat(dict, "rotationEndVariance");

    // Decides which group of settings is read. A missing key reads as 0 and so selects gravity
    // mode; a value other than 0 or 1 fails the load, although the settings above have been stored
    // by then.
    const int emitterType = particleInt(dict, "emitterType");
    if (emitterType == 0)
    {
        _emitterMode = EmitterMode::Gravity;
        _gravity = Vec2(particleFloat(dict, "gravityx"), particleFloat(dict, "gravityy"));
        _speed = particleFloat(dict, "speed");
        _speedVar = particleFloat(dict, "speedVariance");
        _radialAccel = particleFloat(dict, "radialAcceleration");
        _radialAccelVar = particleFloat(dict, "radialAccelVariance");
        _tangentialAccel = particleFloat(dict, "tangentialAcceleration");
        _tangentialAccelVar = particleFloat(dict, "tangentialAccelVariance");
        _rotationIsDir = particleBool(dict, "rotationIsDir");
    }
    else if (emitterType == 1)
    {
        _emitterMode = EmitterMode::Radius;
        // Files with a config name store these three as whole numbers.
        const bool asInt = !_configName.empty();
        auto number = [&](std::string_view key)
        { return asInt ? static_cast<float>(particleInt(dict, key)) : particleFloat(dict, key); };
        // The file speaks of maximum and minimum radius, the code of start and end: particles are
        // born at maxRadius and move towards minRadius.
        _startRadius = number("maxRadius");
        _startRadiusVar = particleFloat(dict, "maxRadiusVariance");
        _endRadius = number("minRadius");
        _endRadiusVar = particleFloat(dict, "minRadiusVariance");
        _rotatePerSecond = number("rotatePerSecond");
        _rotatePerSecondVar = particleFloat(dict, "rotatePerSecondVariance");
    }
    else
    {
        AXLOGW("{}Particle system: invalid emitterType {} in config file\n", emitterType);
        return false;
    }

    _life = particleFloat(dict, "particleLifespan");
    _lifeVar = particleFloat(dict, "particleLifespanVariance");
    // Spreads the pool over one mean lifetime, so that births and deaths balance with the pool
    // about full. 300 particles living 2 seconds give 150 births a second.
    _emissionRate = static_cast<float>(_totalParticles) / _life;

    // A system already in a batch skips the texture, and with it the yCoordFlipped key.
    if (!_batchNode)
    {
        _opacityModifyRGB = false;
        if (!loadTextureFromDictionary(dict, dirname))
            return false;
        // The default is 1 rather than 0, because update() multiplies movement by this value and 0
        // would stop it.
        _yCoordFlipped = particleInt(dict, "yCoordFlipped", 1);
        if (!_texture)
            AXLOGW("{}axon: Warning: ParticleSystemQuad system without a texture\n");
    }
    return true;
}

bool ParticleSystem::loadTextureFromDictionary(const ValueMap& dict, std::string_view dirname)
{
    std::string name = particleString(dict, "textureFileName");
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos)
    {
        // The directory of the property list wins over the one written in the texture name. With
        // dirname "fx/", the name "img/dot.png" becomes "fx/dot.png"; "fx/dot.png" stays as it is,
        // and so does a name whose directory differs when dirname is empty.
        if (!dirname.empty() && std::string_view(name).substr(0, slash + 1) != dirname)
            name = std::string(dirname) + name.substr(slash + 1);
    }
    else if (!dirname.empty() && !name.empty())
    {
        // A bare name is looked for beside the property list. An empty name is left empty, or the
        // directory alone would be taken for a file below.
        name = std::string(dirname) + name;
    }

    auto* director = Director::getInstance();
    TextureCache* cache = director ? director->getTextureCache() : nullptr;
    if (!name.empty())
    {
        if (!cache)
        {
            AXLOGW("{}ParticleSystem: no texture cache to load \"{}\"\n", name);
        }
        else
        {
            auto* fileUtils = FileUtils::getInstance();
            const bool notify = fileUtils->isPopupNotify();
            // A missing file is not fatal here, since the image may be embedded in the dictionary,
            // so the notice is switched off for this one call. The earlier setting is put back
            // rather than simply switched on, because the caller may have had it off.
            fileUtils->setPopupNotify(false);
            Texture2D* texture = cache->addImage(name);
            fileUtils->setPopupNotify(notify);
            if (texture)
            {
                setTexture(texture);
                return true;
            }
        }
    }

    // Reached when no file name was given or the file gave no texture. The embedded form is an
    // image file, compressed and then written as base64, so it is unpacked in the reverse order.
    const std::string imageData = particleString(dict, "textureImageData");
    // Having neither file nor data still counts as success; the caller only logs a warning and the
    // system goes on without a texture.
    if (imageData.empty())
        return true;
    const Data decoded = utils::base64Decode(imageData);
    if (decoded.isNull())
    {
        AXLOGW("{}ParticleSystem: textureImageData of \"{}\" is not base64\n", _plistFile);
        return false;
    }
    Data inflated = ZipUtils::inflateToBuffer(decoded.getBytes(), decoded.getSize());
    if (inflated.isNull())
    {
        AXLOGW("{}ParticleSystem: textureImageData of \"{}\" does not inflate\n", _plistFile);
        return false;
    }
    auto* image = new Image();
    size_t size = 0;
    uint8_t* bytes = inflated.takeBuffer(&size);
    const bool ok = image->initWithImageData(bytes, static_cast<int64_t>(size), true);
    if (!ok)
    {
        AXLOGW("{}ParticleSystem: textureImageData of \"{}\" is not an image\n", _plistFile);
        image->release();
        return false;
    }
    // Without a cache no texture can be made, but the data itself was good, so the load succeeds
    // without one. The image has to be released on this path too.
    if (!cache)
    {
        AXLOGW("{}ParticleSystem: no texture cache for the embedded image of \"{}\"\n", _plistFile);
        image->release();
        return true;
    }
    // The key joins the path of the property list and the texture name, so embedded images from
    // different files do not share an entry even when their texture names are equal.
    Texture2D* texture = cache->addImage(image, _plistFile + name);
    image->release();
    if (texture)
        setTexture(texture);
    return true;
}

void ParticleSystem::setScaleX(float scaleX)
{
    Node::setScaleX(scaleX);
}

void ParticleSystem::setScaleY(float scaleY)
{
    Node::setScaleY(scaleY);
}

void ParticleSystem::setScale(float scale)
{
    Node::setScale(scale);
}

void ParticleSystem::setRotation(float rotation)
{
    Node::setRotation(rotation);
}

void ParticleSystem::onEnter()
{
    Node::onEnter();
    scheduleUpdateWithPriority(1);
    auto& systems = getAllParticleSystems();
    // The global list holds a reference of its own, so a listed system is not destroyed while code
    // is walking the list. onExit() gives it back.
    retain();
    systems.push_back(this);
}

void ParticleSystem::onExit()
{
    unscheduleUpdate();
    Node::onExit();
    auto& systems = getAllParticleSystems();
    auto it = std::find(systems.begin(), systems.end(), this);
    // The reference is released only if the system was found in the list, so an exit without a
    // matching entry does not release one too many. It is the last statement on purpose: it may
    // destroy this object.
    if (it != systems.end())
    {
        systems.erase(it);
        release();
    }
}

void ParticleSystem::setTexture(Texture2D* texture)
{
    if (_texture == texture)
        return;
    // The new texture is retained before the old one is released, so a texture kept alive only
    // through the old one survives the change.
    if (texture)
        texture->retain();
    if (_texture)
        _texture->release();
    _texture = texture;
    // The right blend pair depends on whether the texture's colours are premultiplied, so it is
    // worked out again for each new texture.
    refreshBlendFunc();
}

void ParticleSystem::setBlendFunc(const BlendFunc& blendFunc)
{
    if (_blendFunc == blendFunc)
        return;
    _blendFunc = blendFunc;
    refreshBlendFunc();
}

void ParticleSystem::refreshBlendFunc()
{
    if (!_texture)
        return;
    // Cleared first and set again only for the premultiplied case, so a blend function chosen by
    // the caller leaves it false.
    _opacityModifyRGB = false;
    // Only the default pair is adapted; a custom pair is left alone. ONE as source factor presumes
    // colours already multiplied by alpha, so for a texture without that the source factor becomes
    // SRC_ALPHA. The replacement is stored, and is no longer the default pair on the next call.
    if (_blendFunc.src == backend::BlendFactor::ONE &&
        _blendFunc.dst == backend::BlendFactor::ONE_MINUS_SRC_ALPHA)
    {
        if (_texture->hasPremultipliedAlpha())
            _opacityModifyRGB = true;
        else
            _blendFunc = {backend::BlendFactor::SRC_ALPHA, backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
    }
}

bool ParticleSystem::isBlendAdditive() const
{
    return _blendFunc.src == backend::BlendFactor::SRC_ALPHA && _blendFunc.dst == backend::BlendFactor::ONE;
}

void ParticleSystem::setBlendAdditive(bool additive)
{
    // Switching additive blending off does not bring back the earlier pair. It picks the normal
    // one for the current texture, treating a missing texture as premultiplied.
    if (additive)
        _blendFunc = {backend::BlendFactor::SRC_ALPHA, backend::BlendFactor::ONE};
    else if (!_texture || _texture->hasPremultipliedAlpha())
        _blendFunc = {backend::BlendFactor::ONE, backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
    else
        _blendFunc = {backend::BlendFactor::SRC_ALPHA, backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
}

void ParticleSystem::setBatchNode(ParticleBatchNode* batchNode)
{
    if (_batchNode == batchNode)
        return;
    _batchNode = batchNode;
    if (batchNode && _particleData.quadIndex)
    {
        // Limited by both numbers, since _totalParticles may differ from the number of slots
        // allocated; writing past the arrays' end would corrupt memory.
        const int slots = std::min(_totalParticles, _particleData.getMaxCount());
        for (int i = 0; i < slots; ++i)
            _particleData.quadIndex[i] = i;
    }
}

void ParticleSystem::setSpawnFadeIn(float time)
{
    // The fade arrays are allocated only once a non-zero time asks for them. If that fails the old
    // time stays, so a non-zero time never stands without arrays. Setting 0 keeps arrays that
    // exist, and births then go on filling them.
    if (time != 0.0f && !_particleData.allocateFade())
        return;
    _spawnFadeIn = time;
}

void ParticleSystem::setSpawnFadeInVar(float time)
{
    if (time != 0.0f && !_particleData.allocateFade())
        return;
    _spawnFadeInVar = time;
}

void ParticleSystem::setSpawnScaleIn(float time)
{
    if (time != 0.0f && !_particleData.allocateGrow())
        return;
    _spawnScaleIn = time;
}

void ParticleSystem::setSpawnScaleInVar(float time)
{
    if (time != 0.0f && !_particleData.allocateGrow())
        return;
    _spawnScaleInVar = time;
}

void ParticleSystem::useHSV(bool hsv)
{
    if (hsv)
        _particleData.allocateHSV();
    else
        _particleData.releaseHSV();
}

void ParticleSystem::resetSystem()
{
    _isActive = true;
    _elapsed = 0.0f;
    // Particles are not removed here, only marked as out of life; the next update() takes them out
    // through its normal scan, which also clears their quads in a batch. Until then they still
    // count as live.
    for (int i = 0; i < _particleCount; ++i)
        _particleData.remainingLife[i] = 0.0f;
}

void ParticleSystem::stopSystem()
{
    // Stops births only. Living particles finish their time, as update() goes on ageing and moving
    // them. Clearing the counter keeps a fraction of a birth from carrying over into a restart.
    _isActive = false;
    _elapsed = _duration;
    _emitCounter = 0.0f;
}

void ParticleSystem::simulate(float seconds, float frameRate)
{
    // -1 stands for "choose for me" in both arguments: here the mean lifetime plus its variance,
    // below the director's frame rate, or 60 when there is none.
    if (seconds == -1.0f)
        seconds = _life + _lifeVar;
    if (frameRate == -1.0f)
    {
        auto* director = Director::getInstance();
        const float interval = director ? director->getAnimationInterval() : 0.0f;
        frameRate = interval > 0.0f ? 1.0f / interval : 60.0f;
    }
    // A time or rate that is not finite and positive never counts down to the end.
    const bool usable =
        std::isfinite(seconds) && seconds > 0.0f && std::isfinite(frameRate) && frameRate > 0.0f;
    // The product is the number of updates the loop would run. It is formed in double, so two
    // large floats do not overflow to infinity before the comparison.
    if (!usable || double(seconds) * double(frameRate) > kMaxSimulateUpdates)
    {
        AXLOGW(
            "{}Particle system: simulate({}, {}) refused (finite positive seconds and frame rate, at most {} "
            "updates)\n",
            seconds, frameRate, kMaxSimulateUpdates);
        return;
    }
    const float step = 1.0f / frameRate;
    if (seconds > step)
    {
        // Whole steps run until the time is used up, which may overshoot; the last update() then
        // receives the remainder, zero or negative. For 0.25 seconds at 10 frames a second, three
        // steps of 0.1 leave -0.05, and the times add up to 0.25 again.
        while (seconds > 0.0f)
        {
            update(step);
            seconds -= step;
        }
    }
    update(seconds);
}

void ParticleSystem::resimulate(float seconds, float frameRate)
{
    resetSystem();
    simulate(seconds, frameRate);
}

void ParticleSystem::updateWithNoTime()
{
    // A step of zero time moves nothing, but it still removes particles whose life is over and
    // rebuilds the quads.
    update(0.0f);
}

void ParticleSystem::addParticles(int count, int animationIndex, int cellIndex)
{
    if (_paused || count <= 0)
        return;
    const int cap = static_cast<int>(static_cast<float>(_totalParticles) * s_particleCountFactor);
    // Two limits apply: the scaled particle count and the number of slots allocated. A request
    // beyond them is cut down, not refused; with 95 of 100 slots in use, asking for 20 gives 5.
    const int capacity = std::min(cap, _particleData.getMaxCount());
    count = std::min(count, capacity - _particleCount);
    if (count <= 0)
        return;
    // Every negative index means none, as -1 does.
    const int lastIndex = static_cast<int>(_animIndexCount) - 1;
    animationIndex = std::max(-1, std::min(animationIndex, lastIndex));
    cellIndex = std::max(-1, std::min(cellIndex, lastIndex));

    ParticleData& d = _particleData;
    const int start = _particleCount;
    // The count is raised before the new slots are filled, so every loop below has to cover start
    // to end; a field left out would keep the value of a particle that died there.
    _particleCount = start + count;
    const int end = _particleCount;

    for (int i = start; i < end; ++i)
    {
        const float life = _life + _lifeVar * randomSymmetric();
        // Both fields start equal; lifetime stays fixed so that the animation can work out how
        // much of the life has passed. A negative draw becomes 0, and such a particle is dropped
        // by the next ordinary step.
        d.lifetime[i] = d.remainingLife[i] = std::max(0.0f, life);
    }

    if (_isEmissionShapes)
    {
        placeOnShapes(start, end);
    }
    else
    {
        // Each property has its own loop, and each loop draws once per particle. Changing the
        // order of the loops changes which random number goes where, and so the look of a system
        // with a fixed seed.
        for (int i = start; i < end; ++i)
            d.posX[i] = _sourcePosition.x + _posVar.x * randomSymmetric();
        for (int i = start; i < end; ++i)
            d.posY[i] = _sourcePosition.y + _posVar.y * randomSymmetric();
    }

    // Comes after the lifetimes and before the colours; it does nothing when no animation arrays
    // are there and no index was asked for.
    birthAnimation(start, end, animationIndex, cellIndex);

    auto clamp01 = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    auto colourLoop = [&](float* out, float base, float var)
    {
        for (int i = start; i < end; ++i)
            out[i] = clamp01(base + var * randomSymmetric());
    };
    colourLoop(d.red, _startColor.r, _startColorVar.r);
    colourLoop(d.green, _startColor.g, _startColorVar.g);
    colourLoop(d.blue, _startColor.b, _startColorVar.b);
    colourLoop(d.alpha, _startColor.a, _startColorVar.a);

    // The rate arrays hold the end colours for a moment; rateLoop then turns them into change per
    // second. Both ends are clamped to 0..1, so the values between them stay in range as well.
    colourLoop(d.redRate, _endColor.r, _endColorVar.r);
    colourLoop(d.greenRate, _endColor.g, _endColorVar.g);
    colourLoop(d.blueRate, _endColor.b, _endColorVar.b);
    colourLoop(d.alphaRate, _endColor.a, _endColorVar.a);

    auto rateLoop = [&](float* rate, const float* value)
    {
        // For a red going from 1 to 0 over 2 seconds, (0 - 1) / 2 gives -0.5 a second. A life of 0
        // gives an unusable rate, but an ordinary step removes that particle before rates are
        // applied.
        for (int i = start; i < end; ++i)
            rate[i] = (rate[i] - value[i]) / d.remainingLife[i];
    };
    rateLoop(d.redRate, d.red);
    rateLoop(d.greenRate, d.green);
    rateLoop(d.blueRate, d.blue);
    rateLoop(d.alphaRate, d.alpha);

    // The optional blocks look at the allocation flag, not at the settings: the arrays exist only
    // after a setter has asked for them, and writing without them would go through a null or stale
    // pointer.
    if (d.fadeAllocated)
    {
        for (int i = start; i < end; ++i)
            d.fadeDuration[i] = _spawnFadeIn + _spawnFadeInVar * randomSymmetric();
        for (int i = start; i < end; ++i)
            d.fadeElapsed[i] = 0.0f;
    }
    if (d.growAllocated)
    {
        for (int i = start; i < end; ++i)
            d.growDuration[i] = _spawnScaleIn + _spawnScaleInVar * randomSymmetric();
        for (int i = start; i < end; ++i)
            d.growElapsed[i] = 0.0f;
    }
    if (d.hsvAllocated)
    {
        for (int i = start; i < end; ++i)
            d.hueShift[i] = _hsv.h + _hsvVar.h * randomSymmetric();
        for (int i = start; i < end; ++i)
            d.saturation[i] = _hsv.s + _hsvVar.s * randomSymmetric();
        for (int i = start; i < end; ++i)
            d.brightness[i] = _hsv.v + _hsvVar.v * randomSymmetric();
    }

    for (int i = start; i < end; ++i)
        d.size[i] = std::max(0.0f, _startSize + _startSizeVar * randomSymmetric());
    // -1 as end size means "same as the start", so the size stays constant and no random number is
    // drawn for it.
    if (_endSize == -1.0f)
    {
        for (int i = start; i < end; ++i)
            d.sizeRate[i] = 0.0f;
    }
    else
    {
        for (int i = start; i < end; ++i)
        {
            const float endSize = std::max(0.0f, _endSize + _endSizeVar * randomSymmetric());
            d.sizeRate[i] = (endSize - d.size[i]) / d.remainingLife[i];
        }
    }

    for (int i = start; i < end; ++i)
        d.spin[i] = _startSpin + _startSpinVar * randomSymmetric();
    for (int i = start; i < end; ++i)
        d.spinRate[i] = (_endSpin + _endSpinVar * randomSymmetric() - d.spin[i]) / d.remainingLife[i];
    // A separate angle that gets no rate: spin changes over the life, this one is only set at
    // birth.
    for (int i = start; i < end; ++i)
        d.spawnSpin[i] = _spawnAngle + _spawnAngleVar * randomSymmetric();

    Vec2 origin;
    // Records where the emitter stood at the moment of birth. Free uses its place in the world,
    // Relative its position within the parent; for the remaining type the origin keeps its initial
    // value.
    if (_positionType == PositionType::Free)
        origin = convertToWorldSpace(Vec2(0.0f, 0.0f));
    else if (_positionType == PositionType::Relative)
        origin = _position;
    for (int i = start; i < end; ++i)
    {
        d.originX[i] = origin.x;
        d.originY[i] = origin.y;
    }

    if (_emitterMode == EmitterMode::Radius)
    {
        for (int i = start; i < end; ++i)
            d.orbitRadius[i] = _startRadius + _startRadiusVar * randomSymmetric();
        // Orbit angle and speed are converted to radians once here, so the loops in update() can
        // pass them straight to sine and cosine.
        for (int i = start; i < end; ++i)
            d.orbitAngle[i] = (_angle + _angleVar * randomSymmetric()) * kParticleDegToRad;
        for (int i = start; i < end; ++i)
            d.orbitSpeed[i] =
                (_rotatePerSecond + _rotatePerSecondVar * randomSymmetric()) * kParticleDegToRad;
        // As with the size, -1 keeps the starting radius for the whole life.
        if (_endRadius == -1.0f)
        {
            for (int i = start; i < end; ++i)
                d.orbitRadiusRate[i] = 0.0f;
        }
        else
        {
            for (int i = start; i < end; ++i)
                d.orbitRadiusRate[i] =
                    (_endRadius + _endRadiusVar * randomSymmetric() - d.orbitRadius[i]) / d.remainingLife[i];
        }
    }
    else
    {
        for (int i = start; i < end; ++i)
            d.radialAcceleration[i] = _radialAccel + _radialAccelVar * randomSymmetric();
        for (int i = start; i < end; ++i)
            d.tangentialAcceleration[i] = _tangentialAccel + _tangentialAccelVar * randomSymmetric();
        for (int i = start; i < end; ++i)
        {
            const float a = (_angle + _angleVar * randomSymmetric()) * kParticleDegToRad;
            const float s = _speed + _speedVar * randomSymmetric();
            d.velocityX[i] = std::cos(a) * s;
            d.velocityY[i] = std::sin(a) * s;
            // Points the particle along its flight, replacing the spin drawn above. The sign turns
            // the counter-clockwise angle of atan2 into a clockwise one: flying straight up gives
            // -90.
            if (_rotationIsDir)
                d.spin[i] = -std::atan2(d.velocityY[i], d.velocityX[i]) * kParticleRadToDeg;
        }
    }
}

void ParticleSystem::update(float dt)
{
    // A hidden system is frozen rather than run unseen: no births, no ageing, and the time that
    // passes is not caught up later.
    if (!_visible)
        return;
    if (_componentContainer && !_componentContainer->isEmpty())
        _componentContainer->visit(dt);

    if (_fixedFPS != 0.0f)
    {
        _fixedFPSDelta += dt;
        // Collects time until a full frame of the fixed rate has gone by. At 30 frames a second
        // and calls of 0.02 seconds, the first call only rebuilds the quads and the second steps
        // by the whole 0.04, so no time is lost.
        if (_fixedFPSDelta < 1.0f / _fixedFPS)
        {
            updateParticleQuads();
            return;
        }
        dt = _fixedFPSDelta;
        _fixedFPSDelta = 0.0f;
    }

    // t is the scaled time used for everything about the particles; the unscaled dt is kept for
    // the animation, which may be told to ignore the time scale.
    const float t = dt * _timeScale;
    ParticleData& d = _particleData;

    if (_isActive && _emissionRate != 0.0f)
    {
        // Seconds per birth, the inverse of the emission rate. At 100 a second and t = 0.035,
        // three particles are born and 0.005 stays in the counter for the next step; without that
        // remainder slow emitters would never emit at high frame rates.
        const float rate = 1.0f / _emissionRate;
        const int cap = static_cast<int>(static_cast<float>(_totalParticles) * s_particleCountFactor);
        // While the pool is full the counter stands still; otherwise a long full spell would end
        // in a burst as soon as slots came free.
        if (_particleCount < cap)
            _emitCounter = std::max(0.0f, _emitCounter + t);
        const int n =
            static_cast<int>(std::min(static_cast<float>(cap - _particleCount), _emitCounter / rate));
        addParticles(n, -1, -1);
        _emitCounter -= static_cast<float>(n) * rate;
        _elapsed = std::max(0.0f, _elapsed + t);
        // A duration of -1 means emitting without end. The check follows the births, so the step
        // that passes the limit still emits.
        if (_duration != -1.0f && _elapsed > _duration)
            stopSystem();
        // A pool lowered below the live count drops the excess from the end.
        if (n < 0)
        {
            // With 100 alive and a limit lowered to 60, n is -40 and 60 are kept. In a batch the
            // dropped particles' quads must be blanked while the old count is still known, or they
            // would stay on screen.
            const int kept = std::max(0, _particleCount + n);
            if (_batchNode)
            {
                for (int i = kept; i < _particleCount; ++i)
                    _batchNode->disableParticle(_atlasIndex + d.quadIndex[i]);
            }
            _particleCount = kept;
        }
    }

    // Ageing notes whether anything died, so that a step without deaths skips the scan.
    bool anyDead = false;
    {
        float* const remaining = d.remainingLife;
        const int count = _particleCount;
        for (int i = 0; i < count; ++i)
        {
            remaining[i] -= t;
            // The negated test counts a NaN lifetime as dead too, so such a particle cannot stay
            // in the pool for good.
            anyDead |= !(remaining[i] > 0.0f);
        }
    }

    if (d.fadeAllocated)
    {
        for (int i = 0; i < _particleCount; ++i)
            d.fadeElapsed[i] = std::min(d.fadeElapsed[i] + t, d.fadeDuration[i]);
    }
    if (d.growAllocated)
    {
        for (int i = 0; i < _particleCount; ++i)
            d.growElapsed[i] = std::min(d.growElapsed[i] + t, d.growDuration[i]);
    }

    // Runs before the dead are removed, so it may see a particle whose remaining life is below
    // zero; particlePick() keeps the cell index in range for those.
    if (isAnimated())
        stepAnimation(_animationSpeedTimescaleIndependent ? dt : t);

    for (int i = 0; anyDead && i < _particleCount; ++i)
    {
        if (d.remainingLife[i] > 0.0f)
            continue;
        // Trims dead particles off the end first, so that the one moved into slot i is alive and
        // slot i need not be looked at twice. With five particles and 1 and 4 dead, 4 is trimmed,
        // 3 moves into slot 1, and three remain. One particle is always left, so the count reaches
        // 0 only further down, where automatic removal is handled.
        while (_particleCount - 1 > 0 && d.remainingLife[_particleCount - 1] <= 0.0f)
        {
            // In a batch the quads of the dead dropped here are cleared too, or they would
            // stay drawn where those particles died.
            if (_batchNode)
                _batchNode->disableParticle(_atlasIndex + d.quadIndex[_particleCount - 1]);
            --_particleCount;
        }
        // When slot i itself was among the dead dropped from the end, nothing is left to move
        // in; copying would overwrite a live particle beyond the new count.
        if (i >= _particleCount)
            break;
        // Saved before the copy, which may overwrite slot i's own quad index.
        const int32_t quad = _batchNode ? d.quadIndex[i] : 0;
        d.copyParticle(i, _particleCount - 1);
        if (_batchNode)
        {
            // The two slots swap their quads; the dead one's quad goes blank.
            _batchNode->disableParticle(_atlasIndex + quad);
            d.quadIndex[_particleCount - 1] = quad;
        }
        --_particleCount;
        if (_particleCount == 0 && _isAutoRemoveOnFinish)
        {
            // Removing the node from its parent may destroy it, so nothing of this object may be
            // touched afterwards; hence the immediate return out of the whole update.
            unscheduleUpdate();
            if (_parent)
                _parent->removeChild(this, true);
            return;
        }
    }

    // The arrays and settings are read into locals: nothing a loop stores to (or a library
    // call it makes) can change those, so they stay in registers.
    const int count = _particleCount;
    const float flip = static_cast<float>(_yCoordFlipped);
    float* const posX = d.posX;
    float* const posY = d.posY;
    if (_emitterMode == EmitterMode::Gravity)
    {
        float* const velocityX = d.velocityX;
        float* const velocityY = d.velocityY;
        const float* const radialAcceleration = d.radialAcceleration;
        const float* const tangentialAcceleration = d.tangentialAcceleration;
        const float gravityX = _gravity.x;
        const float gravityY = _gravity.y;
        for (int i = 0; i < count; ++i)
        {
            const float x = posX[i];
            const float y = posY[i];
            float radialX = 0.0f;
            float radialY = 0.0f;
            // A particle exactly at the centre has no direction outwards, so radial and tangential
            // acceleration leave it alone and only gravity acts. The length test does the same for
            // distances too small to divide by.
            if (x != 0.0f || y != 0.0f)
            {
                const float length = std::sqrt(x * x + y * y);
                if (length >= 2e-37f)
                {
                    radialX = x / length;
                    radialY = y / length;
                }
            }
            // The tangential direction is the radial one turned a quarter: (-radialY, radialX).
            const float accX =
                radialX * radialAcceleration[i] - radialY * tangentialAcceleration[i] + gravityX;
            // At (3, 4) the radial direction is (0.6, 0.8) and the tangential one (-0.8, 0.6), so
            // a positive tangential value pushes counter-clockwise.
            const float accY =
                radialY * radialAcceleration[i] + radialX * tangentialAcceleration[i] + gravityY;
            // The velocity is updated first and the position moves with the new velocity. Using
            // the old one instead would change the paths of all existing effects.
            const float vx = velocityX[i] + accX * t;
            const float vy = velocityY[i] + accY * t;
            velocityX[i] = vx;
            velocityY[i] = vy;
            // In this mode the flip factor scales both axes; the radius mode below applies it to y
            // alone.
            posX[i] = x + vx * t * flip;
            posY[i] = y + vy * t * flip;
        }
    }
    else
    {
        float* const orbitAngle = d.orbitAngle;
        float* const orbitRadius = d.orbitRadius;
        const float* const orbitSpeed = d.orbitSpeed;
        const float* const orbitRadiusRate = d.orbitRadiusRate;
        for (int i = 0; i < count; ++i)
            orbitAngle[i] += orbitSpeed[i] * t;
        for (int i = 0; i < count; ++i)
            orbitRadius[i] += orbitRadiusRate[i] * t;
        // The position is computed anew from angle and radius at each step, so in this mode the
        // place given at birth is overwritten. The angle and radius loops have to run before this
        // one.
        for (int i = 0; i < count; ++i)
            posX[i] = -std::cos(orbitAngle[i]) * orbitRadius[i];
        for (int i = 0; i < count; ++i)
            posY[i] = -std::sin(orbitAngle[i]) * orbitRadius[i] * flip;
    }

    auto advance = [count, t](float* values, const float* rates)
    {
        for (int i = 0; i < count; ++i)
            values[i] += rates[i] * t;
    };
    advance(d.red, d.redRate);
    advance(d.green, d.greenRate);
    advance(d.blue, d.blueRate);
    advance(d.alpha, d.alphaRate);
    {
        float* const size = d.size;
        const float* const sizeRate = d.sizeRate;
        for (int i = 0; i < count; ++i)
            size[i] = std::max(0.0f, size[i] + sizeRate[i] * t);
    }
    advance(d.spin, d.spinRate);

    updateParticleQuads();
    // A batched system leaves this to its batch. Visibility is tested again, as the code called
    // since the first test may have changed it.
    if (_visible && !_batchNode)
        postStep();
}

// ---- Emission shapes ------------------------------------------------------------------

void ParticleSystem::addEmissionShape(const EmissionShape& shape)
{
    // The counter supplies the next key, so shapes added this way are numbered 0, 1, 2 and so on,
    // as the random choice in placeOnShapes() expects.
    _emissionShapes[static_cast<uint16_t>(_emissionShapeIndex)] = shape;
    ++_emissionShapeIndex;
}

void ParticleSystem::setEmissionShape(uint16_t index, const EmissionShape& shape)
{
    // Does not move the counter: a shape set at an index that addEmissionShape() has yet to reach
    // is overwritten when it gets there.
    _emissionShapes[index] = shape;
}

void ParticleSystem::resetEmissionShapes()
{
    _emissionShapeIndex = 0;
    _emissionShapes.clear();
}

void ParticleSystem::placeOnShapes(int start, int end)
{
    ParticleData& d = _particleData;
    for (int i = start; i < end; ++i)
    {
        // With shapes switched on but none added, births fall back to the plain source position
        // and variance.
        if (_emissionShapes.empty())
        {
            d.posX[i] = _sourcePosition.x + _posVar.x * randomSymmetric();
            d.posY[i] = _sourcePosition.y + _posVar.y * randomSymmetric();
            continue;
        }
        const float n = static_cast<float>(_emissionShapes.size());
        // Chooses evenly among keys 0 to n - 1. With three shapes a draw of 0.5 gives 1.5 and so
        // shape 1; the limit guards against rounding up to 3.
        const auto index = static_cast<uint16_t>(std::min(n * randomUnit(), n - 1.0f));
        const EmissionShape& shape = _emissionShapes[index];
        const float baseX = _sourcePosition.x + shape.offsetX;
        const float baseY = _sourcePosition.y + shape.offsetY;
        float x = baseX;
        float y = baseY;
        switch (shape.kind)
        {
        case EmissionShapeKind::Point:
            break;
        case EmissionShapeKind::Rect:
            x = baseX + shape.innerW / 2.0f * randomSymmetric();
            y = baseY + shape.innerH / 2.0f * randomSymmetric();
            break;
        case EmissionShapeKind::RectRing:
        {
            // Picks a rectangle between the inner and outer one, then a point on its outline.
            // Widths from 100 to 200 and a draw of 0.5 give 150, so a side edge lies 75 from the
            // centre. The signs choose left or right and bottom or top.
            float w = shape.innerW + (shape.outerW - shape.innerW) * randomUnit();
            float h = shape.innerH + (shape.outerH - shape.innerH) * randomUnit();
            if (randomSymmetric() < 0.0f)
                w = -w;
            if (randomSymmetric() < 0.0f)
                h = -h;
            if (randomSymmetric() >= 0.0f)
            {
                // On a left or right edge.
                x = baseX + w / 2.0f;
                y = baseY + h / 2.0f * randomSymmetric();
            }
            else
            {
                // On a top or bottom edge.
                x = baseX + w / 2.0f * randomSymmetric();
                y = baseY + h / 2.0f;
            }
            break;
        }
        case EmissionShapeKind::Circle:
        case EmissionShapeKind::Ring:
        {
            // The exponent shapes how the distances spread. A bias of 1 leaves the draw as it is;
            // a bias of 2 takes the square root, so 0.25 becomes 0.5 and particles gather towards
            // the rim.
            const float u = std::pow(randomUnit(), 1.0f / shape.radialBias);
            const float distance = shape.kind == EmissionShapeKind::Circle
                                       ? shape.innerR * u
                                       : shape.innerR + (shape.outerR - shape.innerR) * u;
            const float theta = shape.coneCenter + shape.coneSpread / 2.0f * randomSymmetric();
            // Starts from a point straight up and turns it clockwise, so theta 0 is up and 90 is
            // right. The result is halved below, so a radius of 100 reaches 50 from the centre.
            const Vec2 v = particleClockwise(0.0f, distance, theta);
            x = baseX + v.x / 2.0f;
            y = baseY + v.y / 2.0f;
            break;
        }
        case EmissionShapeKind::AlphaMask:
        {
            const EmissionMaskDescriptor& mask =
                ParticleEmissionMaskCache::getInstance()->getEmissionMask(shape.maskKey);
            // A mask that baked no points gives the shape's base position.
            if (mask.points.empty() || mask.size.x <= 0.0f || mask.size.y <= 0.0f)
                break;
            Vec2 size(shape.innerW, shape.innerH);
            // An override of zero in both directions means the mask's own size; one zero alone is
            // taken literally and flattens the shape to a line.
            if (size.x == 0.0f && size.y == 0.0f)
                size = mask.size;
            const size_t m = mask.points.size();
            const Vec2& point = mask.points[particlePick(m, randomUnit())];
            // Centres the point, turns it into a fraction of the mask, then scales it to the
            // wanted size. In a mask 64 wide, x = 48 gives (48 - 32) / 64 = 0.25; at a size of 200
            // and scale 1 that is 50 right of the centre.
            const float localX = (point.x - mask.size.x / 2.0f) / mask.size.x * size.x * shape.outerW;
            const float localY = (point.y - mask.size.y / 2.0f) / mask.size.y * size.y * shape.outerH;
            const Vec2 v = particleClockwise(localX, localY, shape.coneCenter);
            x = baseX + v.x;
            y = baseY + v.y;
            break;
        }
        }
        d.posX[i] = x;
        d.posY[i] = y;
    }
}

// ---- Sprite-sheet animation ---------------------------------------------------------

bool ParticleSystem::addAnimationIndex(uint16_t index, const Rect& rect, bool rotated)
{
    auto [it, inserted] = _animationIndices.insert_or_assign(index, AnimationCell{rect, rotated});
    (void)it;
    // Replacing a cell keeps the count, so it stays equal to the number of cells. The overloads
    // without an index use the count as the next key, which suits cells numbered from 0 without
    // gaps.
    if (inserted)
        ++_animIndexCount;
    return true;
}

bool ParticleSystem::addAnimationIndex(uint16_t index, SpriteFrame* frame)
{
    if (!frame)
        return false;
    const Rect& r = frame->getRectInPixels();
    const Size& size = frame->getOriginalSizeInPixels();
    return addAnimationIndex(index, Rect(r.origin.x, r.origin.y, size.width, size.height),
                             frame->isRotated());
}

bool ParticleSystem::addAnimationIndex(uint16_t index, std::string_view frameName)
{
    SpriteFrame* frame = SpriteFrameCache::getInstance()->findFrame(frameName);
    if (!frame)
    {
        AXLOGW("{}ParticleSystem::addAnimationIndex: no sprite frame \"{}\"\n", frameName);
        return false;
    }
    return addAnimationIndex(index, frame);
}

bool ParticleSystem::addAnimationIndex(SpriteFrame* frame)
{
    return addAnimationIndex(_animIndexCount, frame);
}

bool ParticleSystem::addAnimationIndex(std::string_view frameName)
{
    return addAnimationIndex(_animIndexCount, frameName);
}

void ParticleSystem::setAnimationIndicesAtlas(unsigned int cellSize, AtlasOrientation orientation)
{
    // Checked before the reset, so a bad call keeps the cells that are there; it also prevents a
    // division by zero below.
    if (cellSize == 0 || !_texture)
    {
        AXLOGW("{}ParticleSystem::setAnimationIndicesAtlas: {}; the cells stay as they are\n",
               cellSize == 0 ? "a cell size of 0" : "the system has no texture");
        return;
    }
    resetAnimationIndices();
    const unsigned int wide = static_cast<unsigned int>(_texture->getPixelsWide());
    const unsigned int high = static_cast<unsigned int>(_texture->getPixelsHigh());
    const float size = static_cast<float>(cellSize);
    if (orientation == AtlasOrientation::Rows)
    {
        // Only whole cells count: a texture 130 high with cells of 32 gives 4 rows, and the last 2
        // pixels are unused. Each row spans the full width.
        const auto count = static_cast<uint16_t>(high / cellSize);
        for (uint16_t k = 0; k < count; ++k)
            addAnimationIndex(_animIndexCount,
                              Rect(0.0f, static_cast<float>(k) * size, static_cast<float>(wide), size));
    }
    else if (orientation == AtlasOrientation::Columns)
    {
        const auto count = static_cast<uint16_t>(wide / cellSize);
        for (uint16_t k = 0; k < count; ++k)
            addAnimationIndex(_animIndexCount,
                              Rect(static_cast<float>(k) * size, 0.0f, size, static_cast<float>(high)));
    }
}

void ParticleSystem::setAnimationIndicesAtlas()
{
    if (!_texture)
    {
        AXLOGW("{}ParticleSystem::setAnimationIndicesAtlas: the system has no texture; the cells stay as "
               "they are\n");
        return;
    }
    const int wide = _texture->getPixelsWide();
    const int high = _texture->getPixelsHigh();
    // Takes the shorter side as the cell size and cuts along the longer one: 256 by 32 gives 8
    // columns. A square texture offers no direction to cut in, so the cells stay unchanged.
    if (wide < high)
        setAnimationIndicesAtlas(static_cast<unsigned int>(wide), AtlasOrientation::Rows);
    else if (high < wide)
        setAnimationIndicesAtlas(static_cast<unsigned int>(high), AtlasOrientation::Columns);
}

void ParticleSystem::resetAnimationIndices()
{
    _animIndexCount = 0;
    _animationIndices.clear();
}

void ParticleSystem::setAnimationDescriptor(uint16_t index, float interval, float intervalVar,
                                            const std::vector<uint16_t>& cells, bool reverse)
{
    _animations[index] = AnimationDescriptor{interval, intervalVar, cells, reverse};
}

void ParticleSystem::resetAnimationDescriptors()
{
    _animations.clear();
    // The random list holds indices into the descriptors, so it is cleared with them; it is filled
    // again at the next birth that needs it.
    _randomAnimations.clear();
}

void ParticleSystem::setMultiAnimationRandom()
{
    _randomAnimations.clear();
    // Takes a snapshot of the present indices. Descriptors added later are not chosen until this
    // is called again or the list is cleared.
    for (const auto& entry : _animations)
        _randomAnimations.push_back(entry.first);
}

void ParticleSystem::setMultiAnimationRandomSpecific(const std::vector<uint16_t>& animations)
{
    _randomAnimations = animations;
}

void ParticleSystem::setAnimationMode(bool enabled, bool life, bool emitter, bool loop)
{
    if (!enabled)
    {
        // The arrays are freed and all three modes cleared together, so no mode stays on without
        // the arrays it writes to.
        _particleData.releaseAnimation();
        _isLifeAnimated = _isEmitterAnimated = _isLoopAnimated = false;
        return;
    }
    // If memory runs out the modes keep their earlier values; they change only once the arrays are
    // known to exist.
    if (!_particleData.allocateAnimation())
    {
        AXLOGW("{}Particle system: not enough memory for the animation\n");
        return;
    }
    _isLifeAnimated = life;
    _isEmitterAnimated = emitter;
    _isLoopAnimated = loop;
}

void ParticleSystem::setLifeAnimation(bool enabled)
{
    // The three mode setters exclude each other: switching one on clears the other two, and
    // passing false to one of them ends the animation whatever mode was on.
    setAnimationMode(enabled, true, false, false);
}

void ParticleSystem::setEmitterAnimation(bool enabled)
{
    setAnimationMode(enabled, false, true, false);
}

void ParticleSystem::setLoopAnimation(bool enabled)
{
    setAnimationMode(enabled, false, false, true);
}

void ParticleSystem::birthAnimation(int start, int end, int animationIndex, int cellIndex)
{
    ParticleData& d = _particleData;
    // An explicit cell or animation needs the arrays even if no animation mode was set, so they
    // are allocated on demand here.
    if ((cellIndex != -1 || animationIndex != -1) && !d.allocateAnimation())
        AXLOGW("{}Particle system: not enough memory for the animation\n");
    if (!d.animationAllocated)
        return;

    // 0xFFFF marks "no cell" and is written for every newborn, so a slot does not show the cell of
    // the particle that used it before.
    for (int i = start; i < end; ++i)
        d.cellIndex[i] = cellIndex == -1 ? 0xFFFF : static_cast<uint16_t>(cellIndex);
    if (animationIndex != -1)
    {
        const auto it = _animations.find(static_cast<uint16_t>(animationIndex));
        for (int i = start; i < end; ++i)
        {
            d.animationIndex[i] = static_cast<uint16_t>(animationIndex);
            // An index without a descriptor gets an interval of 0 rather than an old value left in
            // the slot.
            d.frameInterval[i] = it == _animations.end()
                                     ? 0.0f
                                     : it->second.interval + it->second.intervalVar * randomSymmetric();
        }
    }
    if (!isAnimated())
        return;

    // Choices the caller made explicitly are kept; only what was left at -1 is drawn at random.
    // Life and loop modes need no cell here, as stepAnimation() sets one later in the same update.
    if (cellIndex == -1 && _isEmitterAnimated)
    {
        for (int i = start; i < end; ++i)
            d.cellIndex[i] = particlePick(_animIndexCount, randomUnit());
    }
    if (animationIndex == -1 && !_animations.empty())
    {
        // Filled on first use from all descriptors, unless setMultiAnimationRandomSpecific() has
        // supplied a list.
        if (_randomAnimations.empty())
            setMultiAnimationRandom();
        const size_t n = _randomAnimations.size();
        for (int i = start; i < end; ++i)
        {
            const uint16_t chosen = _randomAnimations[particlePick(n, randomUnit())];
            d.animationIndex[i] = chosen;
            const auto it = _animations.find(chosen);
            d.frameInterval[i] = it == _animations.end()
                                     ? 0.0f
                                     : it->second.interval + it->second.intervalVar * randomSymmetric();
        }
    }
    if (_isEmitterAnimated || _isLoopAnimated)
    {
        for (int i = start; i < end; ++i)
            d.frameTime[i] = 0.0f;
    }
}

void ParticleSystem::stepAnimation(float step)
{
    ParticleData& d = _particleData;
    if (!d.animationAllocated)
        return;
    // The descriptor a particle plays, or none when its index names nothing or no cells.
    auto descriptorOf = [&](int i) -> const AnimationDescriptor*
    {
        const auto it = _animations.find(d.animationIndex[i]);
        return it == _animations.end() || it->second.cells.empty() ? nullptr : &it->second;
    };
    auto lifeProgress = [&](int i, bool reversed)
    {
        // With a lifetime of 2 and 0.5 remaining, p is 0.75. It passes 1 for a particle that died
        // in this step, and is not a number or infinite for a lifetime of 0; particlePick() copes
        // with each of these.
        const float p = (d.lifetime[i] - d.remainingLife[i]) / d.lifetime[i];
        return reversed ? 1.0f - p : p;
    };

    if (_isEmitterAnimated && !_animations.empty())
    {
        for (int i = 0; i < _particleCount; ++i)
        {
            d.frameTime[i] += step;
            // In emitter mode the interval is the time between two random picks. The cell is kept
            // until it is over, and the timer restarts even when there is no descriptor to pick
            // from.
            if (!(d.frameTime[i] > d.frameInterval[i]))
                continue;
            if (const AnimationDescriptor* anim = descriptorOf(i))
            {
                const float u = randomUnit();
                d.cellIndex[i] = anim->cells[particlePick(anim->cells.size(), anim->reverse ? 1.0f - u : u)];
            }
            d.frameTime[i] = 0.0f;
        }
    }
    else if (_isLifeAnimated && _animations.empty())
    {
        // Without descriptors the full set of cells is played once over the particle's life: with
        // 8 cells, p = 0.75 shows cell 6.
        for (int i = 0; i < _particleCount; ++i)
            d.cellIndex[i] = particlePick(_animIndexCount, lifeProgress(i, _isAnimationReversed));
    }
    else if (_isLifeAnimated)
    {
        for (int i = 0; i < _particleCount; ++i)
        {
            const AnimationDescriptor* anim = descriptorOf(i);
            if (!anim)
                continue;
            // The two reverse flags cancel out: a reversed descriptor in a reversed system plays
            // forwards.
            const float p = std::max(lifeProgress(i, _isAnimationReversed != anim->reverse), 0.0f);
            d.cellIndex[i] = anim->cells[particlePick(anim->cells.size(), p)];
        }
    }
    else if (_isLoopAnimated && !_animations.empty())
    {
        for (int i = 0; i < _particleCount; ++i)
        {
            const AnimationDescriptor* anim = descriptorOf(i);
            if (!anim)
                continue;
            d.frameTime[i] += step;
            // In loop mode the interval covers one full pass through the cells, not a single
            // frame. With an interval of 0.8, 4 cells and 0.5 elapsed, p is 0.625 and the third
            // cell shows. Restarting before the division keeps p below 1.
            if (d.frameTime[i] >= d.frameInterval[i])
                d.frameTime[i] = 0.0f;
            float p = d.frameTime[i] / d.frameInterval[i];
            if (anim->reverse)
                p = 1.0f - p;
            d.cellIndex[i] = anim->cells[particlePick(anim->cells.size(), std::max(p, 0.0f))];
        }
    }
    else if (_isLoopAnimated)
    {
        // Without descriptors there is no sequence to loop through, so the cells stay as they are
        // and the timers are held at zero.
        for (int i = 0; i < _particleCount; ++i)
            d.frameTime[i] = 0.0f;
    }
}

} // namespace ax
