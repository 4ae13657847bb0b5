#pragma once

#include "engine/2d/Grid3DAction.h"

namespace ax
{

// The inner vertices sway in x and y like a surface of liquid; the border stays put.
class Liquid : public Grid3DAction
{
public:
    static Liquid* create(float duration, const Size& gridSize, unsigned int waves, float amplitude);

    bool initWithDuration(float duration, const Size& gridSize, unsigned int waves, float amplitude);

    float getAmplitude() const { return _amplitude; }
    void setAmplitude(float amplitude) { _amplitude = amplitude; }
    float getAmplitudeRate() const { return _amplitudeRate; }
    void setAmplitudeRate(float amplitudeRate) { _amplitudeRate = amplitudeRate; }

    Liquid* clone() const override;
    void update(float time) override;

protected:
    unsigned int _waves = 0;
    float _amplitude = 0.0f;
    float _amplitudeRate = 0.0f;
};

} // namespace ax
