#include "engine/ui/Widget.h"

#include "engine/2d/Camera.h"
#include "engine/2d/ScreenPoint.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventFocus.h"
#include "engine/base/EventListenerKeyboard.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/base/Touch.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutComponent.h"

#include <cmath>
#include <vector>

namespace ax
{
namespace ui
{

namespace
{

constexpr float kWidgetSizeEpsilon = 1.1920929e-7f;

float widgetRatio(float value, float divisor)
{
    return divisor > 0.0f ? value / divisor : 0.0f;
}

} // namespace

Widget* Widget::_focusedWidget = nullptr;
Widget::FocusNavigationController* Widget::_focusNavigationController = nullptr;

// ---- Creation and lifecycle ---------------------------------------------------------

Widget* Widget::create()
{
    auto* widget = new Widget();
    if (widget->init())
    {
        widget->autorelease();
        return widget;
    }
    delete widget;
    return nullptr;
}

Widget::Widget() = default;

Widget::~Widget()
{
    setTouchEnabled(false);
    if (_focusedWidget == this)
    {
        delete _focusNavigationController;
        _focusNavigationController = nullptr;
        _focusedWidget = nullptr;
    }
    // setFocused(false) clears the focused widget but leaves the controller's starting point:
    // the next D-pad release must not start from a destroyed widget.
    if (_focusNavigationController && _focusNavigationController->getFirstFocusedWidget() == this)
        _focusNavigationController->setFirstFocusedWidget(nullptr);
    for (auto& entry : _layoutParameterDictionary)
        entry.second->release();
    _layoutParameterDictionary.clear();
}

bool Widget::init()
{
    if (!ProtectedNode::init())
        return false;
    initRenderer();
    setBright(true);
    onFocusChanged = [this](Widget* lost, Widget* got) { onFocusChange(lost, got); };
    onNextFocusedWidget = nullptr;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    ignoreContentAdaptWithSize(true);
    return true;
}

std::string Widget::getDescription() const
{
    return "Widget";
}

void Widget::onEnter()
{
    if (!_usingLayoutComponent)
        updateSizeAndPosition();
    ProtectedNode::onEnter();
}

void Widget::onExit()
{
    unscheduleUpdate();
    ProtectedNode::onExit();
}

void Widget::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (!_visible)
        return;
    adaptRenderers();
    ProtectedNode::visit(renderer, parentTransform, parentFlags);
}

// ---- State --------------------------------------------------------------------------

void Widget::setEnabled(bool enabled)
{
    _enabled = enabled;
    setBright(enabled);
}

void Widget::setBright(bool bright)
{
    _bright = bright;
    if (_bright)
    {
        _brightStyle = BrightStyle::NONE;
        setBrightStyle(BrightStyle::NORMAL);
    }
    else
    {
        onPressStateChangedToDisabled();
    }
}

void Widget::setBrightStyle(BrightStyle style)
{
    if (_brightStyle == style)
        return;
    _brightStyle = style;
    switch (_brightStyle)
    {
    case BrightStyle::NORMAL:
        onPressStateChangedToNormal();
        break;
    case BrightStyle::HIGHLIGHT:
        onPressStateChangedToPressed();
        break;
    default:
        break;
    }
}

void Widget::setHighlighted(bool highlighted)
{
    if (highlighted == _highlight)
        return;
    _highlight = highlighted;
    if (_bright)
        setBrightStyle(_highlight ? BrightStyle::HIGHLIGHT : BrightStyle::NORMAL);
    else
        onPressStateChangedToDisabled();
}

void Widget::setTouchEnabled(bool enabled)
{
    if (enabled == _touchEnabled)
        return;
    _touchEnabled = enabled;
    if (_touchEnabled)
    {
        _touchListener = EventListenerTouchOneByOne::create();
        _touchListener->retain();
        _touchListener->setSwallowTouches(true);
        _touchListener->onTouchBegan = [this](Touch* touch, Event* event)
        { return onTouchBegan(touch, event); };
        _touchListener->onTouchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
        _touchListener->onTouchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
        _touchListener->onTouchCancelled = [this](Touch* touch, Event* event)
        { onTouchCancelled(touch, event); };
        if (_eventDispatcher)
            _eventDispatcher->addEventListenerWithSceneGraphPriority(_touchListener, this);
    }
    else
    {
        if (_eventDispatcher)
            _eventDispatcher->removeEventListener(_touchListener);
        if (_touchListener)
            _touchListener->release();
        _touchListener = nullptr;
    }
}

void Widget::setSwallowTouches(bool swallow)
{
    if (_touchListener)
        _touchListener->setSwallowTouches(swallow);
}

bool Widget::isSwallowTouches() const
{
    return _touchListener ? _touchListener->isSwallowTouches() : false;
}

void Widget::addStudioEventListener(const ccWidgetEventCallback& callback)
{
    _ccEventCallback = callback;
}

float Widget::getLeftBoundary() const
{
    return getBoundingBox().origin.x;
}

float Widget::getBottomBoundary() const
{
    return getBoundingBox().origin.y;
}

float Widget::getRightBoundary() const
{
    const Rect box = getBoundingBox();
    return box.origin.x + box.size.width;
}

float Widget::getTopBoundary() const
{
    const Rect box = getBoundingBox();
    return box.origin.y + box.size.height;
}

// ---- Flipping and scale ---------------------------------------------------------------

void Widget::setScaleX(float scaleX)
{
    ProtectedNode::setScaleX(_flippedX ? -scaleX : scaleX);
}

void Widget::setScaleY(float scaleY)
{
    ProtectedNode::setScaleY(_flippedY ? -scaleY : scaleY);
}

void Widget::setScale(float scaleX, float scaleY)
{
    setScaleX(scaleX);
    setScaleY(scaleY);
}

void Widget::setScale(float scale)
{
    setScaleX(scale);
    setScaleY(scale);
    setScaleZ(scale);
}

float Widget::getScaleX() const
{
    const float scale = ProtectedNode::getScaleX();
    return _flippedX ? -scale : scale;
}

float Widget::getScaleY() const
{
    const float scale = ProtectedNode::getScaleY();
    return _flippedY ? -scale : scale;
}

float Widget::getScale() const
{
    return getScaleX();
}

void Widget::setFlippedX(bool flippedX)
{
    const float scale = getScaleX();
    _flippedX = flippedX;
    setScaleX(scale);
}

void Widget::setFlippedY(bool flippedY)
{
    const float scale = getScaleY();
    _flippedY = flippedY;
    setScaleY(scale);
}

// ---- Touches --------------------------------------------------------------------------

bool Widget::hitTest(const Vec2& point, const Camera* camera, Vec3* hitPoint) const
{
    Rect rect;
    rect.size = getContentSize();
    return isScreenPointInRect(point, camera, getWorldToNodeTransform(), rect, hitPoint);
}

bool Widget::isClippingParentContainsPoint(const Vec2& point)
{
    _affectByClipping = false;
    // Layouts are widgets: the nearest clipping layout is found among the ancestor widgets.
    Layout* clippingParent = nullptr;
    for (Widget* ancestor = getAncestorWidget(); ancestor; ancestor = ancestor->getAncestorWidget())
    {
        if (ancestor->_isLayout && static_cast<Layout*>(ancestor)->isClippingEnabled())
        {
            _affectByClipping = true;
            clippingParent = static_cast<Layout*>(ancestor);
            break;
        }
    }
    if (!_affectByClipping)
        return true;
    const Camera* camera = Camera::getVisitingCamera();
    if (!camera)
        camera = _hittedByCamera;
    if (!clippingParent->hitTest(point, camera, nullptr))
        return false;
    return clippingParent->isClippingParentContainsPoint(point);
}

void Widget::setParent(Node* parent)
{
    ProtectedNode::setParent(parent);
    _parentCacheValid = false;
}

Widget* Widget::getWidgetParent()
{
    // The parent link can also be cleared without setParent (a parent's destruction), so the
    // cache is checked against the link itself.
    if (!_parentCacheValid || _parentCacheFor != _parent)
    {
        _parentCacheFor = _parent;
        _widgetParentCache = dynamic_cast<Widget*>(_parent);
        _parentCacheValid = true;
    }
    return _widgetParentCache;
}

Widget* Widget::getAncestorWidget()
{
    if (Widget* parent = getWidgetParent())
        return parent;
    for (Node* node = _parent ? _parent->getParent() : nullptr; node; node = node->getParent())
    {
        if (auto* widget = dynamic_cast<Widget*>(node))
            return widget;
    }
    return nullptr;
}

bool Widget::isAncestorsEnabled()
{
    Widget* ancestor = getAncestorWidget();
    if (!ancestor)
        return true;
    if (!ancestor->isEnabled())
        return false;
    return ancestor->isAncestorsEnabled();
}

bool Widget::isAncestorsVisible(Node* node)
{
    for (Node* parent = node ? node->getParent() : nullptr; parent; parent = parent->getParent())
    {
        if (!parent->isVisible())
            return false;
    }
    return true;
}

bool Widget::onTouchBegan(Touch* touch, Event* /*event*/)
{
    _hitted = false;
    if (isVisible() && isEnabled() && isAncestorsEnabled() && isAncestorsVisible(this))
    {
        _touchBeganPosition = touch->getLocation();
        const Camera* camera = Camera::getVisitingCamera();
        if (hitTest(_touchBeganPosition, camera, nullptr) &&
            isClippingParentContainsPoint(_touchBeganPosition))
        {
            _hittedByCamera = camera;
            _hitted = true;
        }
    }
    if (!_hitted)
        return false;
    setHighlighted(true);
    if (_propagateTouchEvents)
        propagateTouchEvent(TouchEventType::BEGAN, this, touch);
    retain();
    if (_touchEventCallback)
        _touchEventCallback(this, TouchEventType::BEGAN);
    if (_ccEventCallback)
        _ccEventCallback(this, static_cast<int>(TouchEventType::BEGAN));
    release();
    return true;
}

void Widget::onTouchMoved(Touch* touch, Event* /*event*/)
{
    _touchMovePosition = touch->getLocation();
    setHighlighted(hitTest(_touchMovePosition, _hittedByCamera, nullptr));
    if (_propagateTouchEvents)
        propagateTouchEvent(TouchEventType::MOVED, this, touch);
    retain();
    if (_touchEventCallback)
        _touchEventCallback(this, TouchEventType::MOVED);
    if (_ccEventCallback)
        _ccEventCallback(this, static_cast<int>(TouchEventType::MOVED));
    release();
}

void Widget::onTouchEnded(Touch* touch, Event* /*event*/)
{
    _touchEndPosition = touch->getLocation();
    // The widget stays alive until its own callbacks are done, whatever the parents do.
    retain();
    if (_propagateTouchEvents)
        propagateTouchEvent(TouchEventType::ENDED, this, touch);
    const bool highlighted = _highlight;
    setHighlighted(false);
    if (highlighted)
        releaseUpEvent();
    else
        cancelUpEvent();
    release();
}

void Widget::onTouchCancelled(Touch* touch, Event* /*event*/)
{
    retain();
    if (_propagateTouchEvents)
        propagateTouchEvent(TouchEventType::CANCELED, this, touch);
    setHighlighted(false);
    cancelUpEvent();
    release();
}

void Widget::propagateTouchEvent(TouchEventType event, Widget* sender, Touch* touch)
{
    Widget* parent = getWidgetParent();
    if (!parent)
        return;
    parent->_hittedByCamera = _hittedByCamera;
    parent->interceptTouchEvent(event, sender, touch);
    parent->_hittedByCamera = nullptr;
}

void Widget::interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch)
{
    propagateTouchEvent(event, sender, touch);
}

void Widget::releaseUpEvent()
{
    retain();
    if (isFocusEnabled() && _focusedWidget != this)
        requestFocus();
    if (_touchEventCallback)
        _touchEventCallback(this, TouchEventType::ENDED);
    if (_ccEventCallback)
        _ccEventCallback(this, static_cast<int>(TouchEventType::ENDED));
    if (_clickEventListener)
        _clickEventListener(this);
    release();
}

void Widget::cancelUpEvent()
{
    retain();
    if (_touchEventCallback)
        _touchEventCallback(this, TouchEventType::CANCELED);
    if (_ccEventCallback)
        _ccEventCallback(this, static_cast<int>(TouchEventType::CANCELED));
    release();
}

// ---- Layout parameters ----------------------------------------------------------------

void Widget::setLayoutParameter(LayoutParameter* parameter)
{
    if (!parameter)
        return;
    parameter->retain();
    const LayoutParameter::Type type = parameter->getLayoutType();
    auto found = _layoutParameterDictionary.find(type);
    if (found != _layoutParameterDictionary.end())
    {
        LayoutParameter* old = found->second;
        found->second = parameter;
        old->release();
    }
    else
    {
        _layoutParameterDictionary.emplace(type, parameter);
    }
    _layoutParameterType = type;
}

LayoutParameter* Widget::getLayoutParameter() const
{
    return getLayoutParameter(_layoutParameterType);
}

LayoutParameter* Widget::getLayoutParameter(LayoutParameter::Type type) const
{
    auto found = _layoutParameterDictionary.find(type);
    return found != _layoutParameterDictionary.end() ? found->second : nullptr;
}

// ---- Colour and size updates ------------------------------------------------------------

void Widget::updateChildrenDisplayedRGBA()
{
    setColor(getColor());
    setOpacity(getOpacity());
}

void Widget::updateContentSizeWithTextureSize(const Size& size)
{
    if (_unifySize)
    {
        setContentSize(size);
        return;
    }
    setContentSize(_ignoreSize ? size : _customSize);
}

// ---- Size and position ------------------------------------------------------------------

LayoutComponent* Widget::getOrCreateLayoutComponent()
{
    return LayoutComponent::bindLayoutComponent(this);
}

Size Widget::parentSizeForPercents() const
{
    // The parent widget's content size, or the parent node's when it is not a widget.
    return _parent ? _parent->getContentSize() : Size();
}

void Widget::setContentSize(const Size& contentSize)
{
    const Size& current = getContentSize();
    if (std::fabs(contentSize.width - current.width) < kWidgetSizeEpsilon &&
        std::fabs(contentSize.height - current.height) < kWidgetSizeEpsilon)
        return;
    ProtectedNode::setContentSize(contentSize);
    _customSize = contentSize;
    if (!_unifySize && _ignoreSize)
        ProtectedNode::setContentSize(getVirtualRendererSize());
    if (!_usingLayoutComponent && _running)
    {
        const Size parentSize = parentSizeForPercents();
        _sizePercent = Vec2(widgetRatio(_customSize.width, parentSize.width),
                            widgetRatio(_customSize.height, parentSize.height));
    }
    onSizeChanged();
}

void Widget::ignoreContentAdaptWithSize(bool ignore)
{
    if (_unifySize)
    {
        setContentSize(_customSize);
        return;
    }
    if (_ignoreSize == ignore)
        return;
    _ignoreSize = ignore;
    if (_ignoreSize)
        setContentSize(getVirtualRendererSize());
    else
        setContentSize(_customSize);
}

void Widget::setSizeType(SizeType type)
{
    _sizeType = type;
    if (_usingLayoutComponent)
        getOrCreateLayoutComponent()->setUsingPercentContentSize(_sizeType == SizeType::PERCENT);
}

void Widget::setSizePercent(const Vec2& percent)
{
    if (_usingLayoutComponent)
    {
        LayoutComponent* component = getOrCreateLayoutComponent();
        component->setUsingPercentContentSize(true);
        component->setPercentContentSize(percent);
        component->refreshLayout();
        return;
    }
    _sizePercent = percent;
    Size cSize = _customSize;
    if (_running)
    {
        const Size parentSize = parentSizeForPercents();
        cSize = Size(parentSize.width * percent.x, parentSize.height * percent.y);
    }
    setContentSize(_ignoreSize ? getVirtualRendererSize() : cSize);
    _customSize = cSize;
}

const Vec2& Widget::getSizePercent()
{
    if (_usingLayoutComponent)
        _sizePercent = getOrCreateLayoutComponent()->getPercentContentSize();
    return _sizePercent;
}

void Widget::setPositionType(PositionType type)
{
    _positionType = type;
    if (_usingLayoutComponent)
    {
        LayoutComponent* component = getOrCreateLayoutComponent();
        component->setPositionPercentXEnabled(type != PositionType::ABSOLUTE);
        component->setPositionPercentYEnabled(type != PositionType::ABSOLUTE);
    }
}

void Widget::setPositionPercent(const Vec2& percent)
{
    if (_usingLayoutComponent)
    {
        LayoutComponent* component = getOrCreateLayoutComponent();
        component->setPositionPercentX(percent.x);
        component->setPositionPercentY(percent.y);
        component->refreshLayout();
        return;
    }
    _positionPercent = percent;
    if (!_running)
        return;
    if (_usingNormalizedPosition)
    {
        setPositionNormalized(percent);
        return;
    }
    if (Widget* parent = getWidgetParent())
    {
        const Size parentSize = parent->getContentSize();
        setPosition(Vec2(parentSize.width * percent.x, parentSize.height * percent.y));
    }
}

const Vec2& Widget::getPositionPercent()
{
    if (_usingLayoutComponent)
    {
        LayoutComponent* component = getOrCreateLayoutComponent();
        _positionPercent = Vec2(component->getPositionPercentX(), component->getPositionPercentY());
    }
    return _positionPercent;
}

void Widget::setPosition(const Vec2& position)
{
    if (!_usingLayoutComponent && _running)
    {
        if (Widget* parent = getWidgetParent())
        {
            const Size parentSize = parent->getContentSize();
            if (parentSize.width <= 0.0f || parentSize.height <= 0.0f)
                _positionPercent = Vec2();
            else
                _positionPercent = Vec2(position.x / parentSize.width, position.y / parentSize.height);
        }
    }
    ProtectedNode::setPosition(position);
}

void Widget::setPositionNormalized(const Vec2& position)
{
    if (!_usingLayoutComponent && _running)
    {
        if (Widget* parent = getWidgetParent())
        {
            const Size parentSize = parent->getContentSize();
            if (parentSize.width <= 0.0f || parentSize.height <= 0.0f)
                _positionPercent = Vec2();
            else
                _positionPercent = position;
        }
    }
    ProtectedNode::setPositionNormalized(position);
}

void Widget::updateSizeAndPosition()
{
    updateSizeAndPosition(_parent ? _parent->getContentSize() : Size());
}

void Widget::updateSizeAndPosition(const Size& parentSize)
{
    switch (_sizeType)
    {
    case SizeType::ABSOLUTE:
        setContentSize(_ignoreSize ? getVirtualRendererSize() : _customSize);
        _sizePercent = Vec2(widgetRatio(_customSize.width, parentSize.width),
                            widgetRatio(_customSize.height, parentSize.height));
        break;
    case SizeType::PERCENT:
    {
        const Size cSize(parentSize.width * _sizePercent.x, parentSize.height * _sizePercent.y);
        setContentSize(_ignoreSize ? getVirtualRendererSize() : cSize);
        _customSize = cSize;
        break;
    }
    default:
        break;
    }

    const bool parentEmpty = parentSize.width <= 0.0f || parentSize.height <= 0.0f;
    if (_usingNormalizedPosition)
    {
        const Vec2 normalized = getPositionNormalized();
        switch (_positionType)
        {
        case PositionType::ABSOLUTE:
            _positionPercent = parentEmpty ? Vec2() : normalized;
            setPositionNormalized(normalized);
            break;
        case PositionType::PERCENT:
            setPositionNormalized(_positionPercent);
            break;
        default:
            setPositionNormalized(normalized);
            break;
        }
        return;
    }
    const Vec2 position = getPosition();
    switch (_positionType)
    {
    case PositionType::ABSOLUTE:
        _positionPercent =
            parentEmpty ? Vec2() : Vec2(position.x / parentSize.width, position.y / parentSize.height);
        setPosition(position);
        break;
    case PositionType::PERCENT:
        setPosition(Vec2(parentSize.width * _positionPercent.x, parentSize.height * _positionPercent.y));
        break;
    default:
        setPosition(position);
        break;
    }
}

void Widget::onSizeChanged()
{
    if (_usingLayoutComponent)
        return;
    // A child's own resize may reshape this list: walk a retained copy.
    std::vector<Node*> children = _children;
    for (Node* child : children)
        child->retain();
    for (Node* child : children)
    {
        if (auto* widget = dynamic_cast<Widget*>(child))
            widget->updateSizeAndPosition();
    }
    for (Node* child : children)
        child->release();
}

// ---- Cloning --------------------------------------------------------------------------------

Widget* Widget::createCloneInstance()
{
    return Widget::create();
}

Widget* Widget::clone()
{
    Widget* clonedWidget = createCloneInstance();
    if (!clonedWidget)
        return nullptr;
    clonedWidget->copyProperties(this);
    clonedWidget->copyClonedWidgetChildren(this);
    return clonedWidget;
}

void Widget::copyClonedWidgetChildren(Widget* model)
{
    for (Node* child : model->getChildren())
    {
        auto* widgetChild = dynamic_cast<Widget*>(child);
        if (!widgetChild)
            continue;
        Widget* copy = widgetChild->createCloneInstance();
        if (!copy)
            continue;
        copy->copyProperties(widgetChild);
        copy->copyClonedWidgetChildren(widgetChild);
        addChild(copy, widgetChild->getLocalZOrder(), widgetChild->getTag());
    }
}

void Widget::copyProperties(Widget* model)
{
    if (!model)
        return;
    setEnabled(model->isEnabled());
    setVisible(model->isVisible());
    setBright(model->isBright());
    setTouchEnabled(model->isTouchEnabled());
    setLocalZOrder(model->getLocalZOrder());
    setTag(model->getTag());
    setName(model->getName());
    setActionTag(model->getActionTag());
    _ignoreSize = model->_ignoreSize;
    setContentSize(model->_contentSize);
    _customSize = model->_customSize;
    _sizeType = model->getSizeType();
    _sizePercent = model->_sizePercent;
    _positionType = model->_positionType;
    _positionPercent = model->_positionPercent;
    setPosition(model->getPosition());
    setAnchorPoint(model->getAnchorPoint());
    setScaleX(model->getScaleX());
    setScaleY(model->getScaleY());
    setRotation(model->getRotation());
    setRotationSkewX(model->getRotationSkewX());
    setRotationSkewY(model->getRotationSkewY());
    setFlippedX(model->isFlippedX());
    setFlippedY(model->isFlippedY());
    setColor(model->getColor());
    setOpacity(model->getOpacity());
    _cascadeColorEnabled = model->_cascadeColorEnabled;
    _cascadeOpacityEnabled = model->_cascadeOpacityEnabled;
    _touchEventCallback = model->_touchEventCallback;
    _clickEventListener = model->_clickEventListener;
    _focused = model->_focused;
    _focusEnabled = model->_focusEnabled;
    _propagateTouchEvents = model->_propagateTouchEvents;
    copySpecialProperties(model);
    for (auto& entry : model->_layoutParameterDictionary)
        setLayoutParameter(entry.second->clone());
}

// ---- Focus ------------------------------------------------------------------------------------

void Widget::setFocused(bool focus)
{
    _focused = focus;
    if (focus)
    {
        _focusedWidget = this;
        if (_focusNavigationController)
            _focusNavigationController->setFirstFocusedWidget(this);
    }
    else if (_focusedWidget == this)
    {
        _focusedWidget = nullptr;
    }
}

void Widget::requestFocus()
{
    if (this == _focusedWidget)
        return;
    dispatchFocusEvent(_focusedWidget, this);
}

void Widget::onFocusChange(Widget* widgetLostFocus, Widget* widgetGetFocus)
{
    if (widgetLostFocus)
        widgetLostFocus->setFocused(false);
    if (widgetGetFocus)
        widgetGetFocus->setFocused(true);
}

void Widget::dispatchFocusEvent(Widget* widgetLoseFocus, Widget* widgetGetFocus)
{
    if (widgetLoseFocus && !widgetLoseFocus->isFocused())
        widgetLoseFocus = _focusedWidget;
    if (widgetGetFocus == widgetLoseFocus)
        return;
    if (widgetGetFocus && widgetGetFocus->onFocusChanged)
        widgetGetFocus->onFocusChanged(widgetLoseFocus, widgetGetFocus);
    if (widgetLoseFocus && widgetLoseFocus->onFocusChanged)
        widgetLoseFocus->onFocusChanged(widgetLoseFocus, widgetGetFocus);
    EventFocus event(widgetLoseFocus, widgetGetFocus);
    if (Director* director = Director::getInstance())
    {
        if (EventDispatcher* dispatcher = director->getEventDispatcher())
            dispatcher->dispatchEvent(&event);
    }
}

Widget* Widget::findNextFocusedWidget(FocusDirection direction, Widget* current)
{
    return findNextFocusedWidgetFromHere(direction, current);
}

Widget* Widget::findNextFocusedWidgetFromHere(FocusDirection direction, Widget* current)
{
    if (onNextFocusedWidget && onNextFocusedWidget(direction))
    {
        Widget* next = onNextFocusedWidget(direction);
        dispatchFocusEvent(this, next);
        return next;
    }
    if (isFocused() || dynamic_cast<Layout*>(current))
    {
        if (auto* parentLayout = dynamic_cast<Layout*>(getParent()))
            return parentLayout->findNextFocusedWidget(direction, current);
        if (auto* currentLayout = dynamic_cast<Layout*>(current))
            return currentLayout->findNextFocusedWidget(direction, current);
        return current;
    }
    return current;
}

void Widget::enableDpadNavigation(bool enable)
{
    if (enable)
    {
        if (!_focusNavigationController)
        {
            _focusNavigationController = new FocusNavigationController();
            if (_focusedWidget)
                _focusNavigationController->setFirstFocusedWidget(_focusedWidget);
        }
        _focusNavigationController->enableFocusNavigation(true);
    }
    else
    {
        delete _focusNavigationController;
        _focusNavigationController = nullptr;
    }
}

// ---- Focus navigation controller ---------------------------------------------------------

Widget::FocusNavigationController::~FocusNavigationController()
{
    removeKeyboardEventListener();
}

void Widget::FocusNavigationController::enableFocusNavigation(bool flag)
{
    if (_enableFocusNavigation == flag)
        return;
    _enableFocusNavigation = flag;
    if (flag)
        addKeyboardEventListener();
    else
        removeKeyboardEventListener();
}

void Widget::FocusNavigationController::addKeyboardEventListener()
{
    if (_keyboardListener)
        return;
    _keyboardListener = EventListenerKeyboard::create();
    _keyboardListener->onKeyReleased = [this](int32_t keyCode, Event* event)
    { onKeypadKeyReleased(keyCode, event); };
    Director* director = Director::getInstance();
    if (director && director->getEventDispatcher())
        director->getEventDispatcher()->addEventListenerWithFixedPriority(_keyboardListener,
                                                                          _keyboardEventPriority);
}

void Widget::FocusNavigationController::removeKeyboardEventListener()
{
    if (!_keyboardListener)
        return;
    Director* director = Director::getInstance();
    if (director && director->getEventDispatcher())
        director->getEventDispatcher()->removeEventListener(_keyboardListener);
    _keyboardListener = nullptr;
}

void Widget::FocusNavigationController::onKeypadKeyReleased(int32_t keyCode, Event* /*event*/)
{
    if (!_enableFocusNavigation || !_firstFocusedWidget)
        return;
    FocusDirection direction;
    switch (keyCode)
    {
    case 159:
        direction = FocusDirection::LEFT;
        break;
    case 160:
        direction = FocusDirection::RIGHT;
        break;
    case 161:
        direction = FocusDirection::UP;
        break;
    case 162:
        direction = FocusDirection::DOWN;
        break;
    default:
        return;
    }
    _firstFocusedWidget = _firstFocusedWidget->findNextFocusedWidget(direction, _firstFocusedWidget);
}

} // namespace ui
} // namespace ax
