/*
 * Wraps a label in a widget: setters forward to the label, pass its new size to the widget where
 * the change can affect it, and mark the fit as stale. The fit itself waits for adaptRenderers,
 * which rescales and places the label once for however many changes came before. The scale found
 * there is remembered, and the press handlers build on it. The label appears during init; until
 * then the getters that need it return fallbacks. Cloning replays the source's settings, mostly
 * through the same setters.
 */
#include "engine/ui/Text.h"

#include "engine/base/FileUtils.h"
#include "engine/fonts/Label.h"

namespace ax
{
namespace ui
{

namespace
{
// Turns float components into bytes by truncation, so 0.5 gives 127 (from 127.5) and 1.0 gives
// 255. Components must lie between 0 and 1, since a float that does not fit the byte has no
// defined conversion.
Color4B textWidgetBytes(const Color4F& color)
{
    return Color4B(static_cast<uint8_t>(color.r * 255), static_cast<uint8_t>(color.g * 255),
                   static_cast<uint8_t>(color.b * 255), static_cast<uint8_t>(color.a * 255));
}

// What a text made by new answers until init gives it its label; its setters do nothing.
const std::string textNoString;
// These need static lifetime because the getters return references to them.
const Size textNoArea;
const Color4B textNoColor(255, 255, 255, 255);
const BlendFunc textNoBlend;
} // namespace

Text* Text::create()
{
    auto* text = new Text();
    if (text->init())
    {
        text->autorelease();
        return text;
    }
    delete text;
    return nullptr;
}

Text* Text::create(std::string_view textContent, std::string_view fontName, float fontSize)
{
    auto* text = new Text();
    if (text->init(textContent, fontName, fontSize))
    {
        text->autorelease();
        return text;
    }
    delete text;
    return nullptr;
}

Object* Text::createInstance()
{
    return create();
}

Text::Text() = default;
Text::~Text() = default;

std::string Text::getDescription() const
{
    return "Label";
}

bool Text::init()
{
    return Widget::init();
}

bool Text::init(std::string_view textContent, std::string_view fontName, float fontSize)
{
    if (!Widget::init())
        return false;
    // Once the name is set, _type is known and setFontSize takes the matching branch. A TrueType
    // file is thus configured first with the default size of 10 and then with the requested one.
    setFontName(fontName);
    setFontSize(fontSize);
    setString(textContent);
    return true;
}

void Text::initRenderer()
{
    // The node tree owns the label once it is added as a protected child; _labelRenderer is a
    // plain pointer to it.
    _labelRenderer = Label::create();
    addProtectedChild(_labelRenderer, -1, -1);
}

void Text::setString(std::string_view text)
{
    if (_labelRenderer == nullptr)
        return;
    // Setting the same text again costs no new layout and leaves the fit flag as it was.
    if (text == _labelRenderer->getString())
        return;
    _labelRenderer->setString(text);
    updateContentSizeWithTextureSize(_labelRenderer->getContentSize());
    _labelRendererAdaptDirty = true;
}

const std::string& Text::getString() const
{
    if (_labelRenderer == nullptr)
        return textNoString;
    return _labelRenderer->getString();
}

int Text::getStringLength()
{
    if (_labelRenderer == nullptr)
        return 0;
    return _labelRenderer->getStringLength();
}

void Text::setFontSize(float size)
{
    if (_labelRenderer == nullptr)
        return;
    // A system font takes its size directly, while a TrueType size is part of the configuration,
    // so that is read, changed and written back to keep its other fields.
    if (_type == Type::SYSTEM)
    {
        _labelRenderer->setSystemFontSize(size);
    }
    else
    {
        TTFConfig config = _labelRenderer->getTTFConfig();
        config.fontSize = size;
        _labelRenderer->setTTFConfig(config);
    }
    _fontSize = size;
    updateContentSizeWithTextureSize(_labelRenderer->getContentSize());
    _labelRendererAdaptDirty = true;
}

void Text::setFontName(std::string_view name)
{
    if (_labelRenderer == nullptr)
        return;
    if (FileUtils::getInstance()->isFileExist(name))
    {
        TTFConfig config = _labelRenderer->getTTFConfig();
        config.fontFilePath = name;
        // The stored size goes in with the file, so changing the font keeps the size last set.
        config.fontSize = _fontSize;
        _labelRenderer->setTTFConfig(config);
        _type = Type::TTF;
    }
    else
    {
        _labelRenderer->setSystemFontName(name);
        // Tests the type from before this call and must therefore precede the assignment below.
        // Only a label coming from TrueType needs the explicit request.
        if (_type == Type::TTF)
            _labelRenderer->requestSystemFontRefresh();
        _type = Type::SYSTEM;
    }
    _fontName = name;
    updateContentSizeWithTextureSize(_labelRenderer->getContentSize());
    _labelRendererAdaptDirty = true;
}

void Text::applyTextArea(const Size& size)
{
    if (_labelRenderer == nullptr)
        return;
    // The X scale serves both axes: at a zoom of 2, an area of 100 x 30 reaches the label as 200 x
    // 60.
    const float zoom = getViewScaleX();
    const Size scaled(size.width * zoom, size.height * zoom);
    _labelRenderer->setDimensions(scaled.width, scaled.height);
    // With a fixed size the scaled area also becomes the widget's custom size; a widget that
    // ignores its size keeps the old one. This comes before the size update below.
    if (!_ignoreSize)
        _customSize = scaled;
    updateContentSizeWithTextureSize(_labelRenderer->getContentSize());
    _labelRendererAdaptDirty = true;
}

void Text::setTextAreaSize(const Size& size)
{
    applyTextArea(size);
}

const Size& Text::getTextAreaSize() const
{
    if (_labelRenderer == nullptr)
        return textNoArea;
    // Gives the label's dimensions, which already include the zoom, and not the size passed to
    // setTextAreaSize.
    return _labelRenderer->getDimensions();
}

void Text::setTextHorizontalAlignment(TextHAlignment alignment)
{
    if (_labelRenderer == nullptr)
        return;
    // The label takes both alignments in one call, so the vertical one is read back to leave it
    // unchanged.
    _labelRenderer->setAlignment(alignment, _labelRenderer->getVerticalAlignment());
}

TextHAlignment Text::getTextHorizontalAlignment() const
{
    if (_labelRenderer == nullptr)
        return TextHAlignment::LEFT;
    return _labelRenderer->getHorizontalAlignment();
}

void Text::setTextVerticalAlignment(TextVAlignment alignment)
{
    if (_labelRenderer == nullptr)
        return;
    _labelRenderer->setAlignment(_labelRenderer->getHorizontalAlignment(), alignment);
}

TextVAlignment Text::getTextVerticalAlignment() const
{
    if (_labelRenderer == nullptr)
        return TextVAlignment::TOP;
    return _labelRenderer->getVerticalAlignment();
}

void Text::setTextColor(const Color4B& color)
{
    if (_labelRenderer == nullptr)
        return;
    _labelRenderer->setTextColor(color);
}

const Color4B& Text::getTextColor() const
{
    if (_labelRenderer == nullptr)
        return textNoColor;
    return _labelRenderer->getTextColor();
}

void Text::enableShadow(const Color4B& shadowColor, const Size& offset, int blurRadius)
{
    if (_labelRenderer == nullptr)
        return;
    _labelRenderer->enableShadow(shadowColor, offset, blurRadius);
}

void Text::enableOutline(const Color4B& outlineColor, int outlineSize)
{
    if (_labelRenderer == nullptr)
        return;
    _labelRenderer->enableOutline(outlineColor, outlineSize);
    // The outline is treated as part of the label's measured size, so the widget is resized and
    // refitted; enableShadow and enableGlow do neither.
    updateContentSizeWithTextureSize(_labelRenderer->getContentSize());
    _labelRendererAdaptDirty = true;
}

void Text::enableGlow(const Color4B& glowColor)
{
    if (_labelRenderer == nullptr)
        return;
    // Glow needs a distance-field TrueType font.
    if (_type == Type::TTF)
        _labelRenderer->enableGlow(glowColor);
}

void Text::disableEffect()
{
    if (_labelRenderer == nullptr)
        return;
    _labelRenderer->disableEffect();
    // An outline may be among the effects removed, so the size is taken again.
    updateContentSizeWithTextureSize(_labelRenderer->getContentSize());
    _labelRendererAdaptDirty = true;
}

void Text::disableEffect(LabelEffect effect)
{
    if (_labelRenderer == nullptr)
        return;
    _labelRenderer->disableEffect(effect);
    // Of the single effects, only the outline leads to a new measurement here, matching
    // enableOutline.
    if (effect == LabelEffect::OUTLINE)
    {
        updateContentSizeWithTextureSize(_labelRenderer->getContentSize());
        _labelRendererAdaptDirty = true;
    }
}

bool Text::isShadowEnabled() const
{
    if (_labelRenderer == nullptr)
        return false;
    return _labelRenderer->isShadowEnabled();
}

Size Text::getShadowOffset() const
{
    if (_labelRenderer == nullptr)
        return Size();
    return _labelRenderer->getShadowOffset();
}

float Text::getShadowBlurRadius() const
{
    if (_labelRenderer == nullptr)
        return 0.0f;
    return _labelRenderer->getShadowBlurRadius();
}

Color4B Text::getShadowColor() const
{
    if (_labelRenderer == nullptr)
        return Color4B();
    // The label keeps this colour as floats; the conversion truncates each component to a byte.
    return textWidgetBytes(_labelRenderer->getShadowColor());
}

int Text::getOutlineSize() const
{
    if (_labelRenderer == nullptr)
        return 0;
    return static_cast<int>(_labelRenderer->getOutlineSize());
}

LabelEffect Text::getLabelEffectType() const
{
    if (_labelRenderer == nullptr)
        return LabelEffect::NORMAL;
    return _labelRenderer->getLabelEffectType();
}

Color4B Text::getEffectColor() const
{
    if (_labelRenderer == nullptr)
        return Color4B();
    return textWidgetBytes(_labelRenderer->getEffectColor());
}

void Text::setBlendFunc(const BlendFunc& blendFunc)
{
    if (_labelRenderer == nullptr)
        return;
    _labelRenderer->setBlendFunc(blendFunc);
}

const BlendFunc& Text::getBlendFunc() const
{
    if (_labelRenderer == nullptr)
        return textNoBlend;
    return _labelRenderer->getBlendFunc();
}

Sprite* Text::getLetter(int index)
{
    if (_labelRenderer == nullptr)
        return nullptr;
    return _labelRenderer->getLetter(index);
}

Size Text::getAutoRenderSize()
{
    if (_labelRenderer == nullptr)
        return Size();
    Size size = _labelRenderer->getContentSize();
    if (!_ignoreSize)
    {
        // Dimensions of 0 lift the layout limits, so the label reports the size its text needs by
        // itself. That size is read before dimensions are set again, or it would be the
        // constrained one.
        _labelRenderer->setDimensions(0, 0);
        size = _labelRenderer->getContentSize();
        _labelRenderer->setDimensions(_contentSize.width, _contentSize.height);
    }
    return size;
}

// ---- Sizes and press states -------------------------------------------------------------

Node* Text::getVirtualRenderer()
{
    return _labelRenderer;
}

Size Text::getVirtualRendererSize() const
{
    if (_labelRenderer == nullptr)
        return Size();
    // This is the label's own size, without the scale that fits it to the widget.
    return _labelRenderer->getContentSize();
}

void Text::onSizeChanged()
{
    Widget::onSizeChanged();
    // Only marks the fit as stale; adaptRenderers does the work later.
    _labelRendererAdaptDirty = true;
}

void Text::adaptRenderers()
{
    if (!_labelRendererAdaptDirty)
        return;
    // Clearing the flag after the fit means later calls cost one test until a setter or a size
    // change raises it again.
    labelScaleChangedWithSize();
    _labelRendererAdaptDirty = false;
}

void Text::labelScaleChangedWithSize()
{
    if (_labelRenderer == nullptr)
        return;
    if (_ignoreSize)
    {
        // A widget that ignores its size shows the label unscaled, and the press handlers then
        // start from 1.
        _labelRenderer->setScale(1.0f);
        _normalScaleValueX = 1.0f;
        _normalScaleValueY = 1.0f;
    }
    else
    {
        const float zoom = getViewScaleX();
        // Lays the text out at the zoomed size and then scales it back to the content size. With a
        // content size of 100 x 40 and a zoom of 2, the dimensions are 200 x 80; if the label
        // reports that size, both scales become 0.5.
        _labelRenderer->setDimensions(_contentSize.width * zoom, _contentSize.height * zoom);
        const Size labelSize = _labelRenderer->getContentSize();
        // Guards the divisions below against an empty label.
        if (labelSize.width <= 0.0f || labelSize.height <= 0.0f)
        {
            _labelRenderer->setScale(1.0f);
            return;
        }
        const float scaleX = _contentSize.width / labelSize.width;
        const float scaleY = _contentSize.height / labelSize.height;
        _labelRenderer->setScaleX(scaleX);
        _labelRenderer->setScaleY(scaleY);
        // Saved for the press handlers, which set the label's scale without measuring it.
        _normalScaleValueX = scaleX;
        _normalScaleValueY = scaleY;
    }
    // The label gets the widget's anchor and sits at that anchor's point inside the widget, so a
    // label scaled to the content size covers it exactly. For 100 x 40 and an anchor of (0.5, 0.5)
    // the point is (50, 20).
    _labelRenderer->setPosition(
        Vec2(_anchorPoint.x * _contentSize.width, _anchorPoint.y * _contentSize.height));
    _labelRenderer->setAnchorPoint(_anchorPoint);
}

void Text::onPressStateChangedToNormal()
{
    if (_labelRenderer == nullptr)
        return;
    if (!_touchScaleChangeEnabled)
        return;
    // Returns to the fitted scale, which is not necessarily 1.
    _labelRenderer->setScaleX(_normalScaleValueX);
    _labelRenderer->setScaleY(_normalScaleValueY);
}

void Text::onPressStateChangedToPressed()
{
    if (_labelRenderer == nullptr)
        return;
    if (!_touchScaleChangeEnabled)
        return;
    // The offset is added, not multiplied: a fitted scale of 0.5 becomes 1.0 and a scale of 1
    // becomes 1.5. Starting from the saved scale keeps repeated presses from adding up.
    _labelRenderer->setScaleX(_normalScaleValueX + _onSelectedScaleOffset);
    _labelRenderer->setScaleY(_normalScaleValueY + _onSelectedScaleOffset);
}

Widget* Text::createCloneInstance()
{
    return create();
}

void Text::copySpecialProperties(Widget* model)
{
    auto* source = dynamic_cast<Text*>(model);
    // Both labels must exist, as the source's is read and this one's written directly below.
    if (!source || !source->_labelRenderer || !_labelRenderer)
        return;
    Label* sourceLabel = source->_labelRenderer;
    // The font comes first because it sets _type, on which setFontSize and, further down,
    // enableGlow depend.
    setFontName(source->_fontName);
    setFontSize(source->_fontSize);
    _labelRenderer->setTextColor(sourceLabel->getTextColor());
    setString(sourceLabel->getString());
    _touchScaleChangeEnabled = source->_touchScaleChangeEnabled;
    setTextHorizontalAlignment(sourceLabel->getHorizontalAlignment());
    setTextVerticalAlignment(sourceLabel->getVerticalAlignment());
    applyTextArea(sourceLabel->getDimensions());
    _labelRendererAdaptDirty = true;
    // Follows the text, font and area calls, each of which may change the content size.
    setContentSize(source->getContentSize());

    switch (sourceLabel->getLabelEffectType())
    {
    case LabelEffect::GLOW:
        enableGlow(textWidgetBytes(sourceLabel->getEffectColor()));
        break;
    case LabelEffect::OUTLINE:
        enableOutline(source->getEffectColor(), source->getOutlineSize());
        break;
    default:
        break;
    }
    // Tested apart from the switch, so a shadow is copied along with a glow or an outline. The
    // blur radius loses its fraction because enableShadow takes an int.
    if (sourceLabel->isShadowEnabled())
        enableShadow(source->getShadowColor(), sourceLabel->getShadowOffset(),
                     static_cast<int>(sourceLabel->getShadowBlurRadius()));
}

} // namespace ui
} // namespace ax
