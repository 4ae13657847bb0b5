/*
 * Draws many particle systems with one command, out of one shared texture atlas. Each child owns
 * an unbroken run of quads that starts at its atlas index and is as long as its total particle
 * count; the runs follow the order of _children, which is sorted by z. Adding, removing and
 * reordering therefore change the child list, the quads and the indexes together. The draw uploads
 * the quads in use, and rebuilds the GPU buffers when the atlas capacity has changed.
 */
#include "engine/2d/ParticleBatchNode.h"

#include "engine/2d/ParticleSystem.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/renderer/QuadCommand.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/Texture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace ax
{

namespace
{

constexpr const char* kParticleBatchAtlasWarning = "{}axon: WARNING: Not enough memory to resize the atlas\n";

// Gives null for a null node as well as for one of another type, so callers need a single test.
ParticleSystem* particleBatchSystemOf(Node* node)
{
    return dynamic_cast<ParticleSystem*>(node);
}

} // namespace

ParticleBatchNode* ParticleBatchNode::create(std::string_view imageFile, int capacity)
{
    auto* batch = new ParticleBatchNode();
    if (batch->initWithFile(imageFile, capacity))
    {
        batch->autorelease();
        return batch;
    }
    delete batch;
    return nullptr;
}

ParticleBatchNode* ParticleBatchNode::createWithTexture(Texture2D* texture, int capacity)
{
    auto* batch = new ParticleBatchNode();
    if (batch->initWithTexture(texture, capacity))
    {
        batch->autorelease();
        return batch;
    }
    delete batch;
    return nullptr;
}

ParticleBatchNode::~ParticleBatchNode()
{
    // Children that outlive the batch go back to drawing themselves.
    for (Node* child : _children)
        if (ParticleSystem* system = particleBatchSystemOf(child))
            system->setBatchNode(nullptr);
    _customCommand.getPipelineDescriptor().programState = nullptr;
    if (_textureAtlas)
        _textureAtlas->release();
}

// The new atlas is set up before the old one is let go, so a failure leaves the batch as it was.
// The node keeps the reference that new gives and releases it in the destructor.
bool ParticleBatchNode::initWithTexture(Texture2D* texture, int capacity)
{
    auto* atlas = new TextureAtlas();
    if (!atlas->initWithTexture(texture, capacity))
    {
        AXLOGW("{}ParticleBatchNode: can't make an atlas of {} quads\n", capacity);
        atlas->release();
        return false;
    }
    if (_textureAtlas)
        _textureAtlas->release();
    _textureAtlas = atlas;
    _customCommand.setDrawType(CustomCommand::DrawType::ELEMENT);
    _customCommand.setPrimitiveType(CustomCommand::PrimitiveType::TRIANGLE);
    // The capacity counts quads, not children, so it is a rough hint: 5000 reserves 1024 places
    // and a negative value none. The list can still grow past it.
    _children.reserve(static_cast<size_t>(std::max(0, std::min(capacity, 1024))));
    _blendFunc = {backend::BlendFactor::ONE, backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
    refreshBlendFunc();
    return true;
}

bool ParticleBatchNode::initWithFile(std::string_view imageFile, int capacity)
{
    auto* director = Director::getInstance();
    TextureCache* cache = director ? director->getTextureCache() : nullptr;
    Texture2D* texture = cache ? cache->addImage(imageFile) : nullptr;
    // A failed load is logged but does not end the set-up; the null texture goes on to
    // initWithTexture, whose result decides.
    if (!texture)
        AXLOGW("{}ParticleBatchNode: can't load the texture \"{}\"; the batch has none\n", imageFile);
    return initWithTexture(texture, capacity);
}

void ParticleBatchNode::setTextureAtlas(TextureAtlas* atlas)
{
    if (atlas == _textureAtlas)
        return;
    if (atlas)
        atlas->retain();
    if (_textureAtlas)
        _textureAtlas->release();
    _textureAtlas = atlas;
    // No atlas has a capacity of -1, so the next draw rebuilds the buffers and uploads the quads
    // even when the new atlas is as large as the old one.
    _bufferCapacity = -1;
}

Texture2D* ParticleBatchNode::getTexture() const
{
    return _textureAtlas ? _textureAtlas->getTexture() : nullptr;
}

void ParticleBatchNode::setTexture(Texture2D* texture)
{
    if (!_textureAtlas)
        return;
    _textureAtlas->setTexture(texture);
    refreshBlendFunc();
}

// Passes the texture to the program state, if there is one yet, and fits the blending to its
// alpha. Only the premultiplied default pair is replaced, by its counterpart for straight alpha;
// another blend function set by the caller is left alone.
void ParticleBatchNode::refreshBlendFunc()
{
    Texture2D* texture = getTexture();
    if (!texture)
        return;
    if (_programState)
        updateProgramStateTexture(texture);
    if (!texture->hasPremultipliedAlpha() && _blendFunc.src == backend::BlendFactor::ONE &&
        _blendFunc.dst == backend::BlendFactor::ONE_MINUS_SRC_ALPHA)
        _blendFunc = {backend::BlendFactor::SRC_ALPHA, backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
}

// Called from draw, so the program is first asked for when there is something to draw. The attempt
// is recorded before its result is known: after a failure later frames neither retry nor log
// again, and draw gives up on the null state.
void ParticleBatchNode::ensureProgramState()
{
    if (_programStateTried)
        return;
    _programStateTried = true;
    if (!setProgramStateWithRegistry(backend::ProgramType::POSITION_TEXTURE_COLOR, getTexture(), true) ||
        !_programState)
    {
        AXLOGW("{}ParticleBatchNode: no program state for the quad program\n");
        return;
    }
    _customCommand.getPipelineDescriptor().programState = _programState;
    _programState->validateSharedVertexLayout(backend::VertexLayoutType::POS3_COLOR_TEX);
    updateProgramStateTexture(getTexture());
    _mvpMatrixLocation = _programState->getUniformLocation("u_MVPMatrix");
    _textureLocation = _programState->getUniformLocation("u_tex0");
}

// ---- Children -----------------------------------------------------------------------

void ParticleBatchNode::addChild(Node* child)
{
    if (!child)
    {
        AXLOGE("{}ParticleBatchNode::addChild: null child\n");
        return;
    }
    // A copy: the child's own name must not be read while it is being set.
    const std::string name = child->getName();
    addChild(child, child->getLocalZOrder(), name);
}

void ParticleBatchNode::addChild(Node* child, int zOrder)
{
    if (!child)
    {
        AXLOGE("{}ParticleBatchNode::addChild: null child\n");
        return;
    }
    const std::string name = child->getName();
    addChild(child, zOrder, name);
}

// This form and the one with a tag differ only in the Node::addChild they wrap; addSystem does the
// checks and the atlas work for both.
void ParticleBatchNode::addChild(Node* child, int zOrder, std::string_view name)
{
    addSystem(child, zOrder, [&] { Node::addChild(child, zOrder, name); });
}

void ParticleBatchNode::addChild(Node* child, int zOrder, int tag)
{
    addSystem(child, zOrder, [&] { Node::addChild(child, zOrder, tag); });
}

// Takes a child in steps whose order matters: checks and atlas room first, while nothing has
// changed yet, then the tree, then the place in the z order, then the run of quads. The batch is
// made known to the system last, when its atlas index is already set.
template <typename AddToTree>
void ParticleBatchNode::addSystem(Node* child, int zOrder, AddToTree&& addToTree)
{
    if (refuseChild(this, child, "ParticleBatchNode::addChild"))
        return;
    ParticleSystem* system = particleBatchSystemOf(child);
    if (!system)
    {
        AXLOGE("{}ParticleBatchNode::addChild: a particle batch takes only particle systems, not {}\n",
               child->getDescription());
        return;
    }
    if (!_textureAtlas)
    {
        AXLOGE("{}ParticleBatchNode::addChild: the batch has no atlas\n");
        return;
    }
    // Room first: a child that does not fit is not added at all.
    if (!makeRoom(system->getTotalParticles()))
        return;

    // One command draws the whole batch with one blend function, so the first child decides it for
    // those that follow.
    if (_children.empty())
        setBlendFunc(system->getBlendFunc());
    // After the children of equal z, before the first of greater z.
    const auto position = std::find_if(_children.begin(), _children.end(),
                                       [&](Node* n) { return n->getLocalZOrder() > zOrder; });
    // Kept as a number because addToTree may reallocate _children and leave the iterator dangling.
    // With z values 0, 1, 1, 3 a new child of z 1 gets place 3.
    const size_t at = static_cast<size_t>(position - _children.begin());

    addToTree();
    // The node appends; the child moves to its place in the z order.
    auto it = std::find(_children.begin(), _children.end(), child);
    // If the base class did not take the child, there is no place to give it and no quads to
    // assign.
    if (it == _children.end())
        return;
    _children.erase(it);
    _children.insert(_children.begin() + static_cast<std::ptrdiff_t>(at), child);
    keepChildOrder();

    int atlasIndex = 0;
    if (at > 0)
    {
        // The new run begins where the previous child's ends: after a system at 100 with 50
        // particles it starts at 150. The cast holds because addSystem admits only particle
        // systems.
        auto* previous = static_cast<ParticleSystem*>(_children[at - 1]);
        atlasIndex = previous->getAtlasIndex() + previous->getTotalParticles();
    }
    insertChild(system, atlasIndex);
    system->setBatchNode(this);
}

// Makes sure that amount more quads fit, growing the atlas to exactly the number needed. Quads in
// use keep their places, so the children's atlas indexes stay valid. On failure it returns false
// and the present atlas is unchanged.
bool ParticleBatchNode::makeRoom(int amount)
{
    if (!_textureAtlas)
        return false;
    // Summed in 64 bits, so a huge particle count can't wrap round and pass the capacity test.
    const int64_t needed = int64_t{_textureAtlas->getTotalQuads()} + std::max(0, amount);
    if (needed <= _textureAtlas->getCapacity())
        return true;
    if (needed > TextureAtlas::MAX_CAPACITY)
    {
        AXLOGW(kParticleBatchAtlasWarning);
        return false;
    }
    // The atlas empties itself when a resize fails, which would leave the other children
    // writing outside it: the new atlas replaces the old one only once it exists.
    auto* grown = new TextureAtlas();
    if (!grown->initWithTexture(_textureAtlas->getTexture(), static_cast<int32_t>(needed)))
    {
        grown->release();
        AXLOGW(kParticleBatchAtlasWarning);
        return false;
    }
    const int32_t used = _textureAtlas->getTotalQuads();
    if (used > 0)
    {
        std::memcpy(static_cast<void*>(grown->getQuads()), _textureAtlas->getQuads(),
                    static_cast<size_t>(used) * sizeof(PosColorTexQuad));
        grown->increaseTotalQuadsWith(used);
    }
    // Released only now, since its quads and texture were read above. The grown atlas has a larger
    // capacity than the old one, which is how draw notices that its buffers no longer fit.
    _textureAtlas->release();
    _textureAtlas = grown;
    return true;
}

// Gives the system its run of quads at index. The child must already stand in _children at the
// matching place, because the closing renumbering works out the indexes from that list.
bool ParticleBatchNode::insertChild(ParticleSystem* system, int index)
{
    if (!system || !_textureAtlas)
        return false;
    const int amount = std::max(0, system->getTotalParticles());
    // An index equal to the number of quads in use is valid and means appending at the end.
    if (index < 0 || index > _textureAtlas->getTotalQuads())
    {
        AXLOGE("{}ParticleBatchNode::insertChild: index {} is outside the {} quads in use\n", index,
               _textureAtlas->getTotalQuads());
        return false;
    }
    if (!makeRoom(amount))
        return false;
    system->setAtlasIndex(index);
    const int32_t capacity = _textureAtlas->getCapacity();
    // Blanks the last slots of the atlas. After makeRoom they can't overlap quads in use: with 100
    // used, 50 wanted and a capacity of 150, slots 100 to 149 are cleared.
    _textureAtlas->fillWithEmptyQuadsFromIndex(capacity - amount, amount);
    if (index + amount != _textureAtlas->getTotalQuads())
        _textureAtlas->moveQuadsFromIndex(index, index + amount);
    _textureAtlas->increaseTotalQuadsWith(amount);
    updateAllAtlasIndexes();
    return true;
}

// Does nothing for a node that is not a child here. The quads go and the batch pointer is cleared
// before the base call, which may release the child; the systems left are renumbered afterwards.
void ParticleBatchNode::removeChild(Node* child, bool cleanup)
{
    if (!child || std::find(_children.begin(), _children.end(), child) == _children.end())
        return;
    ParticleSystem* system = particleBatchSystemOf(child);
    if (system && _textureAtlas)
    {
        const int amount = std::max(0, system->getTotalParticles());
        _textureAtlas->removeQuadsAtIndex(system->getAtlasIndex(), amount);
        // The total has already shrunk, so this clears the slots just freed at the end. When the
        // middle one of three systems of 100 is removed, slots 200 to 299 are blanked.
        _textureAtlas->fillWithEmptyQuadsFromIndex(_textureAtlas->getTotalQuads(), amount);
        system->setBatchNode(nullptr);
    }
    Node::removeChild(child, cleanup);
    updateAllAtlasIndexes();
}

void ParticleBatchNode::removeChildAtIndex(int index, bool cleanup)
{
    if (index < 0 || static_cast<size_t>(index) >= _children.size())
    {
        AXLOGE("{}ParticleBatchNode::removeChildAtIndex: no child at {} of {}\n", index, _children.size());
        return;
    }
    removeChild(_children[static_cast<size_t>(index)], cleanup);
}

void ParticleBatchNode::removeAllChildrenWithCleanup(bool cleanup)
{
    // The batch pointers must be cleared while the children are still in the list; the base call
    // drops them. The quads are then emptied in one go, with no shifting of runs.
    for (Node* child : _children)
        if (ParticleSystem* system = particleBatchSystemOf(child))
            system->setBatchNode(nullptr);
    Node::removeAllChildrenWithCleanup(cleanup);
    if (_textureAtlas)
        _textureAtlas->removeAllQuads();
}

// Moves a child behind the others of its new z value, and its run of quads with it. When its place
// in the list stays the same, only the z value is updated.
void ParticleBatchNode::reorderChild(Node* child, int zOrder)
{
    if (!child)
        return;
    const auto found = std::find(_children.begin(), _children.end(), child);
    if (found == _children.end())
    {
        AXLOGE("{}ParticleBatchNode::reorderChild: not a child of this batch\n");
        return;
    }
    if (child->getLocalZOrder() == zOrder)
    {
        child->updateLocalZOrder(zOrder);
        return;
    }
    const size_t oldIndex = static_cast<size_t>(found - _children.begin());
    // Stays at the end if no child has a greater z.
    size_t newIndex = _children.size();
    for (size_t i = 0; i < _children.size(); ++i)
    {
        if (_children[i]->getLocalZOrder() > zOrder)
        {
            newIndex = i;
            break;
        }
    }
    // The place was found with the child still in the list, and taking it out shifts later places
    // down by one. With z values 0, 1, 2, moving the first to z 1 finds place 2, which becomes 1.
    if (oldIndex < newIndex)
        --newIndex;
    if (oldIndex != newIndex)
    {
        _children.erase(found);
        _children.insert(_children.begin() + static_cast<std::ptrdiff_t>(newIndex), child);
        keepChildOrder();
        auto* system = static_cast<ParticleSystem*>(child);
        // Read before the renumbering overwrites it, because the quads still lie at the old index
        // when they are moved.
        const int oldAtlasIndex = system->getAtlasIndex();
        updateAllAtlasIndexes();
        if (_textureAtlas)
            _textureAtlas->moveQuadsFromIndex(oldAtlasIndex, std::max(0, system->getTotalParticles()),
                                              system->getAtlasIndex());
        system->updateWithNoTime();
    }
    child->updateLocalZOrder(zOrder);
}

// Sets each index to the sum of the particle counts before it: systems of 100, 50 and 30 start at
// 0, 100 and 150. No quads are moved here; callers have to keep the atlas contents in step.
void ParticleBatchNode::updateAllAtlasIndexes()
{
    int index = 0;
    for (Node* child : _children)
    {
        if (ParticleSystem* system = particleBatchSystemOf(child))
        {
            system->setAtlasIndex(index);
            index += std::max(0, system->getTotalParticles());
        }
    }
}

// Renews the arrival numbers in list order, so that children of equal z keep their present order
// if they are sorted again, and clears the flag that asks for such a sort.
void ParticleBatchNode::keepChildOrder()
{
    for (Node* child : _children)
        child->updateOrderOfArrival();
    _reorderChildDirty = false;
}

// Takes an index into the whole atlas, not into one system's run. Putting all four corners at x 0
// and y 0 leaves a quad without area, which draws nothing yet keeps its slot, so no other index
// changes.
void ParticleBatchNode::disableParticle(int particleIndex)
{
    if (!_textureAtlas || particleIndex < 0 || particleIndex >= _textureAtlas->getCapacity())
        return;
    PosColorTexQuad& quad = _textureAtlas->getQuads()[particleIndex];
    for (PosColorTexVertex& v : quad.vertices)
    {
        v.position.x = 0.0f;
        v.position.y = 0.0f;
    }
}

// ---- Drawing ------------------------------------------------------------------------

void ParticleBatchNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (!_visible)
        return;
    // Runs ahead of the camera test, so the transform is processed even when the visiting camera
    // skips this node.
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    if (!isVisitableByVisitingCamera())
        return;
    Director* director = _director ? _director : Director::getInstance();
    director->pushMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
    director->loadMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW, _modelViewTransform);
    // The children are not visited: their particles are already in the atlas and go out with this
    // single draw.
    draw(renderer, _modelViewTransform, flags);
    director->popMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
}

void ParticleBatchNode::draw(Renderer* renderer, const Mat4& transform, uint32_t /*flags*/)
{
    if (!_textureAtlas || _textureAtlas->getTotalQuads() == 0 || !renderer)
        return;
    ensureProgramState();
    if (!_programState)
        return;
    _customCommand.init(_globalZOrder, _blendFunc);
    Director* director = _director ? _director : Director::getInstance();
    Mat4 mvp;
    // Projection times model-view, so the vertices are taken to be in the batch's own space.
    Mat4::multiply(director->getMatrix(MatrixStackType::MATRIX_STACK_PROJECTION), transform, &mvp);
    _programState->setUniform(_mvpMatrixLocation, mvp.m, sizeof(mvp.m));

    const int32_t capacity = _textureAtlas->getCapacity();
    const int32_t total = _textureAtlas->getTotalQuads();
    if (_textureAtlas->isDirty() || capacity != _bufferCapacity)
    {
        if (capacity != _bufferCapacity)
        {
            // Indices of 32 bits numbered by quad, so that every quad of a large batch is
            // reached by one draw.
            const size_t quads = static_cast<size_t>(capacity);
            // Sized for the full capacity, not for the quads in use, so particles can come and go
            // without new buffers.
            _customCommand.createVertexBuffer(sizeof(PosColorTexVertex), quads * 4,
                                              CustomCommand::BufferUsage::DYNAMIC);
            _customCommand.createIndexBuffer(CustomCommand::IndexFormat::U_INT, quads * 6,
                                             CustomCommand::BufferUsage::STATIC);
            std::vector<uint32_t> indices(quads * 6);
            for (size_t q = 0; q < quads; ++q)
            {
                const auto base = static_cast<uint32_t>(q * 4);
                uint32_t* out = indices.data() + q * 6;
                // Two triangles share the edge between corners 1 and 2. Quad 1 gets the indices 4,
                // 5, 6 and 7, 6, 5.
                out[0] = base;
                out[1] = base + 1;
                out[2] = base + 2;
                out[3] = base + 3;
                out[4] = base + 2;
                out[5] = base + 1;
            }
            _customCommand.updateIndexBuffer(indices.data(), indices.size() * sizeof(uint32_t));
            _bufferCapacity = capacity;
        }
        // Also needed right after a rebuild, as the new vertex buffer holds no quads yet. Just the
        // part in use is sent.
        _customCommand.updateVertexBuffer(_textureAtlas->getQuads(),
                                          static_cast<size_t>(total) * sizeof(PosColorTexQuad));
    }
    // Six indices per quad: 200 quads in use draw 1200 indices, and the rest of the index buffer
    // is left out.
    _customCommand.setIndexDrawInfo(0, static_cast<uint32_t>(total) * 6);
    renderer->addCommand(&_customCommand);
}

} // namespace ax
