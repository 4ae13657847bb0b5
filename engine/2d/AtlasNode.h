#pragma once

#include "engine/2d/Node.h"
#include "engine/2d/TextureProtocol.h"
#include "engine/renderer/QuadCommand.h"
#include "engine/renderer/backend/ShaderModule.h"

#include <cstdint>
#include <string_view>

namespace ax
{

class Texture2D;
class TextureAtlas;

// A grid of equal cells cut from one texture, drawn as the quads of its texture atlas in one
// quad command. Subclasses lay the quads out in updateAtlasValues.
//
// - initWithTexture fails (one log line) for a null texture or a cell size of 0 or less;
//   create then returns null.
// - A node without a texture atlas (never initialised, or its initialisation failed) draws
//   nothing and lays out nothing.
// - The node holds one reference on its texture atlas.
class AtlasNode : public Node, public TextureProtocol
{
public:
    static AtlasNode* create(std::string_view tile, int tileWidth, int tileHeight, int itemsToRender);

    AtlasNode();
    ~AtlasNode() override;

    bool initWithTileFile(std::string_view tile, int tileWidth, int tileHeight, int itemsToRender);
    bool initWithTexture(Texture2D* texture, int tileWidth, int tileHeight, int itemsToRender);

    // Lays the quads out; nothing here.
    virtual void updateAtlasValues() {}

    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    void setTextureAtlas(TextureAtlas* textureAtlas);
    int getQuadsToDraw() const { return _quadsToDraw; }
    void setQuadsToDraw(int quadsToDraw) { _quadsToDraw = quadsToDraw; }
    int getItemsPerRow() const { return _itemsPerRow; }
    int getItemsPerColumn() const { return _itemsPerColumn; }
    int getItemWidth() const { return _itemWidth; }
    int getItemHeight() const { return _itemHeight; }

    // Counts the cells against the texture's size in pixels instead of points.
    void setCountInPixels(bool countInPixels);
    bool isCountInPixels() const { return _countInPixels; }

    // TextureProtocol
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    Texture2D* getTexture() const override;
    void setTexture(Texture2D* texture) override;

    // Node
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void setOpacity(uint8_t opacity) override;
    const Color3B& getColor() const override;
    void setColor(const Color3B& color) override;
    void setOpacityModifyRGB(bool value) override;
    bool isOpacityModifyRGB() const override { return _opacityModifyRGB; }
    bool setProgramState(backend::ProgramState* programState, bool ownPS = false) override;
    using Node::setProgramState;

    const QuadCommand& getQuadCommand() const { return _quadCommand; }

protected:
    void calculateMaxItems();
    void updateBlendFunc();
    // count x the item width in 64 bits, held to int's range: texts and widths come from scripts.
    float itemsWidth(int64_t count) const;

    int _itemsPerRow = 0;
    int _itemsPerColumn = 0;
    int _itemWidth = 0;
    int _itemHeight = 0;
    Color3B _colorUnmodified{0, 0, 0};
    TextureAtlas* _textureAtlas = nullptr;
    bool _opacityModifyRGB = false;
    BlendFunc _blendFunc;
    int _quadsToDraw = 0;
    bool _countInPixels = false;
    QuadCommand _quadCommand;
    backend::UniformLocation _mvpMatrixLocation;
};

} // namespace ax
