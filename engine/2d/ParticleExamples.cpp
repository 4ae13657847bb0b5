/*
 * Ready-made particle effects: each class fills in the settings of a quad particle system for one
 * look. Both static creators of a class construct the object, run an init and pass the result to
 * one helper that returns an autoreleased system or null. An initWithTotalParticles first lets the
 * base class set up storage for the count, then writes motion, life, size and colour, and last
 * fetches a texture that all effects share through the texture cache. Positions come from the
 * window size at that moment and do not follow a later resize.
 */
#include "engine/2d/ParticleExamples.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

#include <cstdint>

namespace ax
{

namespace
{

// The included file supplies the array's elements, so the image is part of the program and needs
// no file at run time.
const uint8_t kDefaultParticlePng[] = {
#include "engine/2d/ParticleDefaultTexture.inc"
};

// Without a director the size is (0, 0), so effects placed by it start at or near the origin and
// the width-based spreads of rain and snow shrink to zero.
Size particleExamplesWinSize()
{
    auto* director = Director::getInstance();
    return director ? director->getWinSize() : Size(0.0f, 0.0f);
}

// ok is worked out by the caller before this runs, so the init has already finished here. The
// caller of create gets a system it does not own and must retain or add to a parent to keep.
template <class T>
T* particleExampleCreate(T* system, bool ok)
{
    if (ok)
    {
        system->autorelease();
        return system;
    }
    // Not autoreleased yet, so a plain delete is right here; doing both would destroy the object
    // twice.
    delete system;
    return nullptr;
}

} // namespace

// Decodes the built-in image on the first call and finds the texture by its key afterwards. Null
// when there is no cache, the image does not decode or the cache gives no texture; the effects
// then keep the texture they have and their init still succeeds.
Texture2D* getDefaultParticleTexture()
{
    auto* director = Director::getInstance();
    TextureCache* cache = director ? director->getTextureCache() : nullptr;
    if (!cache)
    {
        AXLOGW("{}getDefaultParticleTexture: no texture cache\n");
        return nullptr;
    }
    // If the cache has dropped the texture, the lookup fails and the image is simply decoded
    // again. Sharing one texture is also what lets several of these systems sit in one
    // ParticleBatchNode.
    if (Texture2D* texture = cache->getTextureForKey("/__firePngData"))
        return texture;
    auto* image = new Image();
    Texture2D* texture = nullptr;
    if (image->initWithImageData(kDefaultParticlePng, sizeof(kDefaultParticlePng)))
        texture = cache->addImage(image, "/__firePngData");
    else
        AXLOGW("{}getDefaultParticleTexture: the built-in image does not decode\n");
    // Gives up the reference from new, on the failing path too.
    image->release();
    return texture;
}

ParticleExplosion* ParticleExplosion::create()
{
    auto* system = new ParticleExplosion();
    return particleExampleCreate(system, system->init());
}

// The count is not checked here; if the base class refuses it, the result is null.
ParticleExplosion* ParticleExplosion::createWithTotalParticles(int numberOfParticles)
{
    auto* system = new ParticleExplosion();
    return particleExampleCreate(system, system->initWithTotalParticles(numberOfParticles));
}

// A single burst. At speed 70 over a life of 5 seconds a particle travels about 350 units from the
// centre of the window.
bool ParticleExplosion::initWithTotalParticles(int numberOfParticles)
{
    // Must come first: the settings below are meant to replace whatever the base class set. On
    // failure nothing here has been changed.
    if (!ParticleSystemQuad::initWithTotalParticles(numberOfParticles))
        return false;
    const Size win = particleExamplesWinSize();
    [[maybe_unused]] const float W = win.width;
    [[maybe_unused]] const float H = win.height;
    [[maybe_unused]] const auto n = static_cast<float>(numberOfParticles);
    _duration = 0.1f;
    _emitterMode = EmitterMode::Gravity;
    setGravity(Vec2(0.0f, 0.0f));
    setSpeed(70.0f);
    setSpeedVar(40.0f);
    setRadialAccel(0.0f);
    setRadialAccelVar(0.0f);
    setTangentialAccel(0.0f);
    setTangentialAccelVar(0.0f);
    _angle = 90.0f;
    // A spread of 360 degrees covers the full circle, so the base angle of 90 does not matter.
    _angleVar = 360.0f;
    setPosition(Vec2(static_cast<float>(W / 2), static_cast<float>(H / 2)));
    _posVar = Vec2(0.0f, 0.0f);
    _life = 5.0f;
    _lifeVar = 2.0f;
    _startSize = 15.0f;
    _startSizeVar = 10.0f;
    _endSize = -1.0f;
    // Reads _duration, so it must follow it. For 100 particles the rate is 100 / 0.1 = 1000 a
    // second, which spends all of them in the 0.1 second burst. The shortest life is about 3
    // seconds, so none dies before the last is born.
    _emissionRate = n / _duration;
    _startColor = Color4F(0.7f, 0.1f, 0.2f, 1.0f);
    _startColorVar = Color4F(0.5f, 0.5f, 0.5f, 0.0f);
    // Alpha goes from 1 to 0, so the particles fade out instead of vanishing at full strength.
    _endColor = Color4F(0.5f, 0.5f, 0.5f, 0.0f);
    _endColorVar = Color4F(0.5f, 0.5f, 0.5f, 0.0f);
    if (Texture2D* texture = getDefaultParticleTexture())
        setTexture(texture);
    // Set after the texture, so this choice has the last word on blending.
    setBlendAdditive(false);
    return true;
}

ParticleFire* ParticleFire::create()
{
    auto* system = new ParticleFire();
    return particleExampleCreate(system, system->init());
}

ParticleFire* ParticleFire::createWithTotalParticles(int numberOfParticles)
{
    auto* system = new ParticleFire();
    return particleExampleCreate(system, system->initWithTotalParticles(numberOfParticles));
}

// A narrow upward stream from 60 units above the bottom edge. At speed 60 for 3 seconds a flame
// climbs about 180 units. Tangential acceleration is not set here and stays as the base class left
// it.
bool ParticleFire::initWithTotalParticles(int numberOfParticles)
{
    if (!ParticleSystemQuad::initWithTotalParticles(numberOfParticles))
        return false;
    const Size win = particleExamplesWinSize();
    [[maybe_unused]] const float W = win.width;
    [[maybe_unused]] const float H = win.height;
    [[maybe_unused]] const auto n = static_cast<float>(numberOfParticles);
    _duration = -1.0f;
    _emitterMode = EmitterMode::Gravity;
    setGravity(Vec2(0.0f, 0.0f));
    setSpeed(60.0f);
    setSpeedVar(20.0f);
    setRadialAccel(0.0f);
    setRadialAccelVar(0.0f);
    _angle = 90.0f;
    _angleVar = 10.0f;
    setPosition(Vec2(static_cast<float>(W / 2), static_cast<float>(60)));
    _posVar = Vec2(static_cast<float>(40), static_cast<float>(20));
    _life = 3.0f;
    _lifeVar = 0.25f;
    _startSize = 54.0f;
    _startSizeVar = 10.0f;
    _endSize = -1.0f;
    // Rate times life gives back the count: 300 particles at 3 seconds are born at 100 a second,
    // so the pool stays about full without a gap. _life has to be set before this line.
    _emissionRate = n / _life;
    _startColor = Color4F(0.76f, 0.25f, 0.12f, 1.0f);
    _startColorVar = Color4F(0.0f, 0.0f, 0.0f, 0.0f);
    // Fades to black, not to transparent. Additive blending adds nothing for black, so the flame
    // still disappears.
    _endColor = Color4F(0.0f, 0.0f, 0.0f, 1.0f);
    _endColorVar = Color4F(0.0f, 0.0f, 0.0f, 0.0f);
    if (Texture2D* texture = getDefaultParticleTexture())
        setTexture(texture);
    setBlendAdditive(true);
    return true;
}

ParticleFireworks* ParticleFireworks::create()
{
    auto* system = new ParticleFireworks();
    return particleExampleCreate(system, system->init());
}

ParticleFireworks* ParticleFireworks::createWithTotalParticles(int numberOfParticles)
{
    auto* system = new ParticleFireworks();
    return particleExampleCreate(system, system->initWithTotalParticles(numberOfParticles));
}

// Shoots upwards and lets gravity bend the path. At speed 180 against a gravity of -90 a particle
// stops rising after 2 seconds, 180 units up, and ends its 3.5 seconds about 79 units above the
// start. _posVar and tangential acceleration are not set here.
bool ParticleFireworks::initWithTotalParticles(int numberOfParticles)
{
    if (!ParticleSystemQuad::initWithTotalParticles(numberOfParticles))
        return false;
    const Size win = particleExamplesWinSize();
    [[maybe_unused]] const float W = win.width;
    [[maybe_unused]] const float H = win.height;
    [[maybe_unused]] const auto n = static_cast<float>(numberOfParticles);
    _duration = -1.0f;
    _emitterMode = EmitterMode::Gravity;
    setGravity(Vec2(0.0f, static_cast<float>(-90)));
    setSpeed(180.0f);
    setSpeedVar(50.0f);
    setRadialAccel(0.0f);
    setRadialAccelVar(0.0f);
    _angle = 90.0f;
    _angleVar = 20.0f;
    setPosition(Vec2(static_cast<float>(W / 2), static_cast<float>(H / 2)));
    _life = 3.5f;
    _lifeVar = 1.0f;
    _startSize = 8.0f;
    _startSizeVar = 2.0f;
    _endSize = -1.0f;
    // For 350 particles this is 350 / 3.5 = 100 a second.
    _emissionRate = n / _life;
    _startColor = Color4F(0.5f, 0.5f, 0.5f, 1.0f);
    _startColorVar = Color4F(0.5f, 0.5f, 0.5f, 0.1f);
    _endColor = Color4F(0.1f, 0.1f, 0.1f, 0.2f);
    // The spreads equal the base values, so the end colour lies between 0 and 0.2 a channel and
    // alpha between 0 and 0.4.
    _endColorVar = Color4F(0.1f, 0.1f, 0.1f, 0.2f);
    if (Texture2D* texture = getDefaultParticleTexture())
        setTexture(texture);
    setBlendAdditive(false);
    return true;
}

ParticleFlower* ParticleFlower::create()
{
    auto* system = new ParticleFlower();
    return particleExampleCreate(system, system->init());
}

ParticleFlower* ParticleFlower::createWithTotalParticles(int numberOfParticles)
{
    auto* system = new ParticleFlower();
    return particleExampleCreate(system, system->initWithTotalParticles(numberOfParticles));
}

// Particles leave in all directions while the negative radial acceleration works against the
// outward flight and the small tangential one turns it.
bool ParticleFlower::initWithTotalParticles(int numberOfParticles)
{
    if (!ParticleSystemQuad::initWithTotalParticles(numberOfParticles))
        return false;
    const Size win = particleExamplesWinSize();
    [[maybe_unused]] const float W = win.width;
    [[maybe_unused]] const float H = win.height;
    [[maybe_unused]] const auto n = static_cast<float>(numberOfParticles);
    _duration = -1.0f;
    _emitterMode = EmitterMode::Gravity;
    setGravity(Vec2(0.0f, 0.0f));
    setSpeed(80.0f);
    setSpeedVar(10.0f);
    setRadialAccel(-60.0f);
    setRadialAccelVar(0.0f);
    setTangentialAccel(15.0f);
    setTangentialAccelVar(0.0f);
    _angle = 90.0f;
    _angleVar = 360.0f;
    setPosition(Vec2(static_cast<float>(W / 2), static_cast<float>(H / 2)));
    _posVar = Vec2(0.0f, 0.0f);
    _life = 4.0f;
    _lifeVar = 1.0f;
    _startSize = 30.0f;
    _startSizeVar = 10.0f;
    _endSize = -1.0f;
    // 0.25 is 1 / _life written out, so a change of _life above needs a matching change here to
    // keep the pool about full.
    _emissionRate = n * 0.25f;
    _startColor = Color4F(0.5f, 0.5f, 0.5f, 1.0f);
    // A spread of 0.5 around 0.5 lets each colour channel start anywhere from 0 to 1; alpha has
    // the same spread, so some particles start fainter.
    _startColorVar = Color4F(0.5f, 0.5f, 0.5f, 0.5f);
    _endColor = Color4F(0.0f, 0.0f, 0.0f, 1.0f);
    _endColorVar = Color4F(0.0f, 0.0f, 0.0f, 0.0f);
    if (Texture2D* texture = getDefaultParticleTexture())
        setTexture(texture);
    setBlendAdditive(true);
    return true;
}

ParticleGalaxy* ParticleGalaxy::create()
{
    auto* system = new ParticleGalaxy();
    return particleExampleCreate(system, system->init());
}

ParticleGalaxy* ParticleGalaxy::createWithTotalParticles(int numberOfParticles)
{
    auto* system = new ParticleGalaxy();
    return particleExampleCreate(system, system->initWithTotalParticles(numberOfParticles));
}

// The inward and sideways accelerations are equally strong (80), which gives more swirl than
// ParticleFlower's 60 and 15.
bool ParticleGalaxy::initWithTotalParticles(int numberOfParticles)
{
    if (!ParticleSystemQuad::initWithTotalParticles(numberOfParticles))
        return false;
    const Size win = particleExamplesWinSize();
    [[maybe_unused]] const float W = win.width;
    [[maybe_unused]] const float H = win.height;
    [[maybe_unused]] const auto n = static_cast<float>(numberOfParticles);
    _duration = -1.0f;
    _emitterMode = EmitterMode::Gravity;
    setGravity(Vec2(0.0f, 0.0f));
    setSpeed(60.0f);
    setSpeedVar(10.0f);
    setRadialAccel(-80.0f);
    setRadialAccelVar(0.0f);
    setTangentialAccel(80.0f);
    setTangentialAccelVar(0.0f);
    _angle = 90.0f;
    _angleVar = 360.0f;
    setPosition(Vec2(static_cast<float>(W / 2), static_cast<float>(H / 2)));
    _posVar = Vec2(0.0f, 0.0f);
    _life = 4.0f;
    _lifeVar = 1.0f;
    _startSize = 37.0f;
    _startSizeVar = 10.0f;
    _endSize = -1.0f;
    // The factor is 1 / _life for a life of 4: 200 particles give 50 a second.
    _emissionRate = n * 0.25f;
    _startColor = Color4F(0.12f, 0.25f, 0.76f, 1.0f);
    _startColorVar = Color4F(0.0f, 0.0f, 0.0f, 0.0f);
    _endColor = Color4F(0.0f, 0.0f, 0.0f, 1.0f);
    _endColorVar = Color4F(0.0f, 0.0f, 0.0f, 0.0f);
    if (Texture2D* texture = getDefaultParticleTexture())
        setTexture(texture);
    setBlendAdditive(true);
    return true;
}

ParticleMeteor* ParticleMeteor::create()
{
    auto* system = new ParticleMeteor();
    return particleExampleCreate(system, system->init());
}

ParticleMeteor* ParticleMeteor::createWithTotalParticles(int numberOfParticles)
{
    auto* system = new ParticleMeteor();
    return particleExampleCreate(system, system->initWithTotalParticles(numberOfParticles));
}

// Gravity makes the tail: over a life of 2 seconds it adds a velocity of (-400, 400), far more
// than the starting speed of 15, so all particles stream the same way whatever angle they started
// at.
bool ParticleMeteor::initWithTotalParticles(int numberOfParticles)
{
    if (!ParticleSystemQuad::initWithTotalParticles(numberOfParticles))
        return false;
    const Size win = particleExamplesWinSize();
    [[maybe_unused]] const float W = win.width;
    [[maybe_unused]] const float H = win.height;
    [[maybe_unused]] const auto n = static_cast<float>(numberOfParticles);
    _duration = -1.0f;
    _emitterMode = EmitterMode::Gravity;
    setGravity(Vec2(static_cast<float>(-200), static_cast<float>(200)));
    setSpeed(15.0f);
    setSpeedVar(5.0f);
    setRadialAccel(0.0f);
    setRadialAccelVar(0.0f);
    setTangentialAccel(0.0f);
    setTangentialAccelVar(0.0f);
    _angle = 90.0f;
    _angleVar = 360.0f;
    setPosition(Vec2(static_cast<float>(W / 2), static_cast<float>(H / 2)));
    _posVar = Vec2(0.0f, 0.0f);
    _life = 2.0f;
    _lifeVar = 1.0f;
    _startSize = 60.0f;
    _startSizeVar = 10.0f;
    _endSize = -1.0f;
    // 0.5 is 1 / _life for a life of 2 and has to change with it.
    _emissionRate = n * 0.5f;
    _startColor = Color4F(0.2f, 0.4f, 0.7f, 1.0f);
    _startColorVar = Color4F(0.0f, 0.0f, 0.2f, 0.1f);
    _endColor = Color4F(0.0f, 0.0f, 0.0f, 1.0f);
    _endColorVar = Color4F(0.0f, 0.0f, 0.0f, 0.0f);
    if (Texture2D* texture = getDefaultParticleTexture())
        setTexture(texture);
    setBlendAdditive(true);
    return true;
}

ParticleRain* ParticleRain::create()
{
    auto* system = new ParticleRain();
    return particleExampleCreate(system, system->init());
}

ParticleRain* ParticleRain::createWithTotalParticles(int numberOfParticles)
{
    auto* system = new ParticleRain();
    return particleExampleCreate(system, system->initWithTotalParticles(numberOfParticles));
}

// Drops fall from the top edge. At speed 130 for 4.5 seconds one covers about 585 units, and
// gravity adds about 101 more, so a much taller window is not crossed to the bottom.
bool ParticleRain::initWithTotalParticles(int numberOfParticles)
{
    if (!ParticleSystemQuad::initWithTotalParticles(numberOfParticles))
        return false;
    const Size win = particleExamplesWinSize();
    [[maybe_unused]] const float W = win.width;
    [[maybe_unused]] const float H = win.height;
    // Not read in this method, because the rate below is fixed; hence the maybe_unused mark.
    [[maybe_unused]] const auto n = static_cast<float>(numberOfParticles);
    _duration = -1.0f;
    _emitterMode = EmitterMode::Gravity;
    setGravity(Vec2(static_cast<float>(10), static_cast<float>(-10)));
    setSpeed(130.0f);
    setSpeedVar(30.0f);
    setRadialAccel(0.0f);
    setRadialAccelVar(1.0f);
    setTangentialAccel(0.0f);
    setTangentialAccelVar(1.0f);
    _angle = -90.0f;
    _angleVar = 5.0f;
    setPosition(Vec2(static_cast<float>(W / 2), static_cast<float>(H)));
    // Centre and spread are both half the width: in a window 480 wide, 240 with 240 to either side
    // covers 0 to 480.
    _posVar = Vec2(static_cast<float>(W / 2), 0.0f);
    _life = 4.5f;
    _lifeVar = 0.0f;
    _startSize = 4.0f;
    _startSizeVar = 2.0f;
    _endSize = -1.0f;
    // Independent of the count: 20 a second over 4.5 seconds keeps about 90 drops alive. A larger
    // count adds storage but no more rain, a smaller one limits it.
    _emissionRate = 20.0f;
    _startColor = Color4F(0.7f, 0.8f, 1.0f, 1.0f);
    _startColorVar = Color4F(0.0f, 0.0f, 0.0f, 0.0f);
    _endColor = Color4F(0.7f, 0.8f, 1.0f, 0.5f);
    _endColorVar = Color4F(0.0f, 0.0f, 0.0f, 0.0f);
    if (Texture2D* texture = getDefaultParticleTexture())
        setTexture(texture);
    setBlendAdditive(false);
    return true;
}

ParticleSmoke* ParticleSmoke::create()
{
    auto* system = new ParticleSmoke();
    return particleExampleCreate(system, system->init());
}

ParticleSmoke* ParticleSmoke::createWithTotalParticles(int numberOfParticles)
{
    auto* system = new ParticleSmoke();
    return particleExampleCreate(system, system->initWithTotalParticles(numberOfParticles));
}

// A slow column from the bottom edge, rising about 100 units in 4 seconds at speed 25. Tangential
// acceleration is not set here.
bool ParticleSmoke::initWithTotalParticles(int numberOfParticles)
{
    if (!ParticleSystemQuad::initWithTotalParticles(numberOfParticles))
        return false;
    const Size win = particleExamplesWinSize();
    [[maybe_unused]] const float W = win.width;
    [[maybe_unused]] const float H = win.height;
    [[maybe_unused]] const auto n = static_cast<float>(numberOfParticles);
    _duration = -1.0f;
    _emitterMode = EmitterMode::Gravity;
    setGravity(Vec2(0.0f, 0.0f));
    setSpeed(25.0f);
    setSpeedVar(10.0f);
    setRadialAccel(0.0f);
    setRadialAccelVar(0.0f);
    _angle = 90.0f;
    _angleVar = 5.0f;
    setPosition(Vec2(static_cast<float>(W / 2), 0.0f));
    _posVar = Vec2(static_cast<float>(20), 0.0f);
    _life = 4.0f;
    _lifeVar = 1.0f;
    _startSize = 60.0f;
    _startSizeVar = 10.0f;
    _endSize = -1.0f;
    // 1 / _life for a life of 4, as a plain factor.
    _emissionRate = n * 0.25f;
    _startColor = Color4F(0.8f, 0.8f, 0.8f, 1.0f);
    // A spread this small varies the grey only slightly, from 0.78 to 0.82.
    _startColorVar = Color4F(0.02f, 0.02f, 0.02f, 0.0f);
    _endColor = Color4F(0.0f, 0.0f, 0.0f, 1.0f);
    _endColorVar = Color4F(0.0f, 0.0f, 0.0f, 0.0f);
    if (Texture2D* texture = getDefaultParticleTexture())
        setTexture(texture);
    setBlendAdditive(false);
    return true;
}

ParticleSnow* ParticleSnow::create()
{
    auto* system = new ParticleSnow();
    return particleExampleCreate(system, system->init());
}

ParticleSnow* ParticleSnow::createWithTotalParticles(int numberOfParticles)
{
    auto* system = new ParticleSnow();
    return particleExampleCreate(system, system->initWithTotalParticles(numberOfParticles));
}

// Mostly driven by gravity despite its small value: over 45 seconds the starting speed of 5 covers
// about 225 units, while a gravity of -1 adds about 1012.
bool ParticleSnow::initWithTotalParticles(int numberOfParticles)
{
    if (!ParticleSystemQuad::initWithTotalParticles(numberOfParticles))
        return false;
    const Size win = particleExamplesWinSize();
    [[maybe_unused]] const float W = win.width;
    [[maybe_unused]] const float H = win.height;
    [[maybe_unused]] const auto n = static_cast<float>(numberOfParticles);
    _duration = -1.0f;
    _emitterMode = EmitterMode::Gravity;
    setGravity(Vec2(0.0f, static_cast<float>(-1)));
    setSpeed(5.0f);
    setSpeedVar(1.0f);
    setRadialAccel(0.0f);
    setRadialAccelVar(1.0f);
    setTangentialAccel(0.0f);
    setTangentialAccelVar(1.0f);
    _angle = -90.0f;
    _angleVar = 5.0f;
    // Starts 10 units above the top edge. The largest flake is about 15 across and reaches 7.5
    // down, so flakes are born out of view.
    setPosition(Vec2(static_cast<float>(W / 2), static_cast<float>(H + 10)));
    _posVar = Vec2(static_cast<float>(W / 2), 0.0f);
    _life = 45.0f;
    _lifeVar = 15.0f;
    _startSize = 10.0f;
    _startSizeVar = 5.0f;
    _endSize = -1.0f;
    // Fixed like the rain's: 10 a second over 45 seconds is about 450 flakes alive, so a smaller
    // count thins the snow.
    _emissionRate = 10.0f;
    _startColor = Color4F(1.0f, 1.0f, 1.0f, 1.0f);
    _startColorVar = Color4F(0.0f, 0.0f, 0.0f, 0.0f);
    _endColor = Color4F(1.0f, 1.0f, 1.0f, 0.0f);
    _endColorVar = Color4F(0.0f, 0.0f, 0.0f, 0.0f);
    if (Texture2D* texture = getDefaultParticleTexture())
        setTexture(texture);
    setBlendAdditive(false);
    return true;
}

ParticleSpiral* ParticleSpiral::create()
{
    auto* system = new ParticleSpiral();
    return particleExampleCreate(system, system->init());
}

ParticleSpiral* ParticleSpiral::createWithTotalParticles(int numberOfParticles)
{
    auto* system = new ParticleSpiral();
    return particleExampleCreate(system, system->initWithTotalParticles(numberOfParticles));
}

// Speed, angle, life, size, position and accelerations all have a spread of zero, so every
// particle follows the same curve and only the colours differ. Giving one of them a spread would
// blur the arms.
bool ParticleSpiral::initWithTotalParticles(int numberOfParticles)
{
    if (!ParticleSystemQuad::initWithTotalParticles(numberOfParticles))
        return false;
    const Size win = particleExamplesWinSize();
    [[maybe_unused]] const float W = win.width;
    [[maybe_unused]] const float H = win.height;
    [[maybe_unused]] const auto n = static_cast<float>(numberOfParticles);
    _duration = -1.0f;
    _emitterMode = EmitterMode::Gravity;
    setGravity(Vec2(0.0f, 0.0f));
    setSpeed(150.0f);
    setSpeedVar(0.0f);
    setRadialAccel(-380.0f);
    setRadialAccelVar(0.0f);
    setTangentialAccel(45.0f);
    setTangentialAccelVar(0.0f);
    _angle = 90.0f;
    _angleVar = 0.0f;
    setPosition(Vec2(static_cast<float>(W / 2), static_cast<float>(H / 2)));
    _posVar = Vec2(0.0f, 0.0f);
    _life = 12.0f;
    _lifeVar = 0.0f;
    _startSize = 20.0f;
    _startSizeVar = 0.0f;
    _endSize = -1.0f;
    // For 600 particles this is 600 / 12 = 50 a second; _life must already be set.
    _emissionRate = n / _life;
    _startColor = Color4F(0.5f, 0.5f, 0.5f, 1.0f);
    _startColorVar = Color4F(0.5f, 0.5f, 0.5f, 0.0f);
    _endColor = Color4F(0.5f, 0.5f, 0.5f, 1.0f);
    _endColorVar = Color4F(0.5f, 0.5f, 0.5f, 0.0f);
    if (Texture2D* texture = getDefaultParticleTexture())
        setTexture(texture);
    setBlendAdditive(false);
    return true;
}

ParticleSun* ParticleSun::create()
{
    auto* system = new ParticleSun();
    return particleExampleCreate(system, system->init());
}

ParticleSun* ParticleSun::createWithTotalParticles(int numberOfParticles)
{
    auto* system = new ParticleSun();
    return particleExampleCreate(system, system->initWithTotalParticles(numberOfParticles));
}

// A glow that stays compact: at speed 20 for 1 second a particle moves about 20 units, less than
// its starting size of 30, so neighbours overlap around the centre.
bool ParticleSun::initWithTotalParticles(int numberOfParticles)
{
    if (!ParticleSystemQuad::initWithTotalParticles(numberOfParticles))
        return false;
    // Additive before the texture, so refreshBlendFunc leaves the pair alone.
    setBlendAdditive(true);
    const Size win = particleExamplesWinSize();
    [[maybe_unused]] const float W = win.width;
    [[maybe_unused]] const float H = win.height;
    [[maybe_unused]] const auto n = static_cast<float>(numberOfParticles);
    _duration = -1.0f;
    _emitterMode = EmitterMode::Gravity;
    setGravity(Vec2(0.0f, 0.0f));
    setSpeed(20.0f);
    setSpeedVar(5.0f);
    setRadialAccel(0.0f);
    setRadialAccelVar(0.0f);
    _angle = 90.0f;
    _angleVar = 360.0f;
    setPosition(Vec2(static_cast<float>(W / 2), static_cast<float>(H / 2)));
    _posVar = Vec2(0.0f, 0.0f);
    _life = 1.0f;
    _lifeVar = 0.5f;
    _startSize = 30.0f;
    _startSizeVar = 10.0f;
    _endSize = -1.0f;
    // With a life of 1 second the rate equals the count; another _life would need a division as in
    // ParticleFire.
    _emissionRate = n;
    _startColor = Color4F(0.76f, 0.25f, 0.12f, 1.0f);
    _startColorVar = Color4F(0.0f, 0.0f, 0.0f, 0.0f);
    _endColor = Color4F(0.0f, 0.0f, 0.0f, 1.0f);
    _endColorVar = Color4F(0.0f, 0.0f, 0.0f, 0.0f);
    if (Texture2D* texture = getDefaultParticleTexture())
        setTexture(texture);
    return true;
}

} // namespace ax
