/*
 * Declares eleven ready-made effects, each a quad particle system with its own default particle
 * count. In each class init() passes that default to the virtual initWithTotalParticles(), so the
 * default path and a caller's own count end in the same override. Only the count and that override
 * vary from class to class; updating and emitting stay with the base classes. The classes add no
 * fields, so an effect can be retuned after creation like any other system.
 */
#pragma once

#include "engine/2d/ParticleSystemQuad.h"

// The stock effects: quad systems that differ only in the values they start with.
// They live together here because they are nothing but those values.

namespace ax
{

// A forward declaration is enough, since the header only names a pointer to the texture.
class Texture2D;

// The soft white dot of the stock effects, kept in the texture cache under "/__firePngData";
// null when there is no texture cache or the image cannot be built.
Texture2D* getDefaultParticleTexture();

class ParticleExplosion : public ParticleSystemQuad
{
public:
    static ParticleExplosion* create();
    static ParticleExplosion* createWithTotalParticles(int numberOfParticles);

    // The count is the size of the particle pool, not a number emitted at once: 700 slots here
    // against the 150 of ParticleSystem::init().
    bool init() override { return initWithTotalParticles(700); }
    // Virtual, and called by init() above, so a class derived from this one changes both paths by
    // overriding this method alone.
    bool initWithTotalParticles(int numberOfParticles) override;
};

class ParticleFire : public ParticleSystemQuad
{
public:
    static ParticleFire* create();
    static ParticleFire* createWithTotalParticles(int numberOfParticles);

    bool init() override { return initWithTotalParticles(250); }
    bool initWithTotalParticles(int numberOfParticles) override;
};

class ParticleFireworks : public ParticleSystemQuad
{
public:
    static ParticleFireworks* create();
    static ParticleFireworks* createWithTotalParticles(int numberOfParticles);

    // The largest default in this header, ten times that of ParticleMeteor; every slot costs
    // memory from the start, whether or not a particle lives in it.
    bool init() override { return initWithTotalParticles(1500); }
    bool initWithTotalParticles(int numberOfParticles) override;
};

class ParticleFlower : public ParticleSystemQuad
{
public:
    static ParticleFlower* create();
    static ParticleFlower* createWithTotalParticles(int numberOfParticles);

    bool init() override { return initWithTotalParticles(250); }
    bool initWithTotalParticles(int numberOfParticles) override;
};

class ParticleGalaxy : public ParticleSystemQuad
{
public:
    static ParticleGalaxy* create();
    static ParticleGalaxy* createWithTotalParticles(int numberOfParticles);

    bool init() override { return initWithTotalParticles(200); }
    bool initWithTotalParticles(int numberOfParticles) override;
};

class ParticleMeteor : public ParticleSystemQuad
{
public:
    static ParticleMeteor* create();
    static ParticleMeteor* createWithTotalParticles(int numberOfParticles);

    // The same 150 as ParticleSystem::init(), stated here so that a change of the base default
    // leaves this effect as it is.
    bool init() override { return initWithTotalParticles(150); }
    bool initWithTotalParticles(int numberOfParticles) override;
};

class ParticleRain : public ParticleSystemQuad
{
public:
    static ParticleRain* create();
    static ParticleRain* createWithTotalParticles(int numberOfParticles);

    bool init() override { return initWithTotalParticles(1000); }
    bool initWithTotalParticles(int numberOfParticles) override;
};

class ParticleSmoke : public ParticleSystemQuad
{
public:
    static ParticleSmoke* create();
    static ParticleSmoke* createWithTotalParticles(int numberOfParticles);

    bool init() override { return initWithTotalParticles(200); }
    bool initWithTotalParticles(int numberOfParticles) override;
};

class ParticleSnow : public ParticleSystemQuad
{
public:
    static ParticleSnow* create();
    static ParticleSnow* createWithTotalParticles(int numberOfParticles);

    bool init() override { return initWithTotalParticles(700); }
    bool initWithTotalParticles(int numberOfParticles) override;
};

class ParticleSpiral : public ParticleSystemQuad
{
public:
    static ParticleSpiral* create();
    static ParticleSpiral* createWithTotalParticles(int numberOfParticles);

    bool init() override { return initWithTotalParticles(500); }
    bool initWithTotalParticles(int numberOfParticles) override;
};

class ParticleSun : public ParticleSystemQuad
{
public:
    static ParticleSun* create();
    static ParticleSun* createWithTotalParticles(int numberOfParticles);

    bool init() override { return initWithTotalParticles(350); }
    bool initWithTotalParticles(int numberOfParticles) override;
};

} // namespace ax
