/*
 * Draws the text of many labels with one draw command from one font atlas. The labels take letters
 * and line metrics from this node; in draw they write their quads into shared vertex and index
 * arrays, which are uploaded and submitted together. A change of font, outline or line spacing
 * makes the held labels rebuild their content. The node owns the labels it holds, except those
 * marked as script-owned, and keeps its own references to the atlas and the program. init must
 * succeed before anything can be drawn.
 */
#include "game/world/LabelBatchNode.h"

#include "engine/base/Director.h"
#include "engine/base/GLView.h"
#include "engine/base/Log.h"
#include "engine/base/Vec4.h"
#include "engine/fonts/Font.h"
#include "engine/fonts/FontAtlas.h"
#include "engine/fonts/FontAtlasCache.h"
#include "engine/fonts/FontFreeType.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramManager.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/VertexLayout.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace ax
{

namespace
{

// No matrix is applied: the positions in the vertices must already be in clip space, with any
// transform done on the CPU. The texture index travels as a float and is turned back into an
// integer in the fragment shader.
constexpr std::string_view kLabelBatchVertexShader = R"(#version 300 es
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec4 aColor;
layout(location = 2) in float aSwapColor;
layout(location = 3) in vec2 aTexCoord;
layout(location = 4) in float aTexIndex;
out vec4 vColor;
out float vSwapColor;
out vec2 vTexCoord;
out float vTexIndex;
void main()
{
    gl_Position = vec4(aPos, 0.0, 1.0);
    vColor = aColor;
    vSwapColor = aSwapColor;
    vTexCoord = aTexCoord;
    vTexIndex = aTexIndex;
}
)";

// GLSL ES 3.00 indexes sampler arrays by constants only: both fragment shaders pick their
// sampler with a switch.
#define VORN_LABEL_BATCH_SAMPLERS                                                                            \
    "uniform sampler2D u_texture0;\n"                                                                        \
    "uniform sampler2D u_texture1;\n"                                                                        \
    "uniform sampler2D u_texture2;\n"                                                                        \
    "uniform sampler2D u_texture3;\n"                                                                        \
    "uniform sampler2D u_texture4;\n"                                                                        \
    "uniform sampler2D u_texture5;\n"                                                                        \
    "uniform sampler2D u_texture6;\n"                                                                        \
    "uniform sampler2D u_texture7;\n"                                                                        \
    "vec4 sampleSlot(int slot, vec2 uv)\n"                                                                   \
    "{\n"                                                                                                    \
    "    switch (slot)\n"                                                                                    \
    "    {\n"                                                                                                \
    "    case 0: return texture(u_texture0, uv);\n"                                                          \
    "    case 1: return texture(u_texture1, uv);\n"                                                          \
    "    case 2: return texture(u_texture2, uv);\n"                                                          \
    "    case 3: return texture(u_texture3, uv);\n"                                                          \
    "    case 4: return texture(u_texture4, uv);\n"                                                          \
    "    case 5: return texture(u_texture5, uv);\n"                                                          \
    "    case 6: return texture(u_texture6, uv);\n"                                                          \
    "    case 7: return texture(u_texture7, uv);\n"                                                          \
    "    default: return vec4(0.0);\n"                                                                       \
    "    }\n"                                                                                                \
    "}\n"

// The atlas keeps glyph coverage in green and outline coverage in red. The sign of vSwapColor
// picks the pass: negative draws the outline, otherwise the glyph. The outline is cut out where
// the glyph covers it, so outline 1 with glyph 0.25 leaves 0.75 of the colour's alpha and the two
// passes do not blend twice.
constexpr std::string_view kLabelBatchOutlineShader =
    "#version 300 es\n"
    "precision mediump float;\n"
    "in vec4 vColor;\n"
    "in float vSwapColor;\n"
    "in vec2 vTexCoord;\n"
    "in float vTexIndex;\n"
    "layout(location = 0) out vec4 FragColor;\n" //
    VORN_LABEL_BATCH_SAMPLERS "void main()\n"
    "{\n"
    "    vec4 texel = sampleSlot(int(vTexIndex), vTexCoord);\n"
    "    float glyph = texel.g;\n"
    "    float outline = texel.r;\n"
    "    if (vSwapColor < 0.0)\n"
    "        FragColor = vec4(vColor.rgb, vColor.a * outline * (1.0 - glyph));\n"
    "    else\n"
    "        FragColor = vec4(vColor.rgb, glyph * vColor.a);\n"
    "}\n";

// Without an outline the atlas has a single coverage value, read here from alpha, and vSwapColor
// has no effect.
constexpr std::string_view kLabelBatchPlainShader =
    "#version 300 es\n"
    "precision mediump float;\n"
    "in vec4 vColor;\n"
    "in float vSwapColor;\n"
    "in vec2 vTexCoord;\n"
    "in float vTexIndex;\n"
    "layout(location = 0) out vec4 FragColor;\n" //
    VORN_LABEL_BATCH_SAMPLERS "void main()\n"
    "{\n"
    "    vec4 texel = sampleSlot(int(vTexIndex), vTexCoord);\n"
    "    FragColor = vec4(vColor.rgb, texel.a * vColor.a);\n"
    "}\n";

#undef VORN_LABEL_BATCH_SAMPLERS

} // namespace

LabelBatchNode* LabelBatchNode::create(std::string_view fontFile, int fontSize, int outlineSize)
{
    auto* node = new LabelBatchNode();
    if (!node->init(fontFile, fontSize, outlineSize))
    {
        // The destructor copes with a half-finished init, since it tests the program and the atlas
        // before releasing them.
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

LabelBatchNode::LabelBatchNode()
{
    // The scales are read once, here. Without a view the members keep their initial values, and a
    // later change of the view's scale does not reach this batch.
    if (GLView* view = Director::getInstance()->getGLView())
    {
        _viewScaleX = view->getScaleX();
        _viewScaleY = view->getScaleY();
    }
}

LabelBatchNode::~LabelBatchNode()
{
    // The list is emptied before a label is released, so hasLabel already answers false if a
    // label's destruction calls back into this node.
    std::vector<CustomLabel*> labels;
    labels.swap(_labels);
    for (CustomLabel* label : labels)
        releaseLabel(label);
    if (_program)
        _program->release();
    if (_fontAtlas)
        FontAtlasCache::releaseFontAtlas(_fontAtlas);
}

FontAtlas* LabelBatchNode::fetchAtlas(int fontSize, int outlineSize) const
{
    // Both sizes are scaled to the view so that glyphs are rasterised at screen resolution: at
    // scale 1.5, font size 20 becomes 30, and outline 3 becomes 4.5 and is cut to 4. Glyphs are
    // made on demand, so letters have to be prepared before their definitions are read.
    TTFConfig config(_fontFile, static_cast<float>(fontSize) * _viewScaleX, GlyphSet::ON_DEMAND, nullptr,
                     false, static_cast<int>(std::trunc(static_cast<float>(outlineSize) * _viewScaleX)));
    return FontAtlasCache::getFontAtlasTTF(&config, 2048, 2048);
}

bool LabelBatchNode::init(std::string_view fontFile, int fontSize, int outlineSize)
{
    _fontFile.assign(fontFile);
    _fontSize = fontSize;
    _outlineSize = outlineSize;
    FontAtlas* atlas = fetchAtlas(fontSize, outlineSize);
    if (!atlas)
    {
        AXLOGW("{}LabelBatchNode: init: no font atlas for \"{}\" at size {} with outline {}\n", fontFile,
               fontSize, outlineSize);
        return false;
    }
    FontLetterDefinition definition;
    // "H" stands for the visual height of a line. If the font has no valid "H", the height keeps
    // its earlier value.
    atlas->prepareLetterDefinitions(U"H");
    if (atlas->getLetterDefinitionForChar(U'H', definition) && definition.valid)
        _visualLineHeight = definition.height;
    // The new atlas is retained before the old one is released; on a repeated init they may be the
    // same object, whose count must not reach zero in between.
    atlas->retain();
    if (_fontAtlas)
        FontAtlasCache::releaseFontAtlas(_fontAtlas);
    _fontAtlas = atlas;
    _fontAtlas->setAliasTexParameters();
    // An outlined glyph needs two quads, one for the outline and one for the face. This has to be
    // settled before allocateArrays, which sizes the buffers by it.
    if (outlineSize > 0)
        _passes = 2;

    _capacity = 50;
    allocateArrays();

    backend::Program* program = backend::ProgramManager::getInstance()->loadProgram(
        kLabelBatchVertexShader, outlineSize > 0 ? kLabelBatchOutlineShader : kLabelBatchPlainShader,
        backend::VertexLayoutType::NONE);
    if (!program)
    {
        AXLOGW("{}LabelBatchNode: init: the label program for \"{}\" does not build\n", fontFile);
        return false;
    }
    // Retained before the old program is released, for the same reason as the atlas.
    program->retain();
    if (_program)
        _program->release();
    _program = program;
    // The node and the draw command share this one state, so the textures that draw sets through
    // the command are the ones used for drawing.
    auto* state = new backend::ProgramState(program);
    setProgramState(state, true);
    _command.getPipelineDescriptor().programState = state;
    // The sampler locations are looked up once here, which spares draw a lookup by name in each
    // frame.
    for (size_t i = 0; i < kMaxTextures; ++i)
        _textureLocations[i] = state->getUniformLocation(fmt::format("u_texture{}", i));
    _command.setDrawType(CustomCommand::DrawType::ELEMENT);
    _command.setPrimitiveType(CustomCommand::PrimitiveType::TRIANGLE);
    auto* layout = state->getMutableVertexLayout();
    // Byte offsets into CustomLabelVertex, which must match its field order: a position of 2
    // floats ends at 8, a colour of 4 at 24, the swap value at 28, the texture coordinate at 36
    // and the texture index at 40.
    const struct
    {
        const char* name;
        backend::VertexFormat format;
        size_t offset;
    } attributes[] = {{"aPos", backend::VertexFormat::FLOAT2, 0},
                      {"aColor", backend::VertexFormat::FLOAT4, 8},
                      {"aSwapColor", backend::VertexFormat::FLOAT, 24},
                      {"aTexCoord", backend::VertexFormat::FLOAT2, 28},
                      {"aTexIndex", backend::VertexFormat::FLOAT, 36}};
    for (const auto& attribute : attributes)
    {
        // An attribute that does not affect the result may be dropped when the program is linked
        // and then has no location, as can happen to aSwapColor in the plain program.
        const int32_t location = state->getAttributeLocation(attribute.name);
        if (location != -1)
            layout->setAttribute(attribute.name, location, attribute.format, attribute.offset, false);
    }
    layout->setStride(sizeof(CustomLabelVertex));
    return true;
}

void LabelBatchNode::allocateArrays()
{
    // Each quad has 4 vertices and 6 indices. A capacity of 50 with two passes gives 100 quads,
    // 400 vertices and 600 indices. The CPU arrays and GPU buffers are sized from the same number
    // and must stay in step.
    const size_t glyphs = static_cast<size_t>(_capacity) * static_cast<size_t>(_passes);
    _vertices.assign(glyphs * 4, CustomLabelVertex{});
    _indices.assign(glyphs * 6, 0);
    _command.createVertexBuffer(sizeof(CustomLabelVertex), glyphs * 4, CustomCommand::BufferUsage::DYNAMIC);
    _command.createIndexBuffer(CustomCommand::IndexFormat::U_INT, glyphs * 6,
                               CustomCommand::BufferUsage::DYNAMIC);
    // Uploading the zeroed arrays gives the whole of both buffers defined contents; draw later
    // rewrites the leading part it uses.
    _command.updateVertexBuffer(_vertices.data(), _vertices.size() * sizeof(CustomLabelVertex));
    _command.updateIndexBuffer(_indices.data(), _indices.size() * sizeof(uint32_t));
}

bool LabelBatchNode::changeFont(int fontSize, int outlineSize)
{
    // The new atlas is fetched before anything is changed, so on failure the current one stays
    // usable and the callers leave their stored sizes alone.
    FontAtlas* atlas = fetchAtlas(fontSize, outlineSize);
    if (!atlas)
    {
        AXLOGW("{}LabelBatchNode: no font atlas for \"{}\" at size {} with outline {}; the atlas stays\n",
               _fontFile, fontSize, outlineSize);
        return false;
    }
    // For the same atlas the node already has its reference, and a second retain would never be
    // balanced.
    if (atlas != _fontAtlas)
    {
        // Held by the cache alone after this, the old atlas is idle and the cache frees it.
        atlas->retain();
        if (_fontAtlas)
            FontAtlasCache::releaseFontAtlas(_fontAtlas);
        _fontAtlas = atlas;
        _fontAtlas->setAliasTexParameters();
    }
    return true;
}

void LabelBatchNode::setFontOutlineSize(int outlineSize)
{
    // The outline may not exceed the font size; setFontSize enforces the same rule from the other
    // side.
    if (outlineSize < 0 || outlineSize > _fontSize)
    {
        AXLOGW("{}LabelBatchNode: setFontOutlineSize: outline {} is outside 0 to the font size {}\n",
               outlineSize, _fontSize);
        return;
    }
    outlineSize = std::max(outlineSize, 1);
    if (outlineSize == _outlineSize || _fontFile.empty())
    {
        _outlineSize = outlineSize;
        return;
    }
    if (!changeFont(_fontSize, outlineSize))
        return;
    _outlineSize = outlineSize;
    if (_outlineSize > 0)
        _passes = 2;
    // The labels laid out their text with the letters of the old atlas, so they rebuild it, and
    // only after the swap.
    for (CustomLabel* label : _labels)
        label->refreshContent();
}

void LabelBatchNode::setFontSize(int fontSize)
{
    if (fontSize == _fontSize || _fontFile.empty())
        return;
    // With an outline of 3 a font size of 2 is refused, while 3 is accepted.
    if (_outlineSize < 0 || _outlineSize > fontSize)
    {
        AXLOGW("{}LabelBatchNode: setFontSize: size {} is below the outline {}\n", fontSize, _outlineSize);
        return;
    }
    if (!changeFont(fontSize, _outlineSize))
        return;
    // Stored only after the atlas has changed. Had it been set earlier, a failed change could not
    // be tried again, because the equality test above would return at once.
    _fontSize = fontSize;
    for (CustomLabel* label : _labels)
        label->refreshContent();
}

void LabelBatchNode::setLienSpacing(int lineSpacing)
{
    // An unchanged value returns early, since a refresh rebuilds the content of the whole list of
    // labels.
    if (lineSpacing == _lineSpacing)
        return;
    _lineSpacing = lineSpacing;
    for (CustomLabel* label : _labels)
        label->refreshContent();
}

bool LabelBatchNode::addLabel(CustomLabel* label)
{
    // Held by another batch, the label would be deleted by both.
    if (!label || hasLabel(label) || label->getHolder() != nullptr)
        return false;
    _labels.push_back(label);
    // The two links have different roles: the text action supplies font data, while the holder
    // records which batch owns the label and stops a second batch from taking it.
    label->setTextAction(this);
    label->setHolder(this);
    return true;
}

bool LabelBatchNode::removeLabel(CustomLabel* label)
{
    // The search compares addresses only, so a pointer that is not held is refused without being
    // dereferenced.
    auto found = std::find(_labels.begin(), _labels.end(), label);
    if (!label || found == _labels.end())
        return false;
    // Erased before the release, because releaseLabel may delete the label and the list must not
    // keep a dangling pointer.
    _labels.erase(found);
    releaseLabel(label);
    _dirty = true;
    return true;
}

void LabelBatchNode::releaseLabel(CustomLabel* label)
{
    // Cleared first, so that a label being deleted no longer names this batch as its holder.
    label->setHolder(nullptr);
    if (!label->isScriptOwned())
    {
        delete label;
        return;
    }
    // Its owner deletes it later; until then it draws for no one.
    if (label->getTextAction() == this)
        label->setTextAction(nullptr);
}

bool LabelBatchNode::hasLabel(CustomLabel* label)
{
    return label && std::find(_labels.begin(), _labels.end(), label) != _labels.end();
}

void LabelBatchNode::prepareLetterDefinitions(const std::u32string& text)
{
    if (_fontAtlas)
        _fontAtlas->prepareLetterDefinitions(text);
}

bool LabelBatchNode::getLetterDefinitionForChar(char32_t character, FontLetterDefinition& definition)
{
    if (!_fontAtlas)
        return false;
    // The atlas draws the font's missing-glyph box for a character the font lacks; a label
    // gives such a character no width and no quad.
    auto* font = dynamic_cast<FontFreeType*>(_fontAtlas->getFont());
    // FreeType returns glyph index 0 for a character the font lacks. A font of another kind skips
    // this test and the atlas alone decides.
    if (font && font->getFontFace() && FT_Get_Char_Index(font->getFontFace(), character) == 0)
        return false;
    return _fontAtlas->getLetterDefinitionForChar(character, definition);
}

bool LabelBatchNode::sortLabels()
{
    // Z-orders 5, 1, 3 become 5, 3, 1, which puts the label with 1 last and so on top. std::sort
    // is not stable: labels with equal z-order may change places.
    std::sort(_labels.begin(), _labels.end(),
              [](const CustomLabel* a, const CustomLabel* b) { return a->getZOrder() > b->getZOrder(); });
    return false;
}

bool LabelBatchNode::transformVector(Vec4* vector)
{
    if (!vector)
        return false;
    transformVector(*vector);
    return true;
}

void LabelBatchNode::transformVector(Vec4& vector)
{
    // The product goes into a separate vector, so the input is not overwritten while it is still
    // being read.
    Vec4 out;
    _modelViewTransform.transformVector(vector, &out);
    vector = out;
}

// Counts the glyphs, grows the buffers if needed, lets the labels write their quads, binds the
// atlas pages and submits one command. The passed transform is not used here; labels get theirs
// through transformVector.
void LabelBatchNode::draw(Renderer* renderer, const Mat4& /*transform*/, uint32_t /*flags*/)
{
    // Nothing to draw from before init has made the buffers.
    if (_labels.empty() || _capacity == 0 || !_program)
        return;
    // Summed in 64 bits, so many long labels cannot overflow the count before it is compared with
    // the limit.
    int64_t total = 0;
    for (const CustomLabel* label : _labels)
        total += label->getStringLength();
    _totalGlyphs = static_cast<int>(std::min<int64_t>(total, kMaxGlyphs));
    if (total == 0)
        return;
    // Above the limit the whole batch is skipped, not cut off at some glyph.
    if (total > kMaxGlyphs)
    {
        AXLOGW("{}LabelBatchNode: draw: {} glyphs are above {}; nothing is drawn\n", total, kMaxGlyphs);
        return;
    }
    // A total equal to the capacity grows it too, so at least one glyph of room is left over. From
    // 50, a total of 120 goes through 70 and 98 to 137. The capacity + 1 keeps the loop moving for
    // tiny values, where 1 times 1.4 would be cut back to 1.
    if (total >= _capacity)
    {
        int64_t capacity = _capacity;
        while (capacity <= total)
            capacity =
                std::max<int64_t>(capacity + 1, static_cast<int64_t>(static_cast<double>(capacity) * 1.4));
        _capacity = static_cast<int>(capacity);
        // The old contents are lost here, which does no harm because quads are written again in
        // each draw, after this point.
        allocateArrays();
    }
    // The pages in use are collected anew for each draw; both containers are cleared together and
    // then passed on from label to label.
    _textures.clear();
    _textureSlots.clear();
    unsigned int drawn = 0;
    bool overflow = false;
    if (_outlineSize > 0)
        for (CustomLabel* label : _labels)
            drawn += label->fillQuads(drawn, _vertices, _indices, _textures, _textureSlots, kMaxTextures,
                                      overflow);
    // Logged once per batch, as the same overflow would otherwise be reported in each frame.
    if (overflow && !_overflowLogged)
    {
        _overflowLogged = true;
        AXLOGW("{}LabelBatchNode: glyphs on atlas pages beyond the first {} of \"{}\" are not drawn\n",
               kMaxTextures, _fontFile);
    }
    // Page j is bound to texture unit j and to the sampler u_texture with the same number, which
    // is the number the shader's switch selects by.
    auto* state = _command.getPipelineDescriptor().programState;
    for (size_t j = 0; j < _textures.size(); ++j)
        state->setTexture(_textureLocations[j], static_cast<int32_t>(j), _textures[j]);

    // Only the part in use is uploaded: 10 glyphs with two passes make 20 quads, so 80 vertices
    // and 120 indices.
    const size_t n = static_cast<size_t>(_totalGlyphs) * static_cast<size_t>(_passes);
    _command.updateVertexBuffer(_vertices.data(), n * 4 * sizeof(CustomLabelVertex));
    _command.updateIndexBuffer(_indices.data(), n * 6 * sizeof(uint32_t));
    _command.init(_globalZOrder, _blendFunc);
    _command.setIndexDrawInfo(0, static_cast<uint32_t>(n * 6));
    // The renderer receives a pointer to this member, not a copy, so the node has to stay alive
    // until the frame has been rendered.
    renderer->addCommand(&_command);
}

} // namespace ax
