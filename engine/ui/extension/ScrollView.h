#pragma once

#include "engine/2d/ActionTween.h"
#include "engine/2d/Layer.h"

#include <string_view>
#include <vector>

namespace ax
{
class Action;
class Event;
class EventListenerTouchOneByOne;
class GLView;
class Renderer;
class Touch;
} // namespace ax

namespace ax::extension
{

class ScrollViewDelegate;

// A window of a given view size onto a container node that may be larger: one touch drags
// the container (damped past its edges, with inertia after release), two touches zoom it,
// and drawing is clipped to the view with the scissor test.
//
// - The container is the view's only own child; every other child added to the view goes
//   into the container. The view's content size is the container's; the view's own node size
//   is the view size.
// - The delegate is not owned and hears every offset and zoom change; the view's per-frame
//   steps (inertia, the notification during an animated scroll) stop by themselves.
// - Zoom limits start at 1 and 1: zooming does nothing until they are widened.
// - A container that addChild would refuse (the view itself, an ancestor, a node with another
//   parent, a view whose containers lead back here) is not taken: one line, and the view keeps
//   the container it has.
// - Main thread only.
class ScrollView : public Layer, public ActionTweenDelegate
{
public:
    // Directions; they differ from the ui scroll view's numbers.
    enum Direction : int
    {
        HORIZONTAL = 0,
        VERTICAL = 1,
        BOTH = 2,
    };

    static ScrollView* create();
    static ScrollView* create(const Size& size, Node* container = nullptr);

    ScrollView();
    ~ScrollView() override;

    bool init() override;
    virtual bool initWithViewSize(const Size& size, Node* container = nullptr);

    void setDelegate(ScrollViewDelegate* delegate) { _delegate = delegate; }
    ScrollViewDelegate* getDelegate() const { return _delegate; }

    Node* getContainer() const { return _container; }
    void setContainer(Node* container);

    const Size& getViewSize() const { return _viewSize; }
    void setViewSize(const Size& size);

    Vec2 getContentOffset() const;
    void setContentOffset(const Vec2& offset, bool animated = false);
    void setContentOffsetInDuration(const Vec2& offset, float dt);
    void stopAnimatedContentOffset();

    float getZoomScale() const;
    void setZoomScale(float scale);
    void setZoomScale(float scale, bool animated);
    void setZoomScaleInDuration(float scale, float dt);
    void setMinScale(float minScale) { _minScale = minScale; }
    void setMaxScale(float maxScale) { _maxScale = maxScale; }

    int getDirection() const { return _direction; }
    virtual void setDirection(int direction) { _direction = direction; }

    bool isBounceable() const { return _bounceable; }
    void setBounceable(bool bounceable) { _bounceable = bounceable; }
    bool isClippingToBounds() const { return _clippingToBounds; }
    void setClippingToBounds(bool clipping) { _clippingToBounds = clipping; }
    bool isDragging() const { return _dragging; }
    bool isTouchMoved() const { return _touchMoved; }

    bool isTouchEnabled() const { return _touchListener != nullptr; }
    void setTouchEnabled(bool enabled);
    void setSwallowTouches(bool swallow);

    Vec2 maxContainerOffset() const;
    Vec2 minContainerOffset() const;
    void updateInset();

    bool isNodeVisible(Node* node) const;
    bool hasVisibleParents() const;

    using Node::pause;
    using Node::resume;
    void pause(Object* sender);
    void resume(Object* sender);

    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);

    // The tween of the animated zoom: any key sets the zoom.
    void updateTweenAction(float value, std::string_view key) override;

    void setContentSize(const Size& size) override;
    const Size& getContentSize() const override;

    // Every form: the node's shorter forms do not pass through the longer ones.
    void addChild(Node* child) override;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, std::string_view name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;

    // The view rectangle in world space, as the clipping and the touch test use it.
    Rect getViewRect() const;

protected:
    void relocateContainer(bool animated);
    void deaccelerateScrolling(float dt);
    void performedAnimatedScroll(float dt);
    void stoppedAnimatedScroll(Node* node);
    void onBeforeDraw();
    void onAfterDraw();
    void clearAnimatedScroll();
    void holdContainer(Node* container);
    // True, with one line, when the node cannot become the container once the view's own
    // children are gone: addChild would refuse it then, or the containers it holds in turn
    // lead back to this view (sizes and offsets would ask each other for ever).
    bool refusesContainer(const Node* container, std::string_view operation) const;
    void forgetTouch(std::vector<Touch*>::iterator held);
    // The view and renderer that clipping works on; false when clipping is off or one is missing.
    bool clippingTargets(GLView*& view, Renderer*& renderer) const;

    ScrollViewDelegate* _delegate = nullptr;
    int _direction = BOTH;
    bool _dragging = false;
    Node* _container = nullptr;
    bool _touchMoved = false;
    Vec2 _maxInset;
    Vec2 _minInset;
    bool _bounceable = false;
    bool _clippingToBounds = false;
    Vec2 _scrollDistance;
    Vec2 _touchPoint;
    float _touchLength = 0.0f;
    std::vector<Touch*> _touches;
    Size _viewSize;
    float _minScale = 0.0f;
    float _maxScale = 0.0f;
    Rect _parentScissorRect;
    bool _scissorRestored = false;
    EventListenerTouchOneByOne* _touchListener = nullptr;
    Action* _animatedScrollAction = nullptr;
};

} // namespace ax::extension
