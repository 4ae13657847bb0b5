/*
 * Stores particles as parallel heap arrays, so one particle is the same slot number in every
 * array. init sizes the always-present arrays and sets the capacity, which the optional groups
 * then use for their own size, so a group is allocated after init and not before it. Each optional
 * group has a flag that copyParticle reads before touching its arrays. A new array has to be wired
 * into the allocation, release, copy and swap code alike, because each lists the arrays by hand.
 */
#include "engine/2d/ParticleData.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace ax
{

namespace
{

// Allocates count elements of each array in the list; all or none.
template <class T, class Arrays>
bool particleDataAllocateAllIn(const Arrays& arrays, int count)
{
    // The two early refusals leave the caller's pointers as they were; only the calloc loop below
    // writes to them.
    if (count < 0)
        return false;
    // The product is taken in 64 bits so it cannot wrap where size_t has 32. There, 600000000
    // floats need 2400000000 bytes, more than PTRDIFF_MAX (2147483647), and are refused rather
    // than cut down to a small block.
    const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(T);
    if (bytes > static_cast<uint64_t>(PTRDIFF_MAX))
        return false;
    // Zero slots still get a distinct allocation so the group reads as present.
    const size_t size = bytes == 0 ? 1 : static_cast<size_t>(bytes);
    bool ok = true;
    // Old pointer values are overwritten without being freed, so the arrays must be released
    // beforehand. calloc makes every slot start at zero.
    for (T** array : arrays)
    {
        *array = static_cast<T*>(std::calloc(1, size));
        // The loop runs on after a failure, so each pointer ends up as a fresh block or null and
        // the cleanup can free the whole list.
        ok = ok && *array != nullptr;
    }
    if (!ok)
    {
        for (T** array : arrays)
        {
            std::free(*array);
            *array = nullptr;
        }
    }
    return ok;
}

// Setting the pointers to null makes a second release harmless, since free ignores null.
template <class T, class Arrays>
void particleDataFreeAllIn(const Arrays& arrays)
{
    for (T** array : arrays)
    {
        std::free(*array);
        *array = nullptr;
    }
}

// A braced list has no type that the Arrays parameter could deduce, so this form names it as an
// initializer_list.
template <class T>
bool particleDataAllocateAll(std::initializer_list<T**> arrays, int count)
{
    return particleDataAllocateAllIn<T>(arrays, count);
}

template <class T>
void particleDataFreeAll(std::initializer_list<T**> arrays)
{
    particleDataFreeAllIn<T>(arrays);
}

} // namespace

// Gives the addresses of the members, so that callers can store into them. The size must match the
// entries: with too few, the rest would be null float** values that the loops dereference.
// quadIndex is missing because its elements are int32_t.
std::array<float**, 27> ParticleData::alwaysPresentFloats()
{
    return {&posX,
            &posY,
            &originX,
            &originY,
            &red,
            &green,
            &blue,
            &alpha,
            &redRate,
            &greenRate,
            &blueRate,
            &alphaRate,
            &size,
            &sizeRate,
            &spin,
            &spawnSpin,
            &spinRate,
            &lifetime,
            &remainingLife,
            &velocityX,
            &velocityY,
            &radialAcceleration,
            &tangentialAcceleration,
            &orbitAngle,
            &orbitSpeed,
            &orbitRadius,
            &orbitRadiusRate};
}

bool ParticleData::init(int count)
{
    // Drops the optional groups as well, so a system that initialises again has to allocate them
    // again.
    release();
    if (count < 0)
        return false;
    const bool ok = particleDataAllocateAllIn<float>(alwaysPresentFloats(), count) &&
                    particleDataAllocateAll<int32_t>({&quadIndex}, count);
    if (!ok)
    {
        // The floats may have succeeded before quadIndex failed; release frees whichever exist.
        release();
        return false;
    }
    // Set only on success, so a failed init reports a capacity of 0.
    _maxCount = count;
    return true;
}

// Also run by the destructor and at the start of init, so it has to work on an object that holds
// nothing.
void ParticleData::release()
{
    particleDataFreeAllIn<float>(alwaysPresentFloats());
    particleDataFreeAll<int32_t>({&quadIndex});
    releaseHSV();
    releaseFade();
    releaseGrow();
    releaseAnimation();
    _maxCount = 0;
}

void ParticleData::copyParticle(int to, int from)
{
    // With a capacity of 0 every slot is out of range. A null posX means the arrays are not there.
    if (to < 0 || from < 0 || to >= _maxCount || from >= _maxCount || posX == nullptr)
        return;
    for (float* array : {posX,
                         posY,
                         originX,
                         originY,
                         red,
                         green,
                         blue,
                         alpha,
                         redRate,
                         greenRate,
                         blueRate,
                         alphaRate,
                         size,
                         sizeRate,
                         spin,
                         spawnSpin,
                         spinRate,
                         lifetime,
                         remainingLife,
                         velocityX,
                         velocityY,
                         radialAcceleration,
                         tangentialAcceleration,
                         orbitAngle,
                         orbitSpeed,
                         orbitRadius,
                         orbitRadiusRate})
        array[to] = array[from];
    // Both slots hold the same quad index afterwards; the source slot is not cleared.
    quadIndex[to] = quadIndex[from];
    // The arrays of a group that was never allocated are null, so its flag decides whether they
    // may be indexed.
    if (hsvAllocated)
    {
        hueShift[to] = hueShift[from];
        saturation[to] = saturation[from];
        brightness[to] = brightness[from];
    }
    if (fadeAllocated)
    {
        fadeElapsed[to] = fadeElapsed[from];
        fadeDuration[to] = fadeDuration[from];
    }
    if (growAllocated)
    {
        growElapsed[to] = growElapsed[from];
        growDuration[to] = growDuration[from];
    }
    if (animationAllocated)
    {
        frameTime[to] = frameTime[from];
        frameInterval[to] = frameInterval[from];
        animationIndex[to] = animationIndex[from];
        cellIndex[to] = cellIndex[from];
    }
}

// Trades pointers, not elements, so the cost does not depend on the capacity. An array pointer a
// caller saved earlier belongs to the other object afterwards.
void ParticleData::swap(ParticleData& other)
{
    std::swap(posX, other.posX);
    std::swap(posY, other.posY);
    std::swap(originX, other.originX);
    std::swap(originY, other.originY);
    std::swap(red, other.red);
    std::swap(green, other.green);
    std::swap(blue, other.blue);
    std::swap(alpha, other.alpha);
    std::swap(redRate, other.redRate);
    std::swap(greenRate, other.greenRate);
    std::swap(blueRate, other.blueRate);
    std::swap(alphaRate, other.alphaRate);
    std::swap(hueShift, other.hueShift);
    std::swap(saturation, other.saturation);
    std::swap(brightness, other.brightness);
    std::swap(fadeElapsed, other.fadeElapsed);
    std::swap(fadeDuration, other.fadeDuration);
    std::swap(growElapsed, other.growElapsed);
    std::swap(growDuration, other.growDuration);
    std::swap(size, other.size);
    std::swap(sizeRate, other.sizeRate);
    std::swap(spin, other.spin);
    std::swap(spawnSpin, other.spawnSpin);
    std::swap(spinRate, other.spinRate);
    std::swap(lifetime, other.lifetime);
    std::swap(remainingLife, other.remainingLife);
    std::swap(frameTime, other.frameTime);
    std::swap(frameInterval, other.frameInterval);
    std::swap(animationIndex, other.animationIndex);
    std::swap(cellIndex, other.cellIndex);
    std::swap(quadIndex, other.quadIndex);
    std::swap(velocityX, other.velocityX);
    std::swap(velocityY, other.velocityY);
    std::swap(radialAcceleration, other.radialAcceleration);
    std::swap(tangentialAcceleration, other.tangentialAcceleration);
    std::swap(orbitAngle, other.orbitAngle);
    std::swap(orbitSpeed, other.orbitSpeed);
    std::swap(orbitRadius, other.orbitRadius);
    std::swap(orbitRadiusRate, other.orbitRadiusRate);
    // The flags must move with their arrays, or copyParticle would index null pointers or skip
    // live data.
    std::swap(hsvAllocated, other.hsvAllocated);
    std::swap(fadeAllocated, other.fadeAllocated);
    std::swap(growAllocated, other.growAllocated);
    std::swap(animationAllocated, other.animationAllocated);
    std::swap(_maxCount, other._maxCount);
}

bool ParticleData::allocateHSV()
{
    // A second call keeps the existing values. After a failure the flag stays false, so the call
    // can be repeated.
    if (!hsvAllocated)
        hsvAllocated = particleDataAllocateAll<float>({&hueShift, &saturation, &brightness}, _maxCount);
    return hsvAllocated;
}

void ParticleData::releaseHSV()
{
    particleDataFreeAll<float>({&hueShift, &saturation, &brightness});
    hsvAllocated = false;
}

bool ParticleData::allocateFade()
{
    if (!fadeAllocated)
        fadeAllocated = particleDataAllocateAll<float>({&fadeElapsed, &fadeDuration}, _maxCount);
    return fadeAllocated;
}

void ParticleData::releaseFade()
{
    particleDataFreeAll<float>({&fadeElapsed, &fadeDuration});
    fadeAllocated = false;
}

bool ParticleData::allocateGrow()
{
    if (!growAllocated)
        growAllocated = particleDataAllocateAll<float>({&growElapsed, &growDuration}, _maxCount);
    return growAllocated;
}

void ParticleData::releaseGrow()
{
    particleDataFreeAll<float>({&growElapsed, &growDuration});
    growAllocated = false;
}

bool ParticleData::allocateAnimation()
{
    if (animationAllocated)
        return true;
    // Two element types need two calls, and each is all-or-none only for itself.
    const bool ok = particleDataAllocateAll<float>({&frameTime, &frameInterval}, _maxCount) &&
                    particleDataAllocateAll<uint16_t>({&animationIndex, &cellIndex}, _maxCount);
    // Frees the float pair when only the uint16_t pair failed.
    if (!ok)
        releaseAnimation();
    animationAllocated = ok;
    return ok;
}

void ParticleData::releaseAnimation()
{
    particleDataFreeAll<float>({&frameTime, &frameInterval});
    particleDataFreeAll<uint16_t>({&animationIndex, &cellIndex});
    animationAllocated = false;
}

} // namespace ax
