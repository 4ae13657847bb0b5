/*
 * Turns a text into textured quads in clip space and writes them into the vertex and index arrays
 * of a batch shared with other labels. Work is split in two: layOut breaks the text into lines and
 * measures them when it changes, and fillQuads brings the stored quads up to date when the batch
 * asks for them. Setters store a value, raise dirty flags and tell the batch; the flags decide
 * whether fillQuads shifts, recolours or rebuilds the quads. A glyph takes 8 vertices and 12
 * indices, one quad for its outline and one for its body.
 */
#include "game/world/CustomLabel.h"

#include "engine/2d/Camera.h"
#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/base/Mat4.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/base/StringUtils.h"
#include "engine/base/Vec4.h"
#include "engine/fonts/Font.h"
#include "engine/fonts/FontAtlas.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/backend/Texture.h"
#include "game/world/ITextAction.h"

#include <algorithm>
#include <cmath>

namespace ax
{

namespace
{

// Corners come in the order left bottom, right bottom, left top, right top; the two triangles
// share the edge between corners 1 and 2.
constexpr uint32_t kCustomLabelQuadIndices[6] = {0, 1, 2, 2, 1, 3};

// The camera of the running scene that the batch's mask selects, as one matrix.
Mat4 customLabelViewProjection(unsigned short mask)
{
    Mat4 result;
    Scene* scene = Director::getInstance()->getRunningScene();
    if (!scene)
        return result;
    const Camera* chosen = nullptr;
    // The flag must equal the whole mask, not just share a bit with it. With several matches the
    // last camera in the list is used.
    for (const Camera* camera : scene->getCameras())
        if (camera->getCameraFlag() == mask)
            chosen = camera;
    if (chosen)
        Mat4::multiply(chosen->getProjectionMatrix(), chosen->getViewMatrix(), &result);
    return result;
}

Vec2 customLabelProject(const Mat4& viewProjection, float x, float y)
{
    Vec4 clip;
    viewProjection.transformVector(Vec4(x, y, 0.0f, 1.0f), &clip);
    // A zero w can't be divided by; the point then falls on the centre of clip space.
    if (clip.w == 0.0f)
        return Vec2(0.0f, 0.0f);
    return Vec2(clip.x / clip.w, clip.y / clip.w);
}

void customLabelSetColor(CustomLabelVertex& vertex, const Color4B& color)
{
    vertex.r = color.r / 255.0f;
    vertex.g = color.g / 255.0f;
    vertex.b = color.b / 255.0f;
    vertex.a = color.a / 255.0f;
}

} // namespace

CustomLabel* CustomLabel::create()
{
    return new CustomLabel();
}

CustomLabel::CustomLabel() : _quads(size_t{10} * 8) {}

CustomLabel::CustomLabel(bool scriptOwned) : CustomLabel()
{
    _scriptOwned = scriptOwned;
}

CustomLabel::~CustomLabel()
{
    // A script-owned label goes when its box is collected, perhaps still in a batch.
    if (_holder)
        _holder->removeLabel(this);
    releaseBoundNode();
    // Boxes of a label that a batch or other native code deletes would reach freed memory;
    // the box of a script-owned label is the one being collected.
    if (!_scriptOwned)
        ScriptEngineManager::removePlainScriptObject(this);
}

void CustomLabel::markBatchDirty()
{
    if (_batch)
        _batch->setContentDirty(true);
}

void CustomLabel::releaseBoundNode()
{
    if (_boundNode)
        _boundNode->release();
    _boundNode = nullptr;
}

// The count restarts at 0 here and layOut(true) adds it up again line by line. Text above the
// limit is remembered in _text but leaves no characters, so setting the same text again returns at
// once.
void CustomLabel::setString(std::string_view text)
{
    if (text == _text)
        return;
    _text.assign(text);
    _glyphCount = 0;
    std::u32string characters;
    // A name or message cut at a byte limit still shows what arrived, as labels do.
    if (const size_t replaced = StringUtils::UTF8ToUTF32Replacing(text, characters); replaced != 0)
        AXLOGW("{}CustomLabel: setString: text of {} bytes is not valid UTF-8; each of its {} bad "
               "sequence(s) is drawn as U+FFFD\n",
               text.size(), replaced);
    if (characters.size() > kMaxCharacters)
    {
        AXLOGW("{}CustomLabel: setString: text of {} characters is above {}; nothing is laid out\n",
               characters.size(), kMaxCharacters);
        characters.clear();
    }
    _characters.swap(characters);
    layOut(true);
}

void CustomLabel::refreshContent()
{
    layOut(false);
}

// count is true only right after setString has zeroed _glyphCount. refreshContent passes false:
// lines and widths are measured again, while the number of glyphs stays as it was.
void CustomLabel::layOut(bool count)
{
    if (!_batch)
        return;
    // Comes before the loop, which looks up each character's definition to add its advance to the
    // line width.
    _batch->prepareLetterDefinitions(_characters);
    _lines.clear();
    const float lineHeight = _batch->getVisualLineHeight();
    Line line;
    int width = 0;
    FontLetterDefinition definition;
    auto record = [&]()
    {
        if (count)
            _glyphCount += static_cast<unsigned int>(line.characters.size());
        line.width = static_cast<float>(width);
        line.height = lineHeight;
        _lines.push_back(std::move(line));
        line = Line();
        width = 0;
    };
    for (const char32_t c : _characters)
    {
        line.characters.push_back(c);
        // "a\n\nb" gives the lines "a", "\n" and "b" and a count of 2. The lone line feed takes
        // one off the count before record adds its one character, and the unsigned count comes out
        // right even when that passes below 0 for a moment.
        if (c == U'\n')
        {
            // A line of a lone line feed keeps it and has no glyph.
            if (line.characters.size() > 1)
                line.characters.pop_back();
            else if (count)
                --_glyphCount;
            record();
        }
        else if (_batch->getLetterDefinitionForChar(c, definition) && definition.valid)
            width += definition.xAdvance;
    }
    // A text that ends in a line feed gets no extra empty line after it.
    if (!line.characters.empty())
        record();

    float widest = 0.0f;
    float height = 0.0f;
    for (const Line& each : _lines)
    {
        widest = std::max(widest, each.width);
        height += each.height;
    }
    // Spacing goes between lines only: three lines of 20 with a spacing of 4 are 3 * 20 + 2 * 4 =
    // 68 high.
    if (_lines.size() > 1)
        height += static_cast<float>(_batch->getLineSpacing()) * static_cast<float>(_lines.size() - 1);
    _contentSize = Size(widest, height);
    _contentDirty = true;
    _layoutDirty = true;
    markBatchDirty();
}

// An unchanged position leaves the flags alone, so scripts can set it every frame without causing
// new work.
void CustomLabel::setPosition(float x, float y, bool flag)
{
    if (x == _positionX && y == _positionY && flag == _positionFlag)
        return;
    _positionX = x;
    _positionY = y;
    _positionFlag = flag;
    _positionDirty = true;
    _contentDirty = true;
    markBatchDirty();
}

void CustomLabel::setPositionX(float x, bool flag)
{
    setPosition(x, _positionY, flag);
}

void CustomLabel::setPositionY(float y, bool flag)
{
    setPosition(_positionX, y, flag);
}

void CustomLabel::setColor(const Color4B& color)
{
    if (color == _textColor)
        return;
    _textColor = color;
    _colorDirty = true;
    _contentDirty = true;
    markBatchDirty();
}

void CustomLabel::setOutlineColor(const Color4B& color)
{
    if (color == _outlineColor)
        return;
    _outlineColor = color;
    _colorDirty = true;
    _contentDirty = true;
    markBatchDirty();
}

// The order of labels belongs to the batch, which has to sort again before it next fills its
// arrays.
void CustomLabel::setZOrder(int zOrder)
{
    if (zOrder == _zOrder)
        return;
    _zOrder = zOrder;
    _contentDirty = true;
    if (_batch)
    {
        _batch->sortLabels();
        _batch->setContentDirty(true);
    }
}

void CustomLabel::setVisible(bool visible)
{
    _visible = visible;
    _contentDirty = true;
    markBatchDirty();
}

// Clearing the flag concerns this label alone; the batch is told only when it is raised.
void CustomLabel::setContentDirty(bool dirty)
{
    _contentDirty = dirty;
    if (dirty)
        markBatchDirty();
}

// Reads the node's reference count, so the pointer must refer to an object that still exists.
bool CustomLabel::isValidNode(Node* node)
{
    return node && node->getReferenceCount() != 0;
}

bool CustomLabel::bindAction(Node* node, float offsetX, float offsetY)
{
    if (!isValidNode(node))
        return false;
    // Held while bound, so a node the scene drops is never read after it is freed.
    node->retain();
    // Only after the retain above: when the same node is bound again, releasing first could drop
    // its last reference.
    releaseBoundNode();
    _boundNode = node;
    _bound = true;
    _bindOffsetX = offsetX;
    _bindOffsetY = offsetY;
    _contentDirty = true;
    markBatchDirty();
    return true;
}

bool CustomLabel::unbindAction()
{
    releaseBoundNode();
    _bound = false;
    // setPosition returns early when position and flag are unchanged, hence the explicit dirty
    // marks after it.
    setPosition(_positionX, _positionY, true);
    _contentDirty = true;
    markBatchDirty();
    return true;
}

bool CustomLabel::removeFromParent()
{
    // The label may be gone after this call, so no member may be touched below it.
    if (_batch)
        _batch->removeLabel(this); // deletes this label unless scripts own it
    return false;
}

float CustomLabel::getLineHeight() const
{
    return _batch ? static_cast<float>(_batch->getLineSpacing()) : -1.0f;
}

// All outline quads come before all glyph quads, so no outline is drawn over a neighbouring
// letter's body. With firstQuad 2 and 3 glyphs, vertices start at 16 and indices at 24; the glyph
// quads start at vertex 28 and index 42. The array must already have room for 12 indices a glyph.
void CustomLabel::writeIndices(unsigned int firstQuad, std::vector<uint32_t>& indices) const
{
    const size_t n = _glyphCount;
    const auto base = static_cast<uint32_t>(firstQuad) * 8;
    uint32_t* outline = indices.data() + static_cast<size_t>(firstQuad) * 12;
    uint32_t* glyph = outline + 6 * n;
    for (size_t g = 0; g < n; ++g)
        for (int k = 0; k < 6; ++k)
        {
            outline[6 * g + k] = base + static_cast<uint32_t>(4 * g) + kCustomLabelQuadIndices[k];
            glyph[6 * g + k] = base + static_cast<uint32_t>(4 * n + 4 * g) + kCustomLabelQuadIndices[k];
        }
}

// Writes this label's quads from firstQuad on and returns how many glyphs it used, 0 when there is
// nothing to draw. vertices and indices must already be large enough. textures and slots are
// parallel lists shared by the labels of one fill: a label looks its font pages up there and adds
// those it doesn't find, up to maxTextures.
unsigned int CustomLabel::fillQuads(unsigned int firstQuad, std::vector<CustomLabelVertex>& vertices,
                                    std::vector<uint32_t>& indices,
                                    std::vector<backend::TextureBackend*>& textures, std::vector<int>& slots,
                                    size_t maxTextures, bool& overflow)
{
    if (!_batch || _glyphCount == 0 || !_visible)
        return 0;
    const size_t n = _glyphCount;
    if (_bound && _boundNode)
    {
        // One reference is the label's own, so only a higher count means that the node is still in
        // use elsewhere and worth following.
        if (_boundNode->getReferenceCount() > 1)
        {
            const Vec2 origin = _boundNode->convertToWorldSpace(Vec2(0.0f, 0.0f));
            const float x = origin.x + _bindOffsetX;
            const float y = origin.y + _bindOffsetY;
            if (x != _positionX || y != _positionY)
            {
                _positionX = x;
                _positionY = y;
                _positionFlag = false;
                _positionDirty = true;
                _contentDirty = true;
            }
        }
        else
            releaseBoundNode(); // only this label held it: gone, the last position stays
    }
    // Grows by 1.4, rounded down: for 20 glyphs a capacity of 10 goes to 14, 19 and 26. The
    // capacity + 1 keeps small values moving, as 2 * 1.4 rounds back to 2. Wiping the stored quads
    // loses nothing, because the glyph count only grows in layOut, which also asks for a full
    // rebuild.
    if (static_cast<size_t>(_quadCapacity) <= n)
    {
        int64_t capacity = _quadCapacity;
        while (capacity <= static_cast<int64_t>(n))
            capacity =
                std::max<int64_t>(capacity + 1, static_cast<int64_t>(static_cast<double>(capacity) * 1.4));
        _quadCapacity = static_cast<int>(capacity);
        _quads.assign(static_cast<size_t>(capacity) * 8, CustomLabelVertex{});
    }
    Vec4 transformed(_positionX, _positionY, 0.0f, 1.0f);
    _batch->transformVector(transformed);
    _transformedX = transformed.x;
    _transformedY = transformed.y;
    const Mat4 viewProjection = customLabelViewProjection(_batch->getSelfCameraMask());

    if (!_layoutDirty)
    {
        // The stored quads name batch slots: when this frame's order differs, lay out again.
        for (size_t i = 0; i < _textures.size() && !_layoutDirty; ++i)
        {
            auto found = std::find(textures.begin(), textures.end(), _textures[i]);
            int slot = -1;
            if (found != textures.end())
                slot = slots[static_cast<size_t>(found - textures.begin())];
            else if (textures.size() < maxTextures)
            {
                // Added even though the quads are not rebuilt: they refer to this slot, so the
                // batch's lists must contain the texture in this fill too.
                textures.push_back(_textures[i]);
                slots.push_back(static_cast<int>(textures.size() - 1));
                slot = slots.back();
            }
            if (slot != _textureSlots[i])
                _layoutDirty = true;
        }
    }
    if (!_layoutDirty)
    {
        // The layout still holds, so a move is applied as one shift of the stored clip positions.
        // Empty quads have their four corners moved alike and stay without area.
        const Vec2 projected = customLabelProject(viewProjection, _transformedX, _transformedY);
        const float dx = projected.x - _projectedX;
        const float dy = projected.y - _projectedY;
        _projectedX = projected.x;
        _projectedY = projected.y;
        if (dx != 0.0f || dy != 0.0f)
            for (size_t i = 0; i < n * 8; ++i)
            {
                _quads[i].x += dx;
                _quads[i].y += dy;
            }
        if (_colorDirty)
        {
            // The first half of the vertices belongs to the outlines, the second to the glyphs:
            // with 3 glyphs, 0 to 11 and 12 to 23.
            for (size_t i = 0; i < n * 4; ++i)
            {
                customLabelSetColor(_quads[i], _outlineColor);
                customLabelSetColor(_quads[n * 4 + i], _textColor);
            }
            _colorDirty = false;
        }
        _positionDirty = false;
    }
    else
        layOutQuads(viewProjection, textures, slots, maxTextures, overflow);

    std::copy(_quads.begin(), _quads.begin() + static_cast<std::ptrdiff_t>(n * 8),
              vertices.begin() + static_cast<std::ptrdiff_t>(firstQuad) * 8);
    writeIndices(firstQuad, indices);
    // A bound label stays dirty and keeps its batch dirty, so that the node's position is read
    // again at the next fill.
    _contentDirty = _bound;
    if (_bound)
        markBatchDirty();
    return _glyphCount;
}

// Rebuilds all quads from the lines of layOut. Sizes in pixels become clip units through division
// by half the window, since clip space runs from -1 to 1. The line starts go through the camera,
// while glyph offsets inside a line are added afterwards in clip space.
void CustomLabel::layOutQuads(const Mat4& viewProjection, std::vector<backend::TextureBackend*>& textures,
                              std::vector<int>& slots, size_t maxTextures, bool& overflow)
{
    const size_t n = _glyphCount;
    _textures.clear();
    _textureSlots.clear();
    // Characters without a definition or a texture slot write no quad, so old contents must be
    // cleared or they would be drawn again.
    std::fill(_quads.begin(), _quads.begin() + static_cast<std::ptrdiff_t>(n * 8), CustomLabelVertex{});
    const Size win = Director::getInstance()->getWinSize();
    const float w2 = win.width * 0.5f;
    // Glyph sizes use the half window cut to whole pixels, the pen uses the exact half: a window
    // 801 wide gives 400 and 400.5.
    const float iw = std::trunc(win.width * 0.5f);
    const float ih = std::trunc(win.height * 0.5f);
    const float s = _batch->getViewScaleY();
    const float spacing = static_cast<float>(_batch->getLineSpacing());
    FontAtlas* atlas = _batch->getFontAtlas();
    const Vec2 origin = customLabelProject(viewProjection, _transformedX, _transformedY);
    _projectedX = origin.x;
    _projectedY = origin.y;
    size_t g = 0;
    FontLetterDefinition def;
    // Without a window there is no device space to lay out in: every quad stays empty.
    for (size_t i = 0; atlas && iw > 0.0f && ih > 0.0f && i < _lines.size(); ++i)
    {
        const Line& line = _lines[i];
        const Vec2 start =
            customLabelProject(viewProjection, _transformedX,
                               _transformedY - (spacing + s * line.height) * static_cast<float>(i));
        const float dx = s * std::trunc(-line.width * 0.5f) / iw;
        // Lifts the line by half its height, so the first line is centred on the position and
        // further lines hang below it.
        const float dy = s * std::trunc(line.height * 0.5f) / ih;
        float pen = 0.0f;
        for (const char32_t c : line.characters)
        {
            // The bound on g keeps the writes inside the n quads that were cleared and that the
            // caller will copy.
            if (c == U'\n' || g >= n)
                break;
            // g does not advance for a skipped character, so drawn glyphs stay together and the
            // unused quads at the end remain empty.
            if (!_batch->getLetterDefinitionForChar(c, def) || !def.valid)
                continue;
            Texture2D* page = atlas->getTexture(def.pageIndex);
            backend::TextureBackend* texture = page ? page->getBackendTexture() : nullptr;
            int slot = -1;
            if (texture)
            {
                auto found = std::find(textures.begin(), textures.end(), texture);
                if (found != textures.end())
                    slot = slots[static_cast<size_t>(found - textures.begin())];
                else if (textures.size() < maxTextures)
                {
                    textures.push_back(texture);
                    slots.push_back(static_cast<int>(textures.size() - 1));
                    slot = slots.back();
                }
                else
                    overflow = true;
                // Remembers each page once with its slot, even a slot of -1, for fillQuads to
                // compare with the next fill's order.
                if (std::find(_textures.begin(), _textures.end(), texture) == _textures.end())
                {
                    _textures.push_back(texture);
                    _textureSlots.push_back(slot);
                }
            }
            // The bearing shifts only this quad; it is taken off again below, so the pen moves on
            // by xAdvance alone. A glyph without a slot still advances the pen and leaves its gap.
            pen += s * def.offsetX;
            if (slot >= 0)
            {
                const float left = start.x + pen / w2 + dx;
                const float right = left + s * def.width / iw;
                // Clip y grows upwards while offsetY counts down from the top of the line, hence
                // the subtraction.
                const float top = start.y - s * def.offsetY / ih + dy;
                const float bottom = top - s * def.height / ih;
                const float texWidth = static_cast<float>(page->getPixelsWide());
                const float texHeight = static_cast<float>(page->getPixelsHigh());
                // Texels become fractions of the page: U 64 and width 32 on a page 512 wide give
                // 0.125 to 0.1875.
                const float uL = def.U / texWidth;
                const float uR = (def.U + def.width) / texWidth;
                const float vT = def.V / texHeight;
                const float vB = (def.V + def.height) / texHeight;
                const float corners[4][4] = {{left, bottom, uL, vB},
                                             {right, bottom, uR, vB},
                                             {left, top, uL, vT},
                                             {right, top, uR, vT}};
                for (size_t k = 0; k < 4; ++k)
                {
                    CustomLabelVertex& outline = _quads[4 * g + k];
                    CustomLabelVertex& glyph = _quads[4 * n + 4 * g + k];
                    outline.x = glyph.x = corners[k][0];
                    outline.y = glyph.y = corners[k][1];
                    outline.u = glyph.u = corners[k][2];
                    outline.v = glyph.v = corners[k][3];
                    // The half keeps the slot readable after interpolation: slot 3 is stored as
                    // 3.5, so a small rounding error still truncates to 3.
                    outline.texIndex = glyph.texIndex = static_cast<float>(slot) + 0.5f;
                    // The two quads share corners and texture; the sign of swap and the colour are
                    // what tell outline from body.
                    outline.swap = -1.0f;
                    glyph.swap = 1.0f;
                    customLabelSetColor(outline, _outlineColor);
                    customLabelSetColor(glyph, _textColor);
                }
            }
            pen -= s * def.offsetX;
            pen += s * static_cast<float>(def.xAdvance);
            ++g;
        }
    }
    // The rebuild used the present position and colours, so the cheaper updates have nothing left
    // to do.
    _layoutDirty = false;
    _colorDirty = false;
    _positionDirty = false;
}

} // namespace ax
