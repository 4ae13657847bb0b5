/*
 * Shows a movable, scalable container node through a fixed-size window, and turns touches into
 * scrolling and zooming. A moving touch becomes an offset that setContentOffset applies and
 * reports to the delegate; letting go leaves a scheduled step that carries the last distance on
 * until it fades or passes an edge, after which relocateContainer brings the container back in
 * bounds. Two touches go through setZoomScale, which keeps one point in place while the scale
 * changes. The allowed offsets come from the container's anchor, scale and size against the view
 * size, so they follow every zoom. Drawing is bracketed by two render callbacks that set the
 * scissor rectangle and put the earlier state back.
 */
#include "engine/ui/extension/ScrollView.h"

#include "engine/2d/ActionComposite.h"
#include "engine/2d/ActionInstant.h"
#include "engine/2d/ActionTransform.h"
#include "engine/2d/Camera.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/base/GLView.h"
#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Touch.h"
#include "engine/fonts/Device.h"
#include "engine/renderer/Renderer.h"
#include "engine/ui/extension/ScrollViewDelegate.h"

#include <algorithm>
#include <cmath>

namespace ax::extension
{

namespace
{

// Applied once per scheduled step, not per second, so the glide depends on the frame rate.
// Released at 20 units a step, the container slows to under 1 unit after 59 steps, having moved
// about 380 units.
constexpr float kExtScrollDeaccelerateRate = 0.95f;
// Units per step: inertia ends when both axes are at or below this.
constexpr float kExtScrollDeaccelerateDistance = 1.0f;
constexpr float kExtScrollBounceDuration = 0.15f;
// Share of the view size that inertia may overshoot an edge before it is stopped, see updateInset.
constexpr float kExtScrollInsetRatio = 0.2f;
// With the container already past an edge, a finger move of 10 units shifts it by 3.5.
constexpr float kExtScrollOutsideDamping = 0.35f;
// Inches a finger travels before a touch becomes a drag.
constexpr float kExtScrollMoveInch = 7.0f / 160.0f;

// The direction is a plain int, so a value outside the enum allows both axes here, while
// relocateContainer and the inertia step test for the named directions.
bool extScrollAllowsX(int direction)
{
    return direction != ScrollView::VERTICAL;
}

bool extScrollAllowsY(int direction)
{
    return direction != ScrollView::HORIZONTAL;
}

} // namespace

ScrollView* ScrollView::create()
{
    auto* view = new ScrollView();
    if (!view->init())
    {
        // Not autoreleased yet, so the one reference from construction is still ours and a plain
        // delete is right.
        delete view;
        return nullptr;
    }
    // The caller gets a view it does not own: it has to be retained or added to a parent before
    // the pool drains.
    view->autorelease();
    return view;
}

ScrollView* ScrollView::create(const Size& size, Node* container)
{
    auto* view = new ScrollView();
    if (!view->initWithViewSize(size, container))
    {
        delete view;
        return nullptr;
    }
    view->autorelease();
    return view;
}

ScrollView::ScrollView() = default;

// The container, the touches and the listener can all outlive the view, so everything that points
// back here or was retained here is undone by hand. The container goes last because
// clearAnimatedScroll still needs it to stop the move.
ScrollView::~ScrollView()
{
    // The running move's end step would call back into this view.
    clearAnimatedScroll();
    for (Touch* touch : _touches)
        touch->release();
    _touches.clear();
    if (_touchListener && _eventDispatcher)
        _eventDispatcher->removeEventListener(_touchListener);
    _touchListener = nullptr;
    holdContainer(nullptr);
}

bool ScrollView::init()
{
    return initWithViewSize(Size(200, 200), nullptr);
}

// Puts the settings back to their defaults, the delegate included, so the delegate, direction and
// zoom limits have to be set after this call. Without a usable container it makes a layer of its
// own.
bool ScrollView::initWithViewSize(const Size& size, Node* container)
{
    if (!Layer::init())
        return false;
    // Called again on a live view, a refused container leaves the one it has.
    if (container && refusesContainer(container, "ScrollView::initWithViewSize"))
        container = _container;
    if (!container)
    {
        container = Layer::create();
        // With the anchor respected and set to the lower left corner, the container's position is
        // the scroll offset itself and its upper bound is 0.
        container->setIgnoreAnchorPointForPosition(false);
        container->setAnchorPoint(Vec2(0.0f, 0.0f));
    }
    // Has to come before addChild below: addChild tells the container from ordinary content by
    // comparing it with _container, and would otherwise treat it as any other child.
    holdContainer(container);
    setViewSize(size);
    setTouchEnabled(true);
    _touches.reserve(15);
    _delegate = nullptr;
    _bounceable = true;
    _clippingToBounds = true;
    _direction = BOTH;
    _container->setPosition(Vec2(0.0f, 0.0f));
    _touchLength = 0.0f;
    if (_container->getParent() != this)
        addChild(_container);
    _minScale = 1.0f;
    _maxScale = 1.0f;
    return true;
}

// Swaps the container and drops the content of the old one. A null or refused node changes
// nothing.
void ScrollView::setContainer(Node* container)
{
    if (!container || refusesContainer(container, "ScrollView::setContainer"))
        return;
    // The old container may be the new one's last owner among the children.
    RefPtr<Node> keep(container);
    if (_container)
        _container->removeAllChildrenWithCleanup(true);
    Node* old = _container;
    _container = nullptr;
    Layer::removeAllChildrenWithCleanup(true);
    // Put back only so that holdContainer gives up the reference to the old container; it has
    // already left the child list.
    _container = old;
    holdContainer(container);
    _container->setIgnoreAnchorPointForPosition(false);
    _container->setAnchorPoint(Vec2(0.0f, 0.0f));
    addChild(_container);
    setViewSize(_viewSize);
}

bool ScrollView::refusesContainer(const Node* container, std::string_view operation) const
{
    // A child of the view or of its container is set free before it is added.
    const Node* parent = container->getParent();
    // setContainer empties the old container and the view before it adds the new node, so a parent
    // among these two is gone by then and is no ground for refusal.
    const bool freedFirst = parent && (parent == this || (_container && parent == _container));
    if (!freedFirst && refuseChild(this, container, operation))
        return true;
    // Each view holds its container apart from its children, so the chain of containers is
    // not the parent chain: a view taken out of another may still be that one's container.
    auto next = [](const Node* node) -> const Node*
    {
        const auto* view = dynamic_cast<const ScrollView*>(node);
        return view ? view->_container : nullptr;
    };
    // A second cursor at twice the pace meets the first on a chain that loops elsewhere.
    const Node* fast = container;
    for (const Node* node = container; node; node = next(node))
    {
        fast = fast ? next(fast) : nullptr;
        fast = fast ? next(fast) : nullptr;
        // Compares the fast cursor with the slow one's next stop. For containers A and B that hold
        // each other, the first round has fast at A and next at B; the second has both at A and
        // ends the walk. On a chain that ends, fast is always further along than the slow cursor's
        // next stop or already null, so they cannot match.
        if (node == this || (fast && fast == next(node)))
        {
            AXLOGE("{}{}: refused node tag {} named \"{}\" as the container of node tag {}: its containers "
                   "lead back to a view they hold; the old container stays\n",
                   operation, container->getTag(), container->getName(), getTag());
            return true;
        }
    }
    return false;
}

// Retains the new node before releasing the old one, so passing the container already held cannot
// destroy it midway. Null just lets go.
void ScrollView::holdContainer(Node* container)
{
    // Held apart from the child list: a script may take the container out of the view.
    if (container)
        container->retain();
    if (_container)
        _container->release();
    _container = container;
}

void ScrollView::setViewSize(const Size& size)
{
    _viewSize = size;
    // Calls the node's version by name because this class's own setContentSize resizes the
    // container instead.
    Node::setContentSize(size);
}

Vec2 ScrollView::getContentOffset() const
{
    return _container ? _container->getPosition() : Vec2();
}

// Every immediate move ends here, from dragging, inertia and zooming alike. The bounds are
// enforced only when bouncing is off, and only for immediate moves: the animated form hands over
// before the clamp.
void ScrollView::setContentOffset(const Vec2& offset, bool animated)
{
    if (animated)
    {
        setContentOffsetInDuration(offset, kExtScrollBounceDuration);
        return;
    }
    if (!_container)
        return;
    Vec2 position = offset;
    if (!_bounceable)
    {
        const Vec2 minOffset = minContainerOffset();
        const Vec2 maxOffset = maxContainerOffset();
        // Where the content is smaller than the view, the minimum lies above the maximum; the
        // outer max then lets the minimum win.
        position.x = std::max(minOffset.x, std::min(maxOffset.x, position.x));
        position.y = std::max(minOffset.y, std::min(maxOffset.y, position.y));
    }
    _container->setPosition(position);
    if (_delegate)
        _delegate->scrollViewDidScroll(this);
}

// Runs a move on the container followed by a callback, while a scheduled step tells the delegate
// about each frame in between.
void ScrollView::setContentOffsetInDuration(const Vec2& offset, float dt)
{
    if (!_container)
        return;
    // Two moves on one container would pull against each other. The pointer also stays set after a
    // move has run out, so the next call passes through the stop as well and the delegate hears
    // one extra scroll.
    if (_animatedScrollAction)
        stopAnimatedContentOffset();
    auto* move = MoveTo::create(dt, offset);
    auto* expire = CallFuncN::create([this](Node* node) { stoppedAnimatedScroll(node); });
    Action* sequence = Sequence::create(move, expire);
    if (!move || !expire || !sequence)
        return;
    _animatedScrollAction = _container->runAction(sequence);
    // Our own reference keeps the pointer valid after the action has finished, so
    // clearAnimatedScroll can still pass it to stopAction.
    _animatedScrollAction->retain();
    schedule(static_cast<Selector>(&ScrollView::performedAnimatedScroll));
}

// Stops the move without telling the delegate, which is why the destructor uses this and not
// stopAnimatedContentOffset.
void ScrollView::clearAnimatedScroll()
{
    if (!_animatedScrollAction)
        return;
    if (_container)
        _container->stopAction(_animatedScrollAction);
    _animatedScrollAction->release();
    _animatedScrollAction = nullptr;
}

void ScrollView::stopAnimatedContentOffset()
{
    if (!_animatedScrollAction)
        return;
    clearAnimatedScroll();
    unschedule(static_cast<Selector>(&ScrollView::performedAnimatedScroll));
    if (_delegate)
        _delegate->scrollViewDidScroll(this);
}

void ScrollView::performedAnimatedScroll(float /*dt*/)
{
    if (_dragging)
    {
        // A drag reports its own offsets through setContentOffset, so the per-frame notification
        // gives way to it.
        unschedule(static_cast<Selector>(&ScrollView::performedAnimatedScroll));
        return;
    }
    if (_delegate)
        _delegate->scrollViewDidScroll(this);
}

void ScrollView::stoppedAnimatedScroll(Node* /*node*/)
{
    unschedule(static_cast<Selector>(&ScrollView::performedAnimatedScroll));
    if (_delegate)
        _delegate->scrollViewDidScroll(this);
}

float ScrollView::getZoomScale() const
{
    return _container ? _container->getScale() : 1.0f;
}

// Scales the container about a fixed point: the view's centre, or the stored touch point once a
// pinch has set a length. The scale is held between _minScale and _maxScale, so with limits 1 and
// 2 a request for 3 gives 2. The delegate hears the zoom first, then the scroll from the offset
// correction.
void ScrollView::setZoomScale(float scale)
{
    if (!_container || _container->getScale() == scale)
        return;
    Vec2 center;
    if (_touchLength == 0.0f)
        center = convertToWorldSpace(Vec2(_viewSize.width * 0.5f, _viewSize.height * 0.5f));
    else
        center = _touchPoint;
    // Remembers which container point lies under the centre. After scaling, the distance that
    // point has drifted is added to the offset, so it returns to where it was.
    const Vec2 oldCenter = _container->convertToNodeSpace(center);
    _container->setScale(std::max(_minScale, std::min(_maxScale, scale)));
    const Vec2 newCenter = _container->convertToWorldSpace(oldCenter);
    const Vec2 offset = center - newCenter;
    if (_delegate)
        _delegate->scrollViewDidZoom(this);
    setContentOffset(_container->getPosition() + offset, false);
}

void ScrollView::setZoomScale(float scale, bool animated)
{
    if (animated)
        setZoomScaleInDuration(scale, kExtScrollBounceDuration);
    else
        setZoomScale(scale);
}

void ScrollView::setZoomScaleInDuration(float scale, float dt)
{
    // Written as a negation so that a NaN duration also takes the immediate path.
    if (!(dt > 0.0f))
    {
        setZoomScale(scale);
        return;
    }
    if (!_container || _container->getScale() == scale)
        return;
    // The action feeds its values to updateTweenAction, so each step passes the clamp and the
    // offset correction of setZoomScale.
    if (auto* tween = ActionTween::create(dt, "zoomScale", _container->getScale(), scale))
        runAction(tween);
}

void ScrollView::updateTweenAction(float value, std::string_view /*key*/)
{
    setZoomScale(value);
}

// Replaces the old listener, so enabling twice does not leave two. The new one swallows touches
// again, whatever setSwallowTouches had chosen before.
void ScrollView::setTouchEnabled(bool enabled)
{
    if (_touchListener)
    {
        if (_eventDispatcher)
            _eventDispatcher->removeEventListener(_touchListener);
        _touchListener = nullptr;
    }
    if (enabled)
    {
        auto* listener = EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(true);
        listener->onTouchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
        listener->onTouchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
        listener->onTouchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
        listener->onTouchCancelled = [this](Touch* touch, Event* event) { onTouchCancelled(touch, event); };
        _touchListener = listener;
        if (_eventDispatcher)
            _eventDispatcher->addEventListenerWithSceneGraphPriority(listener, this);
    }
    else
    {
        _dragging = false;
        _touchMoved = false;
        // With the listener gone no end event will arrive for these touches, so their references
        // are dropped here.
        for (Touch* touch : _touches)
            touch->release();
        _touches.clear();
    }
}

void ScrollView::setSwallowTouches(bool swallow)
{
    if (_touchListener)
        _touchListener->setSwallowTouches(swallow);
}

// The largest offset, at which the container's left and bottom edges meet the view's. With anchor
// 0 it is 0 on both axes.
Vec2 ScrollView::maxContainerOffset() const
{
    if (!_container)
        return Vec2();
    const Vec2 anchor =
        _container->isIgnoreAnchorPointForPosition() ? Vec2(0.0f, 0.0f) : _container->getAnchorPoint();
    const Size& size = _container->getContentSize();
    return Vec2(anchor.x * _container->getScaleX() * size.width,
                anchor.y * _container->getScaleY() * size.height);
}

// The smallest offset, at which the container's right and top edges meet the view's. For a view
// 200 wide and a container 500 wide with anchor 0, it is 200 - 500 = -300; at scale 2 it is 200 -
// 1000 = -800.
Vec2 ScrollView::minContainerOffset() const
{
    if (!_container)
        return Vec2();
    const Vec2 anchor =
        _container->isIgnoreAnchorPointForPosition() ? Vec2(0.0f, 0.0f) : _container->getAnchorPoint();
    const Size& size = _container->getContentSize();
    return Vec2(_viewSize.width - (1.0f - anchor.x) * _container->getScaleX() * size.width,
                _viewSize.height - (1.0f - anchor.y) * _container->getScaleY() * size.height);
}

// Widens the bounds for the inertia step: in a view 200 wide, offsets from -300 to 0 become -340
// to 40. The result is stored, so a change of scale or view size takes effect only when this runs
// again; setContentSize does so by itself.
void ScrollView::updateInset()
{
    if (!_container)
        return;
    const Vec2 inset(_viewSize.width * kExtScrollInsetRatio, _viewSize.height * kExtScrollInsetRatio);
    _maxInset = maxContainerOffset() + inset;
    _minInset = minContainerOffset() - inset;
}

bool ScrollView::isNodeVisible(Node* node) const
{
    if (!node || !_container)
        return false;
    const Vec2 offset = getContentOffset();
    const float scale = getZoomScale();
    // The window in the container's own coordinates: offset -300 at scale 2 in a view 200 wide
    // covers 150 to 250. Bounding boxes are in parent coordinates, so the answer holds for direct
    // children of the container. Boxes that only touch the edge count as visible.
    const Rect viewRect(-offset.x / scale, -offset.y / scale, _viewSize.width / scale,
                        _viewSize.height / scale);
    const Rect box = node->getBoundingBox();
    return !(box.getMaxX() < viewRect.getMinX() || viewRect.getMaxX() < box.getMinX() ||
             box.getMaxY() < viewRect.getMinY() || viewRect.getMaxY() < box.getMinY());
}

bool ScrollView::hasVisibleParents() const
{
    // A node's visible flag says nothing about its ancestors, so a hidden parent has to be looked
    // for here, or a view that is not drawn would still take touches.
    for (const Node* parent = getParent(); parent; parent = parent->getParent())
        if (!parent->isVisible())
            return false;
    return true;
}

// Reaches the container and its direct children; deeper nodes are not walked.
void ScrollView::pause(Object* /*sender*/)
{
    if (!_container)
        return;
    _container->pause();
    for (Node* child : _container->getChildren())
        child->pause();
}

void ScrollView::resume(Object* /*sender*/)
{
    if (!_container)
        return;
    for (Node* child : _container->getChildren())
        child->resume();
    _container->resume();
}

void ScrollView::setContentSize(const Size& size)
{
    // Without a container there is nothing to size, so the call is dropped; the view's own node
    // size is set through setViewSize.
    if (!_container)
        return;
    _container->setContentSize(size);
    updateInset();
}

const Size& ScrollView::getContentSize() const
{
    return _container ? _container->getContentSize() : Node::getContentSize();
}

// Content goes into the container; only the container itself, null, or a child added before a
// container exists goes to the view's own list. The other forms and removeChild route in the same
// way.
void ScrollView::addChild(Node* child)
{
    if (child && _container && child != _container)
        _container->addChild(child);
    else
        Layer::addChild(child);
}

void ScrollView::addChild(Node* child, int localZOrder)
{
    if (child && _container && child != _container)
        _container->addChild(child, localZOrder);
    else
        Layer::addChild(child, localZOrder);
}

void ScrollView::addChild(Node* child, int localZOrder, int tag)
{
    if (child && _container && child != _container)
        _container->addChild(child, localZOrder, tag);
    else
        Layer::addChild(child, localZOrder, tag);
}

void ScrollView::addChild(Node* child, int localZOrder, std::string_view name)
{
    if (child && _container && child != _container)
        _container->addChild(child, localZOrder, name);
    else
        Layer::addChild(child, localZOrder, name);
}

void ScrollView::removeChild(Node* child, bool cleanup)
{
    if (child && _container && child != _container)
        _container->removeChild(child, cleanup);
    else
        Layer::removeChild(child, cleanup);
}

void ScrollView::removeAllChildrenWithCleanup(bool cleanup)
{
    if (_container)
        _container->removeAllChildrenWithCleanup(cleanup);
    // The container stays: every other operation reads it, and it is the view's only way to
    // show anything again.
    Layer::removeAllChildrenWithCleanup(cleanup);
    // The view's own reference has kept the container alive through the removal. The layer's
    // version is called directly.
    if (_container)
        Layer::addChild(_container);
}

void ScrollView::relocateContainer(bool animated)
{
    if (!_container)
        return;
    const Vec2 oldPoint = _container->getPosition();
    const Vec2 minOffset = minContainerOffset();
    const Vec2 maxOffset = maxContainerOffset();
    Vec2 point = oldPoint;
    // The two axes nest min and max differently on purpose of outcome when content is smaller than
    // the view. With a view of 200, content of 120 and anchor 0, the bounds are min 80 and max 0:
    // x settles at 0, the left edge, and y at 80, so the content sits at the top.
    if (_direction == BOTH || _direction == HORIZONTAL)
        point.x = std::min(maxOffset.x, std::max(minOffset.x, point.x));
    if (_direction == BOTH || _direction == VERTICAL)
        point.y = std::max(minOffset.y, std::min(maxOffset.y, point.y));
    if (point.x != oldPoint.x || point.y != oldPoint.y)
        setContentOffset(point, animated);
}

void ScrollView::deaccelerateScrolling(float /*dt*/)
{
    // A new touch sets _dragging, and the glide then ends itself on its next step.
    if (_dragging || !_container)
    {
        unschedule(static_cast<Selector>(&ScrollView::deaccelerateScrolling));
        return;
    }
    _container->setPosition(_container->getPosition() + _scrollDistance);
    const Vec2 maxInset = _bounceable ? _maxInset : maxContainerOffset();
    const Vec2 minInset = _bounceable ? _minInset : minContainerOffset();
    _scrollDistance = _scrollDistance * kExtScrollDeaccelerateRate;
    // The position is already set; this second pass clamps it when bouncing is off and notifies
    // the delegate.
    setContentOffset(_container->getPosition(), false);

    const Vec2 position = _container->getPosition();
    const bool slow = std::fabs(_scrollDistance.x) <= kExtScrollDeaccelerateDistance &&
                      std::fabs(_scrollDistance.y) <= kExtScrollDeaccelerateDistance;
    // Equality counts as past the edge: with bouncing off the clamp leaves the container exactly
    // on the bound, and the glide has to end there too.
    const bool pastY = (_direction == VERTICAL || _direction == BOTH) &&
                       (position.y >= maxInset.y || position.y <= minInset.y);
    const bool pastX = (_direction == HORIZONTAL || _direction == BOTH) &&
                       (position.x >= maxInset.x || position.x <= minInset.x);
    if (slow || pastY || pastX)
    {
        unschedule(static_cast<Selector>(&ScrollView::deaccelerateScrolling));
        relocateContainer(true);
    }
}

Rect ScrollView::getViewRect() const
{
    Vec2 origin = convertToWorldSpace(Vec2(0.0f, 0.0f));
    float scaleX = getScaleX();
    float scaleY = getScaleY();
    // Multiplies the scales up to the root. Rotation is not part of the size, so the rectangle is
    // always axis-aligned.
    for (const Node* parent = getParent(); parent; parent = parent->getParent())
    {
        scaleX *= parent->getScaleX();
        scaleY *= parent->getScaleY();
    }
    // In a mirrored view the local origin is the right edge. With scale -1, width 200 and origin
    // 300, the rectangle becomes x 100, width 200.
    if (scaleX < 0.0f)
    {
        origin.x += _viewSize.width * scaleX;
        scaleX = -scaleX;
    }
    if (scaleY < 0.0f)
    {
        origin.y += _viewSize.height * scaleY;
        scaleY = -scaleY;
    }
    return Rect(origin.x, origin.y, _viewSize.width * scaleX, _viewSize.height * scaleY);
}

bool ScrollView::onTouchBegan(Touch* touch, Event* /*event*/)
{
    if (!isVisible() || !hasVisibleParents() || !touch || !_container)
        return false;
    // Once a drag has moved, further fingers are refused, so a scroll cannot turn into a pinch
    // halfway.
    if (_touches.size() > 2 || _touchMoved || !getViewRect().containsPoint(touch->getLocation()))
        return false;
    if (std::find(_touches.begin(), _touches.end(), touch) == _touches.end())
    {
        // Held until forgetTouch, since later events are matched by pointer.
        touch->retain();
        _touches.push_back(touch);
    }
    if (_touches.size() == 1)
    {
        _touchPoint = convertTouchToNodeSpace(touch);
        _dragging = true;
        _scrollDistance = Vec2(0.0f, 0.0f);
        _touchMoved = false;
        _touchLength = 0.0f;
    }
    else if (_touches.size() == 2)
    {
        const Vec2 first = _touches[0]->getLocation();
        const Vec2 second = _touches[1]->getLocation();
        _touchPoint = convertToNodeSpace((first + second) * 0.5f);
        _touchLength =
            (_container->convertToNodeSpace(first) - _container->convertToNodeSpace(second)).length();
        // Stays off when one of the two fingers lifts, so the remaining finger does not start to
        // scroll.
        _dragging = false;
    }
    return true;
}

void ScrollView::onTouchMoved(Touch* touch, Event* /*event*/)
{
    if (!isVisible() || !_container)
        return;
    if (std::find(_touches.begin(), _touches.end(), touch) == _touches.end())
        return;
    if (_touches.size() == 1 && _dragging)
    {
        // Measured in the view's space, not the container's, so moving the container does not
        // disturb the next reading.
        const Vec2 newPoint = convertTouchToNodeSpace(_touches[0]);
        Vec2 moveDistance = newPoint - _touchPoint;
        float distance = 0.0f;
        if (_direction == VERTICAL)
            distance = moveDistance.y;
        else if (_direction == HORIZONTAL)
            distance = moveDistance.x;
        else
            distance = moveDistance.length();

        const Vec2 position = _container->getPosition();
        const Vec2 minOffset = minContainerOffset();
        const Vec2 maxOffset = maxContainerOffset();
        if (extScrollAllowsX(_direction) && (position.x < minOffset.x || position.x > maxOffset.x))
            moveDistance.x *= kExtScrollOutsideDamping;
        if (extScrollAllowsY(_direction) && (position.y < minOffset.y || position.y > maxOffset.y))
            moveDistance.y *= kExtScrollOutsideDamping;

        if (!_touchMoved)
        {
            // Turns points into pixels and then inches. At 160 dpi and a view scale of 2, 3 points
            // are 6 pixels or 0.0375 inch and remain a tap; 4 points are 0.05 inch and start the
            // drag. Returning early leaves _touchPoint alone, so slow small moves add up.
            float scale = 1.0f;
            Director* director = _director ? _director : Director::getInstance();
            if (GLView* view = director->getGLView())
                scale = (view->getScaleX() + view->getScaleY()) / 2.0f;
            const float dpi = static_cast<float>(Device::getDPI());
            if (std::fabs(distance * scale / dpi) < kExtScrollMoveInch)
                return;
            // The move that crosses the threshold only starts the drag.
            moveDistance = Vec2(0.0f, 0.0f);
        }
        _touchPoint = newPoint;
        _touchMoved = true;
        if (_direction == HORIZONTAL)
            moveDistance.y = 0.0f;
        else if (_direction == VERTICAL)
            moveDistance.x = 0.0f;
        // Kept as the starting speed of the inertia, should the finger lift after this move.
        _scrollDistance = moveDistance;
        setContentOffset(_container->getPosition() + moveDistance, false);
    }
    else if (_touches.size() == 2 && !_dragging)
    {
        // Two touches at one point give no length to zoom from.
        if (_touchLength == 0.0f)
            return;
        const float length = (_container->convertToNodeSpace(_touches[0]->getLocation()) -
                              _container->convertToNodeSpace(_touches[1]->getLocation()))
                                 .length();
        // Both lengths are in container space, which shrinks as the zoom grows, so multiplying by
        // the current scale cancels that. Start at scale 1 with length 100 and spread to 150: the
        // scale becomes 1.5. The same fingers then measure 100, and 1.5 * 100 / 100 stays 1.5.
        setZoomScale(getZoomScale() * length / _touchLength);
    }
}

void ScrollView::onTouchEnded(Touch* touch, Event* /*event*/)
{
    if (!isVisible())
        return;
    auto held = std::find(_touches.begin(), _touches.end(), touch);
    if (held == _touches.end())
        return;
    // Has to be decided before forgetTouch, which clears _touchMoved with the last touch.
    if (_touches.size() == 1 && _touchMoved)
        schedule(static_cast<Selector>(&ScrollView::deaccelerateScrolling));
    forgetTouch(held);
}

void ScrollView::forgetTouch(std::vector<Touch*>::iterator held)
{
    // The pointer is copied first because erase invalidates the iterator.
    Touch* touch = *held;
    _touches.erase(held);
    touch->release();
    if (_touches.empty())
    {
        _dragging = false;
        _touchMoved = false;
    }
}

// Unlike a normal end, a cancelled touch starts no inertia.
void ScrollView::onTouchCancelled(Touch* touch, Event* /*event*/)
{
    if (!isVisible())
        return;
    auto held = std::find(_touches.begin(), _touches.end(), touch);
    if (held != _touches.end())
        forgetTouch(held);
}

bool ScrollView::clippingTargets(GLView*& view, Renderer*& renderer) const
{
    if (!_clippingToBounds)
        return false;
    Director* director = _director ? _director : Director::getInstance();
    view = director->getGLView();
    renderer = director->getRenderer();
    return view && renderer;
}

void ScrollView::onBeforeDraw()
{
    GLView* view = nullptr;
    Renderer* renderer = nullptr;
    if (!clippingTargets(view, renderer))
        return;
    // Set anew for each draw; true means an outer scissor was active and onAfterDraw has to put
    // its rectangle back rather than switch the test off.
    _scissorRestored = false;
    const Rect frame = getViewRect();
    if (view->isScissorEnabled())
    {
        _scissorRestored = true;
        _parentScissorRect = view->getScissorRect();
        // Clips to the overlap with the outer rectangle, so a nested view cannot draw outside its
        // parent: 0 to 200 outside and 150 to 300 inside leaves 150 to 200.
        const float left = std::max(frame.getMinX(), _parentScissorRect.getMinX());
        const float right = std::min(frame.getMaxX(), _parentScissorRect.getMaxX());
        const float bottom = std::max(frame.getMinY(), _parentScissorRect.getMinY());
        const float top = std::min(frame.getMaxY(), _parentScissorRect.getMaxY());
        if (left <= right && bottom <= top)
            view->setScissorInPoints(left, bottom, right - left, top - bottom);
    }
    else
    {
        renderer->setScissorTest(true);
        view->setScissorInPoints(frame.origin.x, frame.origin.y, frame.size.width, frame.size.height);
    }
}

void ScrollView::onAfterDraw()
{
    GLView* view = nullptr;
    Renderer* renderer = nullptr;
    if (!clippingTargets(view, renderer))
        return;
    if (_scissorRestored)
        view->setScissorInPoints(_parentScissorRect.origin.x, _parentScissorRect.origin.y,
                                 _parentScissorRect.size.width, _parentScissorRect.size.height);
    else
        renderer->setScissorTest(false);
}

// Queues the scissor setup, the children and the scissor reset in that order; both callbacks share
// one global order so that they enclose the content. The matrix push is matched by the pop at the
// end, so no return may be added in between.
void ScrollView::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (!isVisible() || !renderer)
        return;
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    Director* director = _director ? _director : Director::getInstance();
    director->pushMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
    director->loadMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW, _modelViewTransform);

    // The steps run when the renderer reaches them: they hold the view until then.
    renderer->addCallbackCommand([self = RefPtr<ScrollView>(this)]() { self->onBeforeDraw(); },
                                 _globalZOrder);
    // The index carries over into the second loop: children with a negative local order are
    // visited before the view's own draw, the rest after it. This relies on _children being in
    // ascending order.
    size_t i = 0;
    for (; i < _children.size(); ++i)
    {
        Node* child = _children[i];
        if (!child || child->getLocalZOrder() >= 0)
            break;
        child->visit(renderer, _modelViewTransform, flags);
    }
    if (isVisitableByVisitingCamera())
        draw(renderer, _modelViewTransform, flags);
    for (; i < _children.size(); ++i)
        if (Node* child = _children[i])
            child->visit(renderer, _modelViewTransform, flags);
    renderer->addCallbackCommand([self = RefPtr<ScrollView>(this)]() { self->onAfterDraw(); }, _globalZOrder);

    director->popMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
}

} // namespace ax::extension
