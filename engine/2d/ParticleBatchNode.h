#pragma once

#include "engine/2d/Node.h"
#include "engine/2d/TextureProtocol.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/backend/ProgramState.h"

#include <cstdint>
#include <string_view>

namespace ax
{

class ParticleSystem;
class Renderer;
class Texture2D;
class TextureAtlas;

// Draws particle systems that share one texture with a single draw: every child writes its
// particles into its own block of totalParticles quads of the batch's atlas, children laid
// out one after the other in child order (sorted by local z order).
//
// - Children must be particle systems; anything else is refused with an error line.
// - Adding a child grows the atlas to fit. When it cannot grow the child is refused with a
//   warning and stays stand-alone; the other children's quads stay as they were.
// - A child in the batch has no quads of its own; leaving the batch gives them back.
// - Children are not visited: the batch draws their quads. Main thread only.
class ParticleBatchNode : public Node, public TextureProtocol
{
public:
    static constexpr int DEFAULT_CAPACITY = 500;

    static ParticleBatchNode* create(std::string_view imageFile, int capacity = DEFAULT_CAPACITY);
    static ParticleBatchNode* createWithTexture(Texture2D* texture, int capacity = DEFAULT_CAPACITY);

    ParticleBatchNode() = default;
    ~ParticleBatchNode() override;

    bool initWithTexture(Texture2D* texture, int capacity);
    bool initWithFile(std::string_view imageFile, int capacity);

    // The short forms lead to the name form, so that every child gets batched.
    void addChild(Node* child) override;
    void addChild(Node* child, int zOrder) override;
    void addChild(Node* child, int zOrder, std::string_view name) override;
    void addChild(Node* child, int zOrder, int tag) override;
    // Makes room for the system's quads at index (0 up to the quads in use) and records it
    // as the system's atlas index. False, with the atlas unchanged, when the index lies
    // outside or the atlas cannot grow.
    bool insertChild(ParticleSystem* system, int index);
    void removeChild(Node* child, bool cleanup) override;
    void removeChildAtIndex(int index, bool cleanup);
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void reorderChild(Node* child, int zOrder) override;
    // Blanks the positions of one atlas quad (out of range: nothing).
    void disableParticle(int particleIndex);

    using Node::draw;
    using Node::visit;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;

    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    void setTextureAtlas(TextureAtlas* atlas);

    // TextureProtocol
    Texture2D* getTexture() const override;
    void setTexture(Texture2D* texture) override;
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    CustomCommand& getCustomCommand() { return _customCommand; }

private:
    template <typename AddToTree>
    void addSystem(Node* child, int zOrder, AddToTree&& addToTree);
    // Grows the atlas to hold amount more quads than it has in use: into a new atlas that
    // replaces the old one only once it exists. False, with the warning, when it cannot.
    bool makeRoom(int amount);
    void updateAllAtlasIndexes();
    // Gives the children orders of arrival that follow the list, so a sort keeps it.
    void keepChildOrder();
    void refreshBlendFunc();
    void ensureProgramState();

    TextureAtlas* _textureAtlas = nullptr;
    BlendFunc _blendFunc{backend::BlendFactor::ONE, backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
    CustomCommand _customCommand;
    backend::UniformLocation _mvpMatrixLocation;
    backend::UniformLocation _textureLocation;
    bool _programStateTried = false;
    // The atlas capacity the command's buffers were made for.
    int _bufferCapacity = -1;
};

} // namespace ax
