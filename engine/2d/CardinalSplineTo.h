#pragma once

#include "engine/2d/ActionInterval.h"
#include "engine/base/Vec2.h"

namespace ax
{

class PointArray;

// Moves its target along a cardinal spline through the control points over its duration.
//
// - The action holds one reference to its point array; clone copies the array, reverse
//   builds a reversed copy and leaves this one as it is.
// - Another action moving the same node meanwhile shifts the path: its displacements are
//   summed and added in every frame in which the node was moved by someone else.
// - An array with fewer than 2 points is stored but refused (initWithDuration gives false
//   and logs, so create gives null); such an action, started anyway, leaves its target
//   where it is.
class CardinalSplineTo : public ActionInterval
{
public:
    static CardinalSplineTo* create(float duration, PointArray* points, float tension);
    ~CardinalSplineTo() override;

    bool initWithDuration(float duration, PointArray* points, float tension);

    PointArray* getPoints() const { return _points; }

    CardinalSplineTo* clone() const override;
    CardinalSplineTo* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;
    virtual void updatePosition(const Vec2& newPosition);

protected:
    bool hasPath() const;

    PointArray* _points = nullptr;
    float _deltaT = 0.0f;
    float _tension = 0.0f;
    Vec2 _previousPosition;
    Vec2 _accumulatedDiff;
};

// The same path with points relative to where the target stands when the action starts.
class CardinalSplineBy : public CardinalSplineTo
{
public:
    static CardinalSplineBy* create(float duration, PointArray* points, float tension);

    CardinalSplineBy* clone() const override;
    CardinalSplineBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void updatePosition(const Vec2& newPosition) override;

protected:
    // The relative reverse of the held points: −P0, then each difference walked back.
    PointArray* reversedRelativePoints() const;

    Vec2 _startPosition;
};

// A cardinal spline of tension 0.5.
class CatmullRomTo : public CardinalSplineTo
{
public:
    static CatmullRomTo* create(float duration, PointArray* points);

    bool initWithDuration(float duration, PointArray* points);

    CatmullRomTo* clone() const override;
    CatmullRomTo* reverse() const override;
};

class CatmullRomBy : public CardinalSplineBy
{
public:
    static CatmullRomBy* create(float duration, PointArray* points);

    bool initWithDuration(float duration, PointArray* points);

    CatmullRomBy* clone() const override;
    CatmullRomBy* reverse() const override;
};

} // namespace ax
