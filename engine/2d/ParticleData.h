#pragma once

#include <array>
#include <cstdint>

namespace ax
{

// Per-particle storage: parallel arrays, one slot per particle. The optional groups (HSV,
// fade, grow, animation) are allocated by the owning system and freed by release.
struct ParticleData
{
    float* posX = nullptr;
    float* posY = nullptr;
    float* originX = nullptr;
    float* originY = nullptr;

    float* red = nullptr;
    float* green = nullptr;
    float* blue = nullptr;
    float* alpha = nullptr;

    float* redRate = nullptr;
    float* greenRate = nullptr;
    float* blueRate = nullptr;
    float* alphaRate = nullptr;

    float* hueShift = nullptr;
    float* saturation = nullptr;
    float* brightness = nullptr;

    float* fadeElapsed = nullptr;
    float* fadeDuration = nullptr;
    float* growElapsed = nullptr;
    float* growDuration = nullptr;

    float* size = nullptr;
    float* sizeRate = nullptr;

    float* spin = nullptr;
    float* spawnSpin = nullptr;
    float* spinRate = nullptr;

    float* lifetime = nullptr;
    float* remainingLife = nullptr;

    float* frameTime = nullptr;
    float* frameInterval = nullptr;
    uint16_t* animationIndex = nullptr;
    uint16_t* cellIndex = nullptr;

    int32_t* quadIndex = nullptr;

    float* velocityX = nullptr;
    float* velocityY = nullptr;
    float* radialAcceleration = nullptr;
    float* tangentialAcceleration = nullptr;

    float* orbitAngle = nullptr;
    float* orbitSpeed = nullptr;
    float* orbitRadius = nullptr;
    float* orbitRadiusRate = nullptr;

    bool hsvAllocated = false;
    bool fadeAllocated = false;
    bool growAllocated = false;
    bool animationAllocated = false;

    ParticleData() = default;
    ParticleData(const ParticleData&) = delete;
    ParticleData& operator=(const ParticleData&) = delete;
    ~ParticleData() { release(); }

    // Allocates every always-present array with count slots. A negative count, a size that
    // overflows or a failed allocation gives false and leaves nothing allocated.
    bool init(int count);
    void release();
    // Copies slot from into slot to; slots outside the capacity copy nothing.
    void copyParticle(int to, int from);
    int getMaxCount() const { return _maxCount; }
    // Exchanges every array, flag and the capacity with other.
    void swap(ParticleData& other);

    // Optional groups: each allocates all its arrays or none (false on failure).
    bool allocateHSV();
    void releaseHSV();
    bool allocateFade();
    void releaseFade();
    bool allocateGrow();
    void releaseGrow();
    bool allocateAnimation();
    void releaseAnimation();

private:
    // The arrays init allocates and release frees, every one a float array.
    std::array<float**, 27> alwaysPresentFloats();

    int _maxCount = 0;
};

} // namespace ax
