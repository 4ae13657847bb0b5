/*
 * Declares a grid action whose centre, radius, wave count and amplitude come in through create or
 * initWithDuration, while a separate amplitude rate has its own setter.
 */
#pragma once

#include "engine/2d/Grid3DAction.h"

namespace ax
{

// Rings of waves in the grid's depth around a position, fading out towards the radius.
class Ripple3D : public Grid3DAction
{
public:
    static Ripple3D* create(float duration, const Size& gridSize, const Vec2& position, float radius,
                            unsigned int waves, float amplitude);

    bool initWithDuration(float duration, const Size& gridSize, const Vec2& position, float radius,
                          unsigned int waves, float amplitude);

    const Vec2& getPosition() const { return _position; }
    void setPosition(const Vec2& position) { _position = position; }
    float getAmplitude() const { return _amplitude; }
    void setAmplitude(float amplitude) { _amplitude = amplitude; }
    float getAmplitudeRate() const { return _amplitudeRate; }
    void setAmplitudeRate(float amplitudeRate) { _amplitudeRate = amplitudeRate; }

    Ripple3D* clone() const override;
    void update(float time) override;

protected:
    Vec2 _position;
    // Radius and wave count have no getter or setter here, so outside code gives them only through
    // create or initWithDuration.
    float _radius = 0.0f;
    unsigned int _waves = 0;
    float _amplitude = 0.0f;
    // Starts at 0 and is no parameter of create or initWithDuration.
    float _amplitudeRate = 0.0f;
};

} // namespace ax
