// A Director destroyed without end, then a new context, view and Director: the new one draws
// as the first did. The old context's driver and programs must not outlive the first Director.
#include "engine/2d/DrawNode.h"
#include "engine/2d/Scene.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/backend/CommandBuffer.h"
#include "tests/support/HeadlessGLView.h"
#include "tests/support/HiddenGLContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace
{

// Lit pixels of a 58 x 58 red square drawn alone over a black 960 x 640 window.
int directorMadeAgainLitPixels(ax::Director* director)
{
    // A frame of a running scene first, as a client's first frame: it sets the viewport up.
    director->runWithScene(ax::Scene::create());
    director->mainLoop(0.1f);
    director->setProjection(ax::Director::kProjection2D);
    ax::DrawNode* node = ax::DrawNode::create();
    node->drawSolidRect(ax::Vec2(4, 4), ax::Vec2(62, 62), ax::Color4B(255, 0, 0, 255));
    ax::Renderer* renderer = director->getRenderer();
    renderer->clear(ax::backend::TargetBufferFlags::ALL, ax::Color4F(0, 0, 0, 1), 1.0f, 0, -10000.0f);
    node->visit(renderer, ax::Mat4(), 0);
    renderer->render();
    renderer->beginRenderPass();
    renderer->endRenderPass();
    int lit = 0;
    renderer->readPixels(renderer->getDefaultRenderTarget(),
                         [&](const ax::backend::PixelBufferDescriptor& pixels)
                         {
                             const uint8_t* bytes = pixels.data.getBytes();
                             for (std::size_t i = 0; i + 3 < pixels.data.getSize(); i += 4)
                                 // Red at full, allowing 2 per channel for the software renderer.
                                 if (bytes[i] >= 253 && bytes[i + 1] <= 2 && bytes[i + 2] <= 2)
                                     ++lit;
                         });
    renderer->endFrame();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    return lit;
}

TEST(DirectorMadeAgainDrawTest, ADirectorDestroyedWithoutEndLeavesTheNextOneDrawing)
{
    ax::Director::destroyInstance();
    auto context = std::make_unique<vorn::test::HiddenGLContext>();
    ASSERT_TRUE(context->ok()) << "no GL context: run under xvfb-run";
    ax::Director* first = ax::Director::getInstance();
    vorn::test::HeadlessGLView::attachTo(first, 960, 640);
    EXPECT_EQ(directorMadeAgainLitPixels(first), 58 * 58);
    // No end: the destructor alone takes the Director down, then its context goes.
    ax::Director::destroyInstance();
    context.reset();

    context = std::make_unique<vorn::test::HiddenGLContext>();
    ASSERT_TRUE(context->ok());
    ax::Director* second = ax::Director::getInstance();
    vorn::test::HeadlessGLView::attachTo(second, 960, 640);
    EXPECT_EQ(directorMadeAgainLitPixels(second), 58 * 58);
    second->end();
    second->mainLoop(0.1f);
    ax::Director::destroyInstance();
    context.reset();
}

} // namespace
