/*
 * Declares the grid action that sways vertices within the plane, with an amplitude that can be
 * changed between updates because update reads it afresh each time.
 */
#pragma once

#include "engine/2d/Grid3DAction.h"

namespace ax
{

// Waves across the grid: vertical ones move x with y, horizontal ones move y with x.
class Waves : public Grid3DAction
{
public:
    static Waves* create(float duration, const Size& gridSize, unsigned int waves, float amplitude,
                         bool horizontal, bool vertical);

    bool initWithDuration(float duration, const Size& gridSize, unsigned int waves, float amplitude,
                          bool horizontal, bool vertical);

    float getAmplitude() const { return _amplitude; }
    void setAmplitude(float amplitude) { _amplitude = amplitude; }
    float getAmplitudeRate() const { return _amplitudeRate; }
    void setAmplitudeRate(float amplitudeRate) { _amplitudeRate = amplitudeRate; }

    Waves* clone() const override;
    void update(float time) override;

protected:
    unsigned int _waves = 0;
    float _amplitude = 0.0f;
    // Multiplies the amplitude in update; it is 0 until initWithDuration sets it to 1, and setting
    // it to 0 puts vertices back at their original places.
    float _amplitudeRate = 0.0f;
    bool _vertical = false;
    bool _horizontal = false;
};

} // namespace ax
