/*
 * Declares the pieces a rich text is made of: a common base with tag, colour and opacity, and one
 * class each for text, images, custom nodes and line breaks. Every derived constructor records its
 * type, so code holding a base pointer can ask for the type and then cast to the matching class.
 * The creators return autoreleased objects, and init fills the fields that the getters read.
 * Elements are plain data: no setter here notifies a rich text that already lists the element.
 */
#pragma once

#include "engine/base/Color.h"
#include "engine/base/Object.h"
#include "engine/base/Vec2.h"
#include "engine/ui/Widget.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ax
{

// A forward declaration is enough here, as only pointers to Node are used; the source file
// includes the full type to retain and release it.
class Node;

namespace ui
{

// One piece of a rich text's content: a styled text run, an image, a node of the caller's or
// a line break. Elements are shared objects: a rich text retains each one it lists.
//
// - The getters are for readers of the content (the formatter, the mark-up reader, scripts
//   and tests); the fields change only through init and the setters.
class RichElement : public Object
{
public:
    // Tells which derived class an element is, so that a reader can cast it without a runtime type
    // check. A new kind of element needs a value here and a constructor that sets it.
    enum class Type : int
    {
        TEXT = 0,
        IMAGE = 1,
        CUSTOM = 2,
        NEWLINE = 3,
    };

    // Leaves the type as TEXT; the derived constructors overwrite it in their bodies, after this
    // one has run.
    RichElement() = default;
    ~RichElement() override;

    // Not virtual: the derived classes hide it with longer parameter lists and call it by its
    // qualified name.
    bool init(int tag, const Color3B& color, uint8_t opacity);
    bool equalType(Type type) const { return _type == type; }
    void setColor(const Color3B& color) { _color = color; }

    Type getType() const { return _type; }
    int getTag() const { return _tag; }
    const Color3B& getColor() const { return _color; }
    uint8_t getOpacity() const { return _opacity; }

protected:
    // Has no setter, so an element keeps the type its constructor gave it.
    Type _type = Type::TEXT;
    int _tag = 0;
    Color3B _color = Color3B(255, 255, 255);
    // Starts at 0 and gets its real value from init, so an element built without init reports an
    // opacity of 0.
    uint8_t _opacity = 0;
};

// A run of text in one font and style; it may hold line feeds.
class RichElementText : public RichElement
{
public:
    // Each bit switches one effect on every label made from the run.
    enum : uint32_t
    {
        // The flags are single bits to be joined with "or": bold with URL is 2 + 16 = 18. Test one
        // with "and", not with equality, since several may be set together.
        ITALICS_FLAG = 1 << 0,
        BOLD_FLAG = 1 << 1,
        UNDERLINE_FLAG = 1 << 2,
        STRIKETHROUGH_FLAG = 1 << 3,
        URL_FLAG = 1 << 4,
        OUTLINE_FLAG = 1 << 5,
        SHADOW_FLAG = 1 << 6,
        GLOW_FLAG = 1 << 7,
    };

    // The defaults from the flags on describe a plain run: no effect bits and an outline size of
    // -1. Style values are stored whether or not their flag is set.
    static RichElementText* create(int tag, const Color3B& color, uint8_t opacity, std::string_view text,
                                   std::string_view fontName, float fontSize, uint32_t flags = 0,
                                   std::string_view url = "",
                                   const Color3B& outlineColor = Color3B(255, 255, 255), int outlineSize = -1,
                                   const Color3B& shadowColor = Color3B(0, 0, 0),
                                   const Vec2& shadowOffset = Vec2(2.0f, -2.0f), int shadowBlurRadius = 0,
                                   const Color3B& glowColor = Color3B(255, 255, 255),
                                   std::string_view id = "");

    RichElementText() { _type = Type::TEXT; }
    ~RichElementText() override;

    bool init(int tag, const Color3B& color, uint8_t opacity, std::string_view text,
              std::string_view fontName, float fontSize, uint32_t flags, std::string_view url,
              const Color3B& outlineColor, int outlineSize, const Color3B& shadowColor,
              const Vec2& shadowOffset, int shadowBlurRadius, const Color3B& glowColor, std::string_view id);

    const std::string& getText() const { return _text; }
    const std::string& getFontName() const { return _fontName; }
    float getFontSize() const { return _fontSize; }
    uint32_t getFlags() const { return _flags; }
    const std::string& getUrl() const { return _url; }
    const Color3B& getOutlineColor() const { return _outlineColor; }
    int getOutlineSize() const { return _outlineSize; }
    const Color3B& getShadowColor() const { return _shadowColor; }
    const Vec2& getShadowOffset() const { return _shadowOffset; }
    int getShadowBlurRadius() const { return _shadowBlurRadius; }
    const Color3B& getGlowColor() const { return _glowColor; }
    const std::string& getId() const { return _id; }

protected:
    std::string _text;
    std::string _fontName;
    float _fontSize = 0.0f;
    uint32_t _flags = 0;
    std::string _url;
    // The starting values from here on match the defaults of create. Init overwrites them all, so
    // they show only on an element that was built but not initialized; change both places
    // together.
    Color3B _outlineColor = Color3B(255, 255, 255);
    int _outlineSize = -1;
    Color3B _shadowColor = Color3B(0, 0, 0);
    Vec2 _shadowOffset = Vec2(2.0f, -2.0f);
    int _shadowBlurRadius = 0;
    Color3B _glowColor = Color3B(255, 255, 255);
    std::string _id;
};

// An image file or a sprite frame, optionally sized and scaled.
class RichElementImage : public RichElement
{
public:
    // Takes no size or scale; set those on the returned element.
    static RichElementImage* create(int tag, const Color3B& color, uint8_t opacity, std::string_view filePath,
                                    std::string_view url = "",
                                    Widget::TextureResType texType = Widget::TextureResType::LOCAL,
                                    std::string_view id = "");

    RichElementImage() { _type = Type::IMAGE; }
    ~RichElementImage() override;

    bool init(int tag, const Color3B& color, uint8_t opacity, std::string_view filePath, std::string_view url,
              Widget::TextureResType texType, std::string_view id);

    // -1 keeps the image's own size.
    void setWidth(int width) { _width = width; }
    // Independent of the width: setting one does not adjust the other here.
    void setHeight(int height) { _height = height; }
    // Sets both axes. Order matters when mixed with the single-axis setters: setScale(2) and then
    // setScaleX(1) leaves 1 by 2, while the reverse order leaves 2 by 2.
    void setScale(float scale) { _scaleX = _scaleY = scale; }
    void setScaleX(float scaleX) { _scaleX = scaleX; }
    void setScaleY(float scaleY) { _scaleY = scaleY; }
    void setUrl(std::string_view url) { _url = url; }
    void setId(std::string_view id) { _id = id; }

    const std::string& getFilePath() const { return _filePath; }
    Widget::TextureResType getTextureType() const { return _textureType; }
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    const std::string& getUrl() const { return _url; }
    const std::string& getId() const { return _id; }

protected:
    std::string _filePath;
    Widget::TextureResType _textureType = Widget::TextureResType::LOCAL;
    int _width = -1;
    int _height = -1;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    std::string _url;
    std::string _id;
};

// A finished node of the caller's, retained while the element lives.
class RichElementCustomNode : public RichElement
{
public:
    // The node may be null; the element then simply holds none.
    static RichElementCustomNode* create(int tag, const Color3B& color, uint8_t opacity, Node* customNode,
                                         std::string_view id = "");

    RichElementCustomNode() { _type = Type::CUSTOM; }
    ~RichElementCustomNode() override;

    bool init(int tag, const Color3B& color, uint8_t opacity, Node* customNode, std::string_view id);

    // A borrowed pointer: retain it if it must outlive the element.
    Node* getCustomNode() const { return _customNode; }
    const std::string& getId() const { return _id; }

protected:
    // Counts as one reference while it is not null, so replace it only together with the matching
    // retain and release.
    Node* _customNode = nullptr;
    std::string _id;
};

// One or more line breaks.
class RichElementNewLine : public RichElement
{
public:
    static RichElementNewLine* create(int tag, const Color3B& color, uint8_t opacity);
    // The quantity sits second, before the colour, which is what tells this overload from the one
    // above.
    static RichElementNewLine* create(int tag, int quantity, const Color3B& color, uint8_t opacity);

    // The quantity is fixed here; init does not touch it and there is no setter. It is stored as
    // given, without a range check.
    explicit RichElementNewLine(int quantity = 1) : _quantity(quantity) { _type = Type::NEWLINE; }
    ~RichElementNewLine() override;

    int getQuantity() const { return _quantity; }

protected:
    int _quantity = 1;
};

} // namespace ui
} // namespace ax
