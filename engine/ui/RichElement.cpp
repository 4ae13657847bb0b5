/*
 * Creates and fills the pieces that make up rich text content. The static creators allocate an
 * element, run its init and hand it back autoreleased, so a caller that wants to keep it must
 * retain it. Each derived init sets the shared tag, colour and opacity through the base first and
 * then stores its own values. Only the custom node element holds a reference to another object,
 * taken in init and dropped in its destructor.
 */
#include "engine/ui/RichElement.h"

#include "engine/2d/Node.h"

#include <utility>

namespace ax
{
namespace ui
{

namespace
{
// Shared by the creators whose type has a default constructor and takes all its values through
// init. An element whose init fails is deleted directly, as it was never put in the autorelease
// pool, and the caller gets null.
template <class T, class... Args>
T* richElementMake(Args&&... args)
{
    auto* element = new T();
    if (element->init(std::forward<Args>(args)...))
    {
        element->autorelease();
        return element;
    }
    delete element;
    return nullptr;
}
} // namespace

RichElement::~RichElement() = default;

bool RichElement::init(int tag, const Color3B& color, uint8_t opacity)
{
    // Leaves the type alone: the constructor of each derived class has already set it.
    _tag = tag;
    _color = color;
    _opacity = opacity;
    return true;
}

RichElementText* RichElementText::create(int tag, const Color3B& color, uint8_t opacity,
                                         std::string_view text, std::string_view fontName, float fontSize,
                                         uint32_t flags, std::string_view url, const Color3B& outlineColor,
                                         int outlineSize, const Color3B& shadowColor,
                                         const Vec2& shadowOffset, int shadowBlurRadius,
                                         const Color3B& glowColor, std::string_view id)
{
    return richElementMake<RichElementText>(tag, color, opacity, text, fontName, fontSize, flags, url,
                                            outlineColor, outlineSize, shadowColor, shadowOffset,
                                            shadowBlurRadius, glowColor, id);
}

RichElementText::~RichElementText() = default;

bool RichElementText::init(int tag, const Color3B& color, uint8_t opacity, std::string_view text,
                           std::string_view fontName, float fontSize, uint32_t flags, std::string_view url,
                           const Color3B& outlineColor, int outlineSize, const Color3B& shadowColor,
                           const Vec2& shadowOffset, int shadowBlurRadius, const Color3B& glowColor,
                           std::string_view id)
{
    // The result is not checked because the base init has no failing path.
    RichElement::init(tag, color, opacity);
    // The strings are copied into the element, so the caller's views need to last only for this
    // call.
    _text = text;
    _fontName = fontName;
    _fontSize = fontSize;
    _flags = flags;
    _url = url;
    _outlineColor = outlineColor;
    _outlineSize = outlineSize;
    _shadowColor = shadowColor;
    _shadowOffset = shadowOffset;
    _shadowBlurRadius = shadowBlurRadius;
    _glowColor = glowColor;
    _id = id;
    return true;
}

RichElementImage* RichElementImage::create(int tag, const Color3B& color, uint8_t opacity,
                                           std::string_view filePath, std::string_view url,
                                           Widget::TextureResType texType, std::string_view id)
{
    return richElementMake<RichElementImage>(tag, color, opacity, filePath, url, texType, id);
}

RichElementImage::~RichElementImage() = default;

bool RichElementImage::init(int tag, const Color3B& color, uint8_t opacity, std::string_view filePath,
                            std::string_view url, Widget::TextureResType texType, std::string_view id)
{
    RichElement::init(tag, color, opacity);
    _filePath = filePath;
    _url = url;
    _textureType = texType;
    _id = id;
    // Size and scale are not parameters of init. It puts them back to "own size" and 1, so
    // setWidth, setScale and the like must be called after it.
    _width = -1;
    _height = -1;
    _scaleX = 1.0f;
    _scaleY = 1.0f;
    return true;
}

RichElementCustomNode* RichElementCustomNode::create(int tag, const Color3B& color, uint8_t opacity,
                                                     Node* customNode, std::string_view id)
{
    return richElementMake<RichElementCustomNode>(tag, color, opacity, customNode, id);
}

RichElementCustomNode::~RichElementCustomNode()
{
    // Gives back the reference taken in init; it is null if init never ran or was given no node.
    if (_customNode)
        _customNode->release();
}

bool RichElementCustomNode::init(int tag, const Color3B& color, uint8_t opacity, Node* customNode,
                                 std::string_view id)
{
    RichElement::init(tag, color, opacity);
    // The new node is retained before the old one is released. If init runs again with the same
    // node, the other order could destroy it in between.
    if (customNode)
        customNode->retain();
    if (_customNode)
        _customNode->release();
    _customNode = customNode;
    _id = id;
    return true;
}

RichElementNewLine* RichElementNewLine::create(int tag, const Color3B& color, uint8_t opacity)
{
    // Without a quantity the element stands for a single break.
    return create(tag, 1, color, opacity);
}

RichElementNewLine* RichElementNewLine::create(int tag, int quantity, const Color3B& color, uint8_t opacity)
{
    // Does not use richElementMake, because the quantity goes in through the constructor and that
    // helper builds its object with no arguments.
    auto* element = new RichElementNewLine(quantity);
    if (element->init(tag, color, opacity))
    {
        element->autorelease();
        return element;
    }
    delete element;
    return nullptr;
}

RichElementNewLine::~RichElementNewLine() = default;

} // namespace ui
} // namespace ax
