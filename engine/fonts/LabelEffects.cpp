/*
 * Switches a label's colours, shadow, outline, glow, bold, italics and line decorations on and
 * off, and draws the underline and strikethrough lines. The setters store the wanted state in
 * members, then pick the cheapest way to show it: a new shader through updateShaderProgram, a new
 * font atlas through setTTFConfig, or a later relayout by setting _contentDirty. Bold is built
 * from the shadow and the kerning, so it shares state with both. Underline and strikethrough share
 * one line node, which stays while either is on. drawUnderlines relies on the line offsets and
 * widths of the last layout, so it has to run after that layout.
 */
#include "engine/fonts/Label.h"

#include "engine/fonts/LabelInternal.h"

#include "engine/2d/Camera.h"
#include "engine/2d/DrawNode.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteBatchNode.h"
#include "engine/base/Director.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerCustom.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/StringUtils.h"
#include "engine/fonts/FontAtlas.h"
#include "engine/fonts/FontAtlasCache.h"
#include "engine/fonts/FontFNT.h"
#include "engine/fonts/LabelLetter.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/ProgramStateRegistry.h"
#include "engine/renderer/backend/Texture.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>

namespace ax
{

using namespace labelinternal;

// ---- Colours and effects --------------------------------------------------------------

void Label::setTextColor(const Color4B& color)
{
    // Only a real change of colour asks for a new layout. BMFONT and CHARMAP labels also take the
    // colour as their node colour below, without its alpha.
    if (color != _textColor &&
        (_currentLabelType == LabelType::TTF || _currentLabelType == LabelType::BMFONT ||
         _currentLabelType == LabelType::STRING_TEXTURE))
        _contentDirty = true;
    _textColor = color;
    _textColorF = labelColorF(color);
    if (_currentLabelType == LabelType::BMFONT || _currentLabelType == LabelType::CHARMAP)
        setColor(Color3B(color.r, color.g, color.b));
}

void Label::enableShadow(const Color4B& shadowColor, const Size& offset, int blurRadius)
{
    // The shadow state is stored whatever the label type. The shadow sprite is touched at once
    // only when a text sprite exists and nothing is dirty, since a pending rebuild would make it
    // out of date.
    _shadowDirty = true;
    _shadowEnabled = true;
    _shadowOffset = offset;
    _shadowColor3B = Color3B(shadowColor.r, shadowColor.g, shadowColor.b);
    _shadowOpacity = shadowColor.a;
    _shadowBlurRadius = static_cast<float>(blurRadius);

    if (!_systemFontDirty && !_contentDirty && _textSprite)
    {
        const FontDefinition fontDef = getFontDefinition();
        if (_shadowNode)
        {
            // This compares with the colour of the previous call, so _shadowColorF must not be
            // assigned before this block. With the same colour the existing sprite only moves to
            // the new offset; with another one it is released and made again.
            if (shadowColor != _shadowColorF)
            {
                _shadowNode->release();
                _shadowNode = nullptr;
                createShadowSpriteForSystemFont(fontDef);
            }
            else
            {
                _shadowNode->setPosition(_shadowOffset.width, _shadowOffset.height);
            }
        }
        else
        {
            createShadowSpriteForSystemFont(fontDef);
        }
    }
    _shadowColorF = labelColorF(shadowColor);
    if (_currentLabelType == LabelType::BMFONT || _currentLabelType == LabelType::CHARMAP)
        updateShaderProgram();
}

void Label::enableOutline(const Color4B& outlineColor, int outlineSize)
{
    // A size of 0 or less does nothing on a label without an outline. On an outlined label it
    // passes, so the colour and size are still updated below.
    if (outlineSize <= 0 && _currLabelEffect != LabelEffect::OUTLINE)
        return;
    if (_currentLabelType == LabelType::TTF)
    {
        _effectColorF = labelColorF(outlineColor);
        // With a distance field the outline comes from the shader, so a new colour or effect needs
        // no new atlas. Without one the outline size is part of the font config, and a change goes
        // through setTTFConfig.
        if (_useDistanceField)
        {
            if (outlineSize > 0)
                _currLabelEffect = LabelEffect::OUTLINE;
            updateShaderProgram();
        }
        else if (outlineSize > 0 && outlineSize != _fontConfig.outlineSize)
        {
            // The atlas cache would refuse this outline and the label would lose its font:
            // it keeps the font and goes on without outline.
            const float pixels =
                static_cast<float>(labelSaturatingInt(static_cast<float>(outlineSize) * _viewScale)) *
                labelContentScale(_director);
            // The limit applies to pixels, after both scales. Size 3 with a view scale of 1.5
            // gives 4.5, truncated to 4, and a content scale of 2 makes that 8 pixels.
            if (pixels > FontAtlasCache::MaxOutlinePixels)
            {
                AXLOGW("{}Label::enableOutline: refused outline size {} of '{}': at most {} pixels are "
                       "expected\n",
                       outlineSize, _fontConfig.fontFilePath, FontAtlasCache::MaxOutlinePixels);
                disableEffect(LabelEffect::OUTLINE);
                return;
            }
            TTFConfig config = _fontConfig;
            config.outlineSize = outlineSize;
            setTTFConfig(config);
        }
        _outlineSize = static_cast<float>(outlineSize);
        return;
    }
    // Other label types come here. An unchanged colour and size skip the relayout.
    if (_effectColorF != outlineColor || _outlineSize != static_cast<float>(outlineSize))
    {
        _effectColorF = labelColorF(outlineColor);
        _currLabelEffect = LabelEffect::OUTLINE;
        // A system-font texture has no stroke: drawing it again would give the same texture,
        // and a large one costs its whole bitmap once more.
        if (_currentLabelType != LabelType::STRING_TEXTURE)
            _contentDirty = true;
    }
    _outlineSize = static_cast<float>(outlineSize);
}

void Label::enableGlow(const Color4B& glowColor)
{
    if (_currentLabelType != LabelType::TTF)
        return;
    if (!_fontConfig.distanceFieldEnabled)
    {
        // Glow needs a distance field, so the font config is switched to one first. The outline
        // size is cleared in the same step, and the effect is set afterwards, so that the shader
        // chosen at the end is the one for glow.
        TTFConfig config = _fontConfig;
        config.outlineSize = 0;
        config.distanceFieldEnabled = true;
        setTTFConfig(config);
        _contentDirty = true;
    }
    _currLabelEffect = LabelEffect::GLOW;
    _effectColorF = labelColorF(glowColor);
    updateShaderProgram();
}

void Label::enableItalics()
{
    setRotationSkewX(kItalicsSkew);
}

void Label::enableBold()
{
    // A second call must not pass: it would add another 1.0 of kerning, while disableEffect takes
    // back just one.
    if (_boldEnabled)
        return;
    // Bold is a white, unblurred shadow shifted by 0.9 that thickens the strokes sideways, plus
    // 1.0 of kerning to make room for it. It uses the label's one shadow, so it replaces the
    // settings of a shadow enabled before.
    enableShadow(Color4B(255, 255, 255, 255), Size(0.9f, 0.0f), 0);
    setAdditionalKerning(_additionalKerning + 1.0f);
    _boldEnabled = true;
}

void Label::createUnderlineNode()
{
    // Underline and strikethrough draw into the same node, so whichever is enabled second finds it
    // already there.
    if (_underlineNode)
        return;
    _underlineNode = DrawNode::create();
    _underlineNode->setGlobalZOrder(getGlobalZOrder());
    _underlineNode->setOpacity(_displayedOpacity);
    _underlineNode->setThicknessDivisor(_underlineNode->getThicknessDivisor() * 2.0f);
    addChild(_underlineNode, kUnderlineZOrder);
}

void Label::enableUnderline()
{
    if (_underlineEnabled && _underlineNode)
        return;
    // Also when the line node went with the children: the lines come back.
    _underlineEnabled = true;
    _contentDirty = true;
    createUnderlineNode();
}

void Label::enableStrikethrough()
{
    if (_strikethroughEnabled && _underlineNode)
        return;
    // Also when the line node went with the children: the lines come back.
    _strikethroughEnabled = true;
    _contentDirty = true;
    createUnderlineNode();
}

void Label::disableEffect()
{
    disableEffect(LabelEffect::ALL);
}

void Label::disableEffect(LabelEffect effect)
{
    switch (effect)
    {
    case LabelEffect::OUTLINE:
        if (_currLabelEffect == LabelEffect::OUTLINE)
        {
            if (_currentLabelType == LabelType::TTF)
            {
                TTFConfig config = _fontConfig;
                config.outlineSize = 0;
                setTTFConfig(config);
            }
            _currLabelEffect = LabelEffect::NORMAL;
            _contentDirty = true;
        }
        break;
    case LabelEffect::SHADOW:
        if (_shadowEnabled)
        {
            _shadowEnabled = false;
            if (_shadowNode)
            {
                // The label holds a reference to the shadow node. The pointer is cleared with the
                // release because other code tests it to decide whether a shadow exists.
                _shadowNode->release();
                _shadowNode = nullptr;
            }
            updateShaderProgram();
        }
        break;
    case LabelEffect::GLOW:
        if (_currLabelEffect == LabelEffect::GLOW)
        {
            // Only the effect and the shader go back. The font config keeps the distance field
            // that enableGlow switched on.
            _currLabelEffect = LabelEffect::NORMAL;
            updateShaderProgram();
        }
        break;
    case LabelEffect::ITALICS:
        setRotationSkewX(0.0f);
        break;
    case LabelEffect::BOLD:
        if (_boldEnabled)
        {
            // Takes back both halves of enableBold. As the shadow is shared, this also ends a
            // shadow set with enableShadow after the bold.
            _boldEnabled = false;
            _additionalKerning -= 1.0f;
            disableEffect(LabelEffect::SHADOW);
        }
        break;
    case LabelEffect::UNDERLINE:
        _underlineEnabled = false;
        if (_currentLabelType == LabelType::TTF)
        {
            TTFConfig config = _fontConfig;
            config.underline = false;
            setTTFConfig(config);
        }
        _currLabelEffect = LabelEffect::NORMAL;
        // The node goes only when strikethrough no longer needs it. The member is cleared before
        // the removal, so nothing that runs during the removal can reach the node through it.
        if (_underlineNode && !_strikethroughEnabled)
        {
            DrawNode* node = _underlineNode;
            _underlineNode = nullptr;
            Node::removeChild(node, true);
        }
        _contentDirty = true;
        break;
    case LabelEffect::STRIKETHROUGH:
        _strikethroughEnabled = false;
        if (_currentLabelType == LabelType::TTF)
        {
            TTFConfig config = _fontConfig;
            config.strikethrough = false;
            setTTFConfig(config);
        }
        if (_underlineNode && !_underlineEnabled)
        {
            DrawNode* node = _underlineNode;
            _underlineNode = nullptr;
            Node::removeChild(node, true);
        }
        _contentDirty = true;
        break;
    case LabelEffect::ALL:
        // The order matters for the line node: the underline step leaves it in place while
        // strikethrough is on, and the strikethrough step, coming last, then removes it.
        disableEffect(LabelEffect::SHADOW);
        disableEffect(LabelEffect::GLOW);
        disableEffect(LabelEffect::OUTLINE);
        disableEffect(LabelEffect::ITALICS);
        disableEffect(LabelEffect::BOLD);
        disableEffect(LabelEffect::UNDERLINE);
        disableEffect(LabelEffect::STRIKETHROUGH);
        break;
    default:
        break;
    }
}

// The caller must make sure that _underlineNode exists, as it is used here without a test. The
// lines are drawn afresh at each call, after the old ones are cleared.
void Label::drawUnderlines()
{
    Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, 255);
    // A text colour other than opaque white wins over the node's displayed colour. White text
    // tinted red by setColor gets red lines; text set to blue gets blue lines under a white node.
    if (_textColor != Color4B(255, 255, 255, 255) && _textColor != color)
        color = _textColor;
    _underlineNode->clear();
    const float csf = labelContentScale(_director);

    if (_numberOfLines > 0 && _currentLabelType != LabelType::STRING_TEXTURE)
    {
        // The thickness grows with the scaled line height in half steps and is at least 2. A
        // height of 40 gives 9.6, rounded up to 10 and halved to 5; a height of 10 gives 1.5,
        // raised to 2.
        const float thickness = std::max(2.0f, std::ceil(2.0f * 0.12f * _bmfontScale * _lineHeight) * 0.5f);
        const float lineH = _bmfontScale * _lineHeight / csf;
        // _letterOffsetY is the top of the text, and y moves down from there line by line.
        // Strikethrough lies half a line below the top of its line, underline a full line below.
        float y = _letterOffsetY;
        for (int i = 0; i < _numberOfLines; ++i)
        {
            const size_t line = static_cast<size_t>(i);
            const float x = line < _linesOffsetX.size() ? _linesOffsetX[line] : 0.0f;
            const float width = line < _linesWidth.size() ? _linesWidth[line] : 0.0f;
            if (_strikethroughEnabled)
                _underlineNode->drawLine(Vec2(x, y - lineH * 0.5f), Vec2(x + width, y - lineH * 0.5f), color,
                                         thickness, DrawNode::LineCap::Round, DrawNode::LineCap::Round);
            if (_underlineEnabled)
                _underlineNode->drawLine(Vec2(x, y - lineH), Vec2(x + width, y - lineH), color, thickness,
                                         DrawNode::LineCap::Round, DrawNode::LineCap::Round);
            y -= lineH + _lineSpacing;
        }
    }
    else if (_textSprite)
    {
        const int lines = computeStringNumLines();
        const Size size = _textSprite->getContentSize();
        // Leaves after the old lines were cleared, so an empty text shows none. It also keeps the
        // divisions below away from zero.
        if (lines <= 0 || size.height <= 0.0f)
            return;
        const float n = static_cast<float>(lines);
        const float charHeight = size.height / n;
        const float thickness = std::max(2.0f, std::ceil(2.0f * 0.12f * charHeight) * 0.5f);
        for (int i = 0; i < lines; ++i)
        {
            // Lines are counted from the bottom of the sprite. A height of 60 with 3 lines gives a
            // charHeight of 20: underlines at 1, 21 and 41, since the added quotient is 60 / (3 *
            // 20) = 1, and strikethroughs at 10, 30 and 50.
            const float base = static_cast<float>(i) * charHeight;
            if (_underlineEnabled)
            {
                const float y = base + size.height / (n * charHeight);
                _underlineNode->drawLine(Vec2(0.0f, y), Vec2(size.width, y), color, thickness,
                                         DrawNode::LineCap::Round, DrawNode::LineCap::Round);
            }
            if (_strikethroughEnabled)
            {
                const float y = base + charHeight * 0.5f;
                _underlineNode->drawLine(Vec2(0.0f, y), Vec2(size.width, y), color, thickness,
                                         DrawNode::LineCap::Round, DrawNode::LineCap::Round);
            }
        }
    }
}

} // namespace ax
