#pragma once

#include "engine/2d/TiledGrid3DAction.h"

namespace ax
{

// Waves through the tiles' depth: each tile stays flat and rises or sinks as a whole.
class WavesTiles3D : public TiledGrid3DAction
{
public:
    static WavesTiles3D* create(float duration, const Size& gridSize, unsigned int waves, float amplitude);

    bool initWithDuration(float duration, const Size& gridSize, unsigned int waves, float amplitude);

    float getAmplitude() const { return _amplitude; }
    void setAmplitude(float amplitude) { _amplitude = amplitude; }
    float getAmplitudeRate() const { return _amplitudeRate; }
    void setAmplitudeRate(float amplitudeRate) { _amplitudeRate = amplitudeRate; }

    WavesTiles3D* clone() const override;
    void update(float time) override;

protected:
    unsigned int _waves = 0;
    float _amplitude = 0.0f;
    float _amplitudeRate = 0.0f;
};

} // namespace ax
