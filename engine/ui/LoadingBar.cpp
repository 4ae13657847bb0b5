/*
 * Shows a picture up to a percentage of the bar's length, by cutting the texture rectangle of a
 * plain bar or by resizing a nine-sliced one. loadTexture leads into setupTexture, which records
 * the picture's size and rectangle, and the later steps compute from those records.
 * barRendererScaleChangedWithSize derives total length, scale and position from the content size,
 * and updateProgressBar applies the percent. A size change only sets a dirty flag; adaptRenderers
 * does the refit.
 */
#include "engine/ui/LoadingBar.h"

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
bool loadingBarSizeIsZero(const Size& size)
{
    // Both sides must be near zero: a size of 0 by 30 still counts as given.
    return std::fabs(size.width) < FLT_EPSILON && std::fabs(size.height) < FLT_EPSILON;
}
} // namespace

LoadingBar* LoadingBar::create()
{
    auto* bar = new LoadingBar();
    if (bar->init())
    {
        bar->autorelease();
        return bar;
    }
    delete bar;
    return nullptr;
}

LoadingBar* LoadingBar::create(std::string_view textureName, float percentage)
{
    return create(textureName, TextureResType::LOCAL, percentage);
}

LoadingBar* LoadingBar::create(std::string_view textureName, TextureResType texType, float percentage)
{
    auto* bar = new LoadingBar();
    if (!bar->init())
    {
        delete bar;
        return nullptr;
    }
    bar->autorelease();
    // The texture is loaded before the percent is set because loading can give the bar its length.
    // Without a length, setPercent only stores the value.
    if (!textureName.empty())
        bar->loadTexture(textureName, texType);
    bar->setPercent(percentage);
    return bar;
}

Object* LoadingBar::createInstance()
{
    return create();
}

LoadingBar::LoadingBar() = default;
LoadingBar::~LoadingBar() = default;

std::string LoadingBar::getDescription() const
{
    return "LoadingBar";
}

void LoadingBar::initRenderer()
{
    _barRenderer = Scale9Sprite::create();
    _barRenderer->setScale9Enabled(false);
    addProtectedChild(_barRenderer, -1, -1);
    _barRenderer->setAnchorPoint(Vec2(0.0f, 0.5f));
}

void LoadingBar::loadTexture(std::string_view texture, TextureResType texType)
{
    if (_barRenderer == nullptr)
        return;
    // An empty name keeps the current picture and its recorded name.
    if (texture.empty())
        return;
    _textureFile = texture;
    _renderBarTexType = texType;
    switch (texType)
    {
    case TextureResType::LOCAL:
        _barRenderer->setTexture(texture);
        break;
    case TextureResType::PLIST:
        _barRenderer->setSpriteFrame(texture);
        break;
    default:
        break;
    }
    // A bar that does not follow its texture size, and has no custom size yet, takes the picture's
    // size as its custom size.
    if (!_ignoreSize && loadingBarSizeIsZero(_customSize))
        _customSize = _barRenderer->getContentSize();
    setupTexture();
}

void LoadingBar::setupTexture()
{
    if (_barRenderer == nullptr)
        return;
    // This width is the base for every later percent cut, because the renderer's own rectangle
    // shrinks with the percent.
    _barRendererTextureSize = _barRenderer->getContentSize();
    _originalRect = _barRenderer->getTextureRect();
    if (_direction == 0)
        _barRenderer->setAnchorPoint(Vec2(0.0f, 0.5f));
    else if (_direction == 1)
        _barRenderer->setAnchorPoint(Vec2(1.0f, 0.5f));
    if (!_scale9Enabled)
        _barRenderer->setFlippedX(_direction != 0);
    // The insets reach the renderer here even while it draws a single quad.
    _barRenderer->setCapInsets(_capInsets);
    updateChildrenDisplayedRGBA();
    barRendererScaleChangedWithSize();
    updateContentSizeWithTextureSize(_barRendererTextureSize);
    updateProgressBar();
    // The content size may have changed after the fit above, so adaptRenderers has to fit the
    // renderer once more.
    _barRendererAdaptDirty = true;
}

void LoadingBar::setDirection(int direction)
{
    if (_barRenderer == nullptr)
        return;
    if (_direction == direction)
        return;
    _direction = direction;
    if (_direction == 0)
    {
        _barRenderer->setAnchorPoint(Vec2(0.0f, 0.5f));
        _barRenderer->setPosition(Vec2(0.0f, _contentSize.height * 0.5f));
    }
    else if (_direction == 1)
    {
        // Anchoring the right edge at the total length keeps that end fixed. With a length of 200
        // at 25 percent, the picture covers 150 to 200.
        _barRenderer->setAnchorPoint(Vec2(1.0f, 0.5f));
        _barRenderer->setPosition(Vec2(_totalLength, _contentSize.height * 0.5f));
    }
    if (!_scale9Enabled)
        _barRenderer->setFlippedX(_direction != 0);
}

void LoadingBar::setPercent(float percent)
{
    percent = std::clamp(percent, 0.0f, 100.0f);
    if (_percent == percent)
        return;
    // The value is stored even while the bar has no length, so that later updates and getPercent
    // see it.
    _percent = percent;
    if (_totalLength <= 0.0f)
        return;
    updateProgressBar();
}

void LoadingBar::updateProgressBar()
{
    if (_barRenderer == nullptr)
        return;
    if (_scale9Enabled)
    {
        _barRenderer->setPreferredSize(Size(_percent / 100.0f * _totalLength, _contentSize.height));
        return;
    }
    const Rect& current = _barRenderer->getTextureRect();
    // The cut is in texture units and the node scale stretches it to the bar. At 25 percent an 80
    // wide picture is cut to 20, starting at the same origin.
    Rect rect(current.origin.x, current.origin.y, _percent / 100.0f * _barRendererTextureSize.width,
              current.size.height);
    _barRenderer->setTextureRect(rect, _barRenderer->isTextureRectRotated(), rect.size);
}

void LoadingBar::applyScale9(bool enabled)
{
    if (_barRenderer == nullptr)
        return;
    // The flag must change before the calls below: ignoreContentAdaptWithSize refuses true while
    // it is set, and setCapInsets reaches the renderer only when it is set.
    _scale9Enabled = enabled;
    _barRenderer->setScale9Enabled(enabled);
    if (enabled)
    {
        // The call below overwrites _prevIgnoreSize with false, so the earlier setting is held
        // here and put back for the day slicing is turned off.
        const bool ignoreBefore = _ignoreSize;
        ignoreContentAdaptWithSize(false);
        _prevIgnoreSize = ignoreBefore;
    }
    else
    {
        ignoreContentAdaptWithSize(_prevIgnoreSize);
    }
    setCapInsets(_capInsets);
    updateProgressBar();
    _barRendererAdaptDirty = true;
}

void LoadingBar::setScale9Enabled(bool enabled)
{
    // Enabling twice would save the already forced setting as the previous one, so an unchanged
    // value must stop here.
    if (_scale9Enabled == enabled)
        return;
    applyScale9(enabled);
}

void LoadingBar::setCapInsets(const Rect& capInsets)
{
    if (_barRenderer == nullptr)
        return;
    // The limited insets are kept for a plain bar too, and applyScale9 passes them on when slicing
    // starts.
    _capInsets = Helper::restrictCapInsetRect(capInsets, _barRendererTextureSize);
    if (!_scale9Enabled)
        return;
    // A percent may have cut the rectangle while the bar was plain. Slicing needs the whole
    // picture back before the insets are set.
    _barRenderer->setTextureRect(_originalRect, _barRenderer->isTextureRectRotated(),
                                 _barRendererTextureSize);
    _barRenderer->setCapInsets(_capInsets);
}

void LoadingBar::ignoreContentAdaptWithSize(bool ignore)
{
    // A nine-sliced bar is sized by its content size, so a request to follow the texture size is
    // dropped and the saved setting stays as it was.
    if (_scale9Enabled && ignore)
        return;
    Widget::ignoreContentAdaptWithSize(ignore);
    _prevIgnoreSize = ignore;
}

ResourceData LoadingBar::getRenderFile()
{
    ResourceData data;
    data.type = static_cast<int>(_renderBarTexType);
    data.file = _textureFile;
    return data;
}

Node* LoadingBar::getVirtualRenderer()
{
    return _barRenderer;
}

Size LoadingBar::getVirtualRendererSize() const
{
    if (_barRenderer == nullptr)
        return Size();
    // The recorded size is returned because the renderer's own size varies with the percent.
    return _barRendererTextureSize;
}

void LoadingBar::onSizeChanged()
{
    Widget::onSizeChanged();
    _barRendererAdaptDirty = true;
}

void LoadingBar::adaptRenderers()
{
    if (!_barRendererAdaptDirty)
        return;
    barRendererScaleChangedWithSize();
    _barRendererAdaptDirty = false;
}

void LoadingBar::barRendererScaleChangedWithSize()
{
    if (_barRenderer == nullptr)
        return;
    if (_unifySize)
    {
        _totalLength = _contentSize.width;
    }
    else if (_ignoreSize)
    {
        if (!_scale9Enabled)
        {
            _totalLength = _barRendererTextureSize.width;
            _barRenderer->setScale(1.0f);
        }
    }
    else
    {
        _totalLength = _contentSize.width;
        if (_scale9Enabled)
        {
            _barRenderer->setPreferredSize(Size(_percent / 100.0f * _contentSize.width, _contentSize.height));
            _barRenderer->setScale(1.0f);
        }
        else
        {
            const Size& textureSize = _barRendererTextureSize;
            // An empty picture would mean a division by zero below. The scale is reset and the
            // position is left alone.
            if (textureSize.width <= 0.0f || textureSize.height <= 0.0f)
            {
                _barRenderer->setScale(1.0f);
                return;
            }
            // A 100 by 20 picture in a 300 by 30 bar gets scales 3 and 1.5, so a half cut of 50 is
            // drawn 150 wide.
            _barRenderer->setScaleX(_contentSize.width / textureSize.width);
            _barRenderer->setScaleY(_contentSize.height / textureSize.height);
        }
    }
    if (_direction == 0)
        _barRenderer->setPosition(Vec2(0.0f, _contentSize.height * 0.5f));
    else if (_direction == 1)
        _barRenderer->setPosition(Vec2(_totalLength, _contentSize.height * 0.5f));
}

Widget* LoadingBar::createCloneInstance()
{
    return create();
}

void LoadingBar::copySpecialProperties(Widget* model)
{
    auto* source = dynamic_cast<LoadingBar*>(model);
    if (!source || !source->_barRenderer || !_barRenderer)
        return;
    // This comes before applyScale9, which reads the saved setting when it turns slicing off.
    _prevIgnoreSize = source->_prevIgnoreSize;
    if (source->_scale9Enabled != _scale9Enabled)
        applyScale9(source->_scale9Enabled);
    source->_barRenderer->copyTo(_barRenderer);
    setupTexture();
    setCapInsets(source->_capInsets);
    setPercent(source->_percent);
    setDirection(source->_direction);
    _textureFile = source->_textureFile;
    // setupTexture rewrites both of these fields, so the source's values have to be assigned after
    // it.
    _totalLength = source->_totalLength;
    _barRendererTextureSize = source->_barRendererTextureSize;
}

} // namespace ui
} // namespace ax
