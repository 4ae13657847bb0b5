/*
 * Shows an image through a Scale9Sprite held as a protected child, switching that sprite between a
 * single quad and nine slices. Loading replaces the sprite's content, records its natural size and
 * passes that size to the widget's size rules. Fitting the sprite to the widget is put off: loads,
 * size changes and slicing changes set a dirty flag, and adaptRenderers does the work once.
 * Slicing forces the widget to keep its own size, and the earlier setting is remembered for when
 * slicing ends.
 */
#include "engine/ui/ImageView.h"

#include "engine/ui/Helper.h"
#include "engine/ui/Scale9Sprite.h"

#include <cfloat>
#include <cmath>

namespace ax
{
namespace ui
{

namespace
{
bool imageViewSizeIsZero(const Size& size)
{
    // Both sides must be near zero; a size of 0x50 counts as set.
    return std::fabs(size.width) < FLT_EPSILON && std::fabs(size.height) < FLT_EPSILON;
}
} // namespace

ImageView* ImageView::create()
{
    auto* view = new ImageView();
    if (view->init())
    {
        view->autorelease();
        return view;
    }
    delete view;
    return nullptr;
}

ImageView* ImageView::create(std::string_view imageFileName, TextureResType texType)
{
    auto* view = new ImageView();
    if (view->init(imageFileName, texType))
    {
        view->autorelease();
        return view;
    }
    delete view;
    return nullptr;
}

Object* ImageView::createInstance()
{
    return create();
}

ImageView::ImageView() = default;
ImageView::~ImageView() = default;

std::string ImageView::getDescription() const
{
    return "ImageView";
}

bool ImageView::init()
{
    if (!Widget::init())
        return false;
    _imageTexType = TextureResType::LOCAL;
    return true;
}

bool ImageView::init(std::string_view imageFileName, TextureResType texType)
{
    if (!Widget::init())
        return false;
    if (imageFileName.empty())
        return true;
    loadTexture(imageFileName, texType);
    return true;
}

void ImageView::initRenderer()
{
    _imageRenderer = Scale9Sprite::create();
    _imageRenderer->setRenderingType(Scale9Sprite::RenderingType::SINGLE_QUAD);
    // The pointer is not released by this class: the renderer lives through its place among the
    // protected children.
    addProtectedChild(_imageRenderer, -1, -1);
}

void ImageView::loadTexture(std::string_view fileName, TextureResType texType)
{
    if (fileName.empty())
        return;
    _textureFile = fileName;
    _imageTexType = texType;
    // An image view made without init has no renderer yet: only the name is kept.
    if (!_imageRenderer)
        return;
    switch (texType)
    {
    case TextureResType::LOCAL:
        _imageRenderer->initWithFile(fileName);
        break;
    case TextureResType::PLIST:
        _imageRenderer->initWithSpriteFrameName(fileName);
        break;
    default:
        break;
    }
    // A view that keeps its own size but has none yet takes the size of the image.
    if (!_ignoreSize && imageViewSizeIsZero(_customSize))
        _customSize = _imageRenderer->getContentSize();
    // Measured before adaptRenderers stretches the sprite, so this is the natural size of the
    // image.
    _imageTextureSize = _imageRenderer->getContentSize();
    updateChildrenDisplayedRGBA();
    updateContentSizeWithTextureSize(_imageTextureSize);
    _imageRendererAdaptDirty = true;
}

void ImageView::setTextureRect(const Rect& rect)
{
    // A sliced image keeps its whole texture rectangle.
    if (_scale9Enabled || !_imageRenderer)
        return;
    _imageRenderer->setTextureRect(rect);
}

void ImageView::applyScale9(bool enabled)
{
    _scale9Enabled = enabled;
    if (_imageRenderer)
        _imageRenderer->setRenderingType(enabled ? Scale9Sprite::RenderingType::NINE_SLICE
                                                 : Scale9Sprite::RenderingType::SINGLE_QUAD);
    if (enabled)
    {
        // The call below overwrites _prevIgnoreSize with false, so the old value is taken first
        // and put back after it. A view that ignored its size gets true again when slicing ends.
        const bool ignoreBefore = _ignoreSize;
        ignoreContentAdaptWithSize(false);
        _prevIgnoreSize = ignoreBefore;
    }
    else
    {
        // _scale9Enabled is already false here, so the guard in ignoreContentAdaptWithSize lets a
        // restored true through.
        ignoreContentAdaptWithSize(_prevIgnoreSize);
    }
    // setCapInsets skips the renderer while the image is plain, so the stored insets are handed
    // over now.
    setCapInsets(_capInsets);
    _imageRendererAdaptDirty = true;
}

void ImageView::setScale9Enabled(bool enabled)
{
    // Without this check a second enable would record the forced false as the setting to restore.
    if (_scale9Enabled == enabled)
        return;
    applyScale9(enabled);
}

void ImageView::ignoreContentAdaptWithSize(bool ignore)
{
    if (_scale9Enabled && ignore)
        return;
    Widget::ignoreContentAdaptWithSize(ignore);
    _prevIgnoreSize = ignore;
}

void ImageView::setCapInsets(const Rect& capInsets)
{
    // The clamped insets are kept even while the image is plain, ready for applyScale9.
    _capInsets = Helper::restrictCapInsetRect(capInsets, _imageTextureSize);
    if (!_scale9Enabled || !_imageRenderer)
        return;
    _imageRenderer->setCapInsets(_capInsets);
}

ResourceData ImageView::getRenderFile()
{
    ResourceData data;
    data.type = static_cast<int>(_imageTexType);
    data.file = _textureFile;
    return data;
}

void ImageView::setBlendFunc(const BlendFunc& blendFunc)
{
    if (_imageRenderer)
        _imageRenderer->setBlendFunc(blendFunc);
}

const BlendFunc& ImageView::getBlendFunc() const
{
    // Without a renderer: the blending a sprite starts with.
    static const BlendFunc noRenderer{backend::BlendFactor::ONE, backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
    // The fallback is static because the method returns a reference.
    return _imageRenderer ? _imageRenderer->getBlendFunc() : noRenderer;
}

Node* ImageView::getVirtualRenderer()
{
    return _imageRenderer;
}

Size ImageView::getVirtualRendererSize() const
{
    return _imageTextureSize;
}

void ImageView::onSizeChanged()
{
    Widget::onSizeChanged();
    _imageRendererAdaptDirty = true;
}

void ImageView::adaptRenderers()
{
    // The flag stays set while there is no renderer.
    if (!_imageRendererAdaptDirty || !_imageRenderer)
        return;
    _imageRenderer->setPreferredSize(_contentSize);
    _imageRenderer->setPosition(_contentSize.width * 0.5f, _contentSize.height * 0.5f);
    _imageRendererAdaptDirty = false;
}

Widget* ImageView::createCloneInstance()
{
    return create();
}

void ImageView::copySpecialProperties(Widget* model)
{
    auto* source = dynamic_cast<ImageView*>(model);
    if (!source)
        return;
    _prevIgnoreSize = source->_prevIgnoreSize;
    if (source->_scale9Enabled != _scale9Enabled)
        applyScale9(source->_scale9Enabled);
    if (source->_imageRenderer && _imageRenderer)
    {
        // The sprite frame is taken over directly, so the clone needs no file lookup.
        _imageRenderer->initWithSpriteFrame(source->_imageRenderer->getSpriteFrame());
        _imageTextureSize = _imageRenderer->getContentSize();
        updateChildrenDisplayedRGBA();
        updateContentSizeWithTextureSize(_imageTextureSize);
        _imageRendererAdaptDirty = true;
    }
    // Insets come last, because the clamp reads the texture size refreshed above.
    setCapInsets(source->_capInsets);
}

} // namespace ui
} // namespace ax
