/*
 * Shows a string in one of two ways: as letters taken from a font atlas (TrueType, bitmap font or
 * char map), or as one sprite whose texture holds the whole text drawn with a system font. The
 * setters mostly store values and set dirty flags; updateContent does the layout or the drawing
 * later, and getters such as getContentSize run it first when work is pending. The font setters
 * store _currentLabelType before they call setFontAtlas, which reads it. The atlas, batches,
 * sprites and reused letter are held by manual reference counts, so a release must match a retain
 * exactly once. Textures given up for the budget or in an atlas purge are made again from the
 * stored text and font configuration.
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
#include "engine/fonts/BitmapDC.h"
#include "engine/fonts/FontAtlas.h"
#include "engine/fonts/FontAtlasCache.h"
#include "engine/fonts/FontFNT.h"
#include "engine/fonts/LabelLetter.h"
#include "engine/fonts/LabelTextureBudget.h"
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

// ---- Batch commands -------------------------------------------------------------------

Label::BatchCommand::BatchCommand() = default;

// Passing null releases the three clones this object owns and puts nothing in their place.
Label::BatchCommand::~BatchCommand()
{
    setProgramState(nullptr);
}

// The program states change owner here. The moved-from object's destructor still runs and releases
// whatever its pipelines point to, so its pointers are cleared; otherwise both objects would
// release the same clone. Being noexcept, this constructor also lets a std::vector move its
// elements when it grows.
Label::BatchCommand::BatchCommand(BatchCommand&& other) noexcept
    : textCommand(std::move(other.textCommand)), outlineCommand(std::move(other.outlineCommand)),
      shadowCommand(std::move(other.shadowCommand)), pageCommand(std::move(other.pageCommand))
{
    for (CustomCommand* command : {&other.textCommand, &other.outlineCommand, &other.shadowCommand})
        command->getPipelineDescriptor().programState = nullptr;
}

// Gives each of the three commands its own clone, so a uniform set for the shadow or outline pass
// does not reach the text pass. The caller keeps its own reference to programState. The old clone
// is released before the new one is made, so the argument must not be a state that only these
// commands keep alive.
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
    // There is no failure path here: the setters only record the font and the text, and the
    // drawing happens in a later updateContent.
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
        // The label has not been handed to the autorelease pool yet, so it is deleted directly.
        // Calling autorelease before this test would leave the pool with a pointer to a deleted
        // object. The other factories keep the same order.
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
    // A size of 0 makes setBMFontFilePathImpl take the size stored in the font itself. The font
    // comes before the width and the text because a failed load goes through reset, which would
    // wipe both.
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
    // The label starts with an empty string; the caller gives it text with setString once the map
    // is loaded.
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
    // Must come before the alignments are stored, because reset puts them back to LEFT and TOP.
    reset();
    _hAlignment = hAlignment;
    _vAlignment = vAlignment;

    // Both listeners capture this, so the destructor has to remove them from the dispatcher; an
    // event arriving later would call into a destroyed label. The event's user data is the atlas
    // concerned, and the handlers compare it with the label's own.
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
    // The budget keeps the label by its address, so the entry goes first, before any of the
    // textures it accounts for.
    LabelTextureBudget::forget(this);
    _horizontalKernings.reset();
    if (_fontAtlas)
    {
        // The children and batches go before the atlas, since they may still draw from its
        // textures. The Node version is named explicitly because virtual calls in a destructor no
        // longer reach derived classes anyway.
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

// Returns the label to its freshly built state: default system font, no text, no atlas, no
// effects. It serves the constructor and also the failure path of the font setters, so a font that
// cannot be loaded costs the label its text, colours, alignment and dimensions too. Callers that
// want to keep any of these must set them again afterwards.
void Label::reset()
{
    LabelTextureBudget::forget(this);
    _texturesReleased = false;
    if (_textSprite)
        _textSprite->release();
    _textSprite = nullptr;
    if (_shadowNode)
        _shadowNode->release();
    _shadowNode = nullptr;

    // Uses the Node version instead of this class's override, so _letters and _underlineNode are
    // cleared separately below. Were either left filled, it would point to removed nodes.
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

    // Comes after the children, letters and batches are gone, so nothing of this label still uses
    // the atlas textures when its reference is given back.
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
    // A negative size means that no bitmap font size is known yet; setBMFontFilePathImpl replaces
    // it when a font is loaded.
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

// The alignment parameter is unnamed because the constructor has already stored it. The
// configuration is applied before the width and text, since a failure there resets the label.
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
    // Keeps the size as the caller gave it, before the view scale that applyTTFConfig multiplies
    // in.
    _originalFontSize = ttfConfig.fontSize;
    _fontConfig = ttfConfig;
    return applyTTFConfig();
}

// The early return spares an atlas lookup when nothing changes. Otherwise the whole configuration
// is applied again, as a face size may select another atlas.
void Label::setTTFFaceSize(int faceSize)
{
    if (faceSize == _fontConfig.faceSize)
        return;
    _fontConfig.faceSize = faceSize;
    applyTTFConfig();
}

// Turns the stored configuration into an atlas and brings shader, effect and style flags in line
// with it. It can run many times for one configuration, for instance from rebuildFontAtlas, and a
// failed lookup resets the label and returns false.
bool Label::applyTTFConfig()
{
    // Scaling is done on a copy so that _fontConfig stays in unscaled units. With a view scale of
    // 2, a size of 20 and an outline of 1 ask the cache for 40 and 2; scaling the field itself
    // would give 80 and 4 on the next call.
    TTFConfig config = _fontConfig;
    config.fontSize *= _viewScale;
    config.outlineSize = labelSaturatingInt(static_cast<float>(config.outlineSize) * _viewScale);

    FontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(&config, -1, -1);
    if (!atlas)
    {
        reset();
        return false;
    }
    // Set before setFontAtlas, which picks the shader itself for every type but TTF. For TTF that
    // waits until the outline below has decided the effect.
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
    // The checks against the current flags keep a repeated call from enabling a style twice. A
    // configuration without a style does not turn off one that is already on.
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
    // Stored only after the lookup succeeded, so that reloadBMFont can later ask for the same
    // sub-texture. A failure has gone through reset, which clears the key.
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

// Shared end of the bitmap font setters, called with a non-null atlas. A size of about 0 takes the
// font's original size divided by the content scale: an original size of 32 at scale 2 gives 16. A
// positive size is used as it is, and a negative one leaves _bmFontSize unchanged.
bool Label::setBMFontFilePathImpl(FontAtlas* atlas, std::string_view bmfontFilePath, float fontSize)
{
    if (std::fabs(fontSize) < kLabelFloatEpsilon)
    {
        // The cast yields null when the atlas font is of another class; the size then stays as it
        // was.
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

// Does nothing for labels of another type. It repeats the load with whatever located the image the
// first time: the sub-texture key if there is one, otherwise the rectangle and rotation.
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
    // The cache may return the atlas already in use, and setFontAtlas then returns before marking
    // anything dirty. Without this line the new size would not reach the layout.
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
    // The type goes first because setFontAtlas uses it to decide whether it must update the
    // shader.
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

// Swaps the atlas and takes a reference to the new one. Null is accepted and only drops the old
// atlas. When the atlas is unchanged, the shader flags, line height and dirty state are left
// alone, so callers that changed something else must mark the content dirty themselves.
void Label::setFontAtlas(FontAtlas* atlas, bool distanceFont, bool useA8Shader)
{
    if (atlas)
    {
        // Done before the equality test on purpose. If a system font was requested and the same
        // atlas is then set again, the pending switch has to be cancelled, or updateContent would
        // release the atlas that was just chosen.
        _systemFontDirty = false;
        _texturesReleased = false;
    }
    if (atlas == _fontAtlas)
        return;

    if (atlas)
        atlas->retain();
    if (_fontAtlas)
    {
        // The batches draw the old atlas's pages, so they are released before that atlas loses
        // this label's reference.
        for (SpriteBatchNode* batch : _batchNodes)
            batch->release();
        _batchNodes.clear();
        FontAtlasCache::releaseFontAtlas(_fontAtlas);
    }
    _fontAtlas = atlas;

    if (!_reusedLetter)
    {
        // Sprite::create returns an autoreleased object, and this sprite is not added as a child,
        // so the retain is what keeps it alive. It is made once and survives a change of atlas.
        // Its anchor is the top-left corner.
        _reusedLetter = Sprite::create();
        _reusedLetter->setOpacityModifyRGB(_isOpacityModifyRGB);
        _reusedLetter->retain();
        _reusedLetter->setAnchorPoint(Vec2(0.0f, 1.0f));
    }

    if (_fontAtlas)
    {
        // Overwrites a line height set by the caller; rebuildFontAtlas saves and restores that
        // value around this step.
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

// Requires a non-null _fontAtlas, which updateContent checks. The reused letter goes as well;
// setFontAtlas makes a new one if the label returns to an atlas font.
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

// Only marks the switch to a system font. The atlas, if there is one, stays until updateContent
// sees _systemFontDirty, so an atlas font set in between can still cancel the change.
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
    // The stored size already includes the view scale, so the comparison is made after
    // multiplying. At a view scale of 2, a request for 15 stores 30, and a second request for 15
    // returns early.
    const float size = fontSize * _viewScale;
    if (size == _systemFontSize)
        return;
    _systemFontSize = size;
    _originalFontSize = size;
    _currentLabelType = LabelType::STRING_TEXTURE;
    _systemFontDirty = true;
}

// The units differ by type: the TTF size is the unscaled one of the configuration, while the
// system font size already contains the view scale. Char maps have no font size, so their line
// height times the bitmap scale stands in, or 0 while a text sprite exists.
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
    // An equal string is no change, so setting the same text every frame costs one comparison and
    // no new layout.
    if (text == _utf8Text)
        return;
    _utf8Text = text;
    _contentDirty = true;
    // A message cut at a byte limit still shows what arrived: the old text never stays on
    // screen beside the new bytes.
    const size_t replaced = StringUtils::UTF8ToUTF32Replacing(_utf8Text, _utf32Text);
    if (replaced != 0)
        AXLOGW("{}Label::setString: label tag {} name '{}' got {} bytes with {} ill-formed UTF-8 "
               "sequence(s); each is drawn as U+FFFD\n",
               _tag, _name, _utf8Text.size(), replaced);
}

// Counts code points rather than bytes: a two-byte letter such as é adds 1. Each ill-formed
// sequence was replaced when the text was set and counts as the replacement put in its place. No
// layout is needed for this.
int Label::getStringLength()
{
    _lengthOfString = static_cast<int>(_utf32Text.length());
    return _lengthOfString;
}

int Label::getStringNumLines()
{
    // The line count is a product of the layout, so pending work runs first. For a system font the
    // value is then computed afresh by computeStringNumLines.
    if (_contentDirty)
        updateContent();
    if (_currentLabelType == LabelType::STRING_TEXTURE)
        _numberOfLines = computeStringNumLines();
    return _numberOfLines;
}

// Brings what is shown in line with the stored state. The order matters: released textures come
// back first, then a pending switch to a system font drops the atlas, and only then does
// _fontAtlas decide which of the two paths runs.
void Label::updateContent()
{
    if (_texturesReleased)
        restoreReleasedTextures();
    if (_systemFontDirty)
    {
        if (_fontAtlas)
            releaseAtlasAndBatches();
        _systemFontDirty = false;
    }

    // Both sprites belong to the previous text and are made again below if the system font path is
    // taken. On the atlas path they stay null.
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
        StringUtils::UTF8ToUTF32Replacing(_utf8Text, _utf32Text);
        // Kernings belong to the letters of one particular text, so the old ones are dropped even
        // when the font is missing and no new ones can be fetched.
        _horizontalKernings.reset();
        int letterCount = 0;
        if (Font* font = _fontAtlas->getFont())
            _horizontalKernings = font->getHorizontalKernings(_utf32Text, letterCount);
        finished = alignText();
    }
    else
    {
        const FontDefinition fontDef = getFontDefinition();
        // The rasteriser's own line breaking decides the lines: what it drew is counted.
        BitmapDC& dc = BitmapDC::getInstance();
        // The result is dropped here so that the count taken after drawing belongs to this text
        // alone. That second call comes before the shadow is made, which may draw the same text
        // again.
        dc.takeLineCount();
        createSpriteForSystemFont(fontDef);
        _numberOfLines = dc.takeLineCount();
        if (_shadowEnabled)
            createShadowSpriteForSystemFont(fontDef);
    }

    if (_underlineNode)
        drawUnderlines();

    // When alignText reports that it did not finish, the flag stays set and the next request for
    // content runs the layout again.
    if (finished)
        _contentDirty = false;
    chargeTextures();
}

// Sums width x height x bits per pixel / 8 over the label's own sprites. A 256 x 64 texture at 32
// bits gives 65536 bytes. The factors are widened to size_t before multiplying so that large
// textures do not overflow an int. Atlas pages are not included.
size_t Label::ownTextureBytes() const
{
    size_t bytes = 0;
    auto add = [&bytes](const Sprite* sprite)
    {
        if (const Texture2D* texture = sprite ? sprite->getTexture() : nullptr)
            bytes += static_cast<size_t>(texture->getPixelsWide()) *
                     static_cast<size_t>(texture->getPixelsHigh()) * texture->getBitsPerPixelForFormat() / 8;
    };
    add(_textSprite);
    // A shadow in the text's own colour and opacity shares the text's texture, which must be
    // counted once only.
    if (_shadowNode && (!_textSprite || _shadowNode->getTexture() != _textSprite->getTexture()))
        add(_shadowNode);
    return bytes;
}

// Bitmap font and char map atlases yield null, so the budget does not touch them. A TTF atlas
// qualifies because rebuildFontAtlas can obtain it again from _fontConfig.
FontAtlas* Label::budgetAtlas() const
{
    return _currentLabelType == LabelType::TTF ? _fontAtlas : nullptr;
}

// A label with a TTF atlas is registered even though it has no text sprite and its own bytes come
// to 0. Labels with nothing to give up are taken off the list.
void Label::chargeTextures()
{
    if (_textSprite || budgetAtlas())
        LabelTextureBudget::charge(this, ownTextureBytes());
    else
        LabelTextureBudget::forget(this);
}

// Gives up textures but keeps the text and the configuration. A system font label loses its
// sprites, a TTF label its batches and its atlas reference, and other labels are left untouched.
// _texturesReleased then sends the next updateContent through restoreReleasedTextures.
void Label::releaseTexturesForBudget()
{
    if (_textSprite || _shadowNode)
    {
        if (_textSprite)
            _textSprite->release();
        _textSprite = nullptr;
        if (_shadowNode)
            _shadowNode->release();
        _shadowNode = nullptr;
        _texturesReleased = true;
        return;
    }
    if (!budgetAtlas())
        return;
    // The letters themselves stay in _letters, since rebuildFontAtlas reads their indices to set
    // them up again. Their texture is taken away first because the pages may be destroyed with the
    // atlas.
    for (auto& entry : _letters)
        entry.second->setTexture(nullptr);
    for (SpriteBatchNode* batch : _batchNodes)
        batch->release();
    _batchNodes.clear();
    _batchCommands.clear();
    FontAtlasCache::releaseFontAtlas(_fontAtlas);
    _fontAtlas = nullptr;
    _texturesReleased = true;
}

void Label::restoreReleasedTextures()
{
    // Cleared before the work, so that an updateContent reached during the rebuild would not start
    // restoring a second time.
    _texturesReleased = false;
    if (_currentLabelType == LabelType::STRING_TEXTURE)
    {
        // The same text renders again into the same size.
        _contentDirty = true;
        return;
    }
    // Nothing is rebuilt when an atlas is already present or when a switch to a system font is
    // pending, as updateContent would drop the new atlas at once.
    if (_currentLabelType != LabelType::TTF || _fontAtlas || _systemFontDirty)
        return;
    rebuildFontAtlas();
}

// Collects the label's settings for the system font rasteriser. Without a label width, the maximum
// line width serves as the width to break lines at: width 0 with a maximum of 200 gives 200. The
// shadow is switched off here because it is drawn as a sprite of its own.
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
    // The sprite keeps its own reference to the texture, so the one from new is given back here.
    texture->release();
    if (!_textSprite)
        return;
    _textSprite->setCameraMask(getCameraMask(), true);
    _textSprite->setGlobalZOrder(getGlobalZOrder());
    _textSprite->setAnchorPoint(Vec2(0.0f, 0.0f));
    const Size spriteSize = _textSprite->getContentSize();
    // An odd width or height moves the sprite by half a unit on that axis; a 101 x 20 sprite goes
    // to (0.5, 0).
    _textSprite->setPosition(static_cast<int>(spriteSize.width) % 2 != 0 ? 0.5f : 0.0f,
                             static_cast<int>(spriteSize.height) % 2 != 0 ? 0.5f : 0.0f);
    Node::setContentSize(spriteSize);
    if (_blendFuncDirty)
        _textSprite->setBlendFunc(_blendFunc);
    // The sprite is held beside the children, not among them, so this retain keeps it alive. It is
    // also why the mask, Z order, colour and opacity are passed on by hand, here and in the
    // overrides below.
    _textSprite->retain();
    _textSprite->updateDisplayedColor(getDisplayedColor());
    _textSprite->updateDisplayedOpacity(getDisplayedOpacity());
}

// Must follow createSpriteForSystemFont, since it needs the text sprite and may share its texture.
// White text with a white shadow of the same opacity uses one texture for both; a different colour
// or opacity makes the text be drawn a second time.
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
    // The event reaches every listening label, so only the one using this very atlas as a TTF font
    // reacts.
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

void Label::rebuildFontAtlas()
{
    // The same configuration takes an atlas again; the line height a caller set stays, and
    // the letters handed out are made again on it.
    const float lineHeight = _lineHeight;
    // A copy, because setTTFConfig writes to _fontConfig and a failed load clears it while the
    // argument is still in use.
    const TTFConfig config = _fontConfig;
    setTTFConfig(config);
    // If the caller had set 40 and the atlas brings 32, 40 is put back and the layout is redone.
    // After a failed load, reset has made the type STRING_TEXTURE and the old height is not
    // restored.
    if (_currentLabelType != LabelType::STRING_TEXTURE && _lineHeight != lineHeight)
    {
        _lineHeight = lineHeight;
        _contentDirty = true;
    }
    // The keys are copied first because getLetter may change _letters, which would invalidate an
    // iterator over it. After a failed load the map is empty and the loop does nothing.
    std::vector<int> indices;
    indices.reserve(_letters.size());
    for (const auto& entry : _letters)
        indices.push_back(entry.first);
    for (int index : indices)
        getLetter(index);
}

void Label::onResetFontAtlas(FontAtlas* atlas)
{
    if (!_fontAtlas || _currentLabelType != LabelType::TTF || atlas != _fontAtlas)
        return;
    // Cleared without a release, because onPurgeFontAtlas has already given this label's reference
    // back. Were the pointer left in place, setFontAtlas would release the old atlas a second
    // time.
    _fontAtlas = nullptr;
    rebuildFontAtlas();
}

// ---- Node overrides -------------------------------------------------------------------

const Size& Label::getContentSize() const
{
    // Measuring needs a finished layout, so a const getter may run the whole update, hence the
    // const_cast.
    if (_systemFontDirty || _contentDirty)
        const_cast<Label*>(this)->updateContent();
    // _contentSize is kept in view-scaled units and converted on the way out: with an inverse
    // scale of 0.5, a width of 200 is reported as 100. The returned reference is to a member that
    // the next call overwrites.
    _zoomedContentSize =
        Size(_contentSize.width * _inverseViewScale, _contentSize.height * _inverseViewScale);
    return _zoomedContentSize;
}

Rect Label::getBoundingBox() const
{
    // Called for its side effect alone: it brings _contentSize up to date before the base class
    // computes the box.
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
    // The nodes kept beside the children take the mask only through this override.
    _cameraMaskMixedBelow = true;
}

// The base call comes first because it computes _displayedColor, which is then handed to the nodes
// the label holds itself. An underline is drawn during updateContent, so a new colour needs
// another pass.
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
    // Stored before updateColor, which applies the new setting to what is already laid out.
    _isOpacityModifyRGB = isOpacityModifyRGB;
    updateColor();
}

void Label::setBlendFunc(const BlendFunc& blendFunc)
{
    _blendFunc = blendFunc;
    // Remembers that the blend function was set explicitly, so that system font sprites made by
    // later updates receive it as well.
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
    // Cleared before the removal, which may destroy the node; updateContent and the colour and
    // opacity overrides would otherwise use a dangling pointer.
    if (child && child == _underlineNode)
        _underlineNode = nullptr;
    Node::removeChild(child, cleanup);
    if (!letter)
        return;
    // The map is keyed by letter index, so the entry has to be searched for by pointer. The
    // pointer is only compared, not followed, as the letter may be gone by now.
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
    // The longest int, -2147483648, makes 37 characters plus the terminator, so 50 bytes are
    // enough. The text is appended as a std::string and its length is not bound by the buffer.
    char buffer[50];
    std::snprintf(buffer, sizeof(buffer), "<Label | Tag = %d, Label = >", _tag);
    return std::string(buffer) + _utf8Text;
}

} // namespace ax
