#include "engine/ui/AbstractCheckButton.h"

#include "engine/2d/Sprite.h"
#include "engine/renderer/backend/Program.h"

namespace ax
{
namespace ui
{

namespace
{
void checkButtonLoadSprite(Sprite* sprite, std::string_view name, Widget::TextureResType type)
{
    // Nothing to load into before init has made the renderers.
    if (!sprite)
        return;
    switch (type)
    {
    case Widget::TextureResType::LOCAL:
        sprite->setTexture(name);
        break;
    case Widget::TextureResType::PLIST:
        sprite->setSpriteFrame(name);
        break;
    default:
        break;
    }
}

ResourceData checkButtonResource(Widget::TextureResType type, const std::string& file)
{
    ResourceData data;
    data.type = static_cast<int>(type);
    data.file = file;
    return data;
}
} // namespace

AbstractCheckButton::AbstractCheckButton()
{
    setTouchEnabled(true);
}

AbstractCheckButton::~AbstractCheckButton() = default;

bool AbstractCheckButton::init()
{
    if (!Widget::init())
        return false;
    setSelected(false);
    return true;
}

bool AbstractCheckButton::init(std::string_view backGround, std::string_view backGroundSelected,
                               std::string_view cross, std::string_view backGroundDisabled,
                               std::string_view frontCrossDisabled, TextureResType texType)
{
    if (!Widget::init())
        return false;
    setSelected(false);
    loadTextures(backGround, backGroundSelected, cross, backGroundDisabled, frontCrossDisabled, texType);
    return true;
}

void AbstractCheckButton::initRenderer()
{
    _backGroundBoxRenderer = Sprite::create();
    _backGroundSelectedBoxRenderer = Sprite::create();
    _frontCrossRenderer = Sprite::create();
    _backGroundBoxDisabledRenderer = Sprite::create();
    _frontCrossDisabledRenderer = Sprite::create();
    addProtectedChild(_backGroundBoxRenderer, -1, -1);
    addProtectedChild(_backGroundSelectedBoxRenderer, -1, -1);
    addProtectedChild(_frontCrossRenderer, -1, -1);
    addProtectedChild(_backGroundBoxDisabledRenderer, -1, -1);
    addProtectedChild(_frontCrossDisabledRenderer, -1, -1);
}

// ---- Loading ----------------------------------------------------------------------------

void AbstractCheckButton::loadTextures(std::string_view backGround, std::string_view backGroundSelected,
                                       std::string_view cross, std::string_view backGroundDisabled,
                                       std::string_view frontCrossDisabled, TextureResType texType)
{
    loadTextureBackGround(backGround, texType);
    loadTextureBackGroundSelected(backGroundSelected, texType);
    loadTextureFrontCross(cross, texType);
    loadTextureBackGroundDisabled(backGroundDisabled, texType);
    loadTextureFrontCrossDisabled(frontCrossDisabled, texType);
}

void AbstractCheckButton::loadTextureBackGround(std::string_view backGround, TextureResType type)
{
    _backGroundFileName = backGround;
    _backGroundTexType = type;
    checkButtonLoadSprite(_backGroundBoxRenderer, backGround, type);
    setupBackgroundTexture();
}

void AbstractCheckButton::setupBackgroundTexture()
{
    updateChildrenDisplayedRGBA();
    updateContentSizeWithTextureSize(_backGroundBoxRenderer ? _backGroundBoxRenderer->getContentSize()
                                                            : Size());
    _backGroundBoxRendererAdaptDirty = true;
}

void AbstractCheckButton::loadTextureFrontCross(std::string_view cross, TextureResType texType)
{
    _frontCrossFileName = cross;
    _frontCrossTexType = texType;
    checkButtonLoadSprite(_frontCrossRenderer, cross, texType);
    updateChildrenDisplayedRGBA();
    _frontCrossRendererAdaptDirty = true;
}

void AbstractCheckButton::loadTextureBackGroundSelected(std::string_view backGroundSelected,
                                                        TextureResType texType)
{
    _backGroundSelectedFileName = backGroundSelected;
    _isBackgroundSelectedTextureLoaded = !backGroundSelected.empty();
    if (backGroundSelected.empty())
        return;
    _backGroundSelectedTexType = texType;
    checkButtonLoadSprite(_backGroundSelectedBoxRenderer, backGroundSelected, texType);
    updateChildrenDisplayedRGBA();
    _backGroundSelectedBoxRendererAdaptDirty = true;
}

void AbstractCheckButton::loadTextureBackGroundDisabled(std::string_view backGroundDisabled,
                                                        TextureResType texType)
{
    _backGroundDisabledFileName = backGroundDisabled;
    _isBackgroundDisabledTextureLoaded = !backGroundDisabled.empty();
    if (backGroundDisabled.empty())
        return;
    _backGroundDisabledTexType = texType;
    checkButtonLoadSprite(_backGroundBoxDisabledRenderer, backGroundDisabled, texType);
    updateChildrenDisplayedRGBA();
    _backGroundBoxDisabledRendererAdaptDirty = true;
}

void AbstractCheckButton::loadTextureFrontCrossDisabled(std::string_view frontCrossDisabled,
                                                        TextureResType texType)
{
    _frontCrossDisabledFileName = frontCrossDisabled;
    _isFrontCrossDisabledTextureLoaded = !frontCrossDisabled.empty();
    if (frontCrossDisabled.empty())
        return;
    _frontCrossDisabledTexType = texType;
    checkButtonLoadSprite(_frontCrossDisabledRenderer, frontCrossDisabled, texType);
    updateChildrenDisplayedRGBA();
    _frontCrossDisabledRendererAdaptDirty = true;
}

// ---- State ------------------------------------------------------------------------------

void AbstractCheckButton::setSelected(bool selected)
{
    if (selected == _isSelected)
        return;
    _isSelected = selected;
    if (_frontCrossRenderer)
        _frontCrossRenderer->setVisible(_isSelected);
}

ResourceData AbstractCheckButton::getBackNormalFile()
{
    return checkButtonResource(_backGroundTexType, _backGroundFileName);
}

ResourceData AbstractCheckButton::getBackPressedFile()
{
    return checkButtonResource(_backGroundSelectedTexType, _backGroundSelectedFileName);
}

ResourceData AbstractCheckButton::getBackDisabledFile()
{
    return checkButtonResource(_backGroundDisabledTexType, _backGroundDisabledFileName);
}

ResourceData AbstractCheckButton::getCrossNormalFile()
{
    return checkButtonResource(_frontCrossTexType, _frontCrossFileName);
}

ResourceData AbstractCheckButton::getCrossDisabledFile()
{
    return checkButtonResource(_frontCrossDisabledTexType, _frontCrossDisabledFileName);
}

// ---- Press states -----------------------------------------------------------------------

void AbstractCheckButton::onPressStateChangedToNormal()
{
    // A check button made without init has no renderers to change.
    if (!_backGroundBoxRenderer)
        return;
    _backGroundBoxRenderer->setVisible(true);
    _backGroundSelectedBoxRenderer->setVisible(false);
    _backGroundBoxDisabledRenderer->setVisible(false);
    _frontCrossDisabledRenderer->setVisible(false);
    _backGroundBoxRenderer->setProgramState(backend::ProgramType::POSITION_TEXTURE_COLOR);
    _frontCrossRenderer->setProgramState(backend::ProgramType::POSITION_TEXTURE_COLOR);
    _backGroundBoxRenderer->setScale(_backgroundTextureScaleX, _backgroundTextureScaleY);
    _frontCrossRenderer->setScale(_backgroundTextureScaleX, _backgroundTextureScaleY);
    if (_isSelected)
    {
        _frontCrossRenderer->setVisible(true);
        _frontCrossRendererAdaptDirty = true;
    }
}

void AbstractCheckButton::onPressStateChangedToPressed()
{
    // A check button made without init has no renderers to change.
    if (!_backGroundBoxRenderer)
        return;
    _backGroundBoxRenderer->setProgramState(backend::ProgramType::POSITION_TEXTURE_COLOR);
    _frontCrossRenderer->setProgramState(backend::ProgramType::POSITION_TEXTURE_COLOR);
    if (_isBackgroundSelectedTextureLoaded)
    {
        _backGroundBoxRenderer->setVisible(false);
        _backGroundSelectedBoxRenderer->setVisible(true);
        _backGroundBoxDisabledRenderer->setVisible(false);
        _frontCrossDisabledRenderer->setVisible(false);
    }
    else
    {
        _backGroundBoxRenderer->setScale(_backgroundTextureScaleX + _zoomScale,
                                         _backgroundTextureScaleY + _zoomScale);
        _frontCrossRenderer->setScale(_backgroundTextureScaleX + _zoomScale,
                                      _backgroundTextureScaleY + _zoomScale);
    }
}

void AbstractCheckButton::onPressStateChangedToDisabled()
{
    // A check button made without init has no renderers to change.
    if (!_backGroundBoxRenderer)
        return;
    if (_isBackgroundDisabledTextureLoaded && _isFrontCrossDisabledTextureLoaded)
    {
        _backGroundBoxRenderer->setVisible(false);
        _backGroundBoxDisabledRenderer->setVisible(true);
    }
    else
    {
        _backGroundBoxRenderer->setProgramState(backend::ProgramType::GRAY_LUMA);
        _frontCrossRenderer->setProgramState(backend::ProgramType::GRAY_LUMA);
    }
    _backGroundSelectedBoxRenderer->setVisible(false);
    _frontCrossRenderer->setVisible(false);
    _backGroundBoxRenderer->setScale(_backgroundTextureScaleX, _backgroundTextureScaleY);
    _frontCrossRenderer->setScale(_backgroundTextureScaleX, _backgroundTextureScaleY);
    if (_isSelected)
    {
        _frontCrossDisabledRenderer->setVisible(true);
        _frontCrossDisabledRendererAdaptDirty = true;
    }
}

// ---- Sizes ------------------------------------------------------------------------------

Node* AbstractCheckButton::getVirtualRenderer()
{
    return _backGroundBoxRenderer;
}

Size AbstractCheckButton::getVirtualRendererSize() const
{
    return _backGroundBoxRenderer ? _backGroundBoxRenderer->getContentSize() : Size();
}

void AbstractCheckButton::onSizeChanged()
{
    Widget::onSizeChanged();
    _backGroundBoxRendererAdaptDirty = true;
    _backGroundSelectedBoxRendererAdaptDirty = true;
    _frontCrossRendererAdaptDirty = true;
    _backGroundBoxDisabledRendererAdaptDirty = true;
    _frontCrossDisabledRendererAdaptDirty = true;
}

void AbstractCheckButton::fitCheckRenderer(Sprite* renderer, bool isBox)
{
    if (_ignoreSize)
    {
        renderer->setScale(1.0f);
        if (isBox)
        {
            _backgroundTextureScaleX = 1.0f;
            _backgroundTextureScaleY = 1.0f;
        }
    }
    else
    {
        const Size textureSize = renderer->getContentSize();
        if (textureSize.width <= 0.0f || textureSize.height <= 0.0f)
        {
            renderer->setScale(1.0f);
            if (isBox)
            {
                _backgroundTextureScaleX = 1.0f;
                _backgroundTextureScaleY = 1.0f;
            }
            return;
        }
        const float scaleX = _contentSize.width / textureSize.width;
        const float scaleY = _contentSize.height / textureSize.height;
        renderer->setScaleX(scaleX);
        renderer->setScaleY(scaleY);
        if (isBox)
        {
            _backgroundTextureScaleX = scaleX;
            _backgroundTextureScaleY = scaleY;
        }
    }
    renderer->setPosition(_contentSize.width * 0.5f, _contentSize.height * 0.5f);
}

void AbstractCheckButton::adaptBackgroundTextureRenderer()
{
    fitCheckRenderer(_backGroundBoxRenderer, true);
}

void AbstractCheckButton::adaptBackGroundSelectedRenderer()
{
    fitCheckRenderer(_backGroundSelectedBoxRenderer, false);
}

void AbstractCheckButton::adaptFrontCrossRenderer()
{
    fitCheckRenderer(_frontCrossRenderer, false);
}

void AbstractCheckButton::adaptBackGroundDisabledRenderer()
{
    fitCheckRenderer(_backGroundBoxDisabledRenderer, false);
}

void AbstractCheckButton::adaptFrontCrossDisabledRenderer()
{
    fitCheckRenderer(_frontCrossDisabledRenderer, false);
}

void AbstractCheckButton::adaptRenderers()
{
    if (!_backGroundBoxRenderer)
        return;
    if (_backGroundBoxRendererAdaptDirty)
    {
        adaptBackgroundTextureRenderer();
        _backGroundBoxRendererAdaptDirty = false;
    }
    if (_backGroundSelectedBoxRendererAdaptDirty)
    {
        adaptBackGroundSelectedRenderer();
        _backGroundSelectedBoxRendererAdaptDirty = false;
    }
    if (_frontCrossRendererAdaptDirty)
    {
        adaptFrontCrossRenderer();
        _frontCrossRendererAdaptDirty = false;
    }
    if (_backGroundBoxDisabledRendererAdaptDirty)
    {
        adaptBackGroundDisabledRenderer();
        _backGroundBoxDisabledRendererAdaptDirty = false;
    }
    if (_frontCrossDisabledRendererAdaptDirty)
    {
        adaptFrontCrossDisabledRenderer();
        _frontCrossDisabledRendererAdaptDirty = false;
    }
}

// ---- Cloning ----------------------------------------------------------------------------

void AbstractCheckButton::copySpecialProperties(Widget* model)
{
    auto* source = dynamic_cast<AbstractCheckButton*>(model);
    if (!source)
        return;
    // Either side may have been made without init, so without renderers.
    if (source->_backGroundBoxRenderer && _backGroundBoxRenderer)
    {
        _backGroundBoxRenderer->setSpriteFrame(source->_backGroundBoxRenderer->getSpriteFrame());
        updateChildrenDisplayedRGBA();
        updateContentSizeWithTextureSize(_backGroundBoxRenderer->getContentSize());
        _backGroundBoxRendererAdaptDirty = true;
        _backGroundSelectedBoxRenderer->setSpriteFrame(
            source->_backGroundSelectedBoxRenderer->getSpriteFrame());
        updateChildrenDisplayedRGBA();
        _backGroundSelectedBoxRendererAdaptDirty = true;
        _frontCrossRenderer->setSpriteFrame(source->_frontCrossRenderer->getSpriteFrame());
        updateChildrenDisplayedRGBA();
        _frontCrossRendererAdaptDirty = true;
        _backGroundBoxDisabledRenderer->setSpriteFrame(
            source->_backGroundBoxDisabledRenderer->getSpriteFrame());
        updateChildrenDisplayedRGBA();
        _backGroundBoxDisabledRendererAdaptDirty = true;
        _frontCrossDisabledRenderer->setSpriteFrame(source->_frontCrossDisabledRenderer->getSpriteFrame());
        updateChildrenDisplayedRGBA();
        _frontCrossDisabledRendererAdaptDirty = true;
    }
    setSelected(source->_isSelected);
    _zoomScale = source->_zoomScale;
    _backgroundTextureScaleX = source->_backgroundTextureScaleX;
    _backgroundTextureScaleY = source->_backgroundTextureScaleY;
    _isBackgroundSelectedTextureLoaded = source->_isBackgroundSelectedTextureLoaded;
    _isBackgroundDisabledTextureLoaded = source->_isBackgroundDisabledTextureLoaded;
    _isFrontCrossDisabledTextureLoaded = source->_isFrontCrossDisabledTextureLoaded;
}

} // namespace ui
} // namespace ax
