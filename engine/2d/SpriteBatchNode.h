#pragma once

#include "engine/2d/Node.h"
#include "engine/2d/TextureProtocol.h"
#include "engine/renderer/QuadCommand.h"
#include "engine/renderer/TrianglesCommand.h"
#include "engine/renderer/backend/ShaderModule.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ax
{

class Renderer;
class Sprite;
class Texture2D;
class TextureAtlas;

namespace backend
{
class ProgramState;
}

// Draws every sprite of its subtree with one quad command over its own texture atlas; each
// sprite keeps its quad in the atlas at its atlas index, in drawing order.
//
// - Children must be sprites using the batch node's texture (not checked).
// - The atlas grows to ((capacity + 1) * 4) / 3 quads when full (29, 40, 54, ...). When it
//   cannot grow, the sprite being added is not batched and a warning is logged; nothing is
//   written past the atlas.
// - The descendants vector does not own its sprites. Main thread only.
class SpriteBatchNode : public Node, public TextureProtocol
{
public:
    static constexpr int32_t DEFAULT_CAPACITY = 29;

    static SpriteBatchNode* create(std::string_view fileImage, int32_t capacity = DEFAULT_CAPACITY);
    static SpriteBatchNode* createWithTexture(Texture2D* tex, int32_t capacity = DEFAULT_CAPACITY);

    SpriteBatchNode();
    ~SpriteBatchNode() override;

    bool init() override;
    bool initWithFile(std::string_view fileImage, int32_t capacity = DEFAULT_CAPACITY);
    bool initWithTexture(Texture2D* tex, int32_t capacity = DEFAULT_CAPACITY);

    std::string getDescription() const override;

    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    void setTextureAtlas(TextureAtlas* textureAtlas);
    const std::vector<Sprite*>& getDescendants() const { return _descendants; }

    Texture2D* getTexture() const override;
    void setTexture(Texture2D* texture) override;
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    // The short forms lead to the name form, so that every child gets batched.
    void addChild(Node* child) override;
    void addChild(Node* child, int zOrder) override;
    void addChild(Node* child, int zOrder, int tag) override;
    void addChild(Node* child, int zOrder, std::string_view name) override;
    void removeChild(Node* child, bool cleanup) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void reorderChild(Node* child, int zOrder) override;
    void sortAllChildren() override;
    using Node::draw;
    using Node::visit;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;

    // Batches the sprite and its subtree at the end of the atlas. False (sprite not
    // batched) when the atlas is full and cannot grow.
    bool appendChild(Sprite* sprite);
    SpriteBatchNode* addSpriteWithoutQuad(Sprite* child, int z, int aTag);
    // False (sprite not batched) when the atlas cannot make room at index.
    bool insertQuadFromSprite(Sprite* sprite, int32_t index);
    void removeSpriteFromAtlas(Sprite* sprite);
    void removeChildAtIndex(int32_t index, bool doCleanup);

    // False, with the warning, when the atlas cannot grow.
    bool increaseAtlasCapacity();
    void reserveCapacity(int32_t newCapacity);

    int32_t rebuildIndexInOrder(Sprite* parent, int32_t index);
    int32_t highestAtlasIndexInChild(Sprite* sprite);
    int32_t lowestAtlasIndexInChild(Sprite* sprite);
    int32_t atlasIndexForChild(Sprite* sprite, int z);
    void reorderBatch(bool reorder) { _reorderChildDirty = reorder; }

    QuadCommand& getQuadCommand() { return _quadCommand; }

    // The node's setProgramState, then the quad command, the vertex layout, the atlas
    // texture and the uniform locations follow the new state. False for null or the state
    // already set.
    using Node::setProgramState;
    bool setProgramState(backend::ProgramState* programState, bool ownPS = false) override;

protected:
    // Runs the tree insertion given and batches the child when the node took it.
    template <typename AddToTree>
    void addSpriteChild(Node* child, AddToTree&& addToTree);
    void updateBlendFunc();
    void updateAtlasIndex(Sprite* sprite, int32_t* curIndex);
    void swap(int32_t oldIndex, int32_t newIndex);
    // Runs rebuildIndexInOrder's walk over a node that may be the batch node itself.
    int32_t rebuildIndexInOrderOf(Node* parent, int32_t index);

    TextureAtlas* _textureAtlas = nullptr;
    BlendFunc _blendFunc;
    QuadCommand _quadCommand;
    backend::UniformLocation _mvpMatrixLocation;
    backend::UniformLocation _textureLocation;
    std::vector<Sprite*> _descendants;
};

} // namespace ax
