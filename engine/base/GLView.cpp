/*
 * Converts between screen pixels and design-resolution points, and turns raw platform touches into
 * Touch objects and events. The frame size, design size and policy feed
 * updateDesignResolutionSize, which derives the scales and the viewport rectangle; the viewport,
 * scissor and touch code all convert with these. Going to pixels multiplies by the scale and adds
 * the viewport origin, and going to points does the reverse. Live touches sit in a file-level
 * table without a lock, so touch calls must not overlap: begin fills it, move looks touches up,
 * end and cancel empty it. The window features have neutral defaults here.
 */
#include "engine/base/GLView.h"

#include "engine/2d/Camera.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventTouch.h"
#include "engine/base/Mat4.h"
#include "engine/base/Touch.h"
#include "engine/renderer/Renderer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <map>

namespace ax
{

namespace
{

// Slots are tracked as bits of a 32-bit mask, so this must not exceed 32.
constexpr int kGLViewTouchSlots = EventTouch::MAX_TOUCHES;

// The touch table is shared by every view, as the platform's touches are.
Touch* g_glViewTouches[kGLViewTouchSlots] = {};
// Bit i is set while slot i is taken. The mask, the pointer array and the id map describe the same
// touches and must change together.
uint32_t g_glViewTouchSlotsUsed = 0;
// Platform ids can be any intptr_t value; the map turns them into small slot numbers, which the
// touches carry as their id.
std::map<intptr_t, int> g_glViewTouchIdToSlot;

// Claims the lowest free slot: with slots 0, 1 and 3 taken it returns 2 and marks it. The caller
// must then fill the slot. -1 when all are taken.
int glViewTakeFreeTouchSlot()
{
    for (int i = 0; i < kGLViewTouchSlots; ++i)
    {
        const uint32_t bit = 1u << i;
        if ((g_glViewTouchSlotsUsed & bit) == 0)
        {
            g_glViewTouchSlotsUsed |= bit;
            return i;
        }
    }
    return -1;
}

// Float to integer without undefined behaviour: NaN gives 0, values beyond the range
// saturate; the fraction is dropped.
int32_t glViewTruncToInt32(float value)
{
    if (std::isnan(value))
    {
        return 0;
    }
    // Clamped in double because a float cannot hold INT32_MAX: it would round up to 2147483648,
    // which overflows the cast.
    const double clamped = std::clamp(static_cast<double>(value), static_cast<double>(INT32_MIN),
                                      static_cast<double>(INT32_MAX));
    return static_cast<int32_t>(clamped);
}

uint32_t glViewTruncToUint32(float value)
{
    // A negative size becomes 0, as converting a value of -1 or below to an unsigned type is
    // undefined.
    if (std::isnan(value) || value <= 0.0f)
    {
        return 0;
    }
    const double clamped = std::min(static_cast<double>(value), static_cast<double>(UINT32_MAX));
    return static_cast<uint32_t>(clamped);
}

void glViewDispatchTouchEvent(EventTouch* event)
{
    if (EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher())
    {
        dispatcher->dispatchEvent(event);
    }
}

} // namespace

// One set of attributes shared by all views; the setter replaces it whole and the getter returns a
// copy.
GLContextAttrs GLView::_glContextAttrs;

GLView::GLView() = default;

GLView::~GLView() = default;

bool GLView::windowShouldClose()
{
    return false;
}

void GLView::pollEvents() {}

Size GLView::getFrameSize() const
{
    return _screenSize;
}

void GLView::setFrameSize(float width, float height)
{
    _screenSize = Size(width, height);
    // Until a design size is chosen, the first frame size stands in for it, so one point equals
    // one pixel. The scales and viewport are not derived here but in updateDesignResolutionSize.
    if (std::fabs(_designResolutionSize.width) < FLT_EPSILON &&
        std::fabs(_designResolutionSize.height) < FLT_EPSILON)
    {
        _designResolutionSize = _screenSize;
    }
}

void GLView::setFrameZoomFactor(float /*zoomFactor*/) {}

float GLView::getFrameZoomFactor() const
{
    return 1.0f;
}

void GLView::setCursorVisible(bool /*isVisible*/) {}

void GLView::setNormalCursorIcon(const std::string& /*filename*/, int /*hotX*/, int /*hotY*/) {}

void GLView::setClickCursorIcon(const std::string& /*filename*/, int /*hotX*/, int /*hotY*/) {}

void GLView::resetClickCursorIcon() {}

int GLView::getRetinaFactor() const
{
    return 1;
}

bool GLView::setContentScaleFactor(float /*scaleFactor*/)
{
    // False tells the caller that the factor was not applied; getContentScaleFactor stays at 1.
    return false;
}

float GLView::getContentScaleFactor() const
{
    return 1.0f;
}

bool GLView::isRetinaDisplay() const
{
    return false;
}

Size GLView::getVisibleSize() const
{
    // NO_BORDER lets the design area overflow the screen, so only a part is visible. A 1000x500
    // screen with a 500x500 design has scale 2 and shows 500x250 points.
    if (_resolutionPolicy == ResolutionPolicy::NO_BORDER)
    {
        return Size(_screenSize.width / _scaleX, _screenSize.height / _scaleY);
    }
    return _designResolutionSize;
}

Vec2 GLView::getVisibleOrigin() const
{
    if (_resolutionPolicy == ResolutionPolicy::NO_BORDER)
    {
        // Half of what is cropped lies on each side: in the example of getVisibleSize the origin
        // is (0, (500 - 250) / 2) = (0, 125).
        return Vec2((_designResolutionSize.width - _screenSize.width / _scaleX) / 2.0f,
                    (_designResolutionSize.height - _screenSize.height / _scaleY) / 2.0f);
    }
    return Vec2();
}

Rect GLView::getVisibleRect() const
{
    return Rect(getVisibleOrigin(), getVisibleSize());
}

Rect GLView::getSafeAreaRect() const
{
    return getVisibleRect();
}

void GLView::setDesignResolutionSize(float width, float height, ResolutionPolicy resolutionPolicy)
{
    // A zero side would end up as a divisor, so the call is ignored and the earlier settings stay.
    if (width == 0.0f || height == 0.0f)
    {
        return;
    }
    _designResolutionSize = Size(width, height);
    _resolutionPolicy = resolutionPolicy;

    if (resolutionPolicy == ResolutionPolicy::FIXED_HEIGHT)
    {
        // Screen pixels per design point along the fixed side: a 1080 high screen with a 720 high
        // design gives 1.5, and _scaleSizeZoom becomes its inverse, about 0.667.
        _realSizeZoom = _screenSize.height / height;
    }
    else if (resolutionPolicy == ResolutionPolicy::FIXED_WIDTH)
    {
        _realSizeZoom = _screenSize.width / width;
    }
    _scaleSizeZoom = static_cast<float>(1.0 / static_cast<double>(_realSizeZoom));
    // Screens smaller than the design are held at 1. This also replaces the infinite inverse that
    // a frame size of zero produces.
    if (_realSizeZoom < 1.0f)
    {
        _realSizeZoom = 1.0f;
        _scaleSizeZoom = 1.0f;
    }
    updateDesignResolutionSize();
}

Size GLView::getDesignResolutionSize() const
{
    return _designResolutionSize;
}

void GLView::updateDesignResolutionSize()
{
    // Written as a negated test so that NaN is turned away too. The scales then keep their old
    // values and the Director is not told.
    if (!(_screenSize.width > 0.0f && _screenSize.height > 0.0f && _designResolutionSize.width > 0.0f &&
          _designResolutionSize.height > 0.0f))
    {
        return;
    }
    _scaleX = _screenSize.width / _designResolutionSize.width;
    _scaleY = _screenSize.height / _designResolutionSize.height;

    // A 1000x500 screen with a 500x500 design starts with scales 2 and 1. NO_BORDER takes 2 and
    // crops, SHOW_ALL takes 1 and leaves bars.
    switch (_resolutionPolicy)
    {
    case ResolutionPolicy::NO_BORDER:
        _scaleX = _scaleY = std::max(_scaleX, _scaleY);
        break;
    case ResolutionPolicy::SHOW_ALL:
        _scaleX = _scaleY = std::min(_scaleX, _scaleY);
        break;
    case ResolutionPolicy::FIXED_HEIGHT:
        _scaleX = _scaleY;
        // The height stays and the width follows the screen: 1000x500 with a 300x400 design gives
        // scale 1.25 and width 800. Rounding up keeps a fraction of a point from leaving a gap at
        // the edge.
        _designResolutionSize.width = std::ceil(_screenSize.width / _scaleX);
        break;
    case ResolutionPolicy::FIXED_WIDTH:
        _scaleY = _scaleX;
        // The mirror case: a 500x1000 screen with a 400x300 design gives scale 1.25 and height
        // 800.
        _designResolutionSize.height = std::ceil(_screenSize.height / _scaleY);
        break;
    default:
        // Any other policy keeps the two separate scales, so the design fills the screen and may
        // be stretched.
        break;
    }

    const float viewPortWidth = _designResolutionSize.width * _scaleX;
    const float viewPortHeight = _designResolutionSize.height * _scaleY;
    // Centres the scaled design on the screen. In the 1000x500 example SHOW_ALL gives x = 250, the
    // width of each bar, while NO_BORDER gives y = -250, the part cut off.
    _viewPortRect = Rect((_screenSize.width - viewPortWidth) / 2.0f,
                         (_screenSize.height - viewPortHeight) / 2.0f, viewPortWidth, viewPortHeight);

    // Comes last because the fixed policies change the design size above; the Director gets the
    // adjusted one.
    Director::getInstance()->updateWinSizeInPoints(_designResolutionSize);
}

void GLView::setViewPortInPoints(float x, float y, float w, float h)
{
    Viewport viewport;
    // Positions are scaled and shifted, sizes only scaled. With scale 2 and a viewport origin of
    // (0, -250), point (10, 150) lands on pixel (20, 50).
    viewport.x = glViewTruncToInt32(x * _scaleX + _viewPortRect.origin.x);
    viewport.y = glViewTruncToInt32(y * _scaleY + _viewPortRect.origin.y);
    viewport.width = glViewTruncToUint32(w * _scaleX);
    viewport.height = glViewTruncToUint32(h * _scaleY);
    Camera::setDefaultViewport(viewport);
}

void GLView::setScissorInPoints(float x, float y, float w, float h)
{
    Renderer* renderer = Director::getInstance()->getRenderer();
    if (!renderer)
        return;
    // Truncated just as in setViewPortInPoints, so equal rectangles in points cover the same
    // pixels.
    renderer->setScissorRect(static_cast<float>(glViewTruncToInt32(x * _scaleX + _viewPortRect.origin.x)),
                             static_cast<float>(glViewTruncToInt32(y * _scaleY + _viewPortRect.origin.y)),
                             static_cast<float>(glViewTruncToUint32(w * _scaleX)),
                             static_cast<float>(glViewTruncToUint32(h * _scaleY)));
}

bool GLView::isScissorEnabled()
{
    Renderer* renderer = Director::getInstance()->getRenderer();
    return renderer && renderer->getScissorTest();
}

Rect GLView::getScissorRect() const
{
    Renderer* renderer = Director::getInstance()->getRenderer();
    if (!renderer)
        return Rect();
    const auto& rect = renderer->getScissorRect();
    // Undoes setScissorInPoints except for the dropped fractions: with scale 2 and origin 0, an x
    // of 10.3 is stored as 20 and read back as 10.
    return Rect((static_cast<float>(rect.x) - _viewPortRect.origin.x) / _scaleX,
                (static_cast<float>(rect.y) - _viewPortRect.origin.y) / _scaleY,
                static_cast<float>(rect.width) / _scaleX, static_cast<float>(rect.height) / _scaleY);
}

void GLView::setViewName(std::string_view viewname)
{
    _viewName = viewname;
}

void GLView::handleTouchesBegin(int num, intptr_t ids[], float xs[], float ys[], int32_t touchType)
{
    if (!_interactive || num <= 0 || ids == nullptr || xs == nullptr || ys == nullptr)
    {
        return;
    }
    EventTouch touchEvent;
    for (int i = 0; i < num; ++i)
    {
        const intptr_t id = ids[i];
        // A second begin for an id still tracked is skipped; a new Touch would take another slot
        // while the map still pointed to the first.
        if (g_glViewTouchIdToSlot.find(id) != g_glViewTouchIdToSlot.end())
        {
            continue;
        }
        const int slot = glViewTakeFreeTouchSlot();
        if (slot < 0)
        {
            // With the table full the touch is dropped, and since its id is never recorded, its
            // later moves and end are skipped too.
            continue;
        }
        // The reference created here belongs to the table until endOrCancelTouches or
        // setInteractive releases it.
        auto* touch = new Touch();
        g_glViewTouches[slot] = touch;
        // Pixels to points, the reverse of setViewPortInPoints: with scale 2 and origin y of -250,
        // pixel 50 becomes (50 + 250) / 2 = 150.
        touch->setTouchInfo(slot, (xs[i] - _viewPortRect.origin.x) / _scaleX,
                            (ys[i] - _viewPortRect.origin.y) / _scaleY, touchType);
        g_glViewTouchIdToSlot.emplace(id, slot);
        touchEvent.addTouch(touch);
    }
    // When every touch was skipped, listeners get no empty event.
    if (touchEvent.getTouches().empty())
    {
        return;
    }
    touchEvent.setEventCode(EventTouch::EventCode::BEGAN);
    // A listener may end or cancel these touches while the event is still being offered.
    for (Touch* touch : touchEvent.getTouches())
    {
        touch->retain();
    }
    glViewDispatchTouchEvent(&touchEvent);
    for (Touch* touch : touchEvent.getTouches())
    {
        touch->release();
    }
}

void GLView::handleTouchesMove(int num, intptr_t ids[], float xs[], float ys[], float* fs, float* ms)
{
    if (!_interactive || num <= 0 || ids == nullptr || xs == nullptr || ys == nullptr)
    {
        return;
    }
    EventTouch touchEvent;
    for (int i = 0; i < num; ++i)
    {
        // The force arrays are optional, and the overload without them passes null; both values
        // then count as 0.
        const float force = fs != nullptr ? fs[i] : 0.0f;
        const float maxForce = ms != nullptr ? ms[i] : 0.0f;
        auto it = g_glViewTouchIdToSlot.find(ids[i]);
        // Ids that never began, found no slot or have already ended are passed over.
        if (it == g_glViewTouchIdToSlot.end())
        {
            continue;
        }
        Touch* touch = g_glViewTouches[it->second];
        if (touch == nullptr)
        {
            return;
        }
        touch->setTouchInfo(it->second, (xs[i] - _viewPortRect.origin.x) / _scaleX,
                            (ys[i] - _viewPortRect.origin.y) / _scaleY, force, maxForce);
        touchEvent.addTouch(touch);
    }
    if (touchEvent.getTouches().empty())
    {
        return;
    }
    touchEvent.setEventCode(EventTouch::EventCode::MOVED);
    // Held during dispatch because a listener may end a touch, which releases the table's
    // reference while this event still lists it.
    for (Touch* touch : touchEvent.getTouches())
    {
        touch->retain();
    }
    glViewDispatchTouchEvent(&touchEvent);
    for (Touch* touch : touchEvent.getTouches())
    {
        touch->release();
    }
}

void GLView::handleTouchesMove(int num, intptr_t ids[], float xs[], float ys[])
{
    handleTouchesMove(num, ids, xs, ys, nullptr, nullptr);
}

void GLView::handleTouchesEnd(int num, intptr_t ids[], float xs[], float ys[], int32_t touchType)
{
    endOrCancelTouches(static_cast<int32_t>(EventTouch::EventCode::ENDED), num, ids, xs, ys, touchType);
}

void GLView::handleTouchesCancel(int num, intptr_t ids[], float xs[], float ys[], int32_t touchType)
{
    endOrCancelTouches(static_cast<int32_t>(EventTouch::EventCode::CANCELLED), num, ids, xs, ys, touchType);
}

// Takes the touches out of the table before dispatching, so a listener that calls getAllTouches no
// longer sees them and one that begins a touch can reuse their slots. The table's reference passes
// to the event's list and is released after the dispatch.
void GLView::endOrCancelTouches(int32_t eventCode, int num, intptr_t ids[], float xs[], float ys[],
                                int32_t touchType)
{
    // Unlike begin and move, this does not test _interactive: a tracked touch can be ended in
    // either state.
    if (num <= 0 || ids == nullptr || xs == nullptr || ys == nullptr)
    {
        return;
    }
    EventTouch touchEvent;
    for (int i = 0; i < num; ++i)
    {
        auto it = g_glViewTouchIdToSlot.find(ids[i]);
        if (it == g_glViewTouchIdToSlot.end())
        {
            continue;
        }
        const int slot = it->second;
        Touch* touch = g_glViewTouches[slot];
        if (touch == nullptr)
        {
            return;
        }
        touch->setTouchInfo(slot, (xs[i] - _viewPortRect.origin.x) / _scaleX,
                            (ys[i] - _viewPortRect.origin.y) / _scaleY, touchType);
        touchEvent.addTouch(touch);
        g_glViewTouches[slot] = nullptr;
        if (slot >= 0 && slot < kGLViewTouchSlots)
        {
            g_glViewTouchSlotsUsed &= ~(1u << slot);
        }
        // Erasing invalidates the iterator, so the slot number was copied out beforehand.
        g_glViewTouchIdToSlot.erase(it);
    }
    if (touchEvent.getTouches().empty())
    {
        return;
    }
    touchEvent.setEventCode(static_cast<EventTouch::EventCode>(eventCode));
    glViewDispatchTouchEvent(&touchEvent);
    // The event's list is the last holder of these touches.
    for (Touch* touch : touchEvent.getTouches())
    {
        touch->release();
    }
}

void GLView::setIcon(const std::vector<std::string>& /*filelist*/) {}

void GLView::setIcon(const std::string& /*filename*/) {}

void GLView::setDefaultIcon() {}

void GLView::setPlatformHook(void* /*first*/, void* /*second*/) {}

// The pointers come in slot order and are not retained, so they are borrowed: a caller that keeps
// one past the end of its touch must retain it.
std::vector<Touch*> GLView::getAllTouches() const
{
    std::vector<Touch*> touches;
    touches.reserve(kGLViewTouchSlots);
    for (int i = 0; i < kGLViewTouchSlots; ++i)
    {
        if ((g_glViewTouchSlotsUsed & (1u << i)) != 0 && g_glViewTouches[i] != nullptr)
        {
            touches.push_back(g_glViewTouches[i]);
        }
    }
    return touches;
}

void GLView::setInteractive(bool interactive)
{
    // Only the change from on to off cancels the live touches; repeating a state just stores it
    // again.
    if (_interactive && !interactive)
    {
        std::vector<Touch*> touches = getAllTouches();
        if (!touches.empty())
        {
            // Empty the table before listeners run, so one that ends a touch from its
            // callback finds nothing to release a second time.
            g_glViewTouchIdToSlot.clear();
            g_glViewTouchSlotsUsed = 0;
            std::fill(std::begin(g_glViewTouches), std::end(g_glViewTouches), nullptr);

            EventTouch touchEvent;
            touchEvent.setTouches(touches);
            touchEvent.setEventCode(EventTouch::EventCode::CANCELLED);
            glViewDispatchTouchEvent(&touchEvent);
            // The local list took over the table's references, so each touch is released once
            // here, after the listeners have seen it.
            for (Touch* touch : touches)
            {
                touch->release();
            }
        }
    }
    _interactive = interactive;
}

void GLView::renderScene(Scene* scene, Renderer* renderer)
{
    if (scene != nullptr)
    {
        scene->render(renderer, Mat4(), nullptr);
    }
}

GLContextAttrs GLView::getGLContextAttrs()
{
    return _glContextAttrs;
}

void GLView::setGLContextAttrs(const GLContextAttrs& glContextAttrs)
{
    _glContextAttrs = glContextAttrs;
}

} // namespace ax
