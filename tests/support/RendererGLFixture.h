/*
 * Gives renderer tests an initialised renderer on top of the context that BackendGLFixture sets
 * up. SetUp works in a fixed order: base fixture, renderer, texture, then program state, because
 * newProgramState binds the texture already held in _texture. Tests can pair the quads from
 * makeQuads with _programState, or with further states from newProgramState. TearDown gives these
 * objects back before the base fixture's own teardown runs.
 */
#pragma once

#include "tests/support/BackendGLFixture.h"

#include "engine/base/Mat4.h"
#include "engine/renderer/QuadCommand.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/backend/DriverBase.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramManager.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/Texture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace vorn::test
{

// A fresh GL context with an initialised renderer drawing to the 64x64 window, a white 1x1
// texture and a position-texture-colour program state with an identity MVP matrix.
class RendererGLFixture : public BackendGLFixture
{
protected:
    void SetUp() override
    {
        // A fatal assertion returns only from the function it sits in. The macro makes this SetUp
        // return as well, so no renderer is built on a base that failed.
        ASSERT_NO_FATAL_FAILURE(BackendGLFixture::SetUp());
        _renderer = std::make_unique<ax::Renderer>();
        _renderer->init();
        _renderer->setViewPort(0, 0, 64, 64);

        ax::backend::TextureDescriptor descriptor;
        descriptor.width = 1;
        descriptor.height = 1;
        descriptor.samplerDescriptor.magFilter = ax::backend::SamplerFilter::NEAREST;
        descriptor.samplerDescriptor.minFilter = ax::backend::SamplerFilter::NEAREST;
        _texture = static_cast<ax::backend::Texture2DBackend*>(
            ax::backend::DriverBase::getInstance()->newTexture(descriptor));
        ASSERT_NE(_texture, nullptr);
        const uint8_t white[4] = {255, 255, 255, 255};
        _texture->updateData(white, 1, 1, 0);

        _programState = newProgramState();
        ASSERT_NE(_programState, nullptr);
    }

    // GoogleTest runs TearDown even after a fatal failure in SetUp, so either pointer may still be
    // null here.
    void TearDown() override
    {
        if (_programState)
            _programState->release();
        if (_texture)
            _texture->release();
        // Left to its destructor, the unique_ptr would free the renderer only with the fixture
        // object, after the base TearDown has already run.
        _renderer.reset();
        BackendGLFixture::TearDown();
    }

    // Returns null when there is no program for the type. The caller owns the new state and must
    // release it, as TearDown does for _programState.
    ax::backend::ProgramState*
    newProgramState(uint32_t type = ax::backend::ProgramType::POSITION_TEXTURE_COLOR)
    {
        auto* program = ax::backend::ProgramManager::getInstance()->getBuiltinProgram(type);
        if (!program)
            return nullptr;
        auto* state = new ax::backend::ProgramState(program);
        const ax::Mat4 identity;
        state->setUniform(state->getUniformLocation(ax::backend::Uniform::MVP_MATRIX), identity.m,
                          sizeof(identity.m));
        state->setTexture(_texture);
        state->updateBatchId();
        return state;
    }

    // count quads spread over the whole viewport in clip space, all in one colour.
    static std::vector<ax::PosColorTexQuad> makeQuads(std::size_t count, ax::Color4B color)
    {
        std::vector<ax::PosColorTexQuad> quads(count);
        for (auto& quad : quads)
        {
            // Corners go lower left, lower right, upper left, upper right. With x and y from -1 to
            // 1 and a 64x64 viewport, each quad covers all 4096 pixels.
            const float xy[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
            for (int i = 0; i < 4; ++i)
            {
                quad.vertices[i].position = ax::Vec3(xy[i][0], xy[i][1], 0.0f);
                quad.vertices[i].color = color;
                // All four corners share the texture's centre, so the sampled point is the same
                // across the quad.
                quad.vertices[i].texCoord = {0.5f, 0.5f};
            }
        }
        return quads;
    }

    std::unique_ptr<ax::Renderer> _renderer;
    // Raw pointers that TearDown must release; no destructor does it.
    ax::backend::Texture2DBackend* _texture = nullptr;
    ax::backend::ProgramState* _programState = nullptr;
};

} // namespace vorn::test
