#pragma once

#include "engine/2d/ProtectedNode.h"
#include "engine/ui/LayoutParameter.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace ax
{

class Camera;
class Event;
class EventListenerKeyboard;
class EventListenerTouchOneByOne;
class Touch;

namespace ui
{

class LayoutComponent;

// What a widget's file getters return: the texture type, the name as loaded, and the plist
// (empty).
struct ResourceData
{
    int type = 0;
    std::string file;
    std::string plist;
};

// The base of every control and container: state flags and the press look, touches through
// a one-by-one listener, hit and clipping tests, the offer of every touch phase to the parent
// widget, flips, layout parameters, cloning, the size and position rules relative to the
// parent, and keyboard-style focus.
//
// - Touch is off on a new widget; setTouchEnabled(true) registers a swallowing listener.
// - Callback order of a touch: began, moves, then ended and click when it ends over the
//   widget, or canceled when it ends elsewhere or is cancelled. The widget is retained around
//   each callback, so a callback may remove (and so release) the widget.
// - A touch begins only on a visible, enabled widget whose ancestor widgets are all enabled
//   and whose ancestor nodes are all visible; the later phases of a claimed touch check nothing.
// - Size type and position type say whether the absolute or the percent form follows the
//   parent's content size; the percents take effect at onEnter and when the parent widget's
//   size changes.
class Widget : public ProtectedNode, public LayoutParameterProtocol
{
public:
    enum class FocusDirection : int
    {
        LEFT = 0,
        RIGHT = 1,
        UP = 2,
        DOWN = 3,
    };

    enum class PositionType : int
    {
        ABSOLUTE = 0,
        PERCENT = 1,
    };

    enum class SizeType : int
    {
        ABSOLUTE = 0,
        PERCENT = 1,
    };

    enum class TouchEventType : int
    {
        BEGAN = 0,
        MOVED = 1,
        ENDED = 2,
        CANCELED = 3,
    };

    enum class TextureResType : int
    {
        LOCAL = 0,
        PLIST = 1,
    };

    enum class BrightStyle : int
    {
        NONE = -1,
        NORMAL = 0,
        HIGHLIGHT = 1,
    };

    using ccWidgetTouchCallback = std::function<void(Object*, TouchEventType)>;
    using ccWidgetClickCallback = std::function<void(Object*)>;
    using ccWidgetEventCallback = std::function<void(Object*, int)>;

    // Moves the focus between the widgets of nested layouts on D-pad key releases.
    //
    // - One for all widgets, made by enableDpadNavigation(true) and destroyed by
    //   enableDpadNavigation(false) or by the destruction of the focused widget.
    // - Keys 159..162 (left, right, up, down) act on release, only while enabled and only
    //   from a first focused widget.
    class FocusNavigationController
    {
    public:
        FocusNavigationController() = default;
        ~FocusNavigationController();
        FocusNavigationController(const FocusNavigationController&) = delete;
        FocusNavigationController& operator=(const FocusNavigationController&) = delete;

        void enableFocusNavigation(bool flag);
        bool isEnabled() const { return _enableFocusNavigation; }
        void setFirstFocusedWidget(Widget* widget) { _firstFocusedWidget = widget; }
        Widget* getFirstFocusedWidget() const { return _firstFocusedWidget; }

    private:
        void addKeyboardEventListener();
        void removeKeyboardEventListener();
        void onKeypadKeyReleased(int32_t keyCode, Event* event);

        EventListenerKeyboard* _keyboardListener = nullptr;
        Widget* _firstFocusedWidget = nullptr;
        bool _enableFocusNavigation = false;
        static constexpr int _keyboardEventPriority = 1;
    };

    // An autoreleased widget, or nullptr when init fails.
    static Widget* create();

    Widget();
    ~Widget() override;

    // ---- Node ----
    std::string getDescription() const override;
    void setScaleX(float scaleX) override;
    float getScaleX() const override;
    void setScaleY(float scaleY) override;
    float getScaleY() const override;
    void setScale(float scaleX, float scaleY) override;
    void setScale(float scale) override;
    float getScale() const override;
    using Node::setPosition;
    void setPosition(const Vec2& position) override;
    void setPositionNormalized(const Vec2& position) override;
    void setContentSize(const Size& contentSize) override;
    void onEnter() override;
    void onExit() override;
    using ProtectedNode::visit;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    bool init() override;

    // ---- Widget operations, in the order subclasses override them ----
    virtual void setEnabled(bool enabled);
    virtual void setTouchEnabled(bool enabled);
    virtual void addStudioEventListener(const ccWidgetEventCallback& callback);
    virtual void setFlippedX(bool flippedX);
    virtual bool isFlippedX() const { return _flippedX; }
    virtual void setFlippedY(bool flippedY);
    virtual bool isFlippedY() const { return _flippedY; }
    virtual void setSizePercent(const Vec2& percent);
    virtual Size getLayoutSize() { return _contentSize; }
    // The content rectangle seen through the camera; hitPoint receives the intersection.
    virtual bool hitTest(const Vec2& point, const Camera* camera, Vec3* hitPoint) const;
    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);
    virtual void ignoreContentAdaptWithSize(bool ignore);
    virtual Node* getVirtualRenderer() { return this; }
    virtual Size getVirtualRendererSize() const { return _contentSize; }
    virtual Widget* findNextFocusedWidget(FocusDirection direction, Widget* current);
    // A child's touch phase offered to this widget; the base hands it on to its own parent.
    virtual void interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch);
    virtual void onSizeChanged();

    // ---- LayoutParameterProtocol ----
    LayoutParameter* getLayoutParameter() const override;

    // ---- State ----
    bool isEnabled() const { return _enabled; }
    void setBright(bool bright);
    bool isBright() const { return _bright; }
    void setBrightStyle(BrightStyle style);
    BrightStyle getBrightStyle() const { return _brightStyle; }
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return _highlight; }
    bool isTouchEnabled() const { return _touchEnabled; }
    // Ignored while there is no touch listener: the flag is the listener's.
    void setSwallowTouches(bool swallow);
    bool isSwallowTouches() const;
    void setPropagateTouchEvents(bool propagate) { _propagateTouchEvents = propagate; }
    bool isPropagateTouchEvents() const { return _propagateTouchEvents; }
    const Vec2& getTouchBeganPosition() const { return _touchBeganPosition; }
    const Vec2& getTouchMovePosition() const { return _touchMovePosition; }
    const Vec2& getTouchEndPosition() const { return _touchEndPosition; }
    void setActionTag(int tag) { _actionTag = tag; }
    int getActionTag() const { return _actionTag; }
    void setCallbackName(std::string_view name) { _callbackName = name; }
    const std::string& getCallbackName() const { return _callbackName; }
    void setCallbackType(std::string_view type) { _callbackType = type; }
    const std::string& getCallbackType() const { return _callbackType; }
    void addTouchEventListener(const ccWidgetTouchCallback& callback) { _touchEventCallback = callback; }
    void addClickEventListener(const ccWidgetClickCallback& callback) { _clickEventListener = callback; }

    float getLeftBoundary() const;
    float getBottomBoundary() const;
    float getRightBoundary() const;
    float getTopBoundary() const;

    // Every enclosing clipping layout contains the point (true when there is none).
    bool isClippingParentContainsPoint(const Vec2& point);
    // Offers a touch phase to the direct parent widget, lending it this widget's hitting camera.
    void propagateTouchEvent(TouchEventType event, Widget* sender, Touch* touch);
    // The parent when it is a widget; the nearest widget among the ancestors.
    Widget* getWidgetParent();
    Widget* getAncestorWidget();
    void setParent(Node* parent) override;
    const Camera* getHittingCamera() const { return _hittedByCamera; }
    bool isHitted() const { return _hitted; }

    // ---- Layout parameters ----
    // Null is ignored; otherwise stored under its type, which becomes the current one.
    void setLayoutParameter(LayoutParameter* parameter);
    LayoutParameter* getLayoutParameter(LayoutParameter::Type type) const;

    // ---- Size and position relative to the parent ----
    bool isIgnoreContentAdaptWithSize() const { return _ignoreSize; }
    void setUnifySizeEnabled(bool enable) { _unifySize = enable; }
    bool isUnifySizeEnabled() const { return _unifySize; }
    const Size& getCustomSize() const { return _customSize; }
    void setLayoutComponentEnabled(bool enable) { _usingLayoutComponent = enable; }
    bool isLayoutComponentEnabled() const { return _usingLayoutComponent; }
    void setSizeType(SizeType type);
    SizeType getSizeType() const { return _sizeType; }
    const Vec2& getSizePercent();
    void setPositionType(PositionType type);
    PositionType getPositionType() const { return _positionType; }
    void setPositionPercent(const Vec2& percent);
    const Vec2& getPositionPercent();
    void updateSizeAndPosition();
    void updateSizeAndPosition(const Size& parentSize);

    // ---- Colour and size updates for subclasses ----
    void updateChildrenDisplayedRGBA();
    void updateContentSizeWithTextureSize(const Size& size);

    // ---- Cloning ----
    Widget* clone();
    void copyProperties(Widget* model);

    // ---- Focus ----
    bool isFocused() const { return _focused; }
    void setFocused(bool focus);
    bool isFocusEnabled() const { return _focusEnabled; }
    void setFocusEnabled(bool enable) { _focusEnabled = enable; }
    void requestFocus();
    void dispatchFocusEvent(Widget* widgetLoseFocus, Widget* widgetGetFocus);
    // Public for scripts, which move the focus between two widgets with it.
    void onFocusChange(Widget* widgetLostFocus, Widget* widgetGetFocus);
    static Widget* getCurrentFocusedWidget() { return _focusedWidget; }
    static void enableDpadNavigation(bool enable);
    static FocusNavigationController* getFocusNavigationController() { return _focusNavigationController; }

    std::function<void(Widget*, Widget*)> onFocusChanged;
    std::function<Widget*(FocusDirection)> onNextFocusedWidget;

protected:
    virtual void initRenderer() {}
    virtual void onPressStateChangedToNormal() {}
    virtual void onPressStateChangedToPressed() {}
    virtual void onPressStateChangedToDisabled() {}
    virtual void releaseUpEvent();
    virtual void cancelUpEvent();
    virtual void adaptRenderers() {}
    virtual Widget* createCloneInstance();
    virtual void copySpecialProperties(Widget* /*model*/) {}
    virtual void copyClonedWidgetChildren(Widget* model);

    // The base behaviour of findNextFocusedWidget, which layouts also run on themselves.
    Widget* findNextFocusedWidgetFromHere(FocusDirection direction, Widget* current);
    bool isAncestorsEnabled();
    bool isAncestorsVisible(Node* node);
    LayoutComponent* getOrCreateLayoutComponent();
    Size parentSizeForPercents() const;

    bool _usingLayoutComponent = false;
    bool _unifySize = false;
    bool _enabled = true;
    bool _bright = true;
    bool _touchEnabled = false;
    bool _highlight = false;
    bool _affectByClipping = false;
    bool _ignoreSize = false;
    bool _propagateTouchEvents = true;
    BrightStyle _brightStyle = BrightStyle::NONE;
    SizeType _sizeType = SizeType::ABSOLUTE;
    PositionType _positionType = PositionType::ABSOLUTE;
    int _actionTag = 0;
    Size _customSize;
    Vec2 _sizePercent;
    Vec2 _positionPercent;
    bool _hitted = false;
    const Camera* _hittedByCamera = nullptr;
    EventListenerTouchOneByOne* _touchListener = nullptr;
    Vec2 _touchBeganPosition;
    Vec2 _touchMovePosition;
    Vec2 _touchEndPosition;
    bool _flippedX = false;
    bool _flippedY = false;
    std::map<LayoutParameter::Type, LayoutParameter*> _layoutParameterDictionary;
    LayoutParameter::Type _layoutParameterType = LayoutParameter::Type::NONE;
    bool _focused = false;
    bool _focusEnabled = true;
    ccWidgetTouchCallback _touchEventCallback;
    ccWidgetClickCallback _clickEventListener;
    ccWidgetEventCallback _ccEventCallback;
    std::string _callbackType;
    std::string _callbackName;

    // Set by Layout's constructor: the touch walks find clipping layouts without casts.
    bool _isLayout = false;
    const Node* _parentCacheFor = nullptr;
    Widget* _widgetParentCache = nullptr;
    bool _parentCacheValid = false;

    static Widget* _focusedWidget;
    static FocusNavigationController* _focusNavigationController;
};

} // namespace ui
} // namespace ax
