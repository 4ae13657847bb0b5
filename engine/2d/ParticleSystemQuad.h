#pragma once

#include "engine/2d/ParticleSystem.h"
#include "engine/renderer/QuadCommand.h"
#include "engine/renderer/backend/ProgramState.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ax
{

class EventCustom;
class Renderer;
class SpriteFrame;

// The drawable particle system: every live particle becomes one textured, coloured, rotated
// quad, submitted in one quad command.
//
// - Quads and indices are preallocated for totalParticles and rewritten every step.
// - setTotalParticles keeps the old arrays and size when the larger ones cannot be had.
class ParticleSystemQuad : public ParticleSystem
{
public:
    static ParticleSystemQuad* create();
    static ParticleSystemQuad* create(std::string_view plistFile);
    static ParticleSystemQuad* create(const ValueMap& dictionary);
    static ParticleSystemQuad* createWithTotalParticles(int numberOfParticles);

    ParticleSystemQuad() = default;
    ~ParticleSystemQuad() override;

    std::string getDescription() const override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void updateParticleQuads() override;
    // In a batch the size is fixed (the batch lays out its children's quads by it): a change,
    // here or through initWithTotalParticles, is refused with a warning.
    void setTotalParticles(int totalParticles) override;
    bool initWithTotalParticles(int numberOfParticles) override;
    // Joining a batch moves the quads into the batch's atlas; leaving it allocates them again
    // and takes the batch's texture.
    void setBatchNode(ParticleBatchNode* batchNode) override;
    void setTexture(Texture2D* texture) override;

    // rect in points.
    void setTextureWithRect(Texture2D* texture, const Rect& rect);
    void setDisplayFrame(SpriteFrame* spriteFrame);
    void listenRendererRecreated(EventCustom* event);

    const PosColorTexQuad* getQuads() const { return _quads; }
    const uint16_t* getIndices() const { return _indices; }

protected:
    bool allocMemory();
    void initIndices();
    void initTexCoordsWithRect(const Rect& rect);
    // The quads particles write to: the own ones, or this system's block of the batch atlas
    // (null when the block does not lie inside the atlas).
    PosColorTexQuad* targetQuads() const;
    void updateAnimationTexCoords(PosColorTexQuad* quads);
    void ensureProgramState();
    // A batch that went while this system was linked to it, not its child, took the system's
    // quads with it: the system takes quads of its own again.
    void regainQuadsOfAGoneBatch();

    PosColorTexQuad* _quads = nullptr;
    uint16_t* _indices = nullptr;
    QuadCommand _quadCommand;
    backend::UniformLocation _mvpMatrixLocation;
    backend::UniformLocation _textureLocation;
    bool _programStateTried = false;
    // The quads live in a batch's atlas.
    bool _quadsInBatch = false;
};

} // namespace ax
