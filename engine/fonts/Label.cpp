#include "engine/fonts/Label.h"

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

namespace
{

constexpr float kLabelFloatEpsilon = 1.1920929e-07f;
constexpr int kUnderlineZOrder = 100000;
constexpr float kItalicsSkew = 12.0f;

// A float size as an int: truncated, NaN as 0, out-of-range values at the nearest limit.
int labelSaturatingInt(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<float>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<float>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

float labelContentScale(const Director* director)
{
    return director ? director->getContentScaleFactor() : 1.0f;
}

Color4F labelColorF(const Color4B& c)
{
    return Color4F(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

} // namespace

// ---- Batch commands -------------------------------------------------------------------

Label::BatchCommand::BatchCommand() = default;

Label::BatchCommand::~BatchCommand()
{
    setProgramState(nullptr);
}

Label::BatchCommand::BatchCommand(BatchCommand&& other) noexcept
    : textCommand(std::move(other.textCommand)), outlineCommand(std::move(other.outlineCommand)),
      shadowCommand(std::move(other.shadowCommand)), pageCommand(std::move(other.pageCommand))
{
    for (CustomCommand* command : {&other.textCommand, &other.outlineCommand, &other.shadowCommand})
        command->getPipelineDescriptor().programState = nullptr;
}

void Label::BatchCommand::setProgramState(backend::ProgramState* programState)
{
    for (CustomCommand* command : {&textCommand, &outlineCommand, &shadowCommand})
    {
        auto& pipeline = command->getPipelineDescriptor();
        if (pipeline.programState)
            pipeline.programState->release();
        pipeline.programState = programState ? programState->clone() : nullptr;
    }
}

// ---- Factories ------------------------------------------------------------------------

Label* Label::create()
{
    auto* label = new Label();
    label->autorelease();
    return label;
}

Label* Label::createWithSystemFont(std::string_view text, std::string_view font, float fontSize,
                                   const Size& dimensions, TextHAlignment hAlignment,
                                   TextVAlignment vAlignment)
{
    auto* label = new Label(hAlignment, vAlignment);
    label->setSystemFontName(font);
    label->setSystemFontSize(fontSize);
    label->setDimensions(dimensions.width, dimensions.height);
    label->setString(text);
    label->autorelease();
    return label;
}

Label* Label::createWithTTF(std::string_view text, std::string_view fontFilePath, float fontSize,
                            const Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    auto* label = new Label(hAlignment, vAlignment);
    if (!label->initWithTTF(text, fontFilePath, fontSize, dimensions, hAlignment, vAlignment))
    {
        delete label;
        return nullptr;
    }
    label->autorelease();
    return label;
}

Label* Label::createWithTTF(const TTFConfig& ttfConfig, std::string_view text, TextHAlignment hAlignment,
                            int maxLineWidth)
{
    auto* label = new Label(hAlignment, TextVAlignment::TOP);
    if (!label->initWithTTF(ttfConfig, text, hAlignment, maxLineWidth))
    {
        delete label;
        return nullptr;
    }
    label->autorelease();
    return label;
}

Label* Label::createWithBMFont(std::string_view bmfontPath, std::string_view text, TextHAlignment hAlignment,
                               int maxLineWidth)
{
    auto* label = new Label(hAlignment, TextVAlignment::TOP);
    if (!label->setBMFontFilePath(bmfontPath, 0.0f))
    {
        delete label;
        return nullptr;
    }
    label->setMaxLineWidth(static_cast<float>(maxLineWidth));
    label->setString(text);
    label->autorelease();
    return label;
}

Label* Label::createWithBMFont(std::string_view bmfontPath, std::string_view text, TextHAlignment hAlignment,
                               int maxLineWidth, std::string_view subTextureKey)
{
    auto* label = new Label(hAlignment, TextVAlignment::TOP);
    if (!label->setBMFontFilePath(bmfontPath, subTextureKey, 0.0f))
    {
        delete label;
        return nullptr;
    }
    label->setMaxLineWidth(static_cast<float>(maxLineWidth));
    label->setString(text);
    label->autorelease();
    return label;
}

Label* Label::createWithBMFont(std::string_view bmfontPath, std::string_view text, TextHAlignment hAlignment,
                               int maxLineWidth, const Rect& imageRect, bool imageRotated)
{
    auto* label = new Label(hAlignment, TextVAlignment::TOP);
    if (!label->setBMFontFilePath(bmfontPath, imageRect, imageRotated, 0.0f))
    {
        delete label;
        return nullptr;
    }
    label->setMaxLineWidth(static_cast<float>(maxLineWidth));
    label->setString(text);
    label->autorelease();
    return label;
}

Label* Label::createWithCharMap(std::string_view charMapFile, int itemWidth, int itemHeight, int startCharMap)
{
    auto* label = new Label();
    if (!label->setCharMap(charMapFile, itemWidth, itemHeight, startCharMap))
    {
        delete label;
        return nullptr;
    }
    label->autorelease();
    return label;
}

Label* Label::createWithCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap)
{
    auto* label = new Label();
    if (!label->setCharMap(texture, itemWidth, itemHeight, startCharMap))
    {
        delete label;
        return nullptr;
    }
    label->autorelease();
    return label;
}

Label* Label::createWithCharMap(std::string_view plistFile)
{
    auto* label = new Label();
    if (!label->setCharMap(plistFile))
    {
        delete label;
        return nullptr;
    }
    label->autorelease();
    return label;
}

// ---- Construction ---------------------------------------------------------------------

Label::Label(TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    _scaleByViewZoom = true;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    reset();
    _hAlignment = hAlignment;
    _vAlignment = vAlignment;

    _purgeTextureListener =
        EventListenerCustom::create(FontAtlas::CMD_PURGE_FONTATLAS, [this](EventCustom* event)
                                    { onPurgeFontAtlas(static_cast<FontAtlas*>(event->getUserData())); });
    _resetTextureListener =
        EventListenerCustom::create(FontAtlas::CMD_RESET_FONTATLAS, [this](EventCustom* event)
                                    { onResetFontAtlas(static_cast<FontAtlas*>(event->getUserData())); });
    if (_eventDispatcher)
    {
        _eventDispatcher->addEventListenerWithFixedPriority(_purgeTextureListener, 1);
        _eventDispatcher->addEventListenerWithFixedPriority(_resetTextureListener, 2);
    }
}

Label::~Label()
{
    _horizontalKernings.reset();
    if (_fontAtlas)
    {
        Node::removeAllChildrenWithCleanup(true);
        if (_reusedLetter)
            _reusedLetter->release();
        _reusedLetter = nullptr;
        for (SpriteBatchNode* batch : _batchNodes)
            batch->release();
        _batchNodes.clear();
        FontAtlasCache::releaseFontAtlas(_fontAtlas);
        _fontAtlas = nullptr;
    }
    else if (_reusedLetter)
    {
        _reusedLetter->release();
        _reusedLetter = nullptr;
    }
    _batchCommands.clear();
    if (_eventDispatcher)
    {
        _eventDispatcher->removeEventListener(_purgeTextureListener);
        _eventDispatcher->removeEventListener(_resetTextureListener);
    }
    if (_textSprite)
        _textSprite->release();
    if (_shadowNode)
        _shadowNode->release();
    _letters.clear();
}

void Label::reset()
{
    if (_textSprite)
        _textSprite->release();
    _textSprite = nullptr;
    if (_shadowNode)
        _shadowNode->release();
    _shadowNode = nullptr;

    Node::removeAllChildrenWithCleanup(true);
    if (_reusedLetter)
        _reusedLetter->release();
    _reusedLetter = nullptr;
    _letters.clear();

    for (SpriteBatchNode* batch : _batchNodes)
        batch->release();
    _batchNodes.clear();
    _batchCommands.clear();
    _lettersInfo.clear();

    if (_fontAtlas)
    {
        FontAtlasCache::releaseFontAtlas(_fontAtlas);
        _fontAtlas = nullptr;
    }

    _currentLabelType = LabelType::STRING_TEXTURE;
    _currLabelEffect = LabelEffect::NORMAL;
    _contentDirty = false;
    _numberOfLines = 0;
    _lengthOfString = 0;
    _utf8Text.clear();
    _utf32Text.clear();
    _fontConfig = TTFConfig();
    _outlineSize = 0.0f;
    _bmFontPath.clear();
    _bmSubTextureKey.clear();
    _bmRect = Rect();
    _bmRotated = false;
    _reportedLeftOut.clear();
    _systemFontDirty = false;
    _systemFont = "Helvetica";
    _systemFontSize = 12.0f;
    _horizontalKernings.reset();
    _lineHeight = 0.0f;
    _lineSpacing = 0.0f;
    _additionalKerning = 0.0f;
    _maxLineWidth = 0.0f;
    _labelWidth = 0.0f;
    _labelHeight = 0.0f;
    _labelDimensions = Size();
    _hAlignment = TextHAlignment::LEFT;
    _vAlignment = TextVAlignment::TOP;
    _effectColorF = Color4F(0.0f, 0.0f, 0.0f, 1.0f);
    _textColor = Color4B(255, 255, 255, 255);
    _textColorF = Color4F(1.0f, 1.0f, 1.0f, 1.0f);

    Node::setColor(Color3B(255, 255, 255));

    _useDistanceField = false;
    _useA8Shader = false;
    _shadowDirty = false;
    _shadowEnabled = false;
    _clipEnabled = false;
    _blendFuncDirty = false;
    _isOpacityModifyRGB = false;
    _boldEnabled = false;
    _shadowBlurRadius = 0.0f;
    _blendFunc = BlendFunc{backend::BlendFactor::ONE, backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
    _insideBounds = true;
    _enableWrap = true;
    _bmFontSize = -1.0f;
    _bmfontScale = 1.0f;
    _overflow = Overflow::NONE;
    _originalFontSize = 0.0f;

    // The removal of all children above took the underline node too.
    _underlineNode = nullptr;
    _strikethroughEnabled = false;
    _underlineEnabled = false;

    setRotationSkewX(0.0f);
}

bool Label::initWithTTF(const TTFConfig& ttfConfig, std::string_view text, TextHAlignment, int maxLineWidth)
{
    if (!FileUtils::getInstance()->isFileExist(ttfConfig.fontFilePath) || !setTTFConfig(ttfConfig))
        return false;
    setMaxLineWidth(static_cast<float>(maxLineWidth));
    setString(text);
    return true;
}

bool Label::initWithTTF(std::string_view text, std::string_view fontFilePath, float fontSize,
                        const Size& dimensions, TextHAlignment, TextVAlignment)
{
    if (!FileUtils::getInstance()->isFileExist(fontFilePath))
        return false;
    TTFConfig config(fontFilePath, fontSize, GlyphSet::ON_DEMAND, nullptr, false, 0);
    if (setTTFConfig(config))
    {
        setDimensions(dimensions.width, dimensions.height);
        setString(text);
    }
    return true;
}

// ---- Font sources ---------------------------------------------------------------------

bool Label::setTTFConfig(const TTFConfig& ttfConfig)
{
    _originalFontSize = ttfConfig.fontSize;
    _fontConfig = ttfConfig;
    return applyTTFConfig();
}

void Label::setTTFFaceSize(int faceSize)
{
    if (faceSize == _fontConfig.faceSize)
        return;
    _fontConfig.faceSize = faceSize;
    applyTTFConfig();
}

bool Label::applyTTFConfig()
{
    TTFConfig config = _fontConfig;
    config.fontSize *= _viewScale;
    config.outlineSize = labelSaturatingInt(static_cast<float>(config.outlineSize) * _viewScale);

    FontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(&config, -1, -1);
    if (!atlas)
    {
        reset();
        return false;
    }
    _currentLabelType = LabelType::TTF;
    setFontAtlas(atlas, config.distanceFieldEnabled, true);

    if (config.outlineSize > 0)
    {
        _useA8Shader = false;
        _currLabelEffect = LabelEffect::OUTLINE;
    }
    else
    {
        _currLabelEffect = LabelEffect::NORMAL;
    }
    updateShaderProgram();

    if (config.italics)
        setRotationSkewX(kItalicsSkew);
    if (config.bold && !_boldEnabled)
        enableBold();
    if (config.underline && !_underlineEnabled)
        enableUnderline();
    if (config.strikethrough && !_strikethroughEnabled)
        enableStrikethrough();
    return true;
}

bool Label::setBMFontFilePath(std::string_view bmfontFilePath, const Vec2& imageOffset, float)
{
    return setBMFontFilePath(bmfontFilePath, Rect(imageOffset.x, imageOffset.y, 0.0f, 0.0f), false, 0.0f);
}

bool Label::setBMFontFilePath(std::string_view bmfontFilePath, std::string_view subTextureKey, float fontSize)
{
    FontAtlas* atlas = FontAtlasCache::getFontAtlasFNT(bmfontFilePath, subTextureKey);
    if (!atlas)
    {
        reset();
        return false;
    }
    _bmSubTextureKey = subTextureKey;
    return setBMFontFilePathImpl(atlas, bmfontFilePath, fontSize);
}

bool Label::setBMFontFilePath(std::string_view bmfontFilePath, const Rect& imageRect, bool imageRotated,
                              float fontSize)
{
    FontAtlas* atlas = FontAtlasCache::getFontAtlasFNT(bmfontFilePath, imageRect, imageRotated);
    if (!atlas)
    {
        reset();
        return false;
    }
    _bmRect = imageRect;
    _bmRotated = imageRotated;
    return setBMFontFilePathImpl(atlas, bmfontFilePath, fontSize);
}

bool Label::setBMFontFilePath(std::string_view bmfontFilePath, float fontSize)
{
    FontAtlas* atlas = FontAtlasCache::getFontAtlasFNT(bmfontFilePath);
    if (!atlas)
    {
        reset();
        return false;
    }
    return setBMFontFilePathImpl(atlas, bmfontFilePath, fontSize);
}

bool Label::setBMFontFilePathImpl(FontAtlas* atlas, std::string_view bmfontFilePath, float fontSize)
{
    if (std::fabs(fontSize) < kLabelFloatEpsilon)
    {
        if (auto* font = dynamic_cast<FontFNT*>(atlas->getFont()))
            _bmFontSize = static_cast<float>(font->getOriginalFontSize()) / labelContentScale(_director);
    }
    if (fontSize > 0.0f)
        _bmFontSize = fontSize;
    _bmFontPath = bmfontFilePath;
    _currentLabelType = LabelType::BMFONT;
    setFontAtlas(atlas, false, false);
    return true;
}

void Label::setBMFontSize(float fontSize)
{
    reloadBMFont(fontSize);
    _originalFontSize = fontSize;
}

void Label::reloadBMFont(float fontSize)
{
    if (_currentLabelType != LabelType::BMFONT)
        return;
    // Copies: the setters store into the same fields.
    const std::string path = _bmFontPath;
    if (!_bmSubTextureKey.empty())
    {
        const std::string key = _bmSubTextureKey;
        setBMFontFilePath(path, key, fontSize);
    }
    else
    {
        setBMFontFilePath(path, _bmRect, _bmRotated, fontSize);
    }
    _contentDirty = true;
}

bool Label::setCharMap(std::string_view plistFile)
{
    FontAtlas* atlas = FontAtlasCache::getFontAtlasCharMap(plistFile);
    if (!atlas)
    {
        reset();
        return false;
    }
    _currentLabelType = LabelType::CHARMAP;
    setFontAtlas(atlas, false, false);
    return true;
}

bool Label::setCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap)
{
    FontAtlas* atlas = FontAtlasCache::getFontAtlasCharMap(texture, itemWidth, itemHeight, startCharMap);
    if (!atlas)
    {
        reset();
        return false;
    }
    _currentLabelType = LabelType::CHARMAP;
    setFontAtlas(atlas, false, false);
    return true;
}

bool Label::setCharMap(std::string_view charMapFile, int itemWidth, int itemHeight, int startCharMap)
{
    FontAtlas* atlas = FontAtlasCache::getFontAtlasCharMap(charMapFile, itemWidth, itemHeight, startCharMap);
    if (!atlas)
    {
        reset();
        return false;
    }
    _currentLabelType = LabelType::CHARMAP;
    setFontAtlas(atlas, false, false);
    return true;
}

void Label::setFontAtlas(FontAtlas* atlas, bool distanceFont, bool useA8Shader)
{
    if (atlas)
        _systemFontDirty = false;
    if (atlas == _fontAtlas)
        return;

    if (atlas)
        atlas->retain();
    if (_fontAtlas)
    {
        for (SpriteBatchNode* batch : _batchNodes)
            batch->release();
        _batchNodes.clear();
        FontAtlasCache::releaseFontAtlas(_fontAtlas);
    }
    _fontAtlas = atlas;

    if (!_reusedLetter)
    {
        _reusedLetter = Sprite::create();
        _reusedLetter->setOpacityModifyRGB(_isOpacityModifyRGB);
        _reusedLetter->retain();
        _reusedLetter->setAnchorPoint(Vec2(0.0f, 1.0f));
    }

    if (_fontAtlas)
    {
        _lineHeight = _fontAtlas->getLineHeight();
        _contentDirty = true;
        _systemFontDirty = false;
    }
    _useDistanceField = distanceFont;
    _useA8Shader = useA8Shader;

    if (_currentLabelType != LabelType::TTF)
    {
        _currLabelEffect = LabelEffect::NORMAL;
        updateShaderProgram();
    }
}

void Label::releaseAtlasAndBatches()
{
    for (SpriteBatchNode* batch : _batchNodes)
        batch->release();
    _batchNodes.clear();
    _batchCommands.clear();
    if (_reusedLetter)
    {
        _reusedLetter->release();
        _reusedLetter = nullptr;
    }
    FontAtlasCache::releaseFontAtlas(_fontAtlas);
    _fontAtlas = nullptr;
}

void Label::setSystemFontName(std::string_view font)
{
    if (font == _systemFont)
        return;
    _systemFont = font;
    _currentLabelType = LabelType::STRING_TEXTURE;
    _systemFontDirty = true;
}

void Label::setSystemFontSize(float fontSize)
{
    const float size = fontSize * _viewScale;
    if (size == _systemFontSize)
        return;
    _systemFontSize = size;
    _originalFontSize = size;
    _currentLabelType = LabelType::STRING_TEXTURE;
    _systemFontDirty = true;
}

float Label::getRenderingFontSize() const
{
    switch (_currentLabelType)
    {
    case LabelType::BMFONT:
        return _bmFontSize;
    case LabelType::TTF:
        return _fontConfig.fontSize;
    case LabelType::STRING_TEXTURE:
        return _systemFontSize;
    case LabelType::CHARMAP:
    default:
        return _textSprite ? 0.0f : _lineHeight * _bmfontScale;
    }
}

// ---- Text and content -----------------------------------------------------------------

void Label::setString(std::string_view text)
{
    if (text == _utf8Text)
        return;
    _utf8Text = text;
    _contentDirty = true;
    std::u32string utf32;
    if (StringUtils::UTF8ToUTF32(_utf8Text, utf32))
        _utf32Text = std::move(utf32);
}

int Label::getStringLength()
{
    _lengthOfString = static_cast<int>(_utf32Text.length());
    return _lengthOfString;
}

int Label::getStringNumLines()
{
    if (_contentDirty)
        updateContent();
    if (_currentLabelType == LabelType::STRING_TEXTURE)
        _numberOfLines = computeStringNumLines();
    return _numberOfLines;
}

void Label::updateContent()
{
    if (_systemFontDirty)
    {
        if (_fontAtlas)
            releaseAtlasAndBatches();
        _systemFontDirty = false;
    }

    if (_textSprite)
    {
        _textSprite->release();
        _textSprite = nullptr;
    }
    if (_shadowNode)
    {
        _shadowNode->release();
        _shadowNode = nullptr;
    }

    bool finished = true;
    if (_fontAtlas)
    {
        std::u32string utf32;
        if (StringUtils::UTF8ToUTF32(_utf8Text, utf32))
            _utf32Text = std::move(utf32);
        _horizontalKernings.reset();
        int letterCount = 0;
        if (Font* font = _fontAtlas->getFont())
            _horizontalKernings = font->getHorizontalKernings(_utf32Text, letterCount);
        finished = alignText();
    }
    else
    {
        const FontDefinition fontDef = getFontDefinition();
        createSpriteForSystemFont(fontDef);
        if (_shadowEnabled)
            createShadowSpriteForSystemFont(fontDef);
    }

    if (_underlineNode)
        drawUnderlines();

    if (finished)
        _contentDirty = false;
}

FontDefinition Label::getFontDefinition() const
{
    FontDefinition def;
    def.fontName = _systemFont;
    if (_fontAtlas)
    {
        std::string name = _fontAtlas->getFontName();
        if (!name.empty())
            def.fontName = std::move(name);
    }
    def.fontSize = labelSaturatingInt(_systemFontSize);
    def.fontAlignmentH = _hAlignment;
    def.fontAlignmentV = _vAlignment;
    def.fontDimensions.width = _labelWidth == 0.0f ? _maxLineWidth : _labelWidth;
    def.fontDimensions.height = _labelHeight;
    def.fontFillColor = Color3B(_textColor.r, _textColor.g, _textColor.b);
    def.fontAlpha = _textColor.a;
    def.shadow.shadowEnabled = false;
    def.enableWrap = _enableWrap;
    def.overflow = static_cast<int>(_overflow);

    if (_currLabelEffect == LabelEffect::OUTLINE && _outlineSize > 0.0f)
    {
        def.stroke.strokeEnabled = false;
        def.stroke.strokeColor =
            Color3B(static_cast<uint8_t>(_effectColorF.r * 255), static_cast<uint8_t>(_effectColorF.g * 255),
                    static_cast<uint8_t>(_effectColorF.b * 255));
        def.stroke.strokeAlpha = static_cast<uint8_t>(_effectColorF.a * 255);
        def.stroke.strokeSize = _outlineSize;
        AXLOGE("{}Stroke Currently only supported on iOS and Android!\n");
    }
    else
    {
        def.stroke.strokeEnabled = false;
        def.stroke.strokeColor = Color3B(0, 0, 0);
        def.stroke.strokeAlpha = 255;
        def.stroke.strokeSize = 0.0f;
    }
    return def;
}

void Label::createSpriteForSystemFont(const FontDefinition& fontDef)
{
    _currentLabelType = LabelType::STRING_TEXTURE;

    auto* texture = new Texture2D();
    // A failed rendering (an empty text among others) leaves an empty texture: the label then
    // shows nothing and measures 0 x 0.
    texture->initWithString(_utf8Text, fontDef);

    _textSprite = Sprite::createWithTexture(texture);
    texture->release();
    if (!_textSprite)
        return;
    _textSprite->setCameraMask(getCameraMask(), true);
    _textSprite->setGlobalZOrder(getGlobalZOrder());
    _textSprite->setAnchorPoint(Vec2(0.0f, 0.0f));
    const Size spriteSize = _textSprite->getContentSize();
    _textSprite->setPosition(static_cast<int>(spriteSize.width) % 2 != 0 ? 0.5f : 0.0f,
                             static_cast<int>(spriteSize.height) % 2 != 0 ? 0.5f : 0.0f);
    Node::setContentSize(spriteSize);
    if (_blendFuncDirty)
        _textSprite->setBlendFunc(_blendFunc);
    _textSprite->retain();
    _textSprite->updateDisplayedColor(getDisplayedColor());
    _textSprite->updateDisplayedOpacity(getDisplayedOpacity());
}

void Label::createShadowSpriteForSystemFont(const FontDefinition& fontDef)
{
    if (!_textSprite)
        return;
    if (!fontDef.stroke.strokeEnabled && fontDef.fontFillColor == _shadowColor3B &&
        fontDef.fontAlpha == _shadowOpacity)
    {
        _shadowNode = Sprite::createWithTexture(_textSprite->getTexture());
    }
    else
    {
        FontDefinition shadowFontDefinition = fontDef;
        shadowFontDefinition.fontFillColor = _shadowColor3B;
        shadowFontDefinition.fontAlpha = _shadowOpacity;
        shadowFontDefinition.stroke.strokeColor = _shadowColor3B;
        shadowFontDefinition.stroke.strokeAlpha = _shadowOpacity;

        auto* texture = new Texture2D();
        texture->initWithString(_utf8Text, shadowFontDefinition);
        _shadowNode = Sprite::createWithTexture(texture);
        texture->release();
    }
    if (!_shadowNode)
        return;
    if (_blendFuncDirty)
        _shadowNode->setBlendFunc(_blendFunc);
    _shadowNode->setCameraMask(getCameraMask(), true);
    _shadowNode->setGlobalZOrder(getGlobalZOrder());
    _shadowNode->setAnchorPoint(Vec2(0.0f, 0.0f));
    _shadowNode->setPosition(_shadowOffset.width, _shadowOffset.height);
    _shadowNode->retain();
    _shadowNode->updateDisplayedColor(getDisplayedColor());
    _shadowNode->updateDisplayedOpacity(getDisplayedOpacity());
}

// ---- Atlas reset ----------------------------------------------------------------------

void Label::onPurgeFontAtlas(FontAtlas* atlas)
{
    if (!_fontAtlas || _currentLabelType != LabelType::TTF || atlas != _fontAtlas)
        return;
    for (auto& entry : _letters)
        entry.second->setTexture(nullptr);
    for (SpriteBatchNode* batch : _batchNodes)
        batch->release();
    _batchNodes.clear();
    _batchCommands.clear();
    // The pointer stays only as the identity the reset event is matched against.
    FontAtlasCache::releaseFontAtlas(_fontAtlas);
}

void Label::onResetFontAtlas(FontAtlas* atlas)
{
    if (!_fontAtlas || _currentLabelType != LabelType::TTF || atlas != _fontAtlas)
        return;
    _fontAtlas = nullptr;
    const float lineHeight = _lineHeight;
    const TTFConfig config = _fontConfig;
    setTTFConfig(config);
    if (_currentLabelType != LabelType::STRING_TEXTURE && _lineHeight != lineHeight)
    {
        _lineHeight = lineHeight;
        _contentDirty = true;
    }
    std::vector<int> indices;
    indices.reserve(_letters.size());
    for (const auto& entry : _letters)
        indices.push_back(entry.first);
    for (int index : indices)
        getLetter(index);
}

// ---- Node overrides -------------------------------------------------------------------

const Size& Label::getContentSize() const
{
    if (_systemFontDirty || _contentDirty)
        const_cast<Label*>(this)->updateContent();
    _zoomedContentSize =
        Size(_contentSize.width * _inverseViewScale, _contentSize.height * _inverseViewScale);
    return _zoomedContentSize;
}

Rect Label::getBoundingBox() const
{
    getContentSize();
    return Node::getBoundingBox();
}

void Label::setGlobalZOrder(float globalZOrder)
{
    Node::setGlobalZOrder(globalZOrder);
    if (_textSprite)
    {
        _textSprite->setGlobalZOrder(globalZOrder);
        if (_shadowNode)
            _shadowNode->setGlobalZOrder(globalZOrder);
    }
    if (_underlineNode)
        _underlineNode->setGlobalZOrder(globalZOrder);
}

void Label::setCameraMask(unsigned short mask, bool applyChildren)
{
    Node::setCameraMask(mask, applyChildren);
    if (_textSprite)
        _textSprite->setCameraMask(mask, applyChildren);
    if (_shadowNode)
        _shadowNode->setCameraMask(mask, applyChildren);
}

void Label::updateDisplayedColor(const Color3B& parentColor)
{
    Node::updateDisplayedColor(parentColor);
    if (_textSprite)
        _textSprite->updateDisplayedColor(_displayedColor);
    if (_shadowNode)
        _shadowNode->updateDisplayedColor(_displayedColor);
    if (_underlineNode)
        _contentDirty = true;
    for (auto& entry : _letters)
        entry.second->updateDisplayedColor(_displayedColor);
}

void Label::updateDisplayedOpacity(uint8_t parentOpacity)
{
    Node::updateDisplayedOpacity(parentOpacity);
    if (_textSprite)
    {
        _textSprite->updateDisplayedOpacity(_displayedOpacity);
        if (_shadowNode)
            _shadowNode->updateDisplayedOpacity(_displayedOpacity);
    }
    for (auto& entry : _letters)
        entry.second->updateDisplayedOpacity(_displayedOpacity);
    if (_underlineNode)
    {
        _underlineNode->setOpacity(_displayedOpacity);
        _contentDirty = true;
    }
}

void Label::setOpacityModifyRGB(bool isOpacityModifyRGB)
{
    if (isOpacityModifyRGB == _isOpacityModifyRGB)
        return;
    _isOpacityModifyRGB = isOpacityModifyRGB;
    updateColor();
}

void Label::setBlendFunc(const BlendFunc& blendFunc)
{
    _blendFunc = blendFunc;
    _blendFuncDirty = true;
    if (_textSprite)
    {
        _textSprite->setBlendFunc(blendFunc);
        if (_shadowNode)
            _shadowNode->setBlendFunc(blendFunc);
    }
}

void Label::removeChild(Node* child, bool cleanup)
{
    // Kept across the removal: the child may go with it.
    LabelLetter* letter = dynamic_cast<LabelLetter*>(child);
    if (child && child == _underlineNode)
        _underlineNode = nullptr;
    Node::removeChild(child, cleanup);
    if (!letter)
        return;
    for (auto it = _letters.begin(); it != _letters.end(); ++it)
    {
        if (it->second == letter)
        {
            _letters.erase(it);
            break;
        }
    }
}

void Label::removeAllChildrenWithCleanup(bool cleanup)
{
    Node::removeAllChildrenWithCleanup(cleanup);
    _letters.clear();
    // The underline node went with the children; a later underline makes a new one.
    _underlineNode = nullptr;
}

std::string Label::getDescription() const
{
    char buffer[50];
    std::snprintf(buffer, sizeof(buffer), "<Label | Tag = %d, Label = >", _tag);
    return std::string(buffer) + _utf8Text;
}

// ---- Layout settings ------------------------------------------------------------------

void Label::setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    if (hAlignment == _hAlignment && vAlignment == _vAlignment)
        return;
    _hAlignment = hAlignment;
    _vAlignment = vAlignment;
    _contentDirty = true;
}

void Label::setMaxLineWidth(float maxLineWidth)
{
    if (_labelWidth != 0.0f)
        return;
    const float width = maxLineWidth * _viewScale;
    if (width == _maxLineWidth)
        return;
    _maxLineWidth = width;
    _contentDirty = true;
}

void Label::setLineBreakWithoutSpace(bool breakWithoutSpace)
{
    if (breakWithoutSpace == _lineBreakWithoutSpaces)
        return;
    _lineBreakWithoutSpaces = breakWithoutSpace;
    _contentDirty = true;
}

void Label::setLineHeight(float height)
{
    if (height == _lineHeight)
        return;
    _lineHeight = height;
    _contentDirty = true;
}

float Label::getLineHeight() const
{
    return _textSprite ? 0.0f : _lineHeight * _bmfontScale;
}

void Label::setLineSpacing(float height)
{
    if (height == _lineSpacing)
        return;
    _lineSpacing = height;
    _contentDirty = true;
}

void Label::setAdditionalKerning(float space)
{
    if (_currentLabelType == LabelType::STRING_TEXTURE)
    {
        AXLOGW("{}Label::setAdditionalKerning not supported on LabelType::STRING_TEXTURE\n");
        return;
    }
    if (space == _additionalKerning)
        return;
    _additionalKerning = space;
    _contentDirty = true;
}

void Label::enableWrap(bool enable)
{
    if (enable == _enableWrap || _overflow == Overflow::RESIZE_HEIGHT)
        return;
    _enableWrap = enable;
    restoreFontSize();
    _contentDirty = true;
}

void Label::setDimensions(float width, float height)
{
    const float h = _overflow == Overflow::RESIZE_HEIGHT ? 0.0f : height;
    if (h == _labelHeight && width == _labelWidth)
        return;
    _labelWidth = width;
    _labelHeight = h;
    _labelDimensions = Size(width, h);
    _maxLineWidth = width;
    _contentDirty = true;

    if (_overflow == Overflow::SHRINK && _originalFontSize > 0.0f)
    {
        switch (_currentLabelType)
        {
        case LabelType::TTF:
            _fontConfig.fontSize = _originalFontSize;
            applyTTFConfig();
            break;
        case LabelType::BMFONT:
            reloadBMFont(_originalFontSize);
            break;
        case LabelType::STRING_TEXTURE:
            setSystemFontSize(_originalFontSize);
            break;
        default:
            break;
        }
    }
}

void Label::setOverflow(Overflow overflow)
{
    if (overflow == _overflow || (_currentLabelType == LabelType::CHARMAP && overflow == Overflow::SHRINK))
        return;
    if (overflow == Overflow::RESIZE_HEIGHT)
    {
        setDimensions(_labelDimensions.width, 0.0f);
        if (!_enableWrap)
        {
            _enableWrap = true;
            restoreFontSize();
            _contentDirty = true;
        }
    }
    _overflow = overflow;
    restoreFontSize();
    _contentDirty = true;
}

// ---- Layout ---------------------------------------------------------------------------

void Label::updateFontScale()
{
    const float csf = labelContentScale(_director);
    _bmfontScale = 1.0f;
    if (_currentLabelType == LabelType::BMFONT && _fontAtlas)
    {
        if (auto* font = dynamic_cast<FontFNT*>(_fontAtlas->getFont()))
        {
            const int original = font->getOriginalFontSize();
            if (original != 0)
                _bmfontScale = csf * _bmFontSize / static_cast<float>(original);
        }
    }
    else if (_currentLabelType == LabelType::TTF && _fontConfig.distanceFieldEnabled)
    {
        const int d = labelSaturatingInt(static_cast<float>(_fontConfig.faceSize) * csf);
        if (d > 0)
            _bmfontScale = csf * _fontConfig.fontSize / static_cast<float>(d);
    }
}

bool Label::getDefinition(char32_t c, FontLetterDefinition& definition) const
{
    const char32_t key = c == 0x00A0 ? U' ' : c;
    const auto& definitions = _fontAtlas->getLetterDefinitions();
    const auto it = definitions.find(key);
    if (it == definitions.end())
    {
        // The atlas records a blank, not valid definition for a character it lacks.
        definition = FontLetterDefinition();
        _fontAtlas->addLetterDefinition(key, definition);
        return false;
    }
    definition = it->second;
    return definition.valid;
}

int Label::getFirstCharLength(const std::u32string&, int, int) const
{
    return 1;
}

int Label::getFirstWordLength(const std::u32string& text, int startIndex, int textLength) const
{
    const float csf = labelContentScale(_director);
    int count = 0;
    int x = 0;
    for (int index = startIndex; index < textLength; ++index)
    {
        const char32_t c = text[static_cast<size_t>(index)];
        if (c == U'\n')
            break;
        if (!StringUtils::isUnicodeNonBreaking(c) &&
            (StringUtils::isUnicodeSpace(c) || StringUtils::isCJKUnicode(c)))
            break;
        FontLetterDefinition def;
        if (!getDefinition(c, def))
            break;
        if (_maxLineWidth > 0.0f &&
            (_bmfontScale * def.offsetX + static_cast<float>(x)) / csf + _bmfontScale * def.width >
                _maxLineWidth)
            break;
        ++count;
        x += static_cast<int>(static_cast<float>(def.xAdvance) * _bmfontScale + _additionalKerning);
    }
    if (count == 0 && textLength != 0)
        return 1;
    return count;
}

bool Label::multilineTextWrap(int (Label::*nextTokenLength)(const std::u32string&, int, int) const)
{
    const int textLength = static_cast<int>(_utf32Text.length());
    _lengthOfString = textLength;
    const float csf = labelContentScale(_director);
    int lineIndex = 0;
    float nextTokenX = 0.0f;
    float nextTokenY = 0.0f;
    float lineRight = 0.0f;
    float trailingSpace = 0.0f;
    float highestY = 0.0f;
    float lowestY = 0.0f;
    bool advanceOn = true;

    updateFontScale();
    const float stepY = _bmfontScale * _lineHeight + csf * _lineSpacing;
    if (_lettersInfo.size() < static_cast<size_t>(textLength))
        _lettersInfo.resize(static_cast<size_t>(textLength));

    auto recordInvalid = [this](int index, char32_t c)
    {
        LetterInfo& info = _lettersInfo[static_cast<size_t>(index)];
        info.utf32Char = c;
        info.valid = false;
    };

    for (int index = 0; index < textLength;)
    {
        const char32_t character = _utf32Text[static_cast<size_t>(index)];
        if (character == U'\n')
        {
            _linesWidth.push_back(lineRight);
            ++lineIndex;
            lineRight = 0.0f;
            nextTokenX = 0.0f;
            nextTokenY -= stepY;
            recordInvalid(index, character);
            ++index;
            continue;
        }

        const int tokenLength = (this->*nextTokenLength)(_utf32Text, index, textLength);
        float x = nextTokenX;
        float right = lineRight;
        float high = highestY;
        float low = lowestY;
        const float spaceAtStart = trailingSpace;
        bool broke = false;

        for (int k = 0; k < tokenLength; ++k)
        {
            const int i = index + k;
            const char32_t c = _utf32Text[static_cast<size_t>(i)];
            if (c == U'\r')
            {
                recordInvalid(i, c);
                continue;
            }
            if (c == U'\b')
            {
                advanceOn = false;
                recordInvalid(i, c);
                continue;
            }
            FontLetterDefinition def;
            if (!getDefinition(c, def))
            {
                // Not in the font: no cell, no advance.
                recordInvalid(i, c);
                if (!_reportMissing)
                    continue;
                if (_fontAtlas->isLetterLeftOut(c))
                {
                    // The glyph is there but too large for a page: its real cause, once per label.
                    if (_reportedLeftOut.find(c) == std::u32string::npos)
                    {
                        _reportedLeftOut.push_back(c);
                        AXLOGW("{}Label: U+{:04X} of font '{}' is not drawn: its glyph is larger than the "
                               "{}x{} atlas page\n",
                               static_cast<uint32_t>(c), _fontAtlas->getFontName(),
                               _fontAtlas->getPageWidth(), _fontAtlas->getPageHeight());
                    }
                }
                else
                {
                    AXLOGW(
                        "{}LabelTextFormatter error: can't find letter definition in font file for letter: "
                        "0x{:x}\n",
                        static_cast<uint32_t>(c));
                }
                continue;
            }
            // A no-break space is laid out with the space's metrics; only its own
            // definition would draw it.
            bool drawn = def.valid && c != U' ';
            if (c == 0x00A0)
            {
                const auto& definitions = _fontAtlas->getLetterDefinitions();
                const auto own = definitions.find(c);
                drawn = own != definitions.end() && own->second.valid;
            }

            const float letterX = (_bmfontScale * def.offsetX + x) / csf;
            if (_enableWrap && _maxLineWidth > 0.0f && nextTokenX > 0.0f &&
                _maxLineWidth < letterX + _bmfontScale * def.width && !StringUtils::isUnicodeSpace(c) &&
                advanceOn)
            {
                _linesWidth.push_back(lineRight - spaceAtStart);
                ++lineIndex;
                lineRight = 0.0f;
                trailingSpace = 0.0f;
                nextTokenX = 0.0f;
                nextTokenY -= stepY;
                broke = true;
                break;
            }

            const float letterY = (nextTokenY - def.offsetY * _bmfontScale) / csf;
            LetterInfo& info = _lettersInfo[static_cast<size_t>(i)];
            info.utf32Char = c;
            info.valid = drawn;
            info.positionX = letterX;
            info.positionY = letterY;
            info.atlasIndex = -1;
            info.lineIndex = lineIndex;

            if (advanceOn)
            {
                float kerning = 0.0f;
                if (_horizontalKernings && i < textLength - 1)
                {
                    // Bitmap fonts keep the pair starting at a letter in that letter's entry;
                    // FreeType fonts keep it in the entry of the letter after.
                    const int entry = _currentLabelType == LabelType::BMFONT ? i : i + 1;
                    kerning =
                        static_cast<float>(_horizontalKernings[static_cast<size_t>(entry)]) * _bmfontScale;
                }
                const float advance =
                    static_cast<float>(def.xAdvance) * _bmfontScale + _additionalKerning + kerning;
                x += advance;
                right = x / csf;
                if (StringUtils::isUnicodeSpace(c))
                    trailingSpace += advance / csf;
                else
                    trailingSpace = 0.0f;
            }
            advanceOn = true;
            high = std::max(high, letterY);
            low = std::min(low, letterY - def.height * _bmfontScale);
        }
        if (broke)
            continue;

        highestY = std::max(highestY, high);
        lowestY = std::min(lowestY, low);
        index += tokenLength;
        nextTokenX = x;
        lineRight = right;
    }

    float longest = 0.0f;
    if (_linesWidth.empty())
    {
        _linesWidth.push_back(lineRight);
        longest = lineRight;
    }
    else
    {
        _linesWidth.push_back(lineRight - trailingSpace);
        for (float width : _linesWidth)
            longest = std::max(longest, width);
    }

    _numberOfLines = lineIndex + 1;
    _textDesiredHeight = static_cast<float>(_numberOfLines) * _lineHeight * _bmfontScale / csf;
    if (_numberOfLines > 1)
        _textDesiredHeight += static_cast<float>(lineIndex) * _lineSpacing;

    Size contentSize(_labelWidth > 0.0f ? _labelWidth : longest,
                     _labelHeight > 0.0f ? _labelHeight : _textDesiredHeight);
    Node::setContentSize(contentSize);

    _tailoredTopY = contentSize.height;
    if (highestY > 0.0f)
        _tailoredTopY += highestY;
    _tailoredBottomY = 0.0f;
    if (lowestY < -_textDesiredHeight)
        _tailoredBottomY = _textDesiredHeight + lowestY;
    return true;
}

void Label::computeAlignmentOffset()
{
    _linesOffsetX.clear();
    const float width = _contentSize.width;
    const float height = _contentSize.height;
    switch (_hAlignment)
    {
    case TextHAlignment::LEFT:
        _linesOffsetX.assign(static_cast<size_t>(std::max(_numberOfLines, 0)), 0.0f);
        break;
    case TextHAlignment::CENTER:
        for (float lineWidth : _linesWidth)
            _linesOffsetX.push_back((width - lineWidth) * 0.5f);
        break;
    case TextHAlignment::RIGHT:
        for (float lineWidth : _linesWidth)
            _linesOffsetX.push_back(width - lineWidth);
        break;
    }
    // Every line has an offset, whatever the alignment.
    if (_linesOffsetX.size() < static_cast<size_t>(std::max(_numberOfLines, 0)))
        _linesOffsetX.resize(static_cast<size_t>(_numberOfLines), 0.0f);

    switch (_vAlignment)
    {
    case TextVAlignment::TOP:
        _letterOffsetY = height;
        break;
    case TextVAlignment::CENTER:
        _letterOffsetY = (height + _textDesiredHeight) * 0.5f;
        break;
    case TextVAlignment::BOTTOM:
        _letterOffsetY = _textDesiredHeight;
        break;
    }
}

int Label::computeStringNumLines() const
{
    if (_utf32Text.empty())
        return 0;
    int lines = 1;
    for (size_t i = 0; i + 1 < _utf32Text.length(); ++i)
        if (_utf32Text[i] == U'\n')
            ++lines;
    return lines;
}

bool Label::isVerticalClamp() const
{
    return _textDesiredHeight > _contentSize.height;
}

bool Label::isHorizontalClamp() const
{
    if (_labelWidth <= 0.0f)
        return false;
    for (int i = 0; i < _lengthOfString && i < static_cast<int>(_lettersInfo.size()); ++i)
    {
        const LetterInfo& info = _lettersInfo[static_cast<size_t>(i)];
        if (!info.valid)
            continue;
        FontLetterDefinition def;
        getDefinition(info.utf32Char, def);
        const float px = def.width * 0.5f * _bmfontScale + info.positionX;
        const size_t line = static_cast<size_t>(info.lineIndex);
        const float lineWidth = line < _linesWidth.size() ? _linesWidth[line] : 0.0f;
        if (px > _contentSize.width && (!_enableWrap || lineWidth > _contentSize.width))
            return true;
    }
    return false;
}

void Label::shrinkToContentSize(bool (Label::*clamp)() const)
{
    const float fontSize = getRenderingFontSize();
    // The atlas's definitions: the search lays out scaled copies, the atlas keeps the real ones.
    auto& definitions =
        const_cast<std::unordered_map<char32_t, FontLetterDefinition>&>(_fontAtlas->getLetterDefinitions());
    const std::unordered_map<char32_t, FontLetterDefinition> saved = definitions;
    const float baseLineHeight = _lineHeight;
    int i = 0;
    bool shrunk = false;
    while ((this->*clamp)())
    {
        ++i;
        shrunk = true;
        const float newSize = fontSize - static_cast<float>(i);
        if (newSize <= 0.0f)
        {
            // The search ends at the last size above 0: a font of size 0 draws nothing.
            --i;
            break;
        }
        const float scale = newSize / fontSize;
        definitions = saved;
        _fontAtlas->scaleFontLetterDefinition(scale);
        setLineHeight(baseLineHeight * scale);
        _lengthOfString = 0;
        _textDesiredHeight = 0.0f;
        _linesWidth.clear();
        if (_maxLineWidth > 0.0f && !_lineBreakWithoutSpaces)
            wrapByWord();
        else
            wrapByChar();
        computeAlignmentOffset();
    }
    setLineHeight(baseLineHeight);
    definitions = saved;

    if (shrunk && i > 0 && fontSize - static_cast<float>(i) >= 0.0f)
        applyFontSize(fontSize - static_cast<float>(i));
}

void Label::applyFontSize(float fontSize)
{
    switch (_currentLabelType)
    {
    case LabelType::TTF:
    {
        TTFConfig config = _fontConfig;
        config.fontSize = fontSize;
        _fontConfig = config;
        applyTTFConfig();
        updateContent();
        break;
    }
    case LabelType::BMFONT:
        if (std::fabs(fontSize) < kLabelFloatEpsilon)
        {
            reloadBMFont(0.1f);
            return;
        }
        reloadBMFont(fontSize);
        updateContent();
        break;
    case LabelType::STRING_TEXTURE:
        setSystemFontSize(fontSize);
        updateContent();
        break;
    case LabelType::CHARMAP:
        updateContent();
        break;
    }
}

void Label::restoreFontSize()
{
    if (_originalFontSize - getRenderingFontSize() >= 1.0f)
        applyFontSize(_originalFontSize);
}

bool Label::alignText()
{
    if (!_fontAtlas || _utf32Text.empty())
    {
        Node::setContentSize(Size());
        return true;
    }
    bool result = true;
    _fontAtlas->prepareLetterDefinitions(_utf32Text);

    const int pageCount = static_cast<int>(_fontAtlas->getTextures().size());
    for (int page = static_cast<int>(_batchNodes.size()); page < pageCount; ++page)
    {
        Texture2D* texture = _fontAtlas->getTexture(page);
        SpriteBatchNode* batch = texture ? SpriteBatchNode::createWithTexture(texture) : nullptr;
        if (!batch)
            continue;
        _isOpacityModifyRGB = batch->getTexture() && batch->getTexture()->hasPremultipliedAlpha();
        _blendFunc = batch->getBlendFunc();
        batch->setAnchorPoint(Vec2(0.0f, 1.0f));
        batch->setPosition(0.0f, 0.0f);
        _batchNodes.push_back(batch);
        batch->retain();
    }
    if (_batchNodes.empty())
        return true;
    if (_batchNodes.size() == 1)
        _batchNodes[0]->reserveCapacity(
            static_cast<int32_t>(std::min<size_t>(_utf32Text.length(), INT32_MAX)));
    _reusedLetter->setBatchNode(_batchNodes[0]);

    _lengthOfString = 0;
    _textDesiredHeight = 0.0f;
    _linesWidth.clear();
    _reportMissing = true;
    if (_maxLineWidth > 0.0f && !_lineBreakWithoutSpaces)
        wrapByWord();
    else
        wrapByChar();
    _reportMissing = false;
    computeAlignmentOffset();

    if (_overflow == Overflow::SHRINK)
    {
        float fontSize = 0.0f;
        switch (_currentLabelType)
        {
        case LabelType::BMFONT:
            fontSize = _bmFontSize;
            break;
        case LabelType::TTF:
            fontSize = _fontConfig.fontSize;
            break;
        case LabelType::STRING_TEXTURE:
            fontSize = _systemFontSize;
            break;
        case LabelType::CHARMAP:
            fontSize = _textSprite ? 0.0f : _bmfontScale * _lineHeight;
            break;
        }
        if (fontSize > 0.0f && isVerticalClamp())
            shrinkToContentSize(&Label::isVerticalClamp);
    }

    // The shrink above may have replaced the atlas and laid the text out again.
    if (!_fontAtlas || _batchNodes.empty())
        return result;

    if (!updateQuads())
    {
        if (_overflow == Overflow::SHRINK)
            shrinkToContentSize(&Label::isHorizontalClamp);
        return false;
    }
    updateLabelLetters();
    updateColor();
    return result;
}

bool Label::updateQuads()
{
    for (SpriteBatchNode* batch : _batchNodes)
        if (batch->getTextureAtlas())
            batch->getTextureAtlas()->removeAllQuads();

    for (int i = 0; i < _lengthOfString && i < static_cast<int>(_lettersInfo.size()); ++i)
    {
        LetterInfo& info = _lettersInfo[static_cast<size_t>(i)];
        if (!info.valid)
            continue;
        FontLetterDefinition def;
        getDefinition(info.utf32Char, def);
        const size_t line = static_cast<size_t>(info.lineIndex);
        const float lineOffset = line < _linesOffsetX.size() ? _linesOffsetX[line] : 0.0f;
        const float lineWidth = line < _linesWidth.size() ? _linesWidth[line] : 0.0f;

        Rect rect(def.U, def.V, def.width, def.height);
        float py = info.positionY + _letterOffsetY;
        if (_labelHeight > 0.0f)
        {
            if (py > _tailoredTopY)
            {
                const float cut = py - _tailoredTopY;
                rect.origin.y += cut;
                rect.size.height -= cut;
                py -= cut;
            }
            if (_tailoredBottomY > py - _bmfontScale * def.height)
                rect.size.height = py < _tailoredBottomY ? 0.0f : py - _tailoredBottomY;
        }
        if (_labelWidth > 0.0f)
        {
            const float px = def.width * 0.5f * _bmfontScale + info.positionX + lineOffset;
            const bool outside = px > _contentSize.width || px < 0.0f;
            if (outside && (!_enableWrap || lineWidth > _contentSize.width))
            {
                if (_overflow == Overflow::CLAMP)
                    rect.size.width = 0.0f;
                else if (_overflow == Overflow::SHRINK)
                {
                    if (def.width < _contentSize.width)
                        return false;
                    rect.size.width = 0.0f;
                }
            }
        }

        if (rect.size.height > 0.0f && rect.size.width > 0.0f && def.pageIndex >= 0 &&
            static_cast<size_t>(def.pageIndex) < _batchNodes.size())
        {
            SpriteBatchNode* batch = _batchNodes[static_cast<size_t>(def.pageIndex)];
            TextureAtlas* textureAtlas = batch->getTextureAtlas();
            _reusedLetter->setTextureRect(rect, def.rotated, rect.size);
            _reusedLetter->setPosition(lineOffset + info.positionX, py);
            info.atlasIndex = textureAtlas->getTotalQuads();
            const bool scaled = _currentLabelType == LabelType::TTF || _currentLabelType == LabelType::BMFONT;
            _reusedLetter->setScale(scaled ? _bmfontScale : 1.0f);
            batch->insertQuadFromSprite(_reusedLetter, info.atlasIndex);
        }
    }
    return true;
}

// ---- Letters --------------------------------------------------------------------------

void Label::setLetterPosition(LabelLetter* letter, const LetterInfo& info, const FontLetterDefinition& def,
                              float halfScale)
{
    const size_t line = static_cast<size_t>(info.lineIndex);
    const float lineOffset = line < _linesOffsetX.size() ? _linesOffsetX[line] : 0.0f;
    letter->setPosition(halfScale * def.width * 0.5f + info.positionX + lineOffset,
                        info.positionY - halfScale * def.height * 0.5f + _letterOffsetY);
}

Sprite* Label::getLetter(int letterIndex)
{
    if (_systemFontDirty || _currentLabelType == LabelType::STRING_TEXTURE)
        return nullptr;
    if (_contentDirty)
        updateContent();
    if (_textSprite || !_fontAtlas || letterIndex < 0 || letterIndex >= _lengthOfString ||
        static_cast<size_t>(letterIndex) >= _lettersInfo.size())
        return nullptr;
    const LetterInfo& info = _lettersInfo[static_cast<size_t>(letterIndex)];
    if (!info.valid || info.atlasIndex < 0)
        return nullptr;
    if (auto it = _letters.find(letterIndex); it != _letters.end())
        return it->second;

    FontLetterDefinition def;
    getDefinition(info.utf32Char, def);
    LabelLetter* letter = nullptr;
    if (def.width <= 0.0f || def.height <= 0.0f)
    {
        letter = LabelLetter::createEmpty();
    }
    else
    {
        updateFontScale();
        const size_t page = static_cast<size_t>(def.pageIndex);
        if (def.pageIndex < 0 || page >= _batchNodes.size())
            return nullptr;
        letter = LabelLetter::createWithTexture(_fontAtlas->getTexture(def.pageIndex),
                                                Rect(def.U, def.V, def.width, def.height), def.rotated);
        if (letter)
        {
            letter->hideNode();
            letter->setTextureAtlas(_batchNodes[page]->getTextureAtlas());
            letter->setAtlasIndex(info.atlasIndex);
            // Both this and the relayout place the letter at the centre of its scaled cell.
            setLetterPosition(letter, info, def, _bmfontScale);
            letter->setOpacity(_realOpacity);
            const bool scaled = _currentLabelType == LabelType::TTF || _currentLabelType == LabelType::BMFONT;
            letter->setScale(scaled ? _bmfontScale : 1.0f);
        }
    }
    if (!letter)
        return nullptr;
    addChild(letter);
    _letters[letterIndex] = letter;
    return letter;
}

void Label::updateLabelLetters()
{
    for (auto it = _letters.begin(); it != _letters.end();)
    {
        const int index = it->first;
        LabelLetter* letter = it->second;
        if (index >= _lengthOfString)
        {
            it = _letters.erase(it);
            Node::removeChild(letter, true);
            continue;
        }
        const LetterInfo& info = _lettersInfo[static_cast<size_t>(index)];
        if (info.valid)
        {
            FontLetterDefinition def;
            getDefinition(info.utf32Char, def);
            const size_t page = static_cast<size_t>(def.pageIndex);
            const bool pageKnown = def.pageIndex >= 0 && page < _batchNodes.size();
            if (pageKnown)
                letter->setTexture(_fontAtlas->getTexture(def.pageIndex));
            if (def.width <= 0.0f || def.height <= 0.0f || !pageKnown)
            {
                letter->setTextureAtlas(nullptr);
            }
            else
            {
                letter->setTextureRect(Rect(def.U, def.V, def.width, def.height), def.rotated,
                                       Size(def.width, def.height));
                letter->setTextureAtlas(_batchNodes[page]->getTextureAtlas());
                letter->setAtlasIndex(info.atlasIndex);
                setLetterPosition(letter, info, def, _bmfontScale);
            }
        }
        else
        {
            letter->setTextureAtlas(nullptr);
        }
        const bool scaled = _currentLabelType == LabelType::TTF || _currentLabelType == LabelType::BMFONT;
        letter->setScale(scaled ? _bmfontScale : 1.0f);
        ++it;
    }
}

// ---- Colours and effects --------------------------------------------------------------

void Label::setTextColor(const Color4B& color)
{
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
    if (outlineSize <= 0 && _currLabelEffect != LabelEffect::OUTLINE)
        return;
    if (_currentLabelType == LabelType::TTF)
    {
        _effectColorF = labelColorF(outlineColor);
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
    if (_boldEnabled)
        return;
    enableShadow(Color4B(255, 255, 255, 255), Size(0.9f, 0.0f), 0);
    setAdditionalKerning(_additionalKerning + 1.0f);
    _boldEnabled = true;
}

void Label::createUnderlineNode()
{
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
                _shadowNode->release();
                _shadowNode = nullptr;
            }
            updateShaderProgram();
        }
        break;
    case LabelEffect::GLOW:
        if (_currLabelEffect == LabelEffect::GLOW)
        {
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

void Label::drawUnderlines()
{
    Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, 255);
    if (_textColor != Color4B(255, 255, 255, 255) && _textColor != color)
        color = _textColor;
    _underlineNode->clear();
    const float csf = labelContentScale(_director);

    if (_numberOfLines > 0 && _currentLabelType != LabelType::STRING_TEXTURE)
    {
        const float thickness = std::max(2.0f, std::ceil(2.0f * 0.12f * _bmfontScale * _lineHeight) * 0.5f);
        const float lineH = _bmfontScale * _lineHeight / csf;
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
        if (lines <= 0 || size.height <= 0.0f)
            return;
        const float n = static_cast<float>(lines);
        const float charHeight = size.height / n;
        const float thickness = std::max(2.0f, std::ceil(2.0f * 0.12f * charHeight) * 0.5f);
        for (int i = 0; i < lines; ++i)
        {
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

// ---- Programs -------------------------------------------------------------------------

void Label::updateShaderProgram()
{
    auto spriteProgram = [this]() -> uint32_t
    {
        Texture2D* page = _fontAtlas ? _fontAtlas->getTexture(0) : nullptr;
        const int flags = page ? page->getSamplerFlags() : 0;
        return backend::ProgramStateRegistry::getInstance()->getProgramType(
            backend::ProgramType::POSITION_TEXTURE_COLOR, flags);
    };
    uint32_t programId = 0;
    if (_currentLabelType == LabelType::BMFONT || _currentLabelType == LabelType::CHARMAP)
    {
        programId = spriteProgram();
    }
    else
    {
        switch (_currLabelEffect)
        {
        case LabelEffect::NORMAL:
            programId = _useDistanceField ? backend::ProgramType::LABEL_DISTANCE_NORMAL
                        : _useA8Shader    ? backend::ProgramType::LABEL_NORMAL
                                          : spriteProgram();
            break;
        case LabelEffect::OUTLINE:
            programId = _useDistanceField ? backend::ProgramType::LABEL_DISTANCE_OUTLINE
                                          : backend::ProgramType::LABEL_OUTLINE;
            break;
        case LabelEffect::GLOW:
            programId = _useDistanceField ? backend::ProgramType::LABEL_DISTANCE_GLOW
                                          : backend::ProgramType::POSITION_TEXTURE_COLOR;
            break;
        default:
            return;
        }
    }
    setProgramStateByProgramId(programId);
    updateUniformLocations();
    for (BatchCommand& batch : _batchCommands)
        batch.setProgramState(_programState);
    _quadCommand.getPipelineDescriptor().programState = _programState;
}

bool Label::setProgramState(backend::ProgramState* programState, bool ownPS)
{
    if (!Node::setProgramState(programState, ownPS))
        return false;
    updateUniformLocations();
    for (BatchCommand& batch : _batchCommands)
        batch.setProgramState(_programState);
    _programState->validateSharedVertexLayout(backend::VertexLayoutType::POS3_COLOR_TEX);
    _quadCommand.getPipelineDescriptor().programState = _programState;
    return true;
}

void Label::updateUniformLocations()
{
    if (!_programState)
        return;
    _mvpMatrixLocation = _programState->getUniformLocation(backend::Uniform::MVP_MATRIX);
    _textureLocation = _programState->getUniformLocation(backend::Uniform::TEXTURE);
    _textColorLocation = _programState->getUniformLocation(backend::Uniform::TEXT_COLOR);
    _effectColorLocation = _programState->getUniformLocation(backend::Uniform::EFFECT_COLOR);
    _effectTypeLocation = _programState->getUniformLocation(backend::Uniform::EFFECT_TYPE);
}

void Label::updateBlendState()
{
    const bool nonPremultiplied = _blendFunc.src == backend::BlendFactor::SRC_ALPHA &&
                                  _blendFunc.dst == backend::BlendFactor::ONE_MINUS_SRC_ALPHA;
    setOpacityModifyRGB(!nonPremultiplied);
    auto apply = [nonPremultiplied](RenderCommand& command)
    {
        auto& blend = command.getPipelineDescriptor().blendDescriptor;
        blend.blendEnabled = true;
        const auto src = nonPremultiplied ? backend::BlendFactor::SRC_ALPHA : backend::BlendFactor::ONE;
        blend.sourceRGBBlendFactor = src;
        blend.sourceAlphaBlendFactor = src;
        blend.destinationRGBBlendFactor = backend::BlendFactor::ONE_MINUS_SRC_ALPHA;
        blend.destinationAlphaBlendFactor = backend::BlendFactor::ONE_MINUS_SRC_ALPHA;
    };
    for (BatchCommand& batch : _batchCommands)
    {
        apply(batch.textCommand);
        apply(batch.outlineCommand);
        apply(batch.shadowCommand);
    }
    apply(_quadCommand);
}

void Label::updateColor()
{
    if (_batchNodes.empty())
        return;
    Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
    if (_isOpacityModifyRGB)
    {
        color.r = static_cast<uint8_t>(color.r * _displayedOpacity / 255);
        color.g = static_cast<uint8_t>(color.g * _displayedOpacity / 255);
        color.b = static_cast<uint8_t>(color.b * _displayedOpacity / 255);
    }
    for (SpriteBatchNode* batch : _batchNodes)
    {
        TextureAtlas* textureAtlas = batch->getTextureAtlas();
        if (!textureAtlas)
            continue;
        const int32_t count = textureAtlas->getTotalQuads();
        PosColorTexQuad* quads = textureAtlas->getQuads();
        for (int32_t i = 0; i < count; ++i)
        {
            for (auto& vertex : quads[i].vertices)
                vertex.color = color;
            textureAtlas->updateQuad(&quads[i], i);
        }
    }
}

// ---- Drawing --------------------------------------------------------------------------

void Label::fillBatchCommand(TextureAtlas* textureAtlas, CustomCommand& command)
{
    const auto quadCount = static_cast<std::size_t>(textureAtlas->getTotalQuads());
    if (command.getVertexCapacity() < quadCount || !command.getVertexBuffer())
    {
        command.createVertexBuffer(sizeof(PosColorTexQuad), quadCount, CustomCommand::BufferUsage::DYNAMIC);
        command.createIndexBuffer(CustomCommand::IndexFormat::U_SHORT, quadCount * 6,
                                  CustomCommand::BufferUsage::DYNAMIC);
    }
    command.updateVertexBuffer(textureAtlas->getQuads(), quadCount * sizeof(PosColorTexQuad));
    command.updateIndexBuffer(textureAtlas->getIndices(), quadCount * 6 * sizeof(uint16_t));
    command.setIndexDrawInfo(0, static_cast<uint32_t>(quadCount * 6));
}

void Label::submit(CustomCommand& command, Renderer* renderer)
{
    command.init(_globalZOrder);
    renderer->addCommand(&command);
}

void Label::drawTextBatch(BatchCommand& batch, TextureAtlas* textureAtlas, Renderer* renderer, const Mat4&)
{
    fillBatchCommand(textureAtlas, batch.textCommand);
    const Mat4& projection = _director->getMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);
    auto* textState = batch.textCommand.getPipelineDescriptor().programState;
    auto* outlineState = batch.outlineCommand.getPipelineDescriptor().programState;
    auto* shadowState = batch.shadowCommand.getPipelineDescriptor().programState;
    auto setColor4 =
        [](backend::ProgramState* state, const backend::UniformLocation& location, const Color4F& c)
    {
        if (state)
            state->setUniform(location, &c, sizeof(c));
    };
    auto setInt = [](backend::ProgramState* state, const backend::UniformLocation& location, int value)
    {
        if (state)
            state->setUniform(location, &value, sizeof(value));
    };

    if (_shadowEnabled)
    {
        fillBatchCommand(textureAtlas, batch.shadowCommand);
        Mat4 shadowMvp;
        Mat4::multiply(projection, _shadowTransform, &shadowMvp);
        if (shadowState)
            shadowState->setUniform(_mvpMatrixLocation, shadowMvp.m, sizeof(shadowMvp.m));
    }

    if (_currentLabelType == LabelType::TTF)
    {
        switch (_currLabelEffect)
        {
        case LabelEffect::NORMAL:
            if (_shadowEnabled)
            {
                setColor4(shadowState, _textColorLocation, _shadowColorF);
                submit(batch.shadowCommand, renderer);
            }
            break;
        case LabelEffect::OUTLINE:
        {
            const Color4F effect = _effectColorF;
            if (_shadowEnabled)
            {
                setColor4(shadowState, _effectColorLocation, _shadowColorF);
                setInt(shadowState, _effectTypeLocation, 2);
                submit(batch.shadowCommand, renderer);
            }
            if (_useDistanceField)
            {
                const float width =
                    _outlineSize > 0.0f ? _outlineSize : static_cast<float>(_fontConfig.outlineSize);
                setColor4(textState, _effectColorLocation, Color4F(effect.r, effect.g, effect.b, width));
            }
            else
            {
                fillBatchCommand(textureAtlas, batch.outlineCommand);
                setColor4(outlineState, _effectColorLocation, effect);
                setInt(outlineState, _effectTypeLocation, 1);
                submit(batch.outlineCommand, renderer);
                setColor4(textState, _effectColorLocation, effect);
                setInt(textState, _effectTypeLocation, 0);
            }
            break;
        }
        case LabelEffect::GLOW:
            if (_shadowEnabled)
            {
                setColor4(shadowState, _textColorLocation, _shadowColorF);
                setColor4(shadowState, _effectColorLocation, _shadowColorF);
                submit(batch.shadowCommand, renderer);
            }
            setColor4(textState, _effectColorLocation, _effectColorF);
            break;
        default:
            break;
        }
    }
    else if (_shadowEnabled)
    {
        const Color3B oldColor = _realColor;
        const uint8_t oldOpacity = _displayedOpacity;
        _displayedOpacity =
            static_cast<uint8_t>(static_cast<float>(_displayedOpacity) / 255.0f * _shadowColorF.a * 255.0f);
        setColor(Color3B(static_cast<uint8_t>(_shadowColorF.r * 255),
                         static_cast<uint8_t>(_shadowColorF.g * 255),
                         static_cast<uint8_t>(_shadowColorF.b * 255)));
        batch.shadowCommand.updateVertexBuffer(textureAtlas->getQuads(),
                                               static_cast<std::size_t>(textureAtlas->getTotalQuads()) *
                                                   sizeof(PosColorTexQuad));
        submit(batch.shadowCommand, renderer);
        _displayedOpacity = oldOpacity;
        setColor(oldColor);
    }
    submit(batch.textCommand, renderer);
}

void Label::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    if (_batchNodes.empty() || _lengthOfString <= 0 || !renderer)
        return;

    const Camera* camera = Camera::getVisitingCamera();
    if (camera)
    {
        const bool transformChanged = (flags & FLAGS_TRANSFORM_DIRTY) != 0;
        if (camera != Camera::getDefaultCamera() || transformChanged || camera->isViewProjectionUpdated())
        {
            // The camera answers in world space where it can; otherwise the projecting test does.
            const int decided = camera->classifyVisibility(transform, _contentSize);
            _insideBounds = decided >= 0 ? decided == 1 : renderer->checkVisibility(transform, _contentSize);
        }
    }
    if (!_insideBounds)
        return;

    const Mat4& projection = _director->getMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);
    const bool quadPath =
        (_currentLabelType == LabelType::BMFONT || _currentLabelType == LabelType::CHARMAP) &&
        !_shadowEnabled;
    if (quadPath)
    {
        updateBlendState();
        for (auto& entry : _letters)
            entry.second->updateTransform();
        TextureAtlas* textureAtlas = _batchNodes[0]->getTextureAtlas();
        if (!textureAtlas || textureAtlas->getTotalQuads() == 0 || !_programState)
            return;
        Texture2D* texture = textureAtlas->getTexture();
        _programState->setUniform(_mvpMatrixLocation, projection.m, sizeof(projection.m));
        if (texture)
            _programState->setTexture(_textureLocation, 0, texture->getBackendTexture());
        _quadCommand.getPipelineDescriptor().programState = _programState;
        _quadCommand.init(_globalZOrder, texture ? texture->getBackendTexture() : nullptr, _blendFunc,
                          textureAtlas->getQuads(), static_cast<std::size_t>(textureAtlas->getTotalQuads()),
                          transform, flags);
        renderer->addCommand(&_quadCommand);
        return;
    }

    Mat4 mvp;
    Mat4::multiply(projection, transform, &mvp);
    for (auto& entry : _letters)
        entry.second->updateTransform();
    if (_batchCommands.size() != _batchNodes.size())
    {
        while (_batchCommands.size() < _batchNodes.size())
            _batchCommands.emplace_back();
        while (_batchCommands.size() > _batchNodes.size())
            _batchCommands.pop_back();
        updateShaderProgram();
    }
    updateBlendState();

    // Only built-in programs: a program of the user's own may read the label's local positions.
    const bool builtinProgram =
        _programState && _programState->getProgram() &&
        _programState->getProgram()->getProgramType() < backend::ProgramType::CUSTOM_PROGRAM;
    if (_currentLabelType == LabelType::TTF && _currLabelEffect == LabelEffect::NORMAL && !_shadowEnabled &&
        builtinProgram)
    {
        drawPages(renderer, transform, flags, projection);
        return;
    }

    for (size_t i = 0; i < _batchNodes.size(); ++i)
    {
        TextureAtlas* textureAtlas = _batchNodes[i]->getTextureAtlas();
        if (!textureAtlas || textureAtlas->getTotalQuads() == 0)
            continue;
        BatchCommand& batch = _batchCommands[i];
        Texture2D* texture = textureAtlas->getTexture();
        backend::TextureBackend* backendTexture = texture ? texture->getBackendTexture() : nullptr;
        for (CustomCommand* command : {&batch.textCommand, &batch.shadowCommand, &batch.outlineCommand})
        {
            auto* state = command->getPipelineDescriptor().programState;
            if (!state)
                continue;
            state->setUniform(_textColorLocation, &_textColorF, sizeof(_textColorF));
            state->setTexture(_textureLocation, 0, backendTexture);
        }
        for (CustomCommand* command : {&batch.textCommand, &batch.outlineCommand})
            if (auto* state = command->getPipelineDescriptor().programState)
                state->setUniform(_mvpMatrixLocation, mvp.m, sizeof(mvp.m));
        drawTextBatch(batch, textureAtlas, renderer, transform);
    }
}

void Label::drawPages(Renderer* renderer, const Mat4& transform, uint32_t flags, const Mat4& projection)
{
    for (size_t i = 0; i < _batchNodes.size(); ++i)
    {
        TextureAtlas* textureAtlas = _batchNodes[i]->getTextureAtlas();
        if (!textureAtlas || textureAtlas->getTotalQuads() == 0)
            continue;
        BatchCommand& batch = _batchCommands[i];
        backend::ProgramState* state = batch.textCommand.getPipelineDescriptor().programState;
        if (!state)
            continue;
        Texture2D* texture = textureAtlas->getTexture();
        backend::TextureBackend* backendTexture = texture ? texture->getBackendTexture() : nullptr;
        // The renderer moves the quads into place, so the shader sees the projection alone; the
        // batch id follows the uniform bytes so that only labels drawing alike share a batch.
        state->setUniform(_textColorLocation, &_textColorF, sizeof(_textColorF));
        state->setUniform(_mvpMatrixLocation, projection.m, sizeof(projection.m));
        state->setTexture(_textureLocation, 0, backendTexture);
        state->updateBatchId();
        if (!batch.pageCommand)
            batch.pageCommand = std::make_unique<QuadCommand>();
        QuadCommand& command = *batch.pageCommand;
        command.getPipelineDescriptor().programState = state;
        // The blend the text pass has always used (updateBlendState), not the label's own func.
        const auto& textBlend = batch.textCommand.getPipelineDescriptor().blendDescriptor;
        const BlendFunc blend{textBlend.sourceRGBBlendFactor, textBlend.destinationRGBBlendFactor};
        command.init(_globalZOrder, backendTexture, blend, textureAtlas->getQuads(),
                     static_cast<std::size_t>(textureAtlas->getTotalQuads()), transform, flags);
        renderer->addCommand(&command);
    }
}

void Label::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    Mat4 parent = parentTransform;
    parent.m[12] = std::round(parent.m[12]);
    parent.m[13] = std::round(parent.m[13]);

    if (!_visible || (_utf8Text.empty() && _children.empty()))
        return;

    if (_systemFontDirty || _contentDirty)
    {
        if (_overflow == Overflow::SHRINK && _originalFontSize > getRenderingFontSize())
            restoreFontSize();
        updateContent();
    }

    const uint32_t flags = processParentFlags(parent, parentFlags);

    if (!_utf8Text.empty() && _shadowEnabled && (_shadowDirty || (flags & FLAGS_DIRTY_MASK)))
    {
        _position.x += _shadowOffset.width;
        _position.y += _shadowOffset.height;
        _transformDirty = _inverseDirty = true;
        _shadowTransform = computeModelViewTransform(parent);
        _transformDirty = _inverseDirty = true;
        _shadowDirty = false;
        _position.x -= _shadowOffset.width;
        _position.y -= _shadowOffset.height;
    }

    const bool visibleByCamera = isVisitableByVisitingCamera();
    if (_children.empty() && !_textSprite && !visibleByCamera)
        return;

    _director->pushMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
    _director->loadMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW, _modelViewTransform);

    if (_children.empty())
    {
        drawSelf(visibleByCamera, renderer, flags);
    }
    else
    {
        sortAllChildren();
        size_t i = 0;
        for (; i < _children.size(); ++i)
        {
            Node* child = _children[i];
            if (!child || child->getLocalZOrder() >= 0)
                break;
            child->visit(renderer, _modelViewTransform, flags);
        }
        drawSelf(visibleByCamera, renderer, flags);
        for (; i < _children.size(); ++i)
            if (Node* child = _children[i])
                child->visit(renderer, _modelViewTransform, flags);
    }

    _director->popMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
}

void Label::drawSelf(bool visibleByCamera, Renderer* renderer, uint32_t flags)
{
    if (_textSprite)
    {
        if (_shadowNode)
            _shadowNode->visit(renderer, _modelViewTransform, flags);
        _textSprite->visit(renderer, _modelViewTransform, flags);
    }
    else if (visibleByCamera && !_utf8Text.empty())
    {
        draw(renderer, _modelViewTransform, flags);
    }
}

} // namespace ax
