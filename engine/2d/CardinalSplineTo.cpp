/*
 * Turns a time fraction into a point on a spline and moves the target node there. Creation passes
 * through initWithDuration, which retains the point array and refuses one too short to form a
 * path. startWithTarget then sets the segment width and the position baseline that update reads,
 * so it has to run first. Placement goes through the virtual updatePosition, where the relative
 * variants add the start position while sharing the same interpolation.
 */
#include "engine/2d/CardinalSplineTo.h"

#include "engine/2d/ActionFactory.h"
#include "engine/2d/Node.h"
#include "engine/2d/PointArray.h"
#include "engine/base/Log.h"

#include <vector>

namespace ax
{

CardinalSplineTo* CardinalSplineTo::create(float duration, PointArray* points, float tension)
{
    return makeIntervalAction<CardinalSplineTo>(duration, points, tension);
}

CardinalSplineTo::~CardinalSplineTo()
{
    if (_points)
        _points->release();
}

bool CardinalSplineTo::initWithDuration(float duration, PointArray* points, float tension)
{
    ActionInterval::initWithDuration(duration);
    // Retained before the old array is released, so passing the array already held cannot free it.
    if (points)
        points->retain();
    if (_points)
        _points->release();
    _points = points;
    _tension = tension;
    if (!hasPath())
    {
        AXLOGE("{}CardinalSplineTo::initWithDuration: needs at least 2 control points, got {}\n",
               points ? points->count() : 0);
        return false;
    }
    return true;
}

bool CardinalSplineTo::hasPath() const
{
    return _points && _points->count() >= 2;
}

CardinalSplineTo* CardinalSplineTo::clone() const
{
    return CardinalSplineTo::create(_duration, _points ? _points->clone() : nullptr, _tension);
}

CardinalSplineTo* CardinalSplineTo::reverse() const
{
    return CardinalSplineTo::create(_duration, _points ? _points->reverse() : nullptr, _tension);
}

void CardinalSplineTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    // n points bound n - 1 segments of equal time: 5 points give 0.25. The 0 for a missing path is
    // never divided by, since update returns first.
    _deltaT = hasPath() ? 1.0f / static_cast<float>(_points->count() - 1) : 0.0f;
    _previousPosition = target ? target->getPosition() : Vec2();
    _accumulatedDiff = Vec2();
}

void CardinalSplineTo::update(float t)
{
    if (!_target || !hasPath())
        return;
    int p;
    float lt;
    if (t == 1.0f)
    {
        p = _points->count() - 1;
        lt = 1.0f;
    }
    else
    {
        // With 5 points and t = 0.6, p is 2 and lt is (0.6 - 0.5) / 0.25 = 0.4, two fifths of the
        // way through the third segment.
        p = static_cast<int>(t / _deltaT);
        lt = (t - _deltaT * static_cast<float>(p)) / _deltaT;
    }

    // The curve needs neighbours on both sides of the segment, so the indices run from -1 at the
    // start to count + 1 at the end; getPointAt has to accept both.
    Vec2 newPosition =
        cardinalSplinePoint(_points->getPointAt(p - 1), _points->getPointAt(p), _points->getPointAt(p + 1),
                            _points->getPointAt(p + 2), _tension, lt);

    // Only frames in which someone else moved the node add the summed displacement.
    const Vec2 diff = _target->getPosition() - _previousPosition;
    if (diff.x != 0.0f || diff.y != 0.0f)
    {
        _accumulatedDiff += diff;
        newPosition += _accumulatedDiff;
    }
    updatePosition(newPosition);
}

void CardinalSplineTo::updatePosition(const Vec2& newPosition)
{
    _target->setPosition(newPosition);
    // Update takes a difference from this value for an outside move, so it must match what the
    // node was given.
    _previousPosition = newPosition;
}

// CardinalSplineBy

CardinalSplineBy* CardinalSplineBy::create(float duration, PointArray* points, float tension)
{
    return makeIntervalAction<CardinalSplineBy>(duration, points, tension);
}

CardinalSplineBy* CardinalSplineBy::clone() const
{
    return CardinalSplineBy::create(_duration, _points ? _points->clone() : nullptr, _tension);
}

PointArray* CardinalSplineBy::reversedRelativePoints() const
{
    if (!hasPath())
        return _points ? _points->clone() : nullptr;

    const int n = _points->count();
    // Relative points turned into differences, walked backwards, then summed again.
    std::vector<Vec2> steps(static_cast<std::size_t>(n));
    Vec2 previous = _points->getPointAt(0);
    steps[0] = previous;
    for (int i = 1; i < n; ++i)
    {
        const Vec2 current = _points->getPointAt(i);
        steps[static_cast<std::size_t>(i)] = current - previous;
        previous = current;
    }
    std::vector<Vec2> reversed(steps.rbegin(), steps.rend());
    const Vec2 last = reversed.back();
    reversed.pop_back();
    reversed.insert(reversed.begin(), -last);
    // On one axis, points 0, 10, 30 have the steps 0, 10, 20. The list is now 0, 20, 10, and
    // subtracting in turn yields 0, -20, -30.
    Vec2 sum = reversed[0];
    for (std::size_t i = 1; i < reversed.size(); ++i)
    {
        reversed[i] = sum - reversed[i];
        sum = reversed[i];
    }

    auto* array = PointArray::create(n);
    array->setPoints(std::move(reversed));
    return array;
}

CardinalSplineBy* CardinalSplineBy::reverse() const
{
    return CardinalSplineBy::create(_duration, reversedRelativePoints(), _tension);
}

void CardinalSplineBy::startWithTarget(Node* target)
{
    CardinalSplineTo::startWithTarget(target);
    _startPosition = target ? target->getPosition() : Vec2();
}

void CardinalSplineBy::updatePosition(const Vec2& newPosition)
{
    // The start is added only at placement, so update interpolates in relative coordinates;
    // _previousPosition takes the sum because it is compared with the node's actual position.
    const Vec2 position = newPosition + _startPosition;
    _target->setPosition(position);
    _previousPosition = position;
}

// CatmullRomTo

CatmullRomTo* CatmullRomTo::create(float duration, PointArray* points)
{
    return makeIntervalAction<CatmullRomTo>(duration, points);
}

bool CatmullRomTo::initWithDuration(float duration, PointArray* points)
{
    // The tension is fixed here, so create, clone and reverse need not carry it.
    return CardinalSplineTo::initWithDuration(duration, points, 0.5f);
}

CatmullRomTo* CatmullRomTo::clone() const
{
    return CatmullRomTo::create(_duration, _points ? _points->clone() : nullptr);
}

CatmullRomTo* CatmullRomTo::reverse() const
{
    return CatmullRomTo::create(_duration, _points ? _points->reverse() : nullptr);
}

// CatmullRomBy

CatmullRomBy* CatmullRomBy::create(float duration, PointArray* points)
{
    return makeIntervalAction<CatmullRomBy>(duration, points);
}

bool CatmullRomBy::initWithDuration(float duration, PointArray* points)
{
    return CardinalSplineTo::initWithDuration(duration, points, 0.5f);
}

CatmullRomBy* CatmullRomBy::clone() const
{
    return CatmullRomBy::create(_duration, _points ? _points->clone() : nullptr);
}

CatmullRomBy* CatmullRomBy::reverse() const
{
    // Offsets from the start need the relative reversal, unlike the absolute points of
    // CatmullRomTo.
    return CatmullRomBy::create(_duration, reversedRelativePoints());
}

} // namespace ax
