/*
 * Moves, scales, rotates and skews a node over time by writing interpolated values to it. The
 * factories pass their arguments to the matching initWithDuration, which stores only the request;
 * startWithTarget then reads the node's current state and derives the deltas, and update applies
 * them for a progress value from start (0) to end (1). update therefore relies on startWithTarget
 * having run, and does nothing without a target. The absolute variants of move, jump and curve
 * derive a relative change at the start and leave the stepping to their By base class, while scale
 * and skew do it the other way round, with By built on To.
 */
#include "engine/2d/ActionTransform.h"

#include "engine/2d/ActionFactory.h"
#include "engine/2d/Node.h"
#include "engine/base/Log.h"

#include <cmath>
#include <utility>

namespace ax
{

namespace
{

// The remainder of an angle by one turn (or half a turn); the sign follows the angle.
float actionTransformAngleRemainder(float angle, double turn)
{
    // fmod takes its sign from the angle, so the sign of the divisor doesn't alter the result:
    // with a turn of 360, 725 gives 5 and -450 gives -90. An angle already inside the turn comes
    // back unchanged.
    return static_cast<float>(std::fmod(static_cast<double>(angle), angle > 0.0f ? turn : -turn));
}

// One correction by a full turn towards the shorter way round.
float actionTransformWrapDelta(float delta)
{
    // A delta of 270 becomes -90 and -200 becomes 160, while exactly 180 or -180 stays as it is.
    // At most one of the two corrections applies, and a larger delta is not fully reduced: 600
    // becomes 240.
    if (delta > 180.0f)
        delta -= 360.0f;
    if (delta < -180.0f)
        delta += 360.0f;
    return delta;
}

// Places the target at start + offset, first taking into the start whatever else moved the
// target since the last step, so actions on the same target stack.
void actionTransformStackedStep(Node* target, Vec2& start, Vec2& previous, const Vec2& offset)
{
    // On one axis, with start 100 and previous 110, a node found at 115 was moved 5 by something
    // else. The start becomes 105, and an offset of 20 places the node at 125, so the foreign 5 is
    // kept instead of overwritten.
    Vec2 current = target->getPosition();
    start += current - previous;
    Vec2 next = start + offset;
    target->setPosition(next);
    // The next step measures foreign movement against this value, so it must be the position just
    // written. A stale one would count this action's own movement as somebody else's and add it
    // twice.
    previous = next;
}

} // namespace

// MoveBy

MoveBy* MoveBy::create(float duration, const Vec2& deltaPosition)
{
    return makeIntervalAction<MoveBy>(duration, deltaPosition);
}

MoveBy* MoveBy::create(float duration, const Vec3& deltaPosition)
{
    return makeIntervalAction<MoveBy>(duration, deltaPosition);
}

bool MoveBy::initWithDuration(float duration, const Vec2& deltaPosition)
{
    // With a z delta of 0 the action adds no depth change of its own; the node keeps its z.
    return initWithDuration(duration, Vec3(deltaPosition.x, deltaPosition.y, 0.0f));
}

bool MoveBy::initWithDuration(float duration, const Vec3& deltaPosition)
{
    ActionInterval::initWithDuration(duration);
    _positionDelta = deltaPosition;
    return true;
}

MoveBy* MoveBy::clone() const
{
    return MoveBy::create(_duration, _positionDelta);
}

MoveBy* MoveBy::reverse() const
{
    return MoveBy::create(_duration, -_positionDelta);
}

void MoveBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (!target)
        return;
    // Both start out equal, so the first update sees no foreign movement unless the node was moved
    // between the start and that update.
    _previousPosition = _startPosition = target->getPosition3D();
}

void MoveBy::update(float time)
{
    if (!_target)
        return;
    Vec3 current = _target->getPosition3D();
    // The same carry-over as in actionTransformStackedStep, done in three dimensions. Offsets are
    // taken from the start and not from the last step, so rounding in the progress values does not
    // build up into a wrong total distance.
    _startPosition += current - _previousPosition;
    Vec3 next = _startPosition + _positionDelta * time;
    _target->setPosition3D(next);
    _previousPosition = next;
}

// MoveTo

MoveTo* MoveTo::create(float duration, const Vec2& position)
{
    return makeIntervalAction<MoveTo>(duration, position);
}

MoveTo* MoveTo::create(float duration, const Vec3& position)
{
    return makeIntervalAction<MoveTo>(duration, position);
}

bool MoveTo::initWithDuration(float duration, const Vec2& position)
{
    // A 2D destination is a 3D one with z 0, so a node at another depth also travels to z 0. This
    // differs from the 2D MoveBy, which leaves the depth alone.
    return initWithDuration(duration, Vec3(position.x, position.y, 0.0f));
}

bool MoveTo::initWithDuration(float duration, const Vec3& position)
{
    ActionInterval::initWithDuration(duration);
    _endPosition = position;
    return true;
}

MoveTo* MoveTo::clone() const
{
    return MoveTo::create(_duration, _endPosition);
}

// The position to return to is known only after a node has been read, and the action keeps just
// its destination, so callers must be ready for nullptr here and in the other absolute actions.
MoveTo* MoveTo::reverse() const
{
    return nullptr;
}

void MoveTo::startWithTarget(Node* target)
{
    MoveBy::startWithTarget(target);
    if (!target)
        return;
    // The distance is fixed once, here, and MoveBy::update does the rest. If something else shifts
    // the node by 5 during the run, that shift is carried over and the node ends 5 beside the
    // requested position.
    _positionDelta = _endPosition - target->getPosition3D();
}

// JumpBy

JumpBy* JumpBy::create(float duration, const Vec2& position, float height, int jumps)
{
    return makeIntervalAction<JumpBy>(duration, position, height, jumps);
}

bool JumpBy::initWithDuration(float duration, const Vec2& position, float height, int jumps)
{
    // The check precedes the base initialisation and every assignment, so a refused call leaves
    // the action's fields untouched. Zero jumps are accepted and give a straight move.
    if (jumps < 0)
    {
        AXLOGE("{}JumpBy::initWithDuration error: Number of jumps must be >= 0\n");
        return false;
    }
    ActionInterval::initWithDuration(duration);
    _delta = position;
    _height = height;
    _jumps = jumps;
    return true;
}

JumpBy* JumpBy::clone() const
{
    return JumpBy::create(_duration, _delta, _height, _jumps);
}

JumpBy* JumpBy::reverse() const
{
    // Only the displacement is negated. The height keeps its sign, so the way back still hops in
    // the same direction as the way out.
    return JumpBy::create(_duration, -_delta, _height, _jumps);
}

void JumpBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (!target)
        return;
    _previousPosition = _startPosition = target->getPosition();
}

void JumpBy::update(float time)
{
    if (!_target)
        return;
    // frac is the progress within the current hop. With 2 jumps, time 0.25 gives 0.5, the middle
    // of the first hop, and time 0.5 gives 0, the landing between the two.
    float frac = static_cast<float>(std::fmod(static_cast<double>(static_cast<float>(_jumps) * time), 1.0));
    // The parabola 4 * frac * (1 - frac) is 0 at both ends of a hop and 1 in its middle, so
    // _height is the peak above the straight line. At time 1 frac is 0, which leaves exactly
    // _delta as the offset.
    float y = _height * 4.0f * frac * (1.0f - frac) + _delta.y * time;
    float x = _delta.x * time;

    actionTransformStackedStep(_target, _startPosition, _previousPosition, Vec2(x, y));
}

// JumpTo

JumpTo* JumpTo::create(float duration, const Vec2& position, float height, int jumps)
{
    return makeIntervalAction<JumpTo>(duration, position, height, jumps);
}

bool JumpTo::initWithDuration(float duration, const Vec2& position, float height, int jumps)
{
    if (jumps < 0)
    {
        AXLOGE("{}JumpTo::initWithDuration error:Number of jumps must be >= 0\n");
        return false;
    }
    ActionInterval::initWithDuration(duration);
    _endPosition = position;
    _height = height;
    _jumps = jumps;
    return true;
}

JumpTo* JumpTo::clone() const
{
    return JumpTo::create(_duration, _endPosition, _height, _jumps);
}

JumpTo* JumpTo::reverse() const
{
    return nullptr;
}

void JumpTo::startWithTarget(Node* target)
{
    JumpBy::startWithTarget(target);
    if (!target)
        return;
    // _startPosition is filled in by JumpBy::startWithTarget, so the base call has to come first.
    // _endPosition stays untouched, which lets a restart from another place compute a fresh
    // displacement.
    _delta = _endPosition - _startPosition;
}

// BezierBy

BezierBy* BezierBy::create(float duration, const BezierConfig& config)
{
    return makeIntervalAction<BezierBy>(duration, config);
}

bool BezierBy::initWithDuration(float duration, const BezierConfig& config)
{
    ActionInterval::initWithDuration(duration);
    _config = config;
    return true;
}

BezierBy* BezierBy::clone() const
{
    return BezierBy::create(_duration, _config);
}

// Runs the same curve backwards. Its origin is now the old end point, so each point is expressed
// relative to that, and the control points swap because the old second one is met first. End (100,
// 0) with controls (20, 50) and (80, 50) becomes end (-100, 0) with controls (-20, 50) and (-80,
// 50).
BezierBy* BezierBy::reverse() const
{
    BezierConfig reversed;
    reversed.endPosition = -_config.endPosition;
    reversed.controlPoint1 = _config.controlPoint2 - _config.endPosition;
    reversed.controlPoint2 = _config.controlPoint1 - _config.endPosition;
    return BezierBy::create(_duration, reversed);
}

void BezierBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (!target)
        return;
    _previousPosition = _startPosition = target->getPosition();
}

void BezierBy::update(float time)
{
    if (!_target)
        return;
    // These are the cubic Bernstein weights. The one for the start point, u cubed, is left out
    // because that point is the origin and adds nothing. At time 0.5 the weights are 0.375, 0.375
    // and 0.125; at time 1 only the end point counts.
    const float u = 1.0f - time;
    const float b1 = 3.0f * u * u * time;
    const float b2 = 3.0f * time * time * u;
    const float b3 = time * time * time;
    float x = b1 * _config.controlPoint1.x + b2 * _config.controlPoint2.x + b3 * _config.endPosition.x;
    float y = b1 * _config.controlPoint1.y + b2 * _config.controlPoint2.y + b3 * _config.endPosition.y;

    actionTransformStackedStep(_target, _startPosition, _previousPosition, Vec2(x, y));
}

// BezierTo

BezierTo* BezierTo::create(float duration, const BezierConfig& config)
{
    return makeIntervalAction<BezierTo>(duration, config);
}

bool BezierTo::initWithDuration(float duration, const BezierConfig& config)
{
    ActionInterval::initWithDuration(duration);
    // The absolute points are kept apart from _config, which BezierBy::update reads as relative to
    // the start. clone passes on these absolute points, so a copy made during a run still
    // describes the requested curve.
    _toConfig = config;
    return true;
}

BezierTo* BezierTo::clone() const
{
    return BezierTo::create(_duration, _toConfig);
}

BezierTo* BezierTo::reverse() const
{
    return nullptr;
}

void BezierTo::startWithTarget(Node* target)
{
    BezierBy::startWithTarget(target);
    if (!target)
        return;
    // Turns absolute points into offsets from the start recorded by the base call just above. A
    // start of (10, 0) and an end of (110, 0) give a relative end of (100, 0).
    _config.controlPoint1 = _toConfig.controlPoint1 - _startPosition;
    _config.controlPoint2 = _toConfig.controlPoint2 - _startPosition;
    _config.endPosition = _toConfig.endPosition - _startPosition;
}

// ScaleTo

ScaleTo* ScaleTo::create(float duration, float scale)
{
    return makeIntervalAction<ScaleTo>(duration, scale);
}

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY)
{
    return makeIntervalAction<ScaleTo>(duration, scaleX, scaleY);
}

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY, float scaleZ)
{
    return makeIntervalAction<ScaleTo>(duration, scaleX, scaleY, scaleZ);
}

bool ScaleTo::initWithDuration(float duration, float scale)
{
    // A single scale also drives z, unlike the two-value form below, which sets z to 1.
    return initWithDuration(duration, scale, scale, scale);
}

bool ScaleTo::initWithDuration(float duration, float scaleX, float scaleY)
{
    // For a ScaleTo this 1 is the z scale to reach. ScaleBy inherits the method and reads it as a
    // factor, so there it leaves z as it was.
    return initWithDuration(duration, scaleX, scaleY, 1.0f);
}

bool ScaleTo::initWithDuration(float duration, float scaleX, float scaleY, float scaleZ)
{
    ActionInterval::initWithDuration(duration);
    _endScaleX = scaleX;
    _endScaleY = scaleY;
    _endScaleZ = scaleZ;
    return true;
}

ScaleTo* ScaleTo::clone() const
{
    return ScaleTo::create(_duration, _endScaleX, _endScaleY, _endScaleZ);
}

ScaleTo* ScaleTo::reverse() const
{
    return nullptr;
}

void ScaleTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (!target)
        return;
    _startScaleX = target->getScaleX();
    _startScaleY = target->getScaleY();
    _startScaleZ = target->getScaleZ();
    _deltaX = _endScaleX - _startScaleX;
    _deltaY = _endScaleY - _startScaleY;
    _deltaZ = _endScaleZ - _startScaleZ;
}

void ScaleTo::update(float time)
{
    if (!_target)
        return;
    // Values are computed from the recorded start and written outright, without the carry-over of
    // the position actions: a scale set by other code during the run is overwritten by the next
    // update.
    _target->setScaleX(_startScaleX + _deltaX * time);
    _target->setScaleY(_startScaleY + _deltaY * time);
    _target->setScaleZ(_startScaleZ + _deltaZ * time);
}

// ScaleBy

ScaleBy* ScaleBy::create(float duration, float scale)
{
    return makeIntervalAction<ScaleBy>(duration, scale);
}

ScaleBy* ScaleBy::create(float duration, float scaleX, float scaleY)
{
    return makeIntervalAction<ScaleBy>(duration, scaleX, scaleY);
}

ScaleBy* ScaleBy::create(float duration, float scaleX, float scaleY, float scaleZ)
{
    return makeIntervalAction<ScaleBy>(duration, scaleX, scaleY, scaleZ);
}

ScaleBy* ScaleBy::clone() const
{
    return ScaleBy::create(_duration, _endScaleX, _endScaleY, _endScaleZ);
}

ScaleBy* ScaleBy::reverse() const
{
    // Undoing a factor means applying its reciprocal: 4 is reversed by 0.25, which brings a node
    // scaled from 2 to 8 back to 2.
    return ScaleBy::create(_duration, 1.0f / _endScaleX, 1.0f / _endScaleY, 1.0f / _endScaleZ);
}

void ScaleBy::startWithTarget(Node* target)
{
    ScaleTo::startWithTarget(target);
    if (!target)
        return;
    // Replaces the deltas ScaleTo has just computed, which treated the factors as final scales.
    // From a start scale of 2, a factor of 3 gives a delta of 4 and ends at 6. ScaleTo::update
    // then works unchanged.
    _deltaX = _startScaleX * _endScaleX - _startScaleX;
    _deltaY = _startScaleY * _endScaleY - _startScaleY;
    _deltaZ = _startScaleZ * _endScaleZ - _startScaleZ;
}

// RotateBy

RotateBy* RotateBy::create(float duration, float deltaAngle)
{
    return makeIntervalAction<RotateBy>(duration, deltaAngle);
}

RotateBy* RotateBy::create(float duration, float deltaAngleX, float deltaAngleY)
{
    return makeIntervalAction<RotateBy>(duration, deltaAngleX, deltaAngleY);
}

RotateBy* RotateBy::create(float duration, const Vec3& deltaAngle3D)
{
    return makeIntervalAction<RotateBy>(duration, deltaAngle3D);
}

bool RotateBy::initWithDuration(float duration, float deltaAngle)
{
    return initWithDuration(duration, deltaAngle, deltaAngle);
}

bool RotateBy::initWithDuration(float duration, float deltaAngleX, float deltaAngleY)
{
    ActionInterval::initWithDuration(duration);
    _is3D = false;
    // The 2D mode borrows x and y of the vector for the two rotation skews. _is3D decides how
    // start, update, clone and reverse read it, so the two must be set together.
    _deltaAngle = Vec3(deltaAngleX, deltaAngleY, 0.0f);
    return true;
}

bool RotateBy::initWithDuration(float duration, const Vec3& deltaAngle3D)
{
    ActionInterval::initWithDuration(duration);
    _is3D = true;
    _deltaAngle = deltaAngle3D;
    return true;
}

RotateBy* RotateBy::clone() const
{
    // The overload chosen here restores the mode in the copy; passing the vector of a 2D action
    // would turn it into a 3D one.
    if (_is3D)
        return RotateBy::create(_duration, _deltaAngle);
    return RotateBy::create(_duration, _deltaAngle.x, _deltaAngle.y);
}

RotateBy* RotateBy::reverse() const
{
    if (_is3D)
        return RotateBy::create(_duration, -_deltaAngle);
    return RotateBy::create(_duration, -_deltaAngle.x, -_deltaAngle.y);
}

void RotateBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (!target)
        return;
    if (_is3D)
    {
        _startAngle = target->getRotation3D();
    }
    else
    {
        _startAngle.x = target->getRotationSkewX();
        _startAngle.y = target->getRotationSkewY();
    }
}

void RotateBy::update(float time)
{
    if (!_target)
        return;
    if (_is3D)
    {
        _target->setRotation3D(_startAngle + _deltaAngle * time);
    }
    else
    {
        // The full delta is applied without any wrapping, so 720 makes two turns. As the sum
        // starts from _startAngle, rotation set elsewhere during the run is overwritten.
        _target->setRotationSkewX(_startAngle.x + _deltaAngle.x * time);
        _target->setRotationSkewY(_startAngle.y + _deltaAngle.y * time);
    }
}

// RotateTo

RotateTo* RotateTo::create(float duration, float dstAngle)
{
    return makeIntervalAction<RotateTo>(duration, dstAngle);
}

RotateTo* RotateTo::create(float duration, float dstAngleX, float dstAngleY)
{
    return makeIntervalAction<RotateTo>(duration, dstAngleX, dstAngleY);
}

RotateTo* RotateTo::create(float duration, const Vec3& dstAngle3D)
{
    return makeIntervalAction<RotateTo>(duration, dstAngle3D);
}

bool RotateTo::initWithDuration(float duration, float dstAngle)
{
    return initWithDuration(duration, dstAngle, dstAngle);
}

bool RotateTo::initWithDuration(float duration, float dstAngleX, float dstAngleY)
{
    ActionInterval::initWithDuration(duration);
    _is3D = false;
    _dstAngle = Vec3(dstAngleX, dstAngleY, 0.0f);
    return true;
}

bool RotateTo::initWithDuration(float duration, const Vec3& dstAngle3D)
{
    ActionInterval::initWithDuration(duration);
    _is3D = true;
    _dstAngle = dstAngle3D;
    return true;
}

RotateTo* RotateTo::clone() const
{
    if (_is3D)
        return RotateTo::create(_duration, _dstAngle);
    return RotateTo::create(_duration, _dstAngle.x, _dstAngle.y);
}

RotateTo* RotateTo::reverse() const
{
    return nullptr;
}

// startAngle is both read and replaced, and the caller must keep the reduced value because the
// delta is measured from it. A start of 710 and a destination of 10 give a start of 350 and a raw
// delta of -340, corrected to 20, so the turn ends at 370, the same direction as 10. The
// destination itself is not reduced.
void RotateTo::calculateAngles(float& startAngle, float& diffAngle, float dstAngle)
{
    startAngle = actionTransformAngleRemainder(startAngle, 360.0);
    diffAngle = actionTransformWrapDelta(dstAngle - startAngle);
}

void RotateTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (!target)
        return;
    if (_is3D)
    {
        _startAngle = target->getRotation3D();
    }
    else
    {
        _startAngle.x = target->getRotationSkewX();
        _startAngle.y = target->getRotationSkewY();
    }
    calculateAngles(_startAngle.x, _diffAngle.x, _dstAngle.x);
    calculateAngles(_startAngle.y, _diffAngle.y, _dstAngle.y);
    // In 2D mode the z result goes unused, since update then reads only x and y.
    calculateAngles(_startAngle.z, _diffAngle.z, _dstAngle.z);
}

void RotateTo::update(float time)
{
    if (!_target)
        return;
    if (_is3D)
    {
        _target->setRotation3D(_startAngle + _diffAngle * time);
    }
    else
    {
        _target->setRotationSkewX(_startAngle.x + _diffAngle.x * time);
        _target->setRotationSkewY(_startAngle.y + _diffAngle.y * time);
    }
}

// SkewTo

SkewTo* SkewTo::create(float duration, float skewX, float skewY)
{
    return makeIntervalAction<SkewTo>(duration, skewX, skewY);
}

bool SkewTo::initWithDuration(float duration, float skewX, float skewY)
{
    ActionInterval::initWithDuration(duration);
    _endSkewX = skewX;
    _endSkewY = skewY;
    return true;
}

SkewTo* SkewTo::clone() const
{
    return SkewTo::create(_duration, _endSkewX, _endSkewY);
}

SkewTo* SkewTo::reverse() const
{
    return nullptr;
}

void SkewTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (!target)
        return;
    // The x skew is brought within half a turn, the y skew within a full turn.
    _startSkewX = actionTransformAngleRemainder(target->getSkewX(), 180.0);
    // A skew of 200 shows the difference between the axes when the end is 0: x starts from 20 and
    // changes by -20, while y keeps 200 and its delta of -200 becomes 160, ending at 360.
    _deltaX = actionTransformWrapDelta(_endSkewX - _startSkewX);
    _startSkewY = actionTransformAngleRemainder(target->getSkewY(), 360.0);
    _deltaY = actionTransformWrapDelta(_endSkewY - _startSkewY);
}

void SkewTo::update(float time)
{
    if (!_target)
        return;
    _target->setSkewX(_startSkewX + _deltaX * time);
    _target->setSkewY(_startSkewY + _deltaY * time);
}

// SkewBy

SkewBy* SkewBy::create(float duration, float deltaSkewX, float deltaSkewY)
{
    return makeIntervalAction<SkewBy>(duration, deltaSkewX, deltaSkewY);
}

bool SkewBy::initWithDuration(float duration, float deltaSkewX, float deltaSkewY)
{
    ActionInterval::initWithDuration(duration);
    _skewX = deltaSkewX;
    _skewY = deltaSkewY;
    // The end values are provisional: startWithTarget replaces them once the node's skew is known.
    // The requested amounts stay in _skewX and _skewY, which clone and reverse use.
    _endSkewX = deltaSkewX;
    _endSkewY = deltaSkewY;
    return true;
}

SkewBy* SkewBy::clone() const
{
    return SkewBy::create(_duration, _skewX, _skewY);
}

SkewBy* SkewBy::reverse() const
{
    return SkewBy::create(_duration, -_skewX, -_skewY);
}

void SkewBy::startWithTarget(Node* target)
{
    SkewTo::startWithTarget(target);
    if (!target)
        return;
    // Overrides the wrapped deltas from SkewTo, so a requested 270 is applied as 270 and not
    // shortened to -90. The reduced start angles from the base call are kept, and SkewTo::update
    // does the stepping.
    _deltaX = _skewX;
    _deltaY = _skewY;
    _endSkewX = _startSkewX + _deltaX;
    _endSkewY = _startSkewY + _deltaY;
}

} // namespace ax
