/*
 * Checks how a GL render target tracks and applies its attachments, by counting GL calls and
 * reading the state back from GL. Setting an attachment only marks it dirty; bindFrameBuffer
 * followed by update attaches what is dirty and clears the flags. The tests cover a first and a
 * repeated pass, changes to single attachments, and the default target, which attaches nothing.
 * Reference counts are followed as well, since a target holds its textures until it is released.
 */
#include "engine/renderer/backend/opengl/RenderTargetGL.h"

#include "engine/renderer/backend/opengl/DriverGL.h"
#include "engine/renderer/backend/opengl/GLStateCache.h"
#include "engine/renderer/backend/opengl/Texture2DGL.h"
#include "tests/support/GLCallCounter.h"
#include "tests/support/GLTestFixtures.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

using namespace ax::backend;
using vorn::test::GLCallCounter;

class RenderTargetGLTest : public vorn::test::GLDriverTest
{
protected:
    // Returns an 8 x 8 texture with one reference, which the calling test must release itself.
    TextureBackend* renderTexture(PixelFormat format) const
    {
        TextureDescriptor descriptor;
        descriptor.width = 8;
        descriptor.height = 8;
        descriptor.textureFormat = format;
        descriptor.textureUsage = TextureUsage::RENDER_TARGET;
        return _driver->newTexture(descriptor);
    }

    // Asks about the framebuffer bound at the moment, so the target under test has to be bound
    // first. The name starts at -1, which no texture has, so a query that fails and writes nothing
    // cannot match a handle.
    static GLint attachment(GLenum point)
    {
        GLint name = -1;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, point, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                              &name);
        return name;
    }
};

TEST_F(RenderTargetGLTest, ColourAndDepthAttachAtTheFirstPassAndNotAgain)
{
    TextureBackend* color = renderTexture(PixelFormat::RGBA8);
    TextureBackend* depth = renderTexture(PixelFormat::D24S8);
    auto* target = static_cast<RenderTargetGL*>(_driver->newRenderTarget(color, depth, nullptr));
    EXPECT_FALSE(target->isDefaultRenderTarget());
    // Only the attachments that were given are dirty; the null stencil is not.
    EXPECT_EQ(target->getDirtyFlags(), TargetBufferFlags::COLOR0 | TargetBufferFlags::DEPTH);
    EXPECT_EQ(color->getReferenceCount(), 2u);

    // Created after the target, so that the counts belong to the pass alone. Binding comes before
    // update because glFramebufferTexture2D acts on the bound framebuffer.
    GLCallCounter counter;
    target->bindFrameBuffer();
    target->update();
    // One call for colour and one for depth. The draw buffers are set once for the whole target.
    EXPECT_EQ(counter.count("glFramebufferTexture2D"), 2);
    EXPECT_EQ(counter.count("glDrawBuffers"), 1);
    EXPECT_EQ(target->getDirtyFlags(), TargetBufferFlags{});
    EXPECT_EQ(attachment(GL_COLOR_ATTACHMENT0), static_cast<GLint>(color->getHandler()));
    EXPECT_EQ(attachment(GL_DEPTH_ATTACHMENT), static_cast<GLint>(depth->getHandler()));
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    counter.clear();
    // With nothing dirty and the framebuffer already bound, a second pass must reach GL with no
    // state call at all.
    target->bindFrameBuffer();
    target->update();
    EXPECT_EQ(counter.count("glFramebufferTexture2D"), 0);
    EXPECT_EQ(counter.count("glDrawBuffers"), 0);
    EXPECT_EQ(counter.stateCalls(), 0);

    // Drawing lands in the colour texture.
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    uint8_t pixel[4] = {};
    glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(pixel[3], 255);

    // The name is read before release, which destroys the target and with it the framebuffer
    // object.
    const GLuint framebuffer = target->getFBO();
    target->release();
    EXPECT_FALSE(glIsFramebuffer(framebuffer));
    EXPECT_EQ(color->getReferenceCount(), 1u);
    EXPECT_EQ(depth->getReferenceCount(), 1u);
    color->release();
    depth->release();
}

TEST_F(RenderTargetGLTest, OnlyChangedAttachmentsTurnDirty)
{
    TextureBackend* first = renderTexture(PixelFormat::RGBA8);
    TextureBackend* second = renderTexture(PixelFormat::RGBA8);
    auto* target = static_cast<RenderTargetGL*>(_driver->newRenderTarget(first, nullptr, nullptr));
    target->bindFrameBuffer();
    target->update();

    // The same texture at the same level is no change, so the flag stays clear. Null over an empty
    // stencil further down is treated alike.
    target->setColorAttachment(0, first, 0);
    EXPECT_EQ(target->getDirtyFlags(), TargetBufferFlags{});
    target->setColorAttachment(1, second, 0);
    EXPECT_EQ(target->getDirtyFlags(), TargetBufferFlags::COLOR1);
    target->setStencilAttachment(nullptr, 0);
    EXPECT_EQ(target->getDirtyFlags(), TargetBufferFlags::COLOR1);

    GLCallCounter counter;
    // The framebuffer is still bound from the first pass. Only the second colour texture is
    // attached; the first is left as it was.
    target->update();
    EXPECT_EQ(counter.count("glFramebufferTexture2D"), 1);
    EXPECT_EQ(attachment(GL_COLOR_ATTACHMENT1), static_cast<GLint>(second->getHandler()));
    GLint drawBuffer = 0;
    // Draw buffer 1 must now point at its attachment, while the unused slot 2 stays at GL_NONE.
    glGetIntegerv(GL_DRAW_BUFFER1, &drawBuffer);
    EXPECT_EQ(drawBuffer, GL_COLOR_ATTACHMENT1);
    glGetIntegerv(GL_DRAW_BUFFER2, &drawBuffer);
    EXPECT_EQ(drawBuffer, GL_NONE);

    // A level change alone is a change.
    target->setColorAttachment(1, second, 1);
    EXPECT_EQ(target->getDirtyFlags(), TargetBufferFlags::COLOR1);
    {
        // Index 4 is refused with a log line, and neither the dirty flags nor the texture's
        // reference count may change.
        vorn::test::LogCapture capture;
        target->setColorAttachment(4, second, 0);
        EXPECT_TRUE(capture.contains("colour attachment 4"));
    }
    EXPECT_EQ(target->getDirtyFlags(), TargetBufferFlags::COLOR1);
    // The test holds one reference and the target one. Setting the texture again at another level
    // did not add a third.
    EXPECT_EQ(second->getReferenceCount(), 2u);
    target->release();
    EXPECT_EQ(second->getReferenceCount(), 1u);
    first->release();
    second->release();
}

TEST_F(RenderTargetGLTest, TheDefaultTargetUsesTheWindowsFramebuffer)
{
    auto* target = static_cast<RenderTargetGL*>(_driver->newDefaultRenderTarget());
    EXPECT_TRUE(target->isDefaultRenderTarget());
    EXPECT_EQ(target->getFBO(), _driver->getDefaultFBO());
    TextureBackend* color = renderTexture(PixelFormat::RGBA8);
    // Marks the default target dirty on purpose: update below must clear the flag without
    // attaching the texture to the window's framebuffer.
    target->setColorAttachment(0, color, 0);

    GLCallCounter counter;
    target->bindFrameBuffer();
    target->update();
    EXPECT_EQ(counter.count("glFramebufferTexture2D"), 0);
    EXPECT_EQ(target->getDirtyFlags(), TargetBufferFlags{});
    GLint bound = -1;
    // Read from GL itself, which shows that the bind reached the driver's default framebuffer,
    // whatever its name is.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, static_cast<GLint>(_driver->getDefaultFBO()));
    target->release();
    color->release();
}

} // namespace
