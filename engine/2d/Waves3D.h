#pragma once

#include "engine/2d/Grid3DAction.h"

#include <cstdint>

namespace ax
{

// Waves running diagonally through the grid's depth: every vertex's z rises and falls with
// the sine of the progress and of its position.
class Waves3D : public Grid3DAction
{
public:
    static Waves3D* create(float duration, const Size& gridSize, unsigned int waves, float amplitude);

    bool initWithDuration(float duration, const Size& gridSize, unsigned int waves, float amplitude);

    float getAmplitude() const { return _amplitude; }
    void setAmplitude(float amplitude) { _amplitude = amplitude; }
    float getAmplitudeRate() const { return _amplitudeRate; }
    void setAmplitudeRate(float amplitudeRate) { _amplitudeRate = amplitudeRate; }

    Waves3D* clone() const override;
    void update(float time) override;

protected:
    unsigned int _waves = 0;
    float _amplitude = 0.0f;
    float _amplitudeRate = 0.0f;
};

} // namespace ax
