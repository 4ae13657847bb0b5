/*
 * Turns a pipeline descriptor into OpenGL blend and colour-mask state, and holds the program its
 * program state names. The update first swaps the held program, then passes the blend descriptor
 * on to the current state cache. The pipeline owns one reference to the held program, dropped on a
 * swap or in the destructor.
 */
#include "engine/renderer/backend/opengl/RenderPipelineGL.h"

#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/opengl/GLStateCache.h"
#include "engine/renderer/backend/opengl/ProgramGL.h"
#include "engine/renderer/backend/opengl/UtilsGL.h"

#include <epoxy/gl.h>

namespace ax::backend
{

RenderPipelineGL::~RenderPipelineGL()
{
    if (_programGL)
        _programGL->release();
}

void RenderPipelineGL::update(const RenderTarget* renderTarget, const PipelineDescriptor& descriptor)
{
    (void)renderTarget;
    // Without a program state the program of an earlier update stays held; blending is applied
    // either way.
    if (descriptor.programState)
    {
        auto* program = static_cast<ProgramGL*>(descriptor.programState->getProgram());
        // An unchanged program keeps the single reference already held, so repeated updates do not
        // pile up retains.
        if (program != _programGL)
        {
            if (program)
                program->retain();
            if (_programGL)
                _programGL->release();
            _programGL = program;
        }
    }
    updateBlendState(descriptor.blendDescriptor);
}

void RenderPipelineGL::updateBlendState(const BlendDescriptor& descriptor)
{
    GLStateCache& cache = GLStateCache::current();
    if (descriptor.blendEnabled)
    {
        cache.enable(GL_BLEND);
        cache.blendEquationSeparate(UtilsGL::toGLBlendOperation(descriptor.rgbBlendOperation),
                                    UtilsGL::toGLBlendOperation(descriptor.alphaBlendOperation));
        cache.blendFuncSeparate(UtilsGL::toGLBlendFactor(descriptor.sourceRGBBlendFactor),
                                UtilsGL::toGLBlendFactor(descriptor.destinationRGBBlendFactor),
                                UtilsGL::toGLBlendFactor(descriptor.sourceAlphaBlendFactor),
                                UtilsGL::toGLBlendFactor(descriptor.destinationAlphaBlendFactor));
    }
    else
    {
        cache.disable(GL_BLEND);
    }
    // Bits 0 to 3 are red, green, blue and alpha: a mask of 7 writes the colour and leaves alpha
    // alone. It applies with blending off too.
    const auto mask = static_cast<uint32_t>(descriptor.writeMask);
    cache.colorMask((mask & 1u) != 0, (mask & 2u) != 0, (mask & 4u) != 0, (mask & 8u) != 0);
}

} // namespace ax::backend
