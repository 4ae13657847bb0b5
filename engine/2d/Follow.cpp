/*
 * Scrolls one node so that another stays at a fixed point of the window. Initialisation retains
 * the followed node and turns the world rectangle into limits for the scrolled node's position;
 * each step then subtracts the followed position from the wanted screen point and clamps the
 * result to those limits. The window size is read only at initialisation, so later steps keep
 * using that size.
 */
#include "engine/2d/Follow.h"

#include "engine/2d/Node.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace ax
{

Follow* Follow::create(Node* followedNode, const Rect& rect)
{
    return createWithOffset(followedNode, 0.0f, 0.0f, rect);
}

Follow* Follow::createWithOffset(Node* followedNode, float xOffset, float yOffset, const Rect& rect)
{
    auto* follow = new Follow();
    if (!follow->initWithTargetAndOffset(followedNode, xOffset, yOffset, rect))
    {
        delete follow;
        return nullptr;
    }
    follow->autorelease();
    return follow;
}

Follow::~Follow()
{
    if (_followedNode)
        _followedNode->release();
}

bool Follow::initWithTarget(Node* followedNode, const Rect& rect)
{
    return initWithTargetAndOffset(followedNode, 0.0f, 0.0f, rect);
}

bool Follow::initWithTargetAndOffset(Node* followedNode, float xOffset, float yOffset, const Rect& rect)
{
    if (!followedNode)
    {
        AXLOGE("{}Follow::initWithTarget error: followedNode is nullptr!\n");
        return false;
    }

    // Retain before release: initialising again with the same node must not free it.
    followedNode->retain();
    if (_followedNode)
        _followedNode->release();
    _followedNode = followedNode;
    _worldRect = rect;

    auto nearZero = [](float value) { return std::fabs(value) < FLT_EPSILON; };
    // One component away from zero is enough to set a boundary, so a rectangle at the origin with
    // a real size counts.
    _boundarySet = !(nearZero(rect.origin.x) && nearZero(rect.origin.y) && nearZero(rect.size.width) &&
                     nearZero(rect.size.height));
    _boundaryFullyCovered = false;

    _fullScreenSize = Director::getInstance()->getWinSize();
    _offsetX = xOffset;
    _offsetY = yOffset;
    // The offsets move the wanted screen point only. The limits below use the plain window size,
    // so an offset cannot push the view outside the rectangle.
    _halfScreenSize = Vec2(_fullScreenSize.width * 0.5f + _offsetX, _fullScreenSize.height * 0.5f + _offsetY);

    if (_boundarySet)
    {
        // The limits are positions of the scrolled node, hence the negated signs. A 960 x 640
        // world at the origin in a 480 x 320 window gives x from -480 to 0 and y from -320 to 0.
        _leftBoundary = -((rect.origin.x + rect.size.width) - _fullScreenSize.width);
        _rightBoundary = -rect.origin.x;
        _topBoundary = -rect.origin.y;
        _bottomBoundary = -((rect.origin.y + rect.size.height) - _fullScreenSize.height);

        // A world narrower (or less tall) than the window is centred on it.
        if (_rightBoundary < _leftBoundary)
            _rightBoundary = _leftBoundary = (_leftBoundary + _rightBoundary) * 0.5f;
        if (_topBoundary < _bottomBoundary)
            _topBoundary = _bottomBoundary = (_topBoundary + _bottomBoundary) * 0.5f;

        // Equal limits on both axes leave a single allowed position, so step does no work. If only
        // one axis has collapsed, the clamp pins that axis and the other still scrolls.
        if (_topBoundary == _bottomBoundary && _leftBoundary == _rightBoundary)
            _boundaryFullyCovered = true;
    }
    return true;
}

Follow* Follow::clone() const
{
    // Goes through the factory so that the copy takes its own retain on the followed node and
    // works out its limits afresh.
    return Follow::createWithOffset(_followedNode, _offsetX, _offsetY, _worldRect);
}

Follow* Follow::reverse() const
{
    return clone();
}

bool Follow::isDone() const
{
    return !_followedNode || !_followedNode->isRunning();
}

void Follow::step(float)
{
    if (!_target || !_followedNode)
        return;

    if (!_boundarySet)
    {
        _target->setPosition(_halfScreenSize - _followedNode->getPosition());
        return;
    }
    if (_boundaryFullyCovered)
        return;

    // With a wanted point of (240, 160) and the followed node at (700, 100) this is (-460, 60);
    // the limits of the 960 x 640 world turn it into (-460, 0).
    Vec2 place = _halfScreenSize - _followedNode->getPosition();
    auto clampTo = [](float value, float a, float b)
    {
        float low = std::min(a, b);
        float high = std::max(a, b);
        if (value < low)
            return low;
        if (value > high)
            return high;
        return value;
    };
    _target->setPosition(clampTo(place.x, _leftBoundary, _rightBoundary),
                         clampTo(place.y, _bottomBoundary, _topBoundary));
}

} // namespace ax
