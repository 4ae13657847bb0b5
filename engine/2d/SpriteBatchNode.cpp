/*
 * Draws many sprites that share one texture with a single quad command, keeping their quads
 * together in one texture atlas. A child added through the addChild overloads enters the node tree
 * first and is then appended, with its sprite children, to _descendants and to the atlas. An
 * entry's position in _descendants, its atlas index and its quad's slot are meant to agree, so
 * additions, removals and swaps change them together. Each visit sorts the tree if it is marked
 * dirty, renumbers the slots in drawing order, lets the children refresh their quads and queues
 * the command.
 */
#include "engine/2d/SpriteBatchNode.h"

#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramManager.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/Texture.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace ax
{

namespace
{

constexpr const char* kSpriteBatchAtlasWarning = "{}WARNING: Not enough memory to resize the atlas\n";

// The batch tree holds sprites only; anything else found in it is left out of the atlas.
Sprite* spriteBatchSpriteOf(Node* node)
{
    // A null node gives null here, so callers need only one test for both a missing node and one
    // of another type.
    return dynamic_cast<Sprite*>(node);
}

// The child must not be null, because the log line reads its description.
bool spriteBatchRefusesChild(const Node* child)
{
    if (dynamic_cast<const Sprite*>(child))
        return false;
    AXLOGE("{}SpriteBatchNode::addChild: a batch node takes only sprites as children, not {}\n",
           child->getDescription());
    return true;
}

// Adds roughly a third: 29 becomes 30 * 4 / 3 = 40. The +1 makes small capacities grow too, so 0
// becomes 1 and 1 becomes 2, where a plain 4/3 would stay put and the loop in insertQuadFromSprite
// would not end.
int32_t spriteBatchGrownCapacity(int32_t capacity)
{
    const uint32_t current = static_cast<uint32_t>(capacity);
    return static_cast<int32_t>(((current + 1u) * 4u) / 3u);
}

} // namespace

// The returned node is autoreleased, so the caller has to retain it or give it a parent to keep
// it. A failed initialiser deletes the node at once and gives null.
SpriteBatchNode* SpriteBatchNode::create(std::string_view fileImage, int32_t capacity)
{
    auto* batchNode = new SpriteBatchNode();
    if (batchNode->initWithFile(fileImage, capacity))
    {
        batchNode->autorelease();
        return batchNode;
    }
    delete batchNode;
    return nullptr;
}

SpriteBatchNode* SpriteBatchNode::createWithTexture(Texture2D* tex, int32_t capacity)
{
    auto* batchNode = new SpriteBatchNode();
    if (batchNode->initWithTexture(tex, capacity))
    {
        batchNode->autorelease();
        return batchNode;
    }
    delete batchNode;
    return nullptr;
}

SpriteBatchNode::SpriteBatchNode() = default;

SpriteBatchNode::~SpriteBatchNode()
{
    // The sprites may outlive the batch node; they must not keep pointing at its atlas.
    for (Sprite* sprite : _descendants)
        if (sprite)
            sprite->setBatchNode(nullptr);
    _descendants.clear();
    // Drops the node's one reference on the atlas, which came from the new in initWithTexture or
    // the retain in setTextureAtlas.
    if (_textureAtlas)
        _textureAtlas->release();
}

// Starts on a blank texture; the capacity of 0 is below 1, so initWithTexture replaces it with
// DEFAULT_CAPACITY.
bool SpriteBatchNode::init()
{
    auto* texture = new Texture2D();
    texture->autorelease();
    return initWithTexture(texture, 0);
}

bool SpriteBatchNode::initWithFile(std::string_view fileImage, int32_t capacity)
{
    Director* director = Director::getInstance();
    TextureCache* cache = director ? director->getTextureCache() : nullptr;
    if (!cache)
    {
        AXLOGE("{}SpriteBatchNode::initWithFile: no texture cache for \"{}\"\n", fileImage);
        return false;
    }
    // A null result from the cache needs no test here: initWithTexture logs it and returns false.
    return initWithTexture(cache->addImage(fileImage), capacity);
}

bool SpriteBatchNode::initWithTexture(Texture2D* tex, int32_t capacity)
{
    if (!tex)
    {
        AXLOGE("{}SpriteBatchNode::initWithTexture: null texture\n");
        return false;
    }
    if (capacity < 1)
        capacity = DEFAULT_CAPACITY;

    auto* atlas = new TextureAtlas();
    atlas->initWithTexture(tex, capacity);
    // On a second initialisation the former atlas is released before the pointer is replaced. The
    // new one needs no retain, since creating it already gave this node its reference.
    if (_textureAtlas)
        _textureAtlas->release();
    _textureAtlas = atlas;

    // The atlas must be in place before these two calls, because setProgramState and
    // updateBlendFunc both find the texture through it.
    setProgramStateWithRegistry(backend::ProgramType::POSITION_TEXTURE_COLOR, tex, true);
    updateBlendFunc();

    // Room for the expected number of sprites is taken up front, so that neither list reallocates
    // while it stays within the starting capacity.
    const auto reserve = static_cast<std::size_t>(capacity);
    _children.reserve(reserve);
    _descendants.reserve(reserve);
    return true;
}

std::string SpriteBatchNode::getDescription() const
{
    return fmt::format("<SpriteBatchNode | tag = {}>", _tag);
}

void SpriteBatchNode::setTextureAtlas(TextureAtlas* textureAtlas)
{
    if (textureAtlas == _textureAtlas)
        return;
    // The new atlas is retained before the old one is released. Null is accepted and leaves the
    // node without an atlas, in which case getTexture gives null and draw returns early.
    if (textureAtlas)
        textureAtlas->retain();
    if (_textureAtlas)
        _textureAtlas->release();
    _textureAtlas = textureAtlas;
}

Texture2D* SpriteBatchNode::getTexture() const
{
    return _textureAtlas ? _textureAtlas->getTexture() : nullptr;
}

void SpriteBatchNode::setTexture(Texture2D* texture)
{
    if (!_textureAtlas)
        return;
    _textureAtlas->setTexture(texture);
    setProgramStateWithRegistry(backend::ProgramType::POSITION_TEXTURE_COLOR, texture, true);
    // The blend function is chosen again from the new texture, so one set by the caller before
    // this call is overwritten.
    updateBlendFunc();
}

void SpriteBatchNode::updateBlendFunc()
{
    Texture2D* texture = getTexture();
    // Premultiplied colours already contain their alpha, so the source factor is ONE; straight
    // colours are multiplied by SRC_ALPHA while blending. A red of 1.0 at alpha 0.5 contributes
    // 0.5 either way: stored as 0.5 and taken whole, or stored as 1.0 and halved. A missing
    // texture counts as premultiplied.
    const bool premultiplied = !texture || texture->hasPremultipliedAlpha();
    if (premultiplied)
        _blendFunc = {backend::BlendFactor::ONE, backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
    else
        _blendFunc = {backend::BlendFactor::SRC_ALPHA, backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
    setOpacityModifyRGB(premultiplied);
}

bool SpriteBatchNode::setProgramState(backend::ProgramState* programState, bool ownPS)
{
    if (!Node::setProgramState(programState, ownPS))
    {
        // A refused call can still leave the node with no state. The command's pointer is then
        // cleared so that it does not go on naming the former one.
        if (!_programState)
            _quadCommand.getPipelineDescriptor().programState = nullptr;
        return false;
    }
    _quadCommand.getPipelineDescriptor().programState = _programState;
    _programState->validateSharedVertexLayout(backend::VertexLayoutType::POS3_COLOR_TEX);
    updateProgramStateTexture(getTexture());
    // Uniform locations belong to the program behind the state, so they are looked up again for
    // each newly accepted state; draw writes the projection through the first of them.
    _mvpMatrixLocation = _programState->getUniformLocation("u_MVPMatrix");
    _textureLocation = _programState->getUniformLocation("u_tex0");
    return true;
}

// ---- Children -----------------------------------------------------------------------

void SpriteBatchNode::addChild(Node* child)
{
    if (!child)
    {
        AXLOGE("{}SpriteBatchNode::addChild: null child\n");
        return;
    }
    // A copy: the child's own name must not be read while it is being set.
    const std::string name = child->getName();
    // Goes through the overload that takes a name, so the child keeps the name it has.
    addChild(child, child->getLocalZOrder(), std::string_view(name));
}

void SpriteBatchNode::addChild(Node* child, int zOrder)
{
    if (!child)
    {
        AXLOGE("{}SpriteBatchNode::addChild: null child\n");
        return;
    }
    const std::string name = child->getName();
    addChild(child, zOrder, std::string_view(name));
}

// The path shared by the tag and name overloads: addToTree makes the matching Node::addChild call,
// and the checks around it decide whether the child also gets a quad.
template <typename AddToTree>
void SpriteBatchNode::addSpriteChild(Node* child, AddToTree&& addToTree)
{
    if (!child)
    {
        AXLOGE("{}SpriteBatchNode::addChild: null child\n");
        return;
    }
    if (spriteBatchRefusesChild(child))
        return;
    // The node refuses a child it already has, or one with another parent: only a child it
    // takes joins the atlas.
    const bool adopted = child->getParent() == nullptr && child != this;
    // The parent was read before this call because afterwards a child that was already here looks
    // just like a new one. Appending it again would list it twice and give it a second quad.
    addToTree();
    if (adopted && child->getParent() == this)
        appendChild(static_cast<Sprite*>(child));
}

void SpriteBatchNode::addChild(Node* child, int zOrder, int tag)
{
    addSpriteChild(child, [&] { Node::addChild(child, zOrder, tag); });
}

void SpriteBatchNode::addChild(Node* child, int zOrder, std::string_view name)
{
    addSpriteChild(child, [&] { Node::addChild(child, zOrder, name); });
}

// Appends the sprite and then, depth first, its sprite children. A sprite with children A and B,
// where A has a child A1, takes slots in the order sprite, A, A1, B. The result is false if the
// sprite or anything directly refused below it stayed out of the batch.
bool SpriteBatchNode::appendChild(Sprite* sprite)
{
    if (!sprite || !_textureAtlas)
        return false;
    // New quads go to the end whatever their z order; this flag makes the next sortAllChildren
    // move them to their proper slots.
    _reorderChildDirty = true;

    // Room first: a sprite that cannot get a slot stays out of the batch.
    if (_textureAtlas->getTotalQuads() >= _textureAtlas->getCapacity() && !increaseAtlasCapacity())
        return false;

    sprite->setBatchNode(this);
    sprite->setDirty(true);

    _descendants.push_back(sprite);
    // The list and the atlas grow in step, so the last list position is also the next free slot:
    // with three sprites batched, the fourth gets index 3.
    const auto index = static_cast<int32_t>(_descendants.size() - 1);
    sprite->setAtlasIndex(index);
    _textureAtlas->insertQuad(&sprite->getQuad(), index);

    // One child that cannot be batched does not stop its siblings; it only turns the result false.
    // A child that is not a sprite is passed over together with everything below it.
    bool allBatched = true;
    for (Node* child : sprite->getChildren())
    {
        Sprite* childSprite = spriteBatchSpriteOf(child);
        if (!childSprite || !appendChild(childSprite))
            allBatched = false;
    }
    return allBatched;
}

SpriteBatchNode* SpriteBatchNode::addSpriteWithoutQuad(Sprite* child, int z, int aTag)
{
    if (!child)
    {
        AXLOGE("{}SpriteBatchNode::addSpriteWithoutQuad: null sprite\n");
        return this;
    }
    // The z value serves twice, as the atlas index here and as the z order in the node tree below.
    child->setAtlasIndex(z);
    // Finds the first entry whose index is not below z, which keeps the list ordered by atlas
    // index. The comparison is unsigned, so an index of -1 counts as the largest value and sorts
    // behind the real ones.
    auto it =
        std::find_if(_descendants.begin(), _descendants.end(),
                     [z](const Sprite* sprite)
                     { return static_cast<uint32_t>(sprite->getAtlasIndex()) >= static_cast<uint32_t>(z); });
    _descendants.insert(it, child);
    // The qualified call bypasses this class's own addChild, which would append the sprite and
    // insert a quad for it.
    Node::addChild(child, z, aTag);
    // Children added this way keep the order they were given.
    _reorderChildDirty = false;
    return this;
}

// Puts the sprite's quad into the atlas without adding the sprite to the node tree or to
// _descendants, so sorting and removeAllChildrenWithCleanup do not reach it through those lists.
bool SpriteBatchNode::insertQuadFromSprite(Sprite* sprite, int32_t index)
{
    if (!sprite || !_textureAtlas)
        return false;
    if (index < 0)
    {
        AXLOGE("{}SpriteBatchNode::insertQuadFromSprite: index {} is negative\n", index);
        return false;
    }
    // Grows until the index fits and one slot is free. From a capacity of 29, index 50 takes two
    // steps, 40 and then 54.
    while (index >= _textureAtlas->getCapacity() ||
           _textureAtlas->getTotalQuads() >= _textureAtlas->getCapacity())
    {
        if (!increaseAtlasCapacity())
            return false;
    }
    // The atlas only inserts within the quads in use.
    if (index > _textureAtlas->getTotalQuads())
    {
        AXLOGE("{}SpriteBatchNode::insertQuadFromSprite: index {} is past the {} quads in use\n", index,
               _textureAtlas->getTotalQuads());
        return false;
    }
    sprite->setBatchNode(this);
    sprite->setAtlasIndex(index);
    _textureAtlas->insertQuad(&sprite->getQuad(), index);
    // updateTransform rewrites the quad only while the sprite is dirty, and needs the batch node
    // and atlas index set above to find its slot.
    sprite->setDirty(true);
    sprite->updateTransform();
    return true;
}

bool SpriteBatchNode::increaseAtlasCapacity()
{
    if (!_textureAtlas)
        return false;
    const int32_t quantity = spriteBatchGrownCapacity(_textureAtlas->getCapacity());
    if (!_textureAtlas->resizeCapacity(quantity))
    {
        AXLOGW(kSpriteBatchAtlasWarning);
        return false;
    }
    return true;
}

void SpriteBatchNode::reserveCapacity(int32_t newCapacity)
{
    // The capacity only ever grows here; a smaller or equal request is ignored, so quads in use
    // are not cut off.
    if (!_textureAtlas || newCapacity <= _textureAtlas->getCapacity())
        return;
    if (!_textureAtlas->resizeCapacity(newCapacity))
        AXLOGW(kSpriteBatchAtlasWarning);
}

void SpriteBatchNode::removeSpriteFromAtlas(Sprite* sprite)
{
    if (!sprite)
        return;
    auto it = std::find(_descendants.begin(), _descendants.end(), sprite);
    // A sprite refused for want of room never got a quad of its own.
    if (it != _descendants.end() && _textureAtlas)
    {
        const int32_t index = sprite->getAtlasIndex();
        if (index >= 0 && index < _textureAtlas->getTotalQuads())
            _textureAtlas->removeQuadAtIndex(index);
    }
    sprite->setBatchNode(nullptr);
    if (it != _descendants.end())
    {
        // Every later sprite moves down one slot to match the atlas after the removal. Taking out
        // index 1 of four turns 2 and 3 into 1 and 2.
        for (auto next = it + 1; next != _descendants.end(); ++next)
            (*next)->setAtlasIndex((*next)->getAtlasIndex() - 1);
        _descendants.erase(it);
    }
    // The children come after the erase because each nested call changes _descendants, which would
    // invalidate the iterator, and relies on the indices already being corrected.
    for (Node* child : sprite->getChildren())
        if (Sprite* childSprite = spriteBatchSpriteOf(child))
            removeSpriteFromAtlas(childSprite);
}

void SpriteBatchNode::removeChild(Node* child, bool cleanup)
{
    if (!child)
        return;
    if (child->getParent() != this)
    {
        AXLOGE("{}SpriteBatchNode::removeChild: {} is not a child of this batch node\n",
               child->getDescription());
        return;
    }
    // The atlas entry goes first: Node::removeChild may drop the last reference to the sprite, and
    // removeSpriteFromAtlas still has to read its index and children.
    if (Sprite* sprite = spriteBatchSpriteOf(child))
        removeSpriteFromAtlas(sprite);
    Node::removeChild(child, cleanup);
}

// The index is a position among the direct children, not an atlas index, and it can change when
// the children are sorted.
void SpriteBatchNode::removeChildAtIndex(int32_t index, bool doCleanup)
{
    if (index < 0 || static_cast<std::size_t>(index) >= _children.size())
    {
        AXLOGE("{}SpriteBatchNode::removeChildAtIndex: index {} is outside the {} children\n", index,
               _children.size());
        return;
    }
    removeChild(_children[static_cast<std::size_t>(index)], doCleanup);
}

void SpriteBatchNode::removeAllChildrenWithCleanup(bool cleanup)
{
    // The sprites are detached while they are certain to exist; removing the children below may
    // destroy them, after which the pointers in _descendants could not be followed.
    for (Sprite* sprite : _descendants)
        if (sprite)
            sprite->setBatchNode(nullptr);
    Node::removeAllChildrenWithCleanup(cleanup);
    _descendants.clear();
    if (_textureAtlas)
        _textureAtlas->removeAllQuads();
}

void SpriteBatchNode::reorderChild(Node* child, int zOrder)
{
    if (!child)
        return;
    // An unchanged z order needs no new sort, so the call ends before the node does any
    // reordering.
    if (zOrder == child->getLocalZOrder())
        return;
    Node::reorderChild(child, zOrder);
}

// ---- Atlas order --------------------------------------------------------------------

void SpriteBatchNode::sortAllChildren()
{
    if (!_reorderChildDirty)
        return;
    Node::sortAllChildren();
    // The node's sort clears the flag; it is cleared here in any case.
    if (!_children.empty())
    {
        // Every child sorts its own children before any slot is given out, because
        // updateAtlasIndex takes the children in list order and expects negative z orders first.
        for (Node* child : _children)
            if (child)
                child->sortAllChildren();
        int32_t index = 0;
        for (Node* child : _children)
            if (Sprite* sprite = spriteBatchSpriteOf(child))
                updateAtlasIndex(sprite, &index);
    }
    _reorderChildDirty = false;
}

// Numbers a subtree in drawing order: children with negative z, the sprite itself, then the other
// children. Starting at 4, a sprite with children at z -1 and z 2 gives the first child 4, itself
// 5 and the second child 6. curIndex is left at the next free slot.
void SpriteBatchNode::updateAtlasIndex(Sprite* sprite, int32_t* curIndex)
{
    bool assigned = false;
    auto assign = [&]()
    {
        const int32_t oldIndex = sprite->getAtlasIndex();
        sprite->setAtlasIndex(*curIndex);
        if (oldIndex != *curIndex)
            swap(oldIndex, *curIndex);
        ++*curIndex;
        assigned = true;
    };

    auto& children = sprite->getChildren();
    if (children.empty())
    {
        assign();
        return;
    }
    if (children.front() && children.front()->getLocalZOrder() >= 0)
        assign();
    for (Node* child : children)
    {
        Sprite* childSprite = spriteBatchSpriteOf(child);
        if (!childSprite)
            continue;
        if (!assigned && child->getLocalZOrder() >= 0)
            assign();
        updateAtlasIndex(childSprite, curIndex);
    }
    // Reached when no child made the sprite take its slot earlier, as when all of them have
    // negative z; the sprite then comes after them.
    if (!assigned)
        assign();
}

// Exchanges two slots, both quads and list entries. The caller has already given the moving sprite
// its new index, so only the displaced one is corrected here: moving 5 to 2 gives the sprite
// formerly at 2 index 5. Slots are filled in ascending order, so a displaced sprite gets its final
// place when its own turn comes.
void SpriteBatchNode::swap(int32_t oldIndex, int32_t newIndex)
{
    const auto count = static_cast<int32_t>(_descendants.size());
    // A sprite that never got a slot, or an index past the atlas, has nothing to swap.
    if (!_textureAtlas || oldIndex < 0 || newIndex < 0 || oldIndex >= count || newIndex >= count ||
        oldIndex >= _textureAtlas->getCapacity() || newIndex >= _textureAtlas->getCapacity())
        return;
    PosColorTexQuad* quads = _textureAtlas->getQuads();
    std::swap(quads[oldIndex], quads[newIndex]);
    _descendants[static_cast<std::size_t>(newIndex)]->setAtlasIndex(oldIndex);
    std::swap(_descendants[static_cast<std::size_t>(oldIndex)],
              _descendants[static_cast<std::size_t>(newIndex)]);
}

int32_t SpriteBatchNode::rebuildIndexInOrder(Sprite* parent, int32_t index)
{
    return rebuildIndexInOrderOf(parent, index);
}

// Numbers the subtree from index and returns the next free number; quads and list entries stay
// where they are. Two passes over the children split them by the sign of z, so they need not be
// sorted. From 3, a sprite with one child on each side gets 4, its children 3 and 5, and the
// result is 6.
int32_t SpriteBatchNode::rebuildIndexInOrderOf(Node* parent, int32_t index)
{
    if (!parent)
        return index;
    for (Node* child : parent->getChildren())
        if (child && child->getLocalZOrder() < 0)
            index = rebuildIndexInOrderOf(child, index);
    // The batch node itself has no quad, so it takes no number.
    if (parent != this)
    {
        Sprite* sprite = spriteBatchSpriteOf(parent);
        if (!sprite)
            return index;
        sprite->setAtlasIndex(index);
        ++index;
    }
    for (Node* child : parent->getChildren())
        if (child && child->getLocalZOrder() >= 0)
            index = rebuildIndexInOrderOf(child, index);
    return index;
}

namespace
{

// The atlas index reached by following the last (or first) child down while it is a sprite.
int32_t spriteBatchEdgeAtlasIndex(Sprite* sprite, bool last)
{
    // With -1 for a missing sprite, a caller that adds 1 arrives at slot 0.
    if (!sprite)
        return -1;
    while (!sprite->getChildren().empty())
    {
        const auto& children = sprite->getChildren();
        Sprite* next = spriteBatchSpriteOf(last ? children.back() : children.front());
        if (!next)
            break;
        sprite = next;
    }
    return sprite->getAtlasIndex();
}

} // namespace

int32_t SpriteBatchNode::highestAtlasIndexInChild(Sprite* sprite)
{
    return spriteBatchEdgeAtlasIndex(sprite, true);
}

int32_t SpriteBatchNode::lowestAtlasIndexInChild(Sprite* sprite)
{
    return spriteBatchEdgeAtlasIndex(sprite, false);
}

// Works out the slot a sprite should take from its place among its siblings, so it must already be
// in its parent's child list. Nothing is changed; a failed lookup is logged and gives 0.
int32_t SpriteBatchNode::atlasIndexForChild(Sprite* sprite, int z)
{
    if (!sprite || !sprite->getParent())
    {
        AXLOGE("{}SpriteBatchNode::atlasIndexForChild: the sprite has no parent\n");
        return 0;
    }
    Node* parent = sprite->getParent();
    const auto& siblings = parent->getChildren();
    auto it = std::find(siblings.begin(), siblings.end(), sprite);
    if (it == siblings.end())
    {
        AXLOGE("{}SpriteBatchNode::atlasIndexForChild: the sprite is not among its parent's children\n");
        return 0;
    }
    const bool first = it == siblings.begin();
    Sprite* previous = first ? nullptr : spriteBatchSpriteOf(*(it - 1));

    // Directly under the batch node there is no parent quad to consider: the slot follows the end
    // of the previous sibling's subtree.
    if (parent == this)
        return first ? 0 : highestAtlasIndexInChild(previous) + 1;

    Sprite* parentSprite = spriteBatchSpriteOf(parent);
    if (!parentSprite || (!first && !previous))
    {
        AXLOGE("{}SpriteBatchNode::atlasIndexForChild: the sprite's parent or neighbour is not a sprite\n");
        return 0;
    }
    // With no earlier sibling, a negative z takes the parent's own slot, so that the parent moves
    // up behind it; otherwise the slot right after the parent is used.
    if (first)
        return z < 0 ? parentSprite->getAtlasIndex() : parentSprite->getAtlasIndex() + 1;
    if ((previous->getLocalZOrder() < 0 && z < 0) || (previous->getLocalZOrder() >= 0 && z >= 0))
        return highestAtlasIndexInChild(previous) + 1;
    // The previous sibling lies on the other side of the parent. With the parent at 7, a previous
    // child at z -1 in slot 6 and a new one at z 0, the answer is 8.
    return parentSprite->getAtlasIndex() + 1;
}

// ---- Drawing ------------------------------------------------------------------------

void SpriteBatchNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (!_visible)
        return;
    // Slots must be in drawing order before draw hands the quads over. The children are not
    // visited one by one; their quads reach the screen through the batch's command.
    sortAllChildren();
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    if (!isVisitableByVisitingCamera())
        return;
    Director* director = _director ? _director : Director::getInstance();
    director->pushMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
    director->loadMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW, _modelViewTransform);
    draw(renderer, _modelViewTransform, flags);
    director->popMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
}

void SpriteBatchNode::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    if (!_textureAtlas || _textureAtlas->getTotalQuads() == 0)
        return;
    // Dirty sprites write their quads into the atlas here, so this has to happen before the
    // command is given the quads.
    for (Node* child : _children)
        if (child)
            child->updateTransform();
    if (!renderer || !_programState)
        return;

    Director* director = _director ? _director : Director::getInstance();
    const Mat4& projection = director->getMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);
    // The uniform carries the projection alone; the model-view transform travels with the command,
    // since the quads are kept in the batch node's space.
    _programState->setUniform(_mvpMatrixLocation, projection.m, sizeof(projection.m));

    Texture2D* texture = _textureAtlas->getTexture();
    _quadCommand.init(_globalZOrder, texture ? texture->getBackendTexture() : nullptr, _blendFunc,
                      _textureAtlas->getQuads(), static_cast<std::size_t>(_textureAtlas->getTotalQuads()),
                      transform, flags);
    // The renderer receives the address of a member that is filled again on each draw, so the node
    // and its atlas must stay alive until the queued command has been processed.
    renderer->addCommand(&_quadCommand);
}

} // namespace ax
