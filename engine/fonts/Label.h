/*
 * Turns a string into drawn text along one of two routes: quads cut from the pages of a glyph
 * atlas, or a sprite showing the whole text as one texture. Setters store settings and raise
 * flags; a later layout pass wraps the UTF-32 text into letters and lines, aligns them and builds
 * the quads that drawing hands to the renderer. Both routes share the flags, text, colours and
 * dimensions kept in the class. The inline getters return stored fields without starting a layout,
 * so after a setter they can still show the former result.
 */
#pragma once

#include "engine/2d/Node.h"
#include "engine/2d/TextureProtocol.h"
#include "engine/base/Color.h"
#include "engine/base/Geometry.h"
#include "engine/base/Mat4.h"
#include "engine/fonts/Font.h"
#include "engine/fonts/FontDefinition.h"
#include "engine/fonts/LabelProtocol.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/QuadCommand.h"
#include "engine/renderer/backend/ShaderModule.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ax
{

// These types appear here only as pointers, so declaring them is enough. Types held by value, such
// as QuadCommand and CustomCommand, need their full headers.
class DrawNode;
class EventListenerCustom;
class FontAtlas;
class LabelLetter;
class Sprite;
class SpriteBatchNode;
class Texture2D;
class TextureAtlas;

// STRING_TEXTURE is the system-font case: the text is one texture without separate glyphs, which
// is why getLetter has nothing to return for it. It is also the type a label starts with.
enum class LabelType
{
    TTF = 0,
    BMFONT = 1,
    CHARMAP = 2,
    STRING_TEXTURE = 3,
};

// The values are consecutive numbers, not bit flags, so they cannot be combined: the numbers of
// OUTLINE and SHADOW, 1 and 2, would give 3, which is GLOW.
enum class LabelEffect
{
    NORMAL = 0,
    OUTLINE = 1,
    SHADOW = 2,
    GLOW = 3,
    ITALICS = 4,
    BOLD = 5,
    UNDERLINE = 6,
    STRIKETHROUGH = 7,
    ALL = 8,
};

// One character of the laid-out text.
struct LetterInfo
{
    char32_t utf32Char = 0;
    // Starts false, so an entry counts as not drawable until layout fills it in. Check it before
    // using the position or the atlas index.
    bool valid = false;
    float positionX = 0.0f; // left of the cell, before alignment
    float positionY = 0.0f; // top of the cell, from the first line's top
    // -1 means no quad has been assigned and must never be used to index an atlas.
    int atlasIndex = -1;
    // Zero-based. Alignment shifts whole lines, so a letter has to know its line to get from
    // positionX to its final place.
    int lineIndex = 0;
};

// The engine's text node: one UTF-8 string in a TrueType, bitmap or char-map font drawn
// from a shared glyph atlas, or in a system font rendered into one texture.
//
// - The last font source set decides the type; a failed one resets the label to a blank
//   system-font label ("Helvetica" 12) and removes every child, also ones a caller added.
// - Setters only mark the label dirty; the text is laid out again by the next visit,
//   getContentSize, getBoundingBox, getStringNumLines or getLetter.
// - The atlas comes from FontAtlasCache and goes back to it when the font changes or the
//   label dies. Letters handed out by getLetter are children of the label.
// - Main thread only.
class Label : public Node, public LabelProtocol, public BlendProtocol
{
public:
    enum class Overflow
    {
        NONE = 0,
        CLAMP = 1,
        SHRINK = 2,
        RESIZE_HEIGHT = 3,
    };

    // The three passes of one atlas page.
    struct BatchCommand
    {
        BatchCommand();
        ~BatchCommand();
        // Lets the vector of commands grow although copying is deleted. The three member commands
        // get new addresses in a move, while the command owned by pageCommand stays where it is on
        // the heap.
        BatchCommand(BatchCommand&& other) noexcept;
        BatchCommand(const BatchCommand&) = delete;
        // Without any assignment, a vector of these can append, resize and clear, but erasing or
        // inserting in the middle does not compile.
        BatchCommand& operator=(const BatchCommand&) = delete;
        BatchCommand& operator=(BatchCommand&&) = delete;

        // Replaces each pass's program state with a clone of the given one (none for null).
        void setProgramState(backend::ProgramState* programState);

        CustomCommand textCommand;
        CustomCommand outlineCommand;
        CustomCommand shadowCommand;
        // Plain text of one page goes to the renderer as quads over textCommand's state, so
        // labels on one page with equal uniforms draw in one batch; made on first use.
        std::unique_ptr<QuadCommand> pageCommand;
    };

    static Label* create();
    static Label* createWithSystemFont(std::string_view text, std::string_view font, float fontSize,
                                       const Size& dimensions = Size(),
                                       TextHAlignment hAlignment = TextHAlignment::LEFT,
                                       TextVAlignment vAlignment = TextVAlignment::TOP);
    // Takes a box to lay the text out in; the overload with a TTFConfig takes only a maximum line
    // width.
    static Label* createWithTTF(std::string_view text, std::string_view fontFilePath, float fontSize,
                                const Size& dimensions = Size(),
                                TextHAlignment hAlignment = TextHAlignment::LEFT,
                                TextVAlignment vAlignment = TextVAlignment::TOP);
    static Label* createWithTTF(const TTFConfig& ttfConfig, std::string_view text,
                                TextHAlignment hAlignment = TextHAlignment::LEFT, int maxLineWidth = 0);
    // The font path comes first here and the text second, the reverse of createWithTTF with a
    // path. Both are string views, so swapped arguments still compile.
    static Label* createWithBMFont(std::string_view bmfontPath, std::string_view text,
                                   TextHAlignment hAlignment = TextHAlignment::LEFT, int maxLineWidth = 0);
    // The alignment and width have no defaults on purpose of overload choice: every call must name
    // the sub-texture, and a call with just path and text matches the first overload alone.
    static Label* createWithBMFont(std::string_view bmfontPath, std::string_view text,
                                   TextHAlignment hAlignment, int maxLineWidth,
                                   std::string_view subTextureKey);
    static Label* createWithBMFont(std::string_view bmfontPath, std::string_view text,
                                   TextHAlignment hAlignment, int maxLineWidth, const Rect& imageRect,
                                   bool imageRotated);
    static Label* createWithCharMap(std::string_view charMapFile, int itemWidth, int itemHeight,
                                    int startCharMap);
    static Label* createWithCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);
    static Label* createWithCharMap(std::string_view plistFile);

    Label(TextHAlignment hAlignment = TextHAlignment::LEFT, TextVAlignment vAlignment = TextVAlignment::TOP);
    ~Label() override;
    // A copy would hold the same raw node pointers and the same atlas, and both labels would then
    // hand that atlas back to the cache.
    Label(const Label&) = delete;
    Label& operator=(const Label&) = delete;

    bool initWithTTF(const TTFConfig& ttfConfig, std::string_view text,
                     TextHAlignment hAlignment = TextHAlignment::LEFT, int maxLineWidth = 0);
    bool initWithTTF(std::string_view text, std::string_view fontFilePath, float fontSize,
                     const Size& dimensions = Size(), TextHAlignment hAlignment = TextHAlignment::LEFT,
                     TextVAlignment vAlignment = TextVAlignment::TOP);

    // Font sources.
    virtual bool setTTFConfig(const TTFConfig& ttfConfig);
    // A read-only reference to the label's own configuration. To change it, copy it, edit the copy
    // and pass that to setTTFConfig, so that the atlas is chosen again.
    virtual const TTFConfig& getTTFConfig() const { return _fontConfig; }
    virtual bool setBMFontFilePath(std::string_view bmfontFilePath, const Vec2& imageOffset,
                                   float fontSize = 0);
    virtual bool setBMFontFilePath(std::string_view bmfontFilePath, std::string_view subTextureKey,
                                   float fontSize = 0);
    virtual bool setBMFontFilePath(std::string_view bmfontFilePath, const Rect& imageRect, bool imageRotated,
                                   float fontSize = 0);
    virtual bool setBMFontFilePath(std::string_view bmfontFilePath, float fontSize = 0);
    virtual bool setCharMap(std::string_view plistFile);
    virtual bool setCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);
    virtual bool setCharMap(std::string_view charMapFile, int itemWidth, int itemHeight, int startCharMap);
    virtual void setSystemFontName(std::string_view font);
    virtual const std::string& getSystemFontName() const { return _systemFont; }
    virtual void setSystemFontSize(float fontSize);
    virtual float getSystemFontSize() const { return _systemFontSize; }
    // Raises only the system-font flag and leaves _contentDirty as it is, so nothing is rendered
    // during this call.
    virtual void requestSystemFontRefresh() { _systemFontDirty = true; }

    // Colours and effects.
    virtual void setTextColor(const Color4B& color);
    // The defaults give an opaque black shadow without blur, 2 units to the right and 2 down,
    // since y grows upwards in node space. As with any virtual method, default arguments come from
    // the static type of the caller's pointer, so an override should repeat them.
    virtual void enableShadow(const Color4B& shadowColor = Color4B(0, 0, 0, 255),
                              const Size& offset = Size(2, -2), int blurRadius = 0);
    virtual void enableOutline(const Color4B& outlineColor, int outlineSize = -1);
    virtual void enableGlow(const Color4B& glowColor);
    virtual void disableEffect(LabelEffect effect);
    virtual void disableEffect();

    virtual void updateContent();
    // The letter as a sprite that moves, colours or hides it; null for system-font labels,
    // while a font change is pending, and for characters that are not drawn.
    virtual Sprite* getLetter(int letterIndex);
    virtual void setFontAtlas(FontAtlas* atlas, bool distanceFont = false, bool useA8Shader = false);
    // False when the text did not fit and a shrink was started.
    virtual bool alignText();
    virtual void updateShaderProgram();
    virtual void updateFontScale();

    void setTTFFaceSize(int faceSize);
    // Reads the TrueType configuration whatever the current type is, so for a bitmap or
    // system-font label it does not describe the text on screen.
    int getTTFFaceSize() const { return _fontConfig.faceSize; }
    const std::string& getBMFontFilePath() const { return _bmFontPath; }
    void setBMFontSize(float fontSize);
    float getBMFontSize() const { return _bmFontSize; }
    FontAtlas* getFontAtlas() const { return _fontAtlas; }
    LabelType getLabelType() const { return _currentLabelType; }
    float getRenderingFontSize() const;

    const Color4B& getTextColor() const { return _textColor; }
    void enableItalics();
    void enableBold();
    void enableUnderline();
    void enableStrikethrough();
    bool isShadowEnabled() const { return _shadowEnabled; }
    Size getShadowOffset() const { return _shadowOffset; }
    float getShadowBlurRadius() const { return _shadowBlurRadius; }
    Color4F getShadowColor() const { return _shadowColorF; }
    float getOutlineSize() const { return _outlineSize; }
    LabelEffect getLabelEffectType() const { return _currLabelEffect; }
    Color4F getEffectColor() const { return _effectColorF; }

    // Layout settings; each marks the label dirty when it changes something.
    void setAlignment(TextHAlignment hAlignment) { setAlignment(hAlignment, _vAlignment); }
    // The shorter alignment setters end here, filling in the other axis from its current field. On
    // a LEFT and TOP label, setVerticalAlignment(BOTTOM) becomes setAlignment(LEFT, BOTTOM).
    void setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment);
    TextHAlignment getTextAlignment() const { return _hAlignment; }
    void setHorizontalAlignment(TextHAlignment hAlignment) { setAlignment(hAlignment, _vAlignment); }
    TextHAlignment getHorizontalAlignment() const { return _hAlignment; }
    void setVerticalAlignment(TextVAlignment vAlignment) { setAlignment(_hAlignment, vAlignment); }
    TextVAlignment getVerticalAlignment() const { return _vAlignment; }
    void setLineBreakWithoutSpace(bool breakWithoutSpace);
    void setMaxLineWidth(float maxLineWidth);
    float getMaxLineWidth() const { return _maxLineWidth; }
    // Changes one side and passes the other through unchanged: on a label of 200 by 50,
    // setWidth(120) calls setDimensions(120, 50).
    void setWidth(float width) { setDimensions(width, _labelHeight); }
    float getWidth() const { return _labelWidth; }
    void setHeight(float height) { setDimensions(_labelWidth, height); }
    float getHeight() const { return _labelHeight; }
    void setDimensions(float width, float height);
    const Size& getDimensions() const { return _labelDimensions; }
    void setLineHeight(float height);
    float getLineHeight() const;
    void setLineSpacing(float height);
    float getLineSpacing() const { return _lineSpacing; }
    void setAdditionalKerning(float space);
    float getAdditionalKerning() const { return _additionalKerning; }
    void enableWrap(bool enable);
    bool isWrapEnabled() const { return _enableWrap; }
    void setOverflow(Overflow overflow);
    Overflow getOverflow() const { return _overflow; }
    // Stores the flag and nothing else; no layout is scheduled by this call.
    void setClipMarginEnabled(bool clipEnabled) { _clipEnabled = clipEnabled; }
    bool isClipMarginEnabled() const { return _clipEnabled; }

    int getStringLength();
    int getStringNumLines();

    // LabelProtocol
    void setString(std::string_view text) override;
    // Refers to the label's own string, so its content changes with the next setString. Copy it if
    // the old text is still needed.
    const std::string& getString() const override { return _utf8Text; }

    // BlendProtocol
    void setBlendFunc(const BlendFunc& blendFunc) override;
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    // Node
    std::string getDescription() const override;
    void setGlobalZOrder(float globalZOrder) override;
    // Const, yet it lays out a label that is dirty. A call can therefore change the letters, lines
    // and quads, and its cost depends on what was set before.
    const Size& getContentSize() const override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    using Node::draw;
    using Node::visit;
    // The using-declarations above keep Node's other draw and visit overloads callable on a Label;
    // these overrides would otherwise hide them by name.
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    Rect getBoundingBox() const override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void updateDisplayedColor(const Color3B& parentColor) override;
    void setOpacityModifyRGB(bool isOpacityModifyRGB) override;
    bool isOpacityModifyRGB() const override { return _isOpacityModifyRGB; }
    void setCameraMask(unsigned short mask, bool applyChildren = true) override;
    using Node::setProgramState;
    bool setProgramState(backend::ProgramState* programState, bool ownPS = false) override;
    void updateColor() override;

    // The state the layout and drawing keep, for inspection.
    const std::vector<LetterInfo>& getLettersInfo() const { return _lettersInfo; }
    const std::vector<float>& getLinesWidth() const { return _linesWidth; }
    const std::vector<float>& getLinesOffsetX() const { return _linesOffsetX; }
    float getTextDesiredHeight() const { return _textDesiredHeight; }
    float getLetterOffsetY() const { return _letterOffsetY; }
    float getBMFontScale() const { return _bmfontScale; }
    float getBaseFontSize() const { return _originalFontSize; }
    // Covers the layout flag only; it can be false while a system-font refresh is still pending.
    bool isContentDirty() const { return _contentDirty; }
    bool isInsideBounds() const { return _insideBounds; }
    const std::vector<SpriteBatchNode*>& getBatchNodes() const { return _batchNodes; }
    std::vector<BatchCommand>& getBatchCommands() { return _batchCommands; }
    QuadCommand& getQuadCommand() { return _quadCommand; }
    Sprite* getTextSprite() const { return _textSprite; }
    Sprite* getShadowSprite() const { return _shadowNode; }
    DrawNode* getUnderlineNode() const { return _underlineNode; }
    const Mat4& getShadowTransform() const { return _shadowTransform; }
    const std::unordered_map<int, LabelLetter*>& getLetters() const { return _letters; }
    FontDefinition getFontDefinition() const;

protected:
    void reset();
    bool applyTTFConfig();
    void reloadBMFont(float fontSize);
    bool setBMFontFilePathImpl(FontAtlas* atlas, std::string_view bmfontFilePath, float fontSize);
    void releaseAtlasAndBatches();
    void createSpriteForSystemFont(const FontDefinition& fontDef);
    void createShadowSpriteForSystemFont(const FontDefinition& fontDef);
    void createUnderlineNode();
    void drawUnderlines();
    // The argument is the atlas the event is about, which need not be the one this label uses,
    // since a custom event reaches every listener registered for it.
    void onPurgeFontAtlas(FontAtlas* atlas);
    void onResetFontAtlas(FontAtlas* atlas);
    // Takes a new atlas for the TrueType configuration and makes the handed-out letters again.
    void rebuildFontAtlas();

    // The label's part of LabelTextureBudget: what its own textures take, the atlas it
    // charges, letting its textures go past the budget and making them again before use.
    friend class LabelTextureBudget;
    size_t ownTextureBytes() const;
    FontAtlas* budgetAtlas() const;
    void releaseTexturesForBudget();
    void restoreReleasedTextures();
    void chargeTextures();

    // Layout.
    bool multilineTextWrap(int (Label::*nextTokenLength)(const std::u32string&, int, int) const);
    // Both wrap modes run the same method and differ only in how the next token is measured. A new
    // mode needs one more const member with the signature of getFirstWordLength: the text, a start
    // index and the text length, returning a token length.
    bool wrapByWord() { return multilineTextWrap(&Label::getFirstWordLength); }
    bool wrapByChar() { return multilineTextWrap(&Label::getFirstCharLength); }
    int getFirstCharLength(const std::u32string& text, int startIndex, int textLength) const;
    int getFirstWordLength(const std::u32string& text, int startIndex, int textLength) const;
    // The result comes back through the reference; on false, do not rely on what definition holds.
    bool getDefinition(char32_t c, FontLetterDefinition& definition) const;
    void computeAlignmentOffset();
    int computeStringNumLines() const;
    bool isVerticalClamp() const;
    bool isHorizontalClamp() const;
    // The predicate tells whether the text is still too large in one direction. isVerticalClamp
    // and isHorizontalClamp both fit, so a single routine serves either axis.
    void shrinkToContentSize(bool (Label::*clamp)() const);
    void applyFontSize(float fontSize);
    void restoreFontSize();
    bool updateQuads();
    void updateLabelLetters();
    void setLetterPosition(LabelLetter* letter, const LetterInfo& info,
                           const FontLetterDefinition& definition, float scale);

    // Drawing.
    void updateUniformLocations();
    void updateBlendState();
    void fillBatchCommand(TextureAtlas* textureAtlas, CustomCommand& command);
    void drawPages(Renderer* renderer, const Mat4& transform, uint32_t flags, const Mat4& projection);
    void drawTextBatch(BatchCommand& batch, TextureAtlas* textureAtlas, Renderer* renderer,
                       const Mat4& transform);
    void drawSelf(bool visibleByCamera, Renderer* renderer, uint32_t flags);
    void submit(CustomCommand& command, Renderer* renderer);

    LabelType _currentLabelType = LabelType::STRING_TEXTURE;
    std::string _utf8Text;
    // The same text with one element per code point, so indexes here count characters and not
    // bytes: "é" takes two bytes in _utf8Text but one element here. The token functions work on
    // this form.
    std::u32string _utf32Text;
    std::string _systemFont = "Helvetica";
    float _systemFontSize = 12.0f;
    TTFConfig _fontConfig;
    std::string _bmFontPath;
    std::string _bmSubTextureKey;
    Rect _bmRect;
    bool _bmRotated = false;
    // Starts at -1, which no real size can be, so getBMFontSize may return a negative number. Test
    // for that before calculating with it.
    float _bmFontSize = -1.0f;
    float _originalFontSize = 0.0f;
    FontAtlas* _fontAtlas = nullptr;
    // Owned array that is freed with the label or when replaced. It does not carry its length, so
    // it must be rebuilt whenever the text changes, or an index could run past its end.
    std::unique_ptr<int[]> _horizontalKernings;
    // Separate from _contentDirty, because requestSystemFontRefresh sets this one alone. Code that
    // decides whether work is pending has to look at both.
    bool _systemFontDirty = false;
    bool _contentDirty = false;
    // The textures went past LabelTextureBudget; the size and layout stay.
    bool _texturesReleased = false;

    TextHAlignment _hAlignment = TextHAlignment::LEFT;
    TextVAlignment _vAlignment = TextVAlignment::TOP;
    // The size is held twice: getWidth and getHeight read these two floats, getDimensions reads
    // _labelDimensions. Write them together, or the getters disagree.
    float _labelWidth = 0.0f;
    float _labelHeight = 0.0f;
    Size _labelDimensions;
    float _maxLineWidth = 0.0f;
    float _lineHeight = 0.0f;
    float _lineSpacing = 0.0f;
    float _additionalKerning = 0.0f;
    float _bmfontScale = 1.0f;
    Overflow _overflow = Overflow::NONE;
    bool _enableWrap = true;
    bool _lineBreakWithoutSpaces = false;
    bool _clipEnabled = false;
    // From here to the line offsets the fields hold mostly layout results rather than settings; a
    // new layout replaces them.
    int _numberOfLines = 0;
    int _lengthOfString = 0;
    float _textDesiredHeight = 0.0f;
    float _letterOffsetY = 0.0f;
    float _tailoredTopY = 0.0f;
    float _tailoredBottomY = 0.0f;
    std::vector<LetterInfo> _lettersInfo;
    std::vector<float> _linesWidth;
    std::vector<float> _linesOffsetX;
    // One warning per layout and occurrence.
    mutable bool _reportMissing = false;
    // Characters whose glyph the atlas left out for its size, already reported; a text uses
    // few of them.
    std::u32string _reportedLeftOut;

    Color4B _textColor{255, 255, 255, 255};
    // The text colour as floats, where 255 in _textColor corresponds to 1.0. Both forms must
    // change together, as getTextColor returns only the byte form.
    Color4F _textColorF{1.0f, 1.0f, 1.0f, 1.0f};
    Color4F _effectColorF{0.0f, 0.0f, 0.0f, 1.0f};
    // Holds one effect at a time, with one colour beside it in _effectColorF, so outline and glow
    // cannot both be stored. Shadow, bold, underline and strikethrough have flags of their own and
    // can be on alongside it.
    LabelEffect _currLabelEffect = LabelEffect::NORMAL;
    float _outlineSize = 0.0f;
    bool _shadowEnabled = false;
    bool _shadowDirty = false;
    Size _shadowOffset;
    float _shadowBlurRadius = 0.0f;
    // The shadow colour is kept as bytes with a separate opacity and again as floats in
    // _shadowColorF, the form getShadowColor returns. Opaque black is 0, 0, 0 with opacity 255
    // here and 0, 0, 0, 1 there.
    Color3B _shadowColor3B{0, 0, 0};
    uint8_t _shadowOpacity = 0;
    Color4F _shadowColorF{0.0f, 0.0f, 0.0f, 0.0f};
    Mat4 _shadowTransform;
    bool _useDistanceField = false;
    bool _useA8Shader = false;
    bool _boldEnabled = false;
    bool _underlineEnabled = false;
    bool _strikethroughEnabled = false;
    // Blending for premultiplied alpha: the source is added as it is and the destination is scaled
    // by one minus source alpha. Half-transparent white is stored as 0.5 with alpha 0.5; over 0.2
    // it gives 0.5 + 0.2 * 0.5 = 0.6. Colours not multiplied by alpha would come out too bright.
    BlendFunc _blendFunc{backend::BlendFactor::ONE, backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
    bool _blendFuncDirty = false;
    bool _isOpacityModifyRGB = false;
    bool _insideBounds = true;

    // Null until a system-font texture has been made, so users of getTextSprite and
    // getShadowSprite must expect null.
    Sprite* _textSprite = nullptr;
    Sprite* _shadowNode = nullptr;
    Sprite* _reusedLetter = nullptr;
    DrawNode* _underlineNode = nullptr;
    std::vector<SpriteBatchNode*> _batchNodes;
    // Handed-out letters by letter index. The pointers do not own the sprites, so an entry has to
    // go when its child is removed, or it would dangle.
    std::unordered_map<int, LabelLetter*> _letters;
    QuadCommand _quadCommand;
    // The renderer holds pointers to queued commands until it draws them. Between submit and that
    // point the vector must not grow or be cleared, since either would move or destroy commands
    // still in the queue.
    std::vector<BatchCommand> _batchCommands;
    backend::UniformLocation _mvpMatrixLocation;
    backend::UniformLocation _textureLocation;
    backend::UniformLocation _textColorLocation;
    backend::UniformLocation _effectColorLocation;
    backend::UniformLocation _effectTypeLocation;
    // The listeners call back into this label, so they must be unregistered before it is
    // destroyed.
    EventListenerCustom* _purgeTextureListener = nullptr;
    EventListenerCustom* _resetTextureListener = nullptr;
    // Mutable so that const methods can write it; getContentSize returns a reference and needs
    // storage that outlives the call.
    mutable Size _zoomedContentSize;
};

} // namespace ax
