#pragma once

#include "engine/renderer/backend/opengl/CommandBufferGL.h"

namespace ax::backend
{

// The command buffer of OpenGL ES 2 contexts, where instancing comes from extensions.
class CommandBufferGLES2 : public CommandBufferGL
{
public:
    CommandBufferGLES2();

    // Draws nothing without an instanced-draw extension.
    void drawElementsInstanced(PrimitiveType primitiveType, IndexFormat indexType, std::size_t count,
                               std::size_t offset, int instanceCount, bool wireframe = false) override;
    void bindInstanceAttributes(const ProgramGL* program, AttributeLocationSet& usedLocations) const override;

    bool hasInstancing() const
    {
        return _drawElementsInstanced != nullptr && _vertexAttribDivisor != nullptr;
    }

    using GenericFunction = void (*)();

protected:
    void resetVertexAttribDivisor(uint32_t location) const override;

private:
    // The extension entry points, cast back to their types where they are called.
    GenericFunction _drawElementsInstanced = nullptr;
    GenericFunction _vertexAttribDivisor = nullptr;
    // Locations left with divisor 1 (the state cache would call the core entry point).
    mutable AttributeLocationSet _divisorLocations;
};

} // namespace ax::backend
