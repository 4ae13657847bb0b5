/*
 * Draws a run of quads from a texture that is divided into equal cells. Initialization creates the
 * atlas first, because the program state, blend function and cell counts are all derived from the
 * texture that getTexture() reads through it. The blend function and the colour handling both
 * follow the texture's premultiplied alpha and have to change together. Drawing then passes the
 * atlas quads to the renderer through one command owned by the node.
 */
#include "engine/2d/AtlasNode.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/fonts/LabelProtocol.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/Texture.h"

#include <algorithm>
#include <climits>

namespace ax
{

AtlasNode* AtlasNode::create(std::string_view tile, int tileWidth, int tileHeight, int itemsToRender)
{
    auto* node = new AtlasNode();
    if (node->initWithTileFile(tile, tileWidth, tileHeight, itemsToRender))
    {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

AtlasNode::AtlasNode() = default;

AtlasNode::~AtlasNode()
{
    if (_textureAtlas)
        _textureAtlas->release();
}

bool AtlasNode::initWithTileFile(std::string_view tile, int tileWidth, int tileHeight, int itemsToRender)
{
    // Both the director and its texture cache may be absent; either case ends in the same load
    // error as a bad file.
    TextureCache* cache = getDirector() ? getDirector()->getTextureCache() : nullptr;
    Texture2D* texture = cache ? cache->addImage(tile) : nullptr;
    if (!texture)
    {
        AXLOGE("{}AtlasNode::initWithTileFile: can't load the tile image \"{}\"\n", tile);
        return false;
    }
    return initWithTexture(texture, tileWidth, tileHeight, itemsToRender);
}

bool AtlasNode::initWithTexture(Texture2D* texture, int tileWidth, int tileHeight, int itemsToRender)
{
    // Without a texture the draw has nothing to bind, and a cell of size 0 divides the
    // texture by zero when the cells are counted.
    if (!texture || tileWidth <= 0 || tileHeight <= 0)
    {
        AXLOGE("{}AtlasNode::initWithTexture: refused a {} with cells of {} x {}: a texture and cells "
               "larger than 0 are needed\n",
               texture ? "texture" : "null texture", tileWidth, tileHeight);
        return false;
    }
    _itemWidth = tileWidth;
    _itemHeight = tileHeight;
    _colorUnmodified = Color3B(255, 255, 255);
    _opacityModifyRGB = true;
    _blendFunc = BlendFunc{backend::BlendFactor::ONE, backend::BlendFactor::ONE_MINUS_SRC_ALPHA};

    auto* atlas = new TextureAtlas();
    // A negative count makes an atlas with room for 0 quads. _quadsToDraw below keeps the negative
    // number, and draw() then submits nothing.
    if (!atlas->initWithTexture(texture, itemsToRender < 0 ? 0 : itemsToRender))
    {
        AXLOGE("{}AtlasNode::initWithTexture: can't make an atlas of {} quads\n", itemsToRender);
        atlas->release();
        return false;
    }
    setTextureAtlas(atlas);
    // setTextureAtlas took its own reference, so the one from creation is given back and the node
    // is left as the holder.
    atlas->release();

    setProgramStateWithRegistry(backend::ProgramType::POSITION_TEXTURE_COLOR, texture, true);

    updateBlendFunc();
    _opacityModifyRGB = texture->hasPremultipliedAlpha();
    calculateMaxItems();
    _quadsToDraw = itemsToRender;
    return true;
}

// Retains before releasing, so passing the current atlas again is harmless. Null clears it, after
// which getTexture() returns null.
void AtlasNode::setTextureAtlas(TextureAtlas* textureAtlas)
{
    if (textureAtlas)
        textureAtlas->retain();
    if (_textureAtlas)
        _textureAtlas->release();
    _textureAtlas = textureAtlas;
}

// Counts whole cells only: a texture of 100 x 64 with cells of 32 x 32 gives 3 per row and 2 per
// column, and the last 4 units of width are unused. The texture is measured in pixels or in
// points, depending on _countInPixels.
void AtlasNode::calculateMaxItems()
{
    Texture2D* texture = getTexture();
    if (!texture || _itemWidth <= 0 || _itemHeight <= 0)
        return;
    const Size s = _countInPixels ? texture->getContentSizeInPixels() : texture->getContentSize();
    _itemsPerColumn = static_cast<int>(s.height / static_cast<float>(_itemHeight));
    _itemsPerRow = static_cast<int>(s.width / static_cast<float>(_itemWidth));
}

float AtlasNode::itemsWidth(int64_t count) const
{
    // The product is formed in 64 bits and then limited to the int range, so a long string can't
    // overflow int. For example, 10 items of width 12 give 120.
    const int64_t width = std::clamp<int64_t>(count * _itemWidth, INT_MIN, INT_MAX);
    return static_cast<float>(width);
}

// With premultiplied alpha the texture's colours are already scaled, so the source factor is ONE;
// SRC_ALPHA would apply alpha a second time. A missing texture is treated the same way.
void AtlasNode::updateBlendFunc()
{
    Texture2D* texture = getTexture();
    if (texture && !texture->hasPremultipliedAlpha())
    {
        _blendFunc = BlendFunc{backend::BlendFactor::SRC_ALPHA, backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
        setOpacityModifyRGB(false);
    }
    else
    {
        _blendFunc = BlendFunc{backend::BlendFactor::ONE, backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
        setOpacityModifyRGB(true);
    }
}

Texture2D* AtlasNode::getTexture() const
{
    return _textureAtlas ? _textureAtlas->getTexture() : nullptr;
}

void AtlasNode::setTexture(Texture2D* texture)
{
    if (!_textureAtlas)
    {
        AXLOGE("{}AtlasNode::setTexture: the node has no texture atlas\n");
        return;
    }
    _textureAtlas->setTexture(texture);
    updateProgramStateTexture(texture);
    updateBlendFunc();
    _opacityModifyRGB = texture && texture->hasPremultipliedAlpha();
}

void AtlasNode::setCountInPixels(bool countInPixels)
{
    if (_countInPixels == countInPixels)
        return;
    _countInPixels = countInPixels;
    calculateMaxItems();
    updateAtlasValues();
    // A label gets one cell per byte of its string: "123" with cells of 10 x 16 becomes 30 x 16.
    if (auto* label = dynamic_cast<LabelProtocol*>(this))
        setContentSize(Size(itemsWidth(static_cast<int64_t>(label->getString().size())),
                            static_cast<float>(_itemHeight)));
}

// Keeps the requested colour apart from the shown one, so repeated opacity changes start from the
// original and don't add up rounding losses. With premultiplied handling on, a channel of 200 at
// opacity 128 is shown as 200 * 128 / 255 = 100.
void AtlasNode::setColor(const Color3B& color)
{
    _colorUnmodified = color;
    Color3B shown = color;
    if (_opacityModifyRGB)
    {
        shown.r = static_cast<uint8_t>(color.r * _displayedOpacity / 255);
        shown.g = static_cast<uint8_t>(color.g * _displayedOpacity / 255);
        shown.b = static_cast<uint8_t>(color.b * _displayedOpacity / 255);
    }
    Node::setColor(shown);
}

// Gives back the colour as it was requested, not the one scaled by opacity.
const Color3B& AtlasNode::getColor() const
{
    return _opacityModifyRGB ? _colorUnmodified : Node::getColor();
}

void AtlasNode::setOpacity(uint8_t opacity)
{
    // The base call comes first because setColor scales by _displayedOpacity.
    Node::setOpacity(opacity);
    if (_opacityModifyRGB)
        setColor(_colorUnmodified);
}

void AtlasNode::setOpacityModifyRGB(bool value)
{
    // Read before the flag changes, since getColor() picks its source by that flag. It is a copy
    // because setColor overwrites the colours that the returned reference may point to.
    const Color3B color = getColor();
    _opacityModifyRGB = value;
    setColor(color);
}

bool AtlasNode::setProgramState(backend::ProgramState* programState, bool ownPS)
{
    if (!Node::setProgramState(programState, ownPS))
    {
        // If a program state is still set after the refusal, the command keeps using it. Otherwise
        // the command's pointer and the matrix location are reset so that neither refers to a
        // state that is gone.
        if (!_programState)
        {
            _quadCommand.getPipelineDescriptor().programState = nullptr;
            _mvpMatrixLocation = backend::UniformLocation();
        }
        return false;
    }
    _quadCommand.getPipelineDescriptor().programState = _programState;
    _programState->validateSharedVertexLayout(backend::VertexLayoutType::POS3_COLOR_TEX);
    // The location belongs to this program, so it is looked up again whenever the state changes.
    _mvpMatrixLocation = _programState->getUniformLocation(backend::Uniform::MVP_MATRIX);
    updateProgramStateTexture(getTexture());
    return true;
}

void AtlasNode::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    if (!renderer || !_textureAtlas || _textureAtlas->getTotalQuads() == 0 || !_programState)
        return;
    Texture2D* texture = _textureAtlas->getTexture();
    if (!texture || !texture->getBackendTexture())
        return;
    // The quad command transforms the vertices by the model-view matrix itself.
    if (getDirector() && _mvpMatrixLocation.location >= 0)
    {
        const Mat4& projection = getDirector()->getMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);
        _programState->setUniform(_mvpMatrixLocation, projection.m, sizeof(projection.m));
    }
    // Limits the request to the quads that exist: 10 wanted with 4 in the atlas draws 4.
    const int quads = std::min(_quadsToDraw, _textureAtlas->getTotalQuads());
    if (quads <= 0)
        return;
    _quadCommand.init(_globalZOrder, texture->getBackendTexture(), _blendFunc, _textureAtlas->getQuads(),
                      static_cast<std::size_t>(quads), transform, flags);
    // The renderer receives the address of a member, so the node has to outlive the renderer's use
    // of the command.
    renderer->addCommand(&_quadCommand);
}

} // namespace ax
