/*
 * Holds the settings of a tile jump; update reads them afresh each time, so a changed amplitude or
 * rate shows at the next update.
 */
#pragma once

#include "engine/2d/TiledGrid3DAction.h"

namespace ax
{

// Tiles jump in the grid's depth, neighbours in opposite phase.
class JumpTiles3D : public TiledGrid3DAction
{
public:
    static JumpTiles3D* create(float duration, const Size& gridSize, unsigned int jumps, float amplitude);

    bool initWithDuration(float duration, const Size& gridSize, unsigned int jumps, float amplitude);

    float getAmplitude() const { return _amplitude; }
    void setAmplitude(float amplitude) { _amplitude = amplitude; }
    float getAmplitudeRate() const { return _amplitudeRate; }
    void setAmplitudeRate(float amplitudeRate) { _amplitudeRate = amplitudeRate; }

    JumpTiles3D* clone() const override;
    void update(float time) override;

protected:
    // Full sine periods per run; being whole, it brings the tiles back level at the end.
    unsigned int _jumps = 0;
    float _amplitude = 0.0f;
    // Scales _amplitude, and stays 0 until initWithDuration sets it to 1.
    float _amplitudeRate = 0.0f;
};

} // namespace ax
