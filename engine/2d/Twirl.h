#pragma once

#include "engine/2d/Grid3DAction.h"

namespace ax
{

// Twists the picture around a position, more the farther a vertex is from the grid's centre.
class Twirl : public Grid3DAction
{
public:
    static Twirl* create(float duration, const Size& gridSize, const Vec2& position, unsigned int twirls,
                         float amplitude);

    bool initWithDuration(float duration, const Size& gridSize, const Vec2& position, unsigned int twirls,
                          float amplitude);

    const Vec2& getPosition() const { return _position; }
    void setPosition(const Vec2& position) { _position = position; }
    float getAmplitude() const { return _amplitude; }
    void setAmplitude(float amplitude) { _amplitude = amplitude; }
    float getAmplitudeRate() const { return _amplitudeRate; }
    void setAmplitudeRate(float amplitudeRate) { _amplitudeRate = amplitudeRate; }

    Twirl* clone() const override;
    void update(float time) override;

protected:
    Vec2 _position;
    unsigned int _twirls = 0;
    float _amplitude = 0.0f;
    float _amplitudeRate = 0.0f;
};

} // namespace ax
