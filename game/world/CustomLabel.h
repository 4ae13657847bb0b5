#pragma once

#include "engine/base/Color.h"
#include "engine/base/Geometry.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ax
{

class ITextAction;
class Mat4;
class Node;
namespace backend
{
class TextureBackend;
}

// One vertex of the batch's 40-byte layout.
struct CustomLabelVertex
{
    float x, y;       // normalised device coordinates
    float r, g, b, a; // 0 to 1
    float swap;       // -1 outline pass, +1 glyph pass
    float u, v;
    float texIndex; // texture slot + 0.5
};
static_assert(sizeof(CustomLabelVertex) == 40);

// A piece of outlined text drawn by its LabelBatchNode, not a node itself.
// - Made by new or create, then handed to a batch's addLabel, which owns it from then on:
//   the batch's removeLabel or its destruction deletes it. A script-owned label (Lua's new)
//   is only taken out by the batch; its owner deletes it, which takes it out of the batch
//   that holds it first.
// - Whoever deletes a label that scripts may still reach tells the script engine, so that
//   a stale box raises an error rather than reaching freed memory.
// - It lays its text out again only on setString or refreshContent (the batch's font
//   changed); a move shifts its stored quads and a colour change rewrites their colours.
// - A bound node is retained while bound and followed every frame; once the label holds
//   its only reference, the node counts as gone and the last position stays.
// - Main thread only.
class CustomLabel
{
public:
    // The most characters one label lays out; a longer text lays out nothing.
    static constexpr size_t kMaxCharacters = size_t{1} << 16;

    struct Line
    {
        std::u32string characters;
        float width = 0.0f;
        float height = 0.0f;
    };

    static CustomLabel* create();
    CustomLabel();
    // scriptOwned: made for the script engine, which deletes it; no batch does.
    explicit CustomLabel(bool scriptOwned);
    ~CustomLabel();
    CustomLabel(const CustomLabel&) = delete;
    CustomLabel& operator=(const CustomLabel&) = delete;

    void setString(std::string_view text);
    void refreshContent();
    void setTextAction(ITextAction* batch) { _batch = batch; }
    ITextAction* getTextAction() const { return _batch; }
    bool isScriptOwned() const { return _scriptOwned; }
    // The batch whose list holds the label, which can differ from its text action; set by
    // that batch's addLabel and cleared when it takes the label out.
    ITextAction* getHolder() const { return _holder; }
    void setHolder(ITextAction* holder) { _holder = holder; }

    void setPosition(float x, float y, bool flag = true);
    void setPositionX(float x, bool flag = true);
    void setPositionY(float y, bool flag = true);
    void setColor(const Color4B& color);
    void setOutlineColor(const Color4B& color);
    void setZOrder(int zOrder);
    void setVisible(bool visible);
    void setContentDirty(bool dirty);

    bool bindAction(Node* node, float offsetX = 0.0f, float offsetY = 0.0f);
    bool bindAction(Node* node, const Vec2& offset) { return bindAction(node, offset.x, offset.y); }
    bool unbindAction();
    bool isBindAction() const { return _bound; }
    static bool isValidNode(Node* node);
    // Hands the label to its batch's removeLabel, which deletes it.
    bool removeFromParent();

    const std::string& getString() const { return _text; }
    Vec2 getPosition() const { return Vec2(_positionX, _positionY); }
    float getPositionX() const { return _positionX; }
    float getPositionY() const { return _positionY; }
    int getZOrder() const { return _zOrder; }
    bool isVisible() const { return _visible; }
    bool getContentDirty() const { return _contentDirty; }
    const Size& getContentSize() const { return _contentSize; }
    unsigned int getStringLength() const { return _visible ? _glyphCount : 0; }
    float getLineHeight() const;
    const std::vector<Line>& getLines() const { return _lines; }
    int getQuadCapacity() const { return _quadCapacity; }

    // Writes the label's quads for this frame at quad `firstQuad` of the batch's arrays and
    // returns its glyph count (0 without batch, glyphs or visibility). `textures` and
    // `slots` are the batch's page list of this frame, at most `maxTextures` long; glyphs
    // on pages beyond it are written as empty quads and set `overflow`.
    unsigned int fillQuads(unsigned int firstQuad, std::vector<CustomLabelVertex>& vertices,
                           std::vector<uint32_t>& indices, std::vector<backend::TextureBackend*>& textures,
                           std::vector<int>& slots, size_t maxTextures, bool& overflow);

private:
    void layOut(bool count);
    void markBatchDirty();
    void writeIndices(unsigned int firstQuad, std::vector<uint32_t>& indices) const;
    void layOutQuads(const Mat4& viewProjection, std::vector<backend::TextureBackend*>& textures,
                     std::vector<int>& slots, size_t maxTextures, bool& overflow);
    void releaseBoundNode();

    std::string _text;
    std::u32string _characters;
    std::vector<Line> _lines;
    float _positionX = 0.0f;
    float _positionY = 0.0f;
    float _transformedX = 0.0f;
    float _transformedY = 0.0f;
    float _projectedX = 0.0f;
    float _projectedY = 0.0f;
    Color4B _textColor{255, 255, 255, 255};
    Color4B _outlineColor{0, 0, 0, 0};
    unsigned int _glyphCount = 0;
    bool _contentDirty = false;
    bool _layoutDirty = false;
    bool _colorDirty = false;
    bool _positionDirty = false;
    int _zOrder = 0;
    bool _visible = true;
    bool _positionFlag = false;
    ITextAction* _batch = nullptr;
    ITextAction* _holder = nullptr;
    bool _scriptOwned = false;
    std::vector<CustomLabelVertex> _quads;
    int _quadCapacity = 10;
    Size _contentSize;
    std::vector<backend::TextureBackend*> _textures;
    // The batch slot each of _textures had when the quads were laid out.
    std::vector<int> _textureSlots;
    bool _bound = false;
    Node* _boundNode = nullptr;
    float _bindOffsetX = 0.0f;
    float _bindOffsetY = 0.0f;
};

} // namespace ax
