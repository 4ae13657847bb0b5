/*
 * Draws a push button from three image renderers and an optional label, with one renderer and one
 * set of name, type, size and flags for each of the normal, pressed and disabled states. Loading
 * an image records its name, fills the renderer and then runs a setup step that measures it and
 * marks it for fitting. Size changes only raise adapt-dirty flags, and adaptRenderers later fits
 * the marked renderers to the content size. The press handlers choose what is visible and how it
 * is scaled, relying on the loaded flags. The renderers are made together in initRenderer, so a
 * null normal renderer stands for all three being absent.
 */
#include "engine/ui/Button.h"

#include "engine/2d/ActionTransform.h"
#include "engine/base/FileUtils.h"
#include "engine/fonts/Label.h"
#include "engine/ui/Helper.h"
#include "engine/ui/Scale9Sprite.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>

namespace ax
{
namespace ui
{

namespace
{
// Length in seconds of the animated zooms; other scale changes are set at once.
constexpr float kButtonZoomActionTime = 0.05f;

// Both sides must be near zero: a size of 0 by 40 does not count as zero.
bool buttonSizeIsZero(const Size& size)
{
    return std::fabs(size.width) < FLT_EPSILON && std::fabs(size.height) < FLT_EPSILON;
}

// LOCAL names an image file and PLIST a sprite frame; another type leaves the renderer as it was.
// The result of the load is not passed back, so callers judge success by the name alone.
void buttonLoadRenderer(Scale9Sprite* renderer, std::string_view name, Widget::TextureResType type)
{
    switch (type)
    {
    case Widget::TextureResType::LOCAL:
        renderer->initWithFile(name);
        break;
    case Widget::TextureResType::PLIST:
        renderer->initWithSpriteFrameName(name);
        break;
    default:
        break;
    }
}

ResourceData buttonResource(Widget::TextureResType type, const std::string& file)
{
    ResourceData data;
    data.type = static_cast<int>(type);
    data.file = file;
    return data;
}

// Stopping the earlier actions keeps two zooms from pulling on the same node during quick taps. It
// also ends unrelated actions running on that node, which matters for a label supplied through
// setTitleLabel.
void buttonScaleTo(Node* node, float scale)
{
    node->stopAllActions();
    node->runAction(ScaleTo::create(kButtonZoomActionTime, scale, scale));
}
} // namespace

Button* Button::create()
{
    auto* button = new Button();
    if (button->init())
    {
        button->autorelease();
        return button;
    }
    delete button;
    return nullptr;
}

// The returned button is autoreleased, so a caller that keeps it must retain it or add it to a
// parent. If init fails, the button is deleted directly, as it has not reached the autorelease
// pool yet, and null is returned.
Button* Button::create(std::string_view normalImage, std::string_view selectedImage,
                       std::string_view disableImage, TextureResType texType)
{
    auto* button = new Button();
    if (button->init(normalImage, selectedImage, disableImage, texType))
    {
        button->autorelease();
        return button;
    }
    delete button;
    return nullptr;
}

Object* Button::createInstance()
{
    return create();
}

Button::Button()
{
    setTouchEnabled(true);
}

// Gives back the button's own reference to the title, taken in createTitleRenderer or
// setTitleLabel. The image renderers are not released here because the button holds them only as
// protected children.
Button::~Button()
{
    if (_titleRenderer)
        _titleRenderer->release();
}

std::string Button::getDescription() const
{
    return "Button";
}

bool Button::init()
{
    return Widget::init();
}

// Widget::init has to come first: the renderers must exist before loadTextures, or only the names
// and types would be stored. The call is qualified, so a subclass's override of the init without
// arguments is not run from here.
bool Button::init(std::string_view normalImage, std::string_view selectedImage, std::string_view disableImage,
                  TextureResType texType)
{
    if (!Widget::init())
        return false;
    loadTextures(normalImage, selectedImage, disableImage, texType);
    return true;
}

// The images sit at local order -2, behind the title, which is added at -1. They start as single
// quads to match _scale9Enabled being false; setScale9Enabled switches all three together.
void Button::initRenderer()
{
    _buttonNormalRenderer = Scale9Sprite::create();
    _buttonClickedRenderer = Scale9Sprite::create();
    _buttonDisabledRenderer = Scale9Sprite::create();
    _buttonNormalRenderer->setRenderingType(Scale9Sprite::RenderingType::SINGLE_QUAD);
    _buttonClickedRenderer->setRenderingType(Scale9Sprite::RenderingType::SINGLE_QUAD);
    _buttonDisabledRenderer->setRenderingType(Scale9Sprite::RenderingType::SINGLE_QUAD);
    addProtectedChild(_buttonNormalRenderer, -2, -1);
    addProtectedChild(_buttonClickedRenderer, -2, -1);
    addProtectedChild(_buttonDisabledRenderer, -2, -1);
}

// ---- Textures ---------------------------------------------------------------------------

void Button::loadTextures(std::string_view normal, std::string_view selected, std::string_view disabled,
                          TextureResType texType)
{
    loadTextureNormal(normal, texType);
    loadTexturePressed(selected, texType);
    loadTextureDisabled(disabled, texType);
}

void Button::loadTextureNormal(std::string_view normal, TextureResType texType)
{
    _normalFileName = normal;
    _normalTexType = texType;
    // A button made without init has no renderers yet: only the names are kept.
    if (!_buttonNormalRenderer)
        return;
    const bool textureLoaded = !normal.empty();
    if (textureLoaded)
        buttonLoadRenderer(_buttonNormalRenderer, normal, texType);
    // A button that follows its own size but was never given one adopts the size of the normal
    // renderer. This must happen before setupNormalTexture, which updates the content size.
    if (!_ignoreSize && buttonSizeIsZero(_customSize))
        _customSize = _buttonNormalRenderer->getContentSize();
    setupNormalTexture(textureLoaded);
}

// Runs after the renderer has its picture, since it measures that renderer. Unlike its pressed and
// disabled counterparts it also updates the content size: of the three images, only the normal one
// sizes the button.
void Button::setupNormalTexture(bool textureLoaded)
{
    _normalTextureSize = _buttonNormalRenderer ? _buttonNormalRenderer->getContentSize() : Size();
    updateChildrenDisplayedRGBA();
    _normalTextureLoaded = textureLoaded;
    _normalTextureAdaptDirty = true;
    // With unified sizing the title counts too, through getNormalSize. A nine-sliced button is
    // left alone here, as updateContentSize gives it _customSize instead.
    if (_unifySize)
    {
        if (!_scale9Enabled)
            updateContentSizeWithTextureSize(getNormalSize());
    }
    else
    {
        updateContentSizeWithTextureSize(_normalTextureSize);
    }
}

void Button::loadTexturePressed(std::string_view selected, TextureResType texType)
{
    _clickedFileName = selected;
    _pressedTexType = texType;
    if (!_buttonClickedRenderer)
        return;
    const bool textureLoaded = !selected.empty();
    if (textureLoaded)
        buttonLoadRenderer(_buttonClickedRenderer, selected, texType);
    setupPressedTexture(textureLoaded);
}

// Records the measured size, which later clamps the pressed cap insets, and asks for a new fit.
// The content size stays as it is, so a pressed image of another size is fitted to the button.
void Button::setupPressedTexture(bool textureLoaded)
{
    _pressedTextureSize = _buttonClickedRenderer ? _buttonClickedRenderer->getContentSize() : Size();
    updateChildrenDisplayedRGBA();
    _pressedTextureLoaded = textureLoaded;
    _pressedTextureAdaptDirty = true;
}

void Button::loadTextureDisabled(std::string_view disabled, TextureResType texType)
{
    _disabledFileName = disabled;
    _disabledTexType = texType;
    if (!_buttonDisabledRenderer)
        return;
    const bool textureLoaded = !disabled.empty();
    if (textureLoaded)
        buttonLoadRenderer(_buttonDisabledRenderer, disabled, texType);
    setupDisabledTexture(textureLoaded);
}

void Button::setupDisabledTexture(bool textureLoaded)
{
    _disabledTextureSize = _buttonDisabledRenderer ? _buttonDisabledRenderer->getContentSize() : Size();
    updateChildrenDisplayedRGBA();
    _disabledTextureLoaded = textureLoaded;
    _disabledTextureAdaptDirty = true;
}

// Clears what is recorded about the normal image. With its adapt flag down, adaptRenderers passes
// this renderer by until a load or a size change raises the flag again.
void Button::resetNormalRender()
{
    _normalFileName.clear();
    _normalTexType = TextureResType::LOCAL;
    _normalTextureSize = Size();
    _normalTextureLoaded = false;
    _normalTextureAdaptDirty = false;
}

// Once the loaded flag is down, a press zooms the normal image instead of switching to the pressed
// one.
void Button::resetPressedRender()
{
    _clickedFileName.clear();
    _pressedTexType = TextureResType::LOCAL;
    _pressedTextureSize = Size();
    _pressedTextureLoaded = false;
    _pressedTextureAdaptDirty = false;
}

// Once the loaded flag is down, disabling the button greys a loaded normal image instead of
// switching pictures.
void Button::resetDisabledRender()
{
    _disabledFileName.clear();
    _disabledTexType = TextureResType::LOCAL;
    _disabledTextureSize = Size();
    _disabledTextureLoaded = false;
    _disabledTextureAdaptDirty = false;
}

// Reports the name and type last requested, which are also kept when the button has no renderers.
ResourceData Button::getNormalFile()
{
    return buttonResource(_normalTexType, _normalFileName);
}

ResourceData Button::getPressedFile()
{
    return buttonResource(_pressedTexType, _clickedFileName);
}

ResourceData Button::getDisabledFile()
{
    return buttonResource(_disabledTexType, _disabledFileName);
}

// ---- Nine-slice -------------------------------------------------------------------------

void Button::setScale9Enabled(bool enabled)
{
    if (_scale9Enabled == enabled)
        return;
    // The flag changes before the calls below because ignoreContentAdaptWithSize and the cap inset
    // setters read it. When slicing is turned off, a remembered true would otherwise be refused.
    _scale9Enabled = enabled;
    const auto type =
        enabled ? Scale9Sprite::RenderingType::NINE_SLICE : Scale9Sprite::RenderingType::SINGLE_QUAD;
    if (_buttonNormalRenderer)
    {
        _buttonNormalRenderer->setRenderingType(type);
        _buttonClickedRenderer->setRenderingType(type);
        _buttonDisabledRenderer->setRenderingType(type);
    }
    if (enabled)
    {
        const bool ignoreBefore = _ignoreSize;
        ignoreContentAdaptWithSize(false);
        // The call above may just have stored false as the remembered flag, so the earlier value
        // is put back. For example, a button that ignored its size gets false while sliced, keeps
        // true in _prevIgnoreSize, and returns to true when slicing ends.
        _prevIgnoreSize = ignoreBefore;
    }
    else
    {
        ignoreContentAdaptWithSize(_prevIgnoreSize);
    }
    // Insets stored while slicing was off have not reached the renderers; setting them again hands
    // them over when it is turned on. They are clamped again to the current texture sizes on the
    // way.
    setCapInsetsNormalRenderer(_capInsetsNormal);
    setCapInsetsPressedRenderer(_capInsetsPressed);
    setCapInsetsDisabledRenderer(_capInsetsDisabled);
    _brightStyle = BrightStyle::NONE;
    setBright(_bright);
    _normalTextureAdaptDirty = true;
    _pressedTextureAdaptDirty = true;
    _disabledTextureAdaptDirty = true;
}

// Under unified sizing the request is dropped and the size merely recomputed. Otherwise
// _prevIgnoreSize follows accepted requests only: asking for true while sliced is not remembered
// for later, whereas asking for false while sliced replaces the remembered value, so the button
// keeps following its own size after slicing ends.
void Button::ignoreContentAdaptWithSize(bool ignore)
{
    if (_unifySize)
    {
        updateContentSize();
        return;
    }
    if (!_scale9Enabled || !ignore)
    {
        Widget::ignoreContentAdaptWithSize(ignore);
        _prevIgnoreSize = ignore;
    }
}

void Button::setCapInsets(const Rect& capInsets)
{
    setCapInsetsNormalRenderer(capInsets);
    setCapInsetsPressedRenderer(capInsets);
    setCapInsetsDisabledRenderer(capInsets);
}

// Clamping uses the texture size known at the time of the call, and a later load does not clamp
// again. Load the image before setting its insets; what an earlier clamp cut away is not kept
// anywhere.
void Button::setCapInsetsNormalRenderer(const Rect& capInsets)
{
    _capInsetsNormal = Helper::restrictCapInsetRect(capInsets, _normalTextureSize);
    if (_scale9Enabled && _buttonNormalRenderer)
        _buttonNormalRenderer->setCapInsets(_capInsetsNormal);
}

void Button::setCapInsetsPressedRenderer(const Rect& capInsets)
{
    _capInsetsPressed = Helper::restrictCapInsetRect(capInsets, _pressedTextureSize);
    if (_scale9Enabled && _buttonClickedRenderer)
        _buttonClickedRenderer->setCapInsets(_capInsetsPressed);
}

void Button::setCapInsetsDisabledRenderer(const Rect& capInsets)
{
    _capInsetsDisabled = Helper::restrictCapInsetRect(capInsets, _disabledTextureSize);
    if (_scale9Enabled && _buttonDisabledRenderer)
        _buttonDisabledRenderer->setCapInsets(_capInsetsDisabled);
}

// ---- Press states -----------------------------------------------------------------------

void Button::onPressStateChangedToNormal()
{
    if (!_buttonNormalRenderer)
        return;
    _buttonNormalRenderer->setVisible(true);
    _buttonClickedRenderer->setVisible(false);
    _buttonDisabledRenderer->setVisible(false);
    // Undoes the grey state that onPressStateChangedToDisabled may have left on the normal image.
    _buttonNormalRenderer->setState(Scale9Sprite::State::COLOR);
    if (_pressedTextureLoaded)
    {
        if (_pressedActionEnabled)
        {
            // Running zooms must stop before the scale is set, or a ScaleTo still in progress
            // would overwrite the 1.0 on its next step.
            _buttonNormalRenderer->stopAllActions();
            _buttonClickedRenderer->stopAllActions();
            _buttonNormalRenderer->setScale(1.0f);
            _buttonClickedRenderer->setScale(1.0f);
            if (_titleRenderer)
            {
                _titleRenderer->stopAllActions();
                // With unified sizing the title shrinks back over the zoom time; otherwise it
                // snaps back at once.
                if (_unifySize)
                    _titleRenderer->runAction(ScaleTo::create(kButtonZoomActionTime, 1.0f, 1.0f));
                else
                {
                    _titleRenderer->setScaleX(1.0f);
                    _titleRenderer->setScaleY(1.0f);
                }
            }
        }
    }
    else
    {
        // The press without a pressed image scales whatever the action flag says, so this reset
        // does not look at the flag either.
        _buttonNormalRenderer->stopAllActions();
        _buttonNormalRenderer->setScale(1.0f);
        if (_titleRenderer)
        {
            _titleRenderer->stopAllActions();
            _titleRenderer->setScaleX(1.0f);
            _titleRenderer->setScaleY(1.0f);
        }
    }
}

void Button::onPressStateChangedToPressed()
{
    if (!_buttonNormalRenderer)
        return;
    // The zoom scale is added to 1: the default 0.1 gives 1.1, 0 gives no zoom, and -0.1 would
    // shrink to 0.9.
    const float zoomed = 1.0f + _zoomScale;
    _buttonNormalRenderer->setState(Scale9Sprite::State::COLOR);
    if (_pressedTextureLoaded)
    {
        _buttonNormalRenderer->setVisible(false);
        _buttonClickedRenderer->setVisible(true);
        _buttonDisabledRenderer->setVisible(false);
        // Only the pressed image and the title are animated. The normal image is hidden at this
        // point, so it takes the zoomed scale in one step.
        if (_pressedActionEnabled)
        {
            _buttonNormalRenderer->stopAllActions();
            buttonScaleTo(_buttonClickedRenderer, zoomed);
            _buttonNormalRenderer->setScale(zoomed, zoomed);
            if (_titleRenderer)
                buttonScaleTo(_titleRenderer, zoomed);
        }
    }
    else
    {
        // Without a pressed image the normal one shows the press, whatever the action flag.
        _buttonNormalRenderer->setVisible(true);
        _buttonClickedRenderer->setVisible(true);
        _buttonDisabledRenderer->setVisible(false);
        _buttonNormalRenderer->stopAllActions();
        _buttonNormalRenderer->setScale(zoomed, zoomed);
        // The title jumps to the scale together with the normal image, so the two stay in
        // proportion.
        if (_titleRenderer)
        {
            _titleRenderer->stopAllActions();
            _titleRenderer->setScaleX(zoomed);
            _titleRenderer->setScaleY(zoomed);
        }
    }
}

// A disabled image replaces the normal one; without it a loaded normal image turns grey. With
// neither, as on a button that has only a title, no picture is switched or greyed.
void Button::onPressStateChangedToDisabled()
{
    if (!_buttonNormalRenderer)
        return;
    if (_disabledTextureLoaded)
    {
        _buttonNormalRenderer->setVisible(false);
        _buttonDisabledRenderer->setVisible(true);
    }
    else if (_normalTextureLoaded)
    {
        _buttonNormalRenderer->setState(Scale9Sprite::State::GRAYED);
    }
    _buttonClickedRenderer->setVisible(false);
    _buttonNormalRenderer->setScale(1.0f);
    _buttonClickedRenderer->setScale(1.0f);
}

// ---- Title ------------------------------------------------------------------------------

void Button::createTitleRenderer()
{
    if (_titleRenderer)
        _titleRenderer->release();
    _titleRenderer = Label::create();
    _titleRenderer->retain();
    _titleRenderer->setAnchorPoint(Vec2(0.5f, 0.5f));
    addProtectedChild(_titleRenderer, -1, -1);
}

// Puts the title's anchor point at the centre of the content: a 100 by 40 button places it at (50,
// 20). It has to run again whenever the content size changes, which onSizeChanged takes care of.
void Button::updateTitleLocation()
{
    if (_titleRenderer)
        _titleRenderer->setPosition(Vec2(_contentSize.width * 0.5f, _contentSize.height * 0.5f));
}

void Button::setTitleText(std::string_view text)
{
    // Setting an empty text on a button without a title also stops here, so no label is made for
    // it.
    if (text == getTitleText())
        return;
    if (!_titleRenderer)
        createTitleRenderer();
    // A label that reports no usable font size gets 12 before its text is set.
    if (_titleRenderer->getRenderingFontSize() <= 0.0f)
        setTitleFontSize(12.0f);
    _titleRenderer->setString(text);
    // The size comes first because the title is centred on the content size, which the new text
    // may have changed.
    updateContentSize();
    updateTitleLocation();
}

std::string Button::getTitleText() const
{
    return _titleRenderer ? _titleRenderer->getString() : std::string();
}

void Button::setTitleColor(const Color3B& color)
{
    if (!_titleRenderer)
        createTitleRenderer();
    // The text colour is stored opaque: an alpha set earlier on the label's text colour is
    // replaced by 255.
    _titleRenderer->setTextColor(Color4B(color.r, color.g, color.b, 255));
}

Color3B Button::getTitleColor() const
{
    if (!_titleRenderer)
        return Color3B(255, 255, 255);
    const Color4B& color = _titleRenderer->getTextColor();
    return Color3B(color.r, color.g, color.b);
}

// How the size is applied depends on the kind of label: a font file goes through its TTF
// configuration, a system font through its own setter. The content size is updated afterwards
// because the title may have grown or shrunk.
void Button::setTitleFontSize(float size)
{
    if (!_titleRenderer)
        createTitleRenderer();
    switch (_titleRenderer->getLabelType())
    {
    case LabelType::TTF:
    {
        // The configuration is edited as a copy, so it takes effect only when handed back through
        // setTTFConfig.
        TTFConfig config = _titleRenderer->getTTFConfig();
        config.fontSize = size;
        _titleRenderer->setTTFConfig(config);
        break;
    }
    case LabelType::STRING_TEXTURE:
        _titleRenderer->setSystemFontSize(size);
        break;
    case LabelType::BMFONT:
        // A bitmap font has its own size: nothing changes, not even the content size.
        return;
    default:
        break;
    }
    updateContentSize();
}

float Button::getTitleFontSize() const
{
    return _titleRenderer ? _titleRenderer->getRenderingFontSize() : -1.0f;
}

// A name that is not an existing file is taken as a system font. An existing file is a bitmap font
// if its name contains ".fnt" in any letter case, so "Title.FNT" counts; any other file is loaded
// as a TTF font.
void Button::setTitleFontName(std::string_view fontName)
{
    if (!_titleRenderer)
        createTitleRenderer();
    if (!FileUtils::getInstance()->isFileExist(fontName))
    {
        _titleRenderer->setSystemFontName(fontName);
    }
    else
    {
        std::string lower(fontName);
        // The unsigned char parameter matters: std::tolower is undefined for negative values,
        // which plain char can produce for non-ASCII bytes in a path.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lower.find(".fnt") != std::string::npos)
        {
            _titleRenderer->setBMFontFilePath(fontName, 0.0f);
        }
        else
        {
            TTFConfig config = _titleRenderer->getTTFConfig();
            config.fontFilePath = fontName;
            // Carries the current size over, so changing the font file does not change the size of
            // the text.
            config.fontSize = _titleRenderer->getRenderingFontSize();
            _titleRenderer->setTTFConfig(config);
        }
    }
    updateContentSize();
}

std::string Button::getTitleFontName() const
{
    if (!_titleRenderer)
        return std::string();
    switch (_titleRenderer->getLabelType())
    {
    case LabelType::STRING_TEXTURE:
        return _titleRenderer->getSystemFontName();
    case LabelType::TTF:
        return _titleRenderer->getTTFConfig().fontFilePath;
    case LabelType::BMFONT:
        return _titleRenderer->getBMFontFilePath();
    default:
        return std::string();
    }
}

void Button::setTitleAlignment(TextHAlignment hAlignment)
{
    if (!_titleRenderer)
        createTitleRenderer();
    _titleRenderer->setAlignment(hAlignment, _titleRenderer->getVerticalAlignment());
}

void Button::setTitleAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    if (!_titleRenderer)
        createTitleRenderer();
    _titleRenderer->setAlignment(hAlignment, vAlignment);
}

// The early return for the same label protects it: releasing it before retaining it again could
// destroy it. The label keeps its own font, anchor point and colour.
void Button::setTitleLabel(Label* label)
{
    if (label == _titleRenderer)
        return;
    // The old title stays among the protected children; only the button's hold on it goes.
    if (_titleRenderer)
        _titleRenderer->release();
    _titleRenderer = label;
    if (!_titleRenderer)
        return;
    _titleRenderer->retain();
    addProtectedChild(_titleRenderer, -1, -1);
    updateTitleLocation();
    updateContentSize();
}

// Does nothing unless sizing is unified or the button ignores its custom size, so a button with a
// fixed size keeps it when its title changes.
void Button::updateContentSize()
{
    if (_unifySize)
    {
        // The qualified call goes straight to ProtectedNode's version, past overrides in the
        // classes between. onSizeChanged is then called explicitly to move the title and mark the
        // renderers.
        ProtectedNode::setContentSize(_scale9Enabled ? _customSize : getNormalSize());
        onSizeChanged();
        return;
    }
    if (_ignoreSize)
        setContentSize(getVirtualRendererSize());
}

// ---- Sizes ------------------------------------------------------------------------------

Size Button::getNormalSize() const
{
    const Size titleSize = _titleRenderer ? _titleRenderer->getContentSize() : Size();
    const Size rendererSize = _buttonNormalRenderer ? _buttonNormalRenderer->getContentSize() : Size();
    return Size(std::max(titleSize.width, rendererSize.width),
                std::max(titleSize.height, rendererSize.height));
}

// Chosen from the bright flag and style, not from what is visible: a button that is not bright
// yields the disabled renderer even when it has no disabled image. A style other than NORMAL or
// HIGHLIGHT yields null, which callers must expect.
Node* Button::getVirtualRenderer()
{
    if (!_bright)
        return _buttonDisabledRenderer;
    switch (_brightStyle)
    {
    case BrightStyle::NORMAL:
        return _buttonNormalRenderer;
    case BrightStyle::HIGHLIGHT:
        return _buttonClickedRenderer;
    default:
        return nullptr;
    }
}

Size Button::getVirtualRendererSize() const
{
    if (_unifySize)
        return getNormalSize();
    // A button with text but no normal image is as large as its text. Once a normal image is
    // loaded the title no longer counts here, even if it is wider than the image.
    if (_titleRenderer && !_normalTextureLoaded && !_titleRenderer->getString().empty())
        return _titleRenderer->getContentSize();
    return _normalTextureSize;
}

// The title moves right away, while the three images are only marked and wait for adaptRenderers.
// Several size changes in a row therefore cost one fit.
void Button::onSizeChanged()
{
    Widget::onSizeChanged();
    if (_titleRenderer)
        updateTitleLocation();
    _normalTextureAdaptDirty = true;
    _pressedTextureAdaptDirty = true;
    _disabledTextureAdaptDirty = true;
}

// Each marked renderer is given the full content size and the centre position, then unmarked, so
// calling this again without a change does no work.
void Button::adaptRenderers()
{
    if (!_buttonNormalRenderer)
        return;
    const Vec2 centre(_contentSize.width * 0.5f, _contentSize.height * 0.5f);
    if (_normalTextureAdaptDirty)
    {
        _buttonNormalRenderer->setPreferredSize(_contentSize);
        _buttonNormalRenderer->setPosition(centre);
        _normalTextureAdaptDirty = false;
    }
    if (_pressedTextureAdaptDirty)
    {
        _buttonClickedRenderer->setPreferredSize(_contentSize);
        _buttonClickedRenderer->setPosition(centre);
        _pressedTextureAdaptDirty = false;
    }
    if (_disabledTextureAdaptDirty)
    {
        _buttonDisabledRenderer->setPreferredSize(_contentSize);
        _buttonDisabledRenderer->setPosition(centre);
        _disabledTextureAdaptDirty = false;
    }
}

// ---- Cloning ----------------------------------------------------------------------------

Widget* Button::createCloneInstance()
{
    return create();
}

// A model that is not a Button is ignored. For each state the renderer is copied before its setup
// step, because that step measures this button's renderer again and derives the loaded flag from
// the copied name.
void Button::copySpecialProperties(Widget* model)
{
    auto* source = dynamic_cast<Button*>(model);
    if (!source)
        return;
    _prevIgnoreSize = source->_prevIgnoreSize;
    setScale9Enabled(source->_scale9Enabled);
    // Either side may have been made without init, so without renderers.
    const bool copyRenderers = source->_buttonNormalRenderer && _buttonNormalRenderer;

    if (copyRenderers)
        source->_buttonNormalRenderer->copyTo(_buttonNormalRenderer);
    _normalFileName = source->_normalFileName;
    _normalTextureSize = source->_normalTextureSize;
    _normalTexType = source->_normalTexType;
    _normalTextureLoaded = source->_normalTextureLoaded;
    setupNormalTexture(!_normalFileName.empty());

    if (copyRenderers)
        source->_buttonClickedRenderer->copyTo(_buttonClickedRenderer);
    _clickedFileName = source->_clickedFileName;
    _pressedTextureSize = source->_pressedTextureSize;
    _pressedTexType = source->_pressedTexType;
    _pressedTextureLoaded = source->_pressedTextureLoaded;
    setupPressedTexture(!_clickedFileName.empty());

    if (copyRenderers)
        source->_buttonDisabledRenderer->copyTo(_buttonDisabledRenderer);
    _disabledFileName = source->_disabledFileName;
    _disabledTextureSize = source->_disabledTextureSize;
    _disabledTexType = source->_disabledTexType;
    _disabledTextureLoaded = source->_disabledTextureLoaded;
    setupDisabledTexture(!_disabledFileName.empty());

    // Insets follow the images because they are clamped to this button's texture sizes, which the
    // setup steps have just filled in.
    setCapInsetsNormalRenderer(source->_capInsetsNormal);
    setCapInsetsPressedRenderer(source->_capInsetsPressed);
    setCapInsetsDisabledRenderer(source->_capInsetsDisabled);
    if (source->_titleRenderer)
    {
        const std::string sourceTitle = source->getTitleText();
        if (sourceTitle != getTitleText())
            setTitleText(sourceTitle);
        // The font name goes before the size: it can change the kind of label, and
        // setTitleFontSize picks its method by that kind.
        setTitleFontName(source->getTitleFontName());
        setTitleFontSize(source->getTitleFontSize());
        setTitleColor(source->getTitleColor());
    }
    _pressedActionEnabled = source->_pressedActionEnabled;
    _zoomScale = source->_zoomScale;
}

} // namespace ui
} // namespace ax
