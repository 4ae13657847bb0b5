/*
 * Builds a bar from one stretched body and two caps, then sizes, places and fades it as the
 * container moves. onScrolled is the driver: it reads sizes and position from the parent view,
 * works out the bar's length and place, and restarts the countdown that update plays out frame by
 * frame. While _touching is set, the countdown stands still. The sprites are made in init, so the
 * width and layout calls must come after it.
 */
#include "engine/ui/ScrollViewBar.h"

#include "engine/2d/Sprite.h"
#include "engine/base/Log.h"
#include "engine/base/Utils.h"
#include "engine/ui/ScrollViewBarImages.h"

#include <cmath>

namespace ax
{
namespace ui
{

namespace
{

// Each unit out of bounds counts as this many units of extra container length in onScrolled, so
// the bar shrinks quickly when pulled past an end.
constexpr float kScrollViewBarFastShrink = 20.0f;

} // namespace

ScrollViewBar* ScrollViewBar::create(ScrollView* parent, ScrollView::Direction direction)
{
    auto* bar = new ScrollViewBar(parent, direction);
    if (bar->init())
    {
        bar->autorelease();
        return bar;
    }
    delete bar;
    return nullptr;
}

ScrollViewBar::ScrollViewBar(ScrollView* parent, ScrollView::Direction direction)
    : _parent(parent), _direction(direction)
{
    // Tint and fade are set on the bar node alone; cascading carries them down to the three
    // sprites.
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
}

ScrollViewBar::~ScrollViewBar() = default;

bool ScrollViewBar::init()
{
    if (!ProtectedNode::init())
        return false;
    _upperHalfCircle = utils::cachedSpriteFromBase64(kScrollViewBarHalfCircleImage, "/__halfCircleImage");
    _body = utils::cachedSpriteFromBase64(kScrollViewBarBodyImage, "/__bodyImage");
    if (!_upperHalfCircle || !_body)
    {
        AXLOGW("{}ScrollViewBar::init: the built-in bar images could not be decoded\n");
        return false;
    }
    _upperHalfCircle->setAnchorPoint(Vec2(0.5f, 0.0f));
    addProtectedChild(_upperHalfCircle);

    // The lower cap shares the upper cap's texture region and is flipped, so its flat side meets
    // the foot of the body.
    _lowerHalfCircle =
        Sprite::createWithTexture(_upperHalfCircle->getTexture(), _upperHalfCircle->getTextureRect(),
                                  _upperHalfCircle->isTextureRectRotated());
    _lowerHalfCircle->setScaleY(-1.0f);
    _lowerHalfCircle->setAnchorPoint(Vec2(0.5f, 0.0f));
    addProtectedChild(_lowerHalfCircle);

    _body->setAnchorPoint(Vec2(0.5f, 0.0f));
    addProtectedChild(_body);

    setColor(Color3B(52, 65, 87));
    onScrolled(Vec2());
    // With auto-hide on by default, this call leaves the bar visible and its countdown running.
    // The next two steps undo both so that a new bar starts hidden, and must stay after it.
    setDisplayedOpacity(0);
    _autoHideRemainingTime = 0.0f;
    // Body and caps are laid out upright; the quarter turn makes the length run along x.
    if (_direction == ScrollView::Direction::Horizontal)
        setRotation(90.0f);
    return true;
}

void ScrollViewBar::setDisplayedOpacity(uint8_t opacity)
{
    // This class's setOpacity only stores the target strength, so the base version is called to
    // change what is drawn.
    ProtectedNode::setOpacity(opacity);
}

void ScrollViewBar::onEnter()
{
    ProtectedNode::onEnter();
    scheduleUpdate();
}

// The margins are only stored here; the bar moves to them the next time onScrolled runs.
void ScrollViewBar::setPositionFromCorner(const Vec2& positionFromCorner)
{
    if (_direction == ScrollView::Direction::Vertical)
    {
        _marginFromBoundary = positionFromCorner.x;
        _marginForLength = positionFromCorner.y;
    }
    else
    {
        _marginForLength = positionFromCorner.x;
        _marginFromBoundary = positionFromCorner.y;
    }
}

Vec2 ScrollViewBar::getPositionFromCorner() const
{
    if (_direction == ScrollView::Direction::Vertical)
        return Vec2(_marginFromBoundary, _marginForLength);
    return Vec2(_marginForLength, _marginFromBoundary);
}

void ScrollViewBar::setWidth(float width)
{
    const float scale = width / _body->getContentSize().width;
    _body->setScaleX(scale);
    _upperHalfCircle->setScale(scale);
    // Negative on both axes is a half turn, so this cap still points away from the body.
    _lowerHalfCircle->setScale(-scale);
}

float ScrollViewBar::getWidth() const
{
    return _body->getBoundingBox().size.width;
}

void ScrollViewBar::setAutoHideEnabled(bool autoHideEnabled)
{
    if (_autoHideEnabled == autoHideEnabled)
        return;
    _autoHideEnabled = autoHideEnabled;
    if (!_autoHideEnabled)
        setDisplayedOpacity(255);
    else if (!_touching && _autoHideRemainingTime <= 0.0f)
        setDisplayedOpacity(0);
}

void ScrollViewBar::update(float dt)
{
    if (!_autoHideEnabled || _autoHideRemainingTime <= 0.0f || _touching)
        return;
    _autoHideRemainingTime -= dt;
    if (_autoHideTime >= _autoHideRemainingTime)
    {
        if (_autoHideRemainingTime < 0.0f)
            _autoHideRemainingTime = 0.0f;
        // The fade is linear: with _opacity at 102, half of _autoHideTime left shows about 51.
        const int shown = static_cast<int>(_opacity * _autoHideRemainingTime / _autoHideTime);
        setDisplayedOpacity(static_cast<uint8_t>(shown & 0xff));
    }
}

void ScrollViewBar::onTouchBegan()
{
    if (_autoHideEnabled)
        _touching = true;
}

void ScrollViewBar::onTouchEnded()
{
    if (!_autoHideEnabled)
        return;
    _touching = false;
    // A release restarts the fade only for a bar that is still showing; a tap does not bring back
    // a hidden one.
    if (_autoHideRemainingTime > 0.0f)
        _autoHideRemainingTime = _autoHideTime;
}

void ScrollViewBar::setLength(float length)
{
    const float height = _body->getTextureRect().size.height;
    _body->setScaleY(length / height);
    // The body is anchored at its foot and grows upwards, so the upper cap has to follow its top
    // edge.
    _upperHalfCircle->setPositionY(_body->getPositionY() + length);
}

void ScrollViewBar::onScrolled(const Vec2& outOfBoundary)
{
    if (_autoHideEnabled)
    {
        _autoHideRemainingTime = _autoHideTime;
        setDisplayedOpacity(_opacity);
    }

    float inner = 0.0f;
    float view = 0.0f;
    float out = 0.0f;
    float offset = 0.0f;
    // Without a parent or container the values below stay 0 and the bar gets no length.
    if (Layout* container = _parent ? _parent->getInnerContainer() : nullptr)
    {
        if (_direction == ScrollView::Direction::Vertical)
        {
            inner = container->getContentSize().height;
            view = _parent->getContentSize().height;
            out = outOfBoundary.y;
            offset = -container->getPositionY();
        }
        else if (_direction == ScrollView::Direction::Horizontal)
        {
            inner = container->getContentSize().width;
            view = _parent->getContentSize().width;
            out = outOfBoundary.x;
            offset = -container->getPositionX();
        }
    }

    // A view of 100 over a container of 400 with end margins of 20 gives a length of 60 * 100 /
    // 400 = 15. Pulled 10 out of bounds, the divisor grows to 600 and the length drops to 10.
    float denominator = inner;
    if (out != 0.0f)
        denominator += std::fabs(out) * kScrollViewBarFastShrink;
    // An empty view has an empty container: a bar of no length at the margin.
    const float length =
        denominator == 0.0f ? 0.0f : std::fabs(view - 2.0f * _marginForLength) * (view / denominator);

    float track = inner - view;
    if (out != 0.0f)
        track += std::fabs(out);
    // Equal sizes leave no track, so the bar rests at its near margin. The clamp keeps it between
    // the margins when the container is out of bounds.
    float ratio = 0.0f;
    if (track != 0.0f)
        ratio = std::fmin(std::fmax(offset / track, 0.0f), 1.0f);
    // In the same example a container at -150 is halfway along its track of 300, so the bar sits
    // at (100 - 15 - 40) * 0.5 + 20 = 42.5.
    const float position = (view - length - 2.0f * _marginForLength) * ratio + _marginForLength;

    setLength(length);
    if (_direction == ScrollView::Direction::Vertical)
        setPosition(Vec2((_parent ? _parent->getContentSize().width : 0.0f) - _marginFromBoundary, position));
    else if (_direction == ScrollView::Direction::Horizontal)
        setPosition(Vec2(position, _marginFromBoundary));
}

} // namespace ui
} // namespace ax
