/*
 * Turns touches along a bar into a whole-number percent and shows it with a ball and a progress
 * picture. A touch goes through percentFromTouch, which stores the percent, lets
 * updateVisualSlider move the ball and the progress, and then raises the event; setPercent does
 * the same for a value set from code. Loading a bar picture or changing the size marks the bars
 * dirty, and adaptRenderers later fits them and sets _barLength, the length that touches are
 * measured against. Touches therefore change the percent only once a fit has given the bar a
 * length.
 */
#include "engine/ui/Slider.h"

#include "engine/2d/ScreenPoint.h"
#include "engine/2d/Sprite.h"
#include "engine/base/EventTouch.h"
#include "engine/base/Touch.h"
#include "engine/renderer/backend/Program.h"
#include "engine/ui/Helper.h"
#include "engine/ui/Scale9Sprite.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace ax
{
namespace ui
{

namespace
{
// Both sides must be close to zero: a size of 0 x 20 does not count as zero.
bool sliderSizeIsZero(const Size& size)
{
    return std::fabs(size.width) < FLT_EPSILON && std::fabs(size.height) < FLT_EPSILON;
}

void sliderLoadSprite(Sprite* sprite, std::string_view name, Widget::TextureResType type)
{
    switch (type)
    {
    case Widget::TextureResType::LOCAL:
        sprite->setTexture(name);
        break;
    case Widget::TextureResType::PLIST:
        sprite->setSpriteFrame(name);
        break;
    // Other resource types leave the sprite as it was.
    default:
        break;
    }
}

// The type is stored as a plain integer, so a reader has to cast it back to TextureResType.
ResourceData sliderResource(Widget::TextureResType type, const std::string& file)
{
    ResourceData data;
    data.type = static_cast<int>(type);
    data.file = file;
    return data;
}
} // namespace

// The new object starts with one reference, which autorelease hands to the pool, so a caller that
// wants to keep the slider must retain it or add it to a parent. If init fails, the object is
// deleted before the pool knows of it.
Slider* Slider::create()
{
    auto* slider = new Slider();
    if (slider->init())
    {
        slider->autorelease();
        return slider;
    }
    delete slider;
    return nullptr;
}

Slider* Slider::create(std::string_view barTextureName, std::string_view normalBallTextureName,
                       TextureResType resType)
{
    auto* slider = new Slider();
    if (!slider->init())
    {
        delete slider;
        return nullptr;
    }
    // Loading has to follow init, as the load methods return at once while their renderers are
    // null.
    slider->loadBarTexture(barTextureName, resType);
    slider->loadSlidBallTextureNormal(normalBallTextureName, resType);
    slider->autorelease();
    return slider;
}

Object* Slider::createInstance()
{
    return create();
}

Slider::Slider()
{
    setTouchEnabled(true);
}

Slider::~Slider() = default;

std::string Slider::getDescription() const
{
    return "Slider";
}

bool Slider::init()
{
    return Widget::init();
}

void Slider::initRenderer()
{
    _barRenderer = Scale9Sprite::create();
    _progressBarRenderer = Scale9Sprite::create();
    _barRenderer->setScale9Enabled(false);
    _progressBarRenderer->setScale9Enabled(false);
    // Anchored at the middle of its left edge, the progress grows to the right from the bar's
    // start as its width changes.
    _progressBarRenderer->setAnchorPoint(Vec2(0.0f, 0.5f));
    // The bars share z-order -2 and the ball gets -1, so the ball is drawn over them.
    addProtectedChild(_barRenderer, -2, -1);
    addProtectedChild(_progressBarRenderer, -2, -1);

    _slidBallNormalRenderer = Sprite::create();
    _slidBallPressedRenderer = Sprite::create();
    _slidBallPressedRenderer->setVisible(false);
    _slidBallDisabledRenderer = Sprite::create();
    _slidBallDisabledRenderer->setVisible(false);
    // One plain node carries the three ball pictures: updateVisualSlider moves that node, and the
    // press states choose which picture is visible. Cascading passes tint and opacity on to them.
    _slidBallRenderer = Node::create();
    _slidBallRenderer->addChild(_slidBallNormalRenderer);
    _slidBallRenderer->addChild(_slidBallPressedRenderer);
    _slidBallRenderer->addChild(_slidBallDisabledRenderer);
    _slidBallRenderer->setCascadeColorEnabled(true);
    _slidBallRenderer->setCascadeOpacityEnabled(true);
    addProtectedChild(_slidBallRenderer, -1, -1);
}

// ---- Loading ----------------------------------------------------------------------------

// A slider made by new has no renderers until init: what needs them does nothing.
void Slider::loadBarTexture(std::string_view fileName, TextureResType resType)
{
    if (_barRenderer == nullptr)
        return;
    _textureFile = fileName;
    _barTexType = resType;
    // An empty name keeps the picture already shown, while the stored name does become empty. The
    // ball loaders differ: they reset their sprite.
    if (!fileName.empty())
        sliderLoadSprite(_barRenderer, fileName, resType);
    // A slider that uses a custom size but has none yet takes the size of the picture, so it does
    // not stay at zero.
    if (!_ignoreSize && sliderSizeIsZero(_customSize))
        _customSize = _barRenderer->getContentSize();
    setupBarTexture();
}

// Has to run after each change of the bar picture, whether by loading or by cloning. It records
// the size and region that adaptRenderers divides by and setCapInsetsBarRenderer puts back.
void Slider::setupBarTexture()
{
    updateChildrenDisplayedRGBA();
    _barRendererAdaptDirty = true;
    _progressBarRendererDirty = true;
    updateContentSizeWithTextureSize(_barRenderer->getContentSize());
    _barTextureSize = _barRenderer->getContentSize();
    _originalBarRect = _barRenderer->getTextureRect();
}

void Slider::loadProgressBarTexture(std::string_view fileName, TextureResType resType)
{
    if (_progressBarRenderer == nullptr)
        return;
    _progressBarTextureFile = fileName;
    _progressBarTexType = resType;
    if (!fileName.empty())
        sliderLoadSprite(_progressBarRenderer, fileName, resType);
    setupProgressBarTexture();
}

void Slider::setupProgressBarTexture()
{
    updateChildrenDisplayedRGBA();
    _progressBarRenderer->setAnchorPoint(Vec2(0.0f, 0.5f));
    // The full width has to be kept here, because updateVisualSlider shortens the sprite's region
    // and the width could not be read back from it afterwards.
    _progressBarTextureSize = _progressBarRenderer->getContentSize();
    _originalProgressBarRect = _progressBarRenderer->getTextureRect();
    _progressBarRendererDirty = true;
}

void Slider::loadSlidBallTextures(std::string_view normal, std::string_view pressed,
                                  std::string_view disabled, TextureResType texType)
{
    loadSlidBallTextureNormal(normal, texType);
    loadSlidBallTexturePressed(pressed, texType);
    loadSlidBallTextureDisabled(disabled, texType);
}

void Slider::loadSlidBallTextureNormal(std::string_view normal, TextureResType resType)
{
    if (_slidBallNormalRenderer == nullptr)
        return;
    _slidBallNormalTextureFile = normal;
    _ballNTexType = resType;
    if (normal.empty())
        _slidBallNormalRenderer->init();
    else
        sliderLoadSprite(_slidBallNormalRenderer, normal, resType);
    updateChildrenDisplayedRGBA();
}

void Slider::loadSlidBallTexturePressed(std::string_view pressed, TextureResType resType)
{
    if (_slidBallPressedRenderer == nullptr)
        return;
    _slidBallPressedTextureFile = pressed;
    // Decides in onPressStateChangedToPressed whether the ball swaps pictures or is enlarged.
    _isSliderBallPressedTextureLoaded = !pressed.empty();
    _ballPTexType = resType;
    if (pressed.empty())
        _slidBallPressedRenderer->init();
    else
        sliderLoadSprite(_slidBallPressedRenderer, pressed, resType);
    updateChildrenDisplayedRGBA();
}

void Slider::loadSlidBallTextureDisabled(std::string_view disabled, TextureResType resType)
{
    if (_slidBallDisabledRenderer == nullptr)
        return;
    _slidBallDisabledTextureFile = disabled;
    // Decides in onPressStateChangedToDisabled whether the ball swaps pictures or the normal one
    // is drawn in grey.
    _isSliderBallDisabledTexturedLoaded = !disabled.empty();
    _ballDTexType = resType;
    if (disabled.empty())
        _slidBallDisabledRenderer->init();
    else
        sliderLoadSprite(_slidBallDisabledRenderer, disabled, resType);
    updateChildrenDisplayedRGBA();
}

// ---- Value ------------------------------------------------------------------------------

void Slider::setPercent(int percent)
{
    // The upper limit is held at 0 or more because std::clamp needs its limits in order. With
    // _maxPercent at 50, 80 becomes 50 and -5 becomes 0.
    percent = std::clamp(percent, 0, std::max(0, _maxPercent));
    // An unchanged percent ends here, so a listener that sets the same percent again does not call
    // itself without end.
    if (percent == _percent)
        return;
    _percent = percent;
    updateVisualSlider();
    sendSliderEvent(EventType::ON_PERCENTAGE_CHANGED);
}

void Slider::updateVisualSlider()
{
    if (_slidBallRenderer == nullptr)
        return;
    // With _percent 10, _maxPercent 50 and _barLength 200, the ratio is 0.2 and the ball stands at
    // 40. Without a positive maximum the ratio is 0, which avoids a division by zero.
    const float ratio =
        _maxPercent > 0 ? static_cast<float>(_percent) / static_cast<float>(_maxPercent) : 0.0f;
    const float distance = ratio * _barLength;
    _slidBallRenderer->setPosition(Vec2(distance, _contentSize.height * 0.5f));
    if (_scale9Enabled)
    {
        // A nine-slice picture keeps its ends intact when resized, so the progress is simply made
        // as wide as the ball's distance.
        _progressBarRenderer->setPreferredSize(Size(distance, _contentSize.height));
        return;
    }
    const Rect& current = _progressBarRenderer->getTextureRect();
    // A plain picture is cut, not squeezed: at a ratio of 0.2, a picture 150 wide shows its first
    // 30. The scale set by adaptRenderers then brings the cut edge to the ball.
    Rect rect(current.origin.x, current.origin.y, ratio * _progressBarTextureSize.width, current.size.height);
    _progressBarRenderer->setTextureRect(rect, _progressBarRenderer->isTextureRectRotated(), rect.size);
}

void Slider::sendSliderEvent(EventType type)
{
    // A listener may remove the slider from its parent and so drop the last other reference. This
    // extra one keeps the object alive until both callbacks have returned.
    retain();
    if (_eventCallback)
        _eventCallback(this, type);
    if (_ccEventCallback)
        _ccEventCallback(this, 0);
    release();
}

void Slider::percentFromTouch(const Vec2& location)
{
    // An unfitted bar has no length: the percent stays rather than dividing by zero.
    if (!(_barLength > 0.0f))
        return;
    Vec3 nodePoint;
    // The base version is called by name, because Slider::hitTest ignores its third argument and
    // would leave nodePoint unfilled. The returned answer is not used: a drag may run past the
    // ends, and the clamp below deals with that.
    Widget::hitTest(location, _hittedByCamera, &nodePoint);
    // A touch at x = 75 on a bar of 200 with a maximum of 50 gives 18.75, which the cast below
    // cuts to 18.
    const double raw = static_cast<double>(nodePoint.x) / _barLength * _maxPercent;
    int percent = 0;
    // NaN fails both comparisons below and would reach the cast, whose result is then undefined.
    // Values too large or small for an int have the same problem, so they are pinned before the
    // cast.
    if (std::isnan(raw))
        return;
    if (raw >= static_cast<double>(INT32_MAX))
        percent = INT32_MAX;
    else if (raw <= static_cast<double>(INT32_MIN))
        percent = INT32_MIN;
    else
        percent = static_cast<int>(raw);
    percent = std::clamp(percent, 0, std::max(0, _maxPercent));
    if (percent == _percent)
        return;
    _percent = percent;
    updateVisualSlider();
    sendSliderEvent(EventType::ON_PERCENTAGE_CHANGED);
}

// ---- Touches ----------------------------------------------------------------------------

bool Slider::hitTest(const Vec2& point, const Camera* camera, Vec3* /*hitPoint*/) const
{
    if (_barRenderer == nullptr)
        return false;
    // The ball is tested as well as the bar, since it can stand out above the bar or past its
    // ends. The normal ball is the one measured, even while another ball picture is shown.
    Rect ballRect;
    ballRect.size = _slidBallNormalRenderer->getContentSize();
    if (isScreenPointInRect(point, camera, _slidBallNormalRenderer->getWorldToNodeTransform(), ballRect,
                            nullptr))
        return true;
    Rect barRect;
    barRect.size = _barRenderer->getContentSize();
    return isScreenPointInRect(point, camera, _barRenderer->getWorldToNodeTransform(), barRect, nullptr);
}

bool Slider::onTouchBegan(Touch* touch, Event* event)
{
    const bool taken = Widget::onTouchBegan(touch, event);
    if (_hitted)
    {
        // Runs before the press event, so a press that changes the percent raises
        // ON_PERCENTAGE_CHANGED first and ON_SLIDEBALL_DOWN second.
        percentFromTouch(_touchBeganPosition);
        sendSliderEvent(EventType::ON_SLIDEBALL_DOWN);
    }
    return taken;
}

// Unlike the other touch handlers, this one does not call the Widget version; it notes the
// position and updates the percent.
void Slider::onTouchMoved(Touch* touch, Event* /*event*/)
{
    _touchMovePosition = touch->getLocation();
    percentFromTouch(_touchMovePosition);
}

void Slider::onTouchEnded(Touch* touch, Event* event)
{
    Widget::onTouchEnded(touch, event);
    sendSliderEvent(EventType::ON_SLIDEBALL_UP);
}

void Slider::onTouchCancelled(Touch* touch, Event* event)
{
    Widget::onTouchCancelled(touch, event);
    // Slider does not restore the old percent on a cancel, so a listener that wants it back has to
    // remember it from before the touch.
    sendSliderEvent(EventType::ON_SLIDEBALL_CANCEL);
}

// ---- Nine-slice -------------------------------------------------------------------------

void Slider::applyScale9(bool enabled)
{
    // Set before anything else, because ignoreContentAdaptWithSize and both cap inset setters test
    // it. When switching off, a flag still true would make the restore of the old size setting be
    // refused.
    _scale9Enabled = enabled;
    if (_barRenderer == nullptr)
        return;
    _barRenderer->setScale9Enabled(enabled);
    _progressBarRenderer->setScale9Enabled(enabled);
    if (enabled)
    {
        // ignoreContentAdaptWithSize(false) also writes false to _prevIgnoreSize, so the earlier
        // setting is held aside and stored after the call. Switching nine-slice off hands it back.
        const bool ignoreBefore = _ignoreSize;
        ignoreContentAdaptWithSize(false);
        _prevIgnoreSize = ignoreBefore;
    }
    else
    {
        ignoreContentAdaptWithSize(_prevIgnoreSize);
    }
    // The setters keep their insets even while nine-slice is off; passing the stored ones again
    // applies them once it is on.
    setCapInsetsBarRenderer(_capInsetsBarRenderer);
    setCapInsetProgressBarRenderer(_capInsetsProgressBarRenderer);
    _barRendererAdaptDirty = true;
    _progressBarRendererDirty = true;
}

void Slider::setScale9Enabled(bool enabled)
{
    // More than a shortcut: enabling twice would record the size setting that nine-slice itself
    // made as the one to return to.
    if (_scale9Enabled == enabled)
        return;
    applyScale9(enabled);
}

void Slider::ignoreContentAdaptWithSize(bool ignore)
{
    // Nine-slice stretches the bars to a given size, so following the picture's size is refused
    // while it is on.
    if (_scale9Enabled && ignore)
        return;
    Widget::ignoreContentAdaptWithSize(ignore);
    _prevIgnoreSize = ignore;
}

void Slider::setCapInsets(const Rect& capInsets)
{
    setCapInsetsBarRenderer(capInsets);
    setCapInsetProgressBarRenderer(capInsets);
}

void Slider::setCapInsetsBarRenderer(const Rect& capInsets)
{
    if (_barRenderer == nullptr)
        return;
    // Stored before the nine-slice test, so insets given early are not lost and applyScale9 can
    // use them later.
    _capInsetsBarRenderer = Helper::restrictCapInsetRect(capInsets, _barRenderer->getContentSize());
    if (!_scale9Enabled)
        return;
    _barRenderer->setTextureRect(_originalBarRect, _barRenderer->isTextureRectRotated(), _barTextureSize);
    _barRenderer->setCapInsets(_capInsetsBarRenderer);
}

void Slider::setCapInsetProgressBarRenderer(const Rect& capInsets)
{
    if (_progressBarRenderer == nullptr)
        return;
    _capInsetsProgressBarRenderer =
        Helper::restrictCapInsetRect(capInsets, _progressBarRenderer->getContentSize());
    if (!_scale9Enabled)
        return;
    // updateVisualSlider may have cut the region while nine-slice was off, so the whole picture is
    // put back before the insets divide it.
    _progressBarRenderer->setTextureRect(
        _originalProgressBarRect, _progressBarRenderer->isTextureRectRotated(), _progressBarTextureSize);
    _progressBarRenderer->setCapInsets(_capInsetsProgressBarRenderer);
}

// ---- Sizes and renderers ----------------------------------------------------------------

Node* Slider::getVirtualRenderer()
{
    return _barRenderer;
}

Size Slider::getVirtualRendererSize() const
{
    // Callers may ask before init; an empty size is the answer then.
    if (_barRenderer == nullptr)
        return Size();
    return _barRenderer->getContentSize();
}

void Slider::onSizeChanged()
{
    Widget::onSizeChanged();
    // Both fits are left to adaptRenderers, so several size changes in a row need only one.
    _barRendererAdaptDirty = true;
    _progressBarRendererDirty = true;
}

void Slider::adaptRenderers()
{
    if (_barRenderer == nullptr)
        return;
    // The bar is fitted before the progress because this block sets _barLength, which
    // updateVisualSlider needs in both.
    if (_barRendererAdaptDirty)
    {
        if (_unifySize)
        {
            _barLength = _contentSize.width;
            _barRenderer->setPreferredSize(_contentSize);
        }
        else if (_ignoreSize)
        {
            _barRenderer->setScale(1.0f);
            _barLength = _contentSize.width;
        }
        else
        {
            _barLength = _contentSize.width;
            if (_scale9Enabled)
            {
                _barRenderer->setPreferredSize(_contentSize);
                _barRenderer->setScale(1.0f);
            }
            else if (_barTextureSize.width <= 0.0f || _barTextureSize.height <= 0.0f)
            {
                // The picture has no size to divide by, so the scale stays neutral.
                _barRenderer->setScale(1.0f);
            }
            else
            {
                // A slider 300 wide over a picture 150 wide gets a horizontal scale of 2; the
                // height is scaled on its own, so proportions may change.
                _barRenderer->setScaleX(_contentSize.width / _barTextureSize.width);
                _barRenderer->setScaleY(_contentSize.height / _barTextureSize.height);
            }
        }
        _barRenderer->setPosition(Vec2(_contentSize.width * 0.5f, _contentSize.height * 0.5f));
        // The ball's place depends on _barLength and the height, so it has to be worked out again
        // although the percent is the same.
        updateVisualSlider();
        _barRendererAdaptDirty = false;
    }
    if (_progressBarRendererDirty)
    {
        if (_unifySize)
        {
            _progressBarRenderer->setPreferredSize(_contentSize);
        }
        else if (_ignoreSize)
        {
            // Without a progress picture there is nothing to fit: the scale stays 1.
            if (!_scale9Enabled)
            {
                if (_progressBarTextureSize.width > 0.0f && _progressBarTextureSize.height > 0.0f)
                {
                    // The content size need not match the progress picture even when custom sizes
                    // are ignored: a progress picture 100 wide in a slider 200 wide is scaled by
                    // 2.
                    _progressBarRenderer->setScaleX(_contentSize.width / _progressBarTextureSize.width);
                    _progressBarRenderer->setScaleY(_contentSize.height / _progressBarTextureSize.height);
                }
                else
                {
                    _progressBarRenderer->setScale(1.0f);
                }
            }
        }
        else if (_scale9Enabled)
        {
            // Sets the full size for now; updateVisualSlider below narrows it to the ball's
            // distance.
            _progressBarRenderer->setPreferredSize(_contentSize);
            _progressBarRenderer->setScale(1.0f);
        }
        else if (_progressBarTextureSize.width <= 0.0f || _progressBarTextureSize.height <= 0.0f)
        {
            _progressBarRenderer->setScale(1.0f);
            // This branch leaves early, so it has to clear the flag itself, or the same work would
            // be done again on the next call.
            _progressBarRendererDirty = false;
            return;
        }
        else
        {
            _progressBarRenderer->setScaleX(_contentSize.width / _progressBarTextureSize.width);
            _progressBarRenderer->setScaleY(_contentSize.height / _progressBarTextureSize.height);
        }
        _progressBarRenderer->setPosition(Vec2(0.0f, _contentSize.height * 0.5f));
        updateVisualSlider();
        _progressBarRendererDirty = false;
    }
}

// ---- Press states -----------------------------------------------------------------------

void Slider::onPressStateChangedToNormal()
{
    if (_slidBallNormalRenderer == nullptr)
        return;
    _slidBallNormalRenderer->setVisible(true);
    _slidBallPressedRenderer->setVisible(false);
    _slidBallDisabledRenderer->setVisible(false);
    // Takes back what the other two states may have left on the normal ball: the grey program and
    // the enlarged scale.
    _slidBallNormalRenderer->setProgramState(backend::ProgramType::POSITION_TEXTURE_COLOR);
    _slidBallNormalRenderer->setScale(1.0f);
}

void Slider::onPressStateChangedToPressed()
{
    if (_slidBallNormalRenderer == nullptr)
        return;
    // A ball that was disabled may still carry the grey program, and the enlarged ball below is
    // this same sprite.
    _slidBallNormalRenderer->setProgramState(backend::ProgramType::POSITION_TEXTURE_COLOR);
    if (_isSliderBallPressedTextureLoaded)
    {
        _slidBallNormalRenderer->setVisible(false);
        _slidBallPressedRenderer->setVisible(true);
        _slidBallDisabledRenderer->setVisible(false);
    }
    else
    {
        // With no pressed picture the normal ball grows instead; a _zoomScale of 0.1 draws it at
        // 1.1.
        _slidBallNormalRenderer->setScale(1.0f + _zoomScale);
    }
}

void Slider::onPressStateChangedToDisabled()
{
    if (_slidBallNormalRenderer == nullptr)
        return;
    if (_isSliderBallDisabledTexturedLoaded)
    {
        _slidBallNormalRenderer->setVisible(false);
        _slidBallDisabledRenderer->setVisible(true);
    }
    else
    {
        _slidBallNormalRenderer->setProgramState(backend::ProgramType::GRAY_LUMA);
    }
    // Removes the enlargement that a press without its own picture may have left.
    _slidBallNormalRenderer->setScale(1.0f);
    _slidBallPressedRenderer->setVisible(false);
}

// ---- Files and cloning ------------------------------------------------------------------

ResourceData Slider::getBackFile()
{
    return sliderResource(_barTexType, _textureFile);
}

ResourceData Slider::getProgressBarFile()
{
    return sliderResource(_progressBarTexType, _progressBarTextureFile);
}

ResourceData Slider::getBallNormalFile()
{
    return sliderResource(_ballNTexType, _slidBallNormalTextureFile);
}

ResourceData Slider::getBallPressedFile()
{
    return sliderResource(_ballPTexType, _slidBallPressedTextureFile);
}

ResourceData Slider::getBallDisabledFile()
{
    return sliderResource(_ballDTexType, _slidBallDisabledTextureFile);
}

Widget* Slider::createCloneInstance()
{
    return create();
}

void Slider::copySpecialProperties(Widget* model)
{
    auto* source = dynamic_cast<Slider*>(model);
    // Stops for a model that is not a Slider and when either side has no renderers, because the
    // copies below use them without further tests.
    if (!source || !source->_barRenderer || !_barRenderer)
        return;
    _prevIgnoreSize = source->_prevIgnoreSize;
    if (source->_scale9Enabled != _scale9Enabled)
        applyScale9(source->_scale9Enabled);
    source->_barRenderer->copyTo(_barRenderer);
    // copyTo changes the sprite behind the recorded size and region, so setup has to follow each
    // copy to record them again and mark the bar for fitting.
    setupBarTexture();
    source->_progressBarRenderer->copyTo(_progressBarRenderer);
    setupProgressBarTexture();
    _slidBallNormalRenderer->setSpriteFrame(source->_slidBallNormalRenderer->getSpriteFrame());
    _slidBallPressedRenderer->setSpriteFrame(source->_slidBallPressedRenderer->getSpriteFrame());
    _slidBallDisabledRenderer->setSpriteFrame(source->_slidBallDisabledRenderer->getSpriteFrame());
    setPercent(source->getPercent());
    _maxPercent = source->_maxPercent;
    // These flags belong with the sprite frames set above: without them a pressed or disabled copy
    // would enlarge or grey its normal ball although it has a picture for that state.
    _isSliderBallPressedTextureLoaded = source->_isSliderBallPressedTextureLoaded;
    _isSliderBallDisabledTexturedLoaded = source->_isSliderBallDisabledTexturedLoaded;
    // Copied after setPercent, so the model's listeners are not called while the copy is being
    // made. From then on both sliders call the same listeners, which can tell them apart by the
    // sender.
    _eventCallback = source->_eventCallback;
    _ccEventCallback = source->_ccEventCallback;
}

} // namespace ui
} // namespace ax
