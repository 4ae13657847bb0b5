#pragma once

#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/backend/CommandBuffer.h"
#include "engine/renderer/backend/opengl/CommandBufferGL.h"
#include "tests/support/BackendGLFixture.h"
#include "tests/support/HeadlessGLView.h"
#include "tests/support/TempDir.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace vorn::test
{

// An autoreleased sprite of one colour, anchored at its bottom-left corner.
inline ax::Sprite* solidSprite(int width, int height, ax::Color4B color)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        pixels[i] = color.r;
        pixels[i + 1] = color.g;
        pixels[i + 2] = color.b;
        pixels[i + 3] = color.a;
    }
    auto* texture = new ax::Texture2D();
    texture->initWithData(pixels.data(), pixels.size(), ax::backend::PixelFormat::RGBA8,
                          ax::backend::PixelFormat::RGBA8, width, height, false);
    ax::Sprite* sprite = ax::Sprite::createWithTexture(texture);
    texture->release();
    sprite->setAnchorPoint(ax::Vec2(0.0f, 0.0f));
    return sprite;
}

inline ax::Color4B pixelAt(const uint8_t* rgba, int width, int column, int row)
{
    const uint8_t* p = rgba + (static_cast<size_t>(row) * width + column) * 4;
    return ax::Color4B(p[0], p[1], p[2], p[3]);
}

// Every channel within the tolerance: Mesa's software renderer may round a step apart.
inline bool near(ax::Color4B a, ax::Color4B b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

inline std::string describe(ax::Color4B c)
{
    return fmt::format("({}, {}, {}, {})", c.r, c.g, c.b, c.a);
}

// The Director drawing a running scene into a hidden 64x64 window, with the writable folder
// in a fresh temp folder. Frames are stepped by hand with a fixed delta time.
class DirectorGLFixture : public BackendGLFixture
{
protected:
    static constexpr int kWindowSize = 64;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(BackendGLFixture::SetUp());
        _director = ax::Director::getInstance();
        HeadlessGLView::attachTo(_director, kWindowSize, kWindowSize);
        ax::FileUtils::getInstance()->setWritablePath(_dir.path());
        _scene = ax::Scene::create();
        _scene->retain();
        _director->runWithScene(_scene);
    }

    void TearDown() override
    {
        if (_scene)
            _scene->release();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::Director::destroyInstance();
        ax::FileUtils::destroyInstance();
        BackendGLFixture::TearDown();
    }

    void frame() { _director->mainLoop(1.0f / 60.0f); }

    // Steps frames until the condition holds; false after the time limit. Work handed to
    // job workers comes back through the frames' scheduler updates.
    bool framesUntil(const std::function<bool()>& done, double seconds = 20.0)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            frame();
        }
        return true;
    }

    // The window's pixels, RGBA, rows top first.
    static std::vector<uint8_t> windowPixels()
    {
        ax::backend::PixelBufferDescriptor pixels;
        ax::backend::CommandBufferGL::readTargetPixels(
            ax::Director::getInstance()->getRenderer()->getDefaultRenderTarget(), 0, 0, kWindowSize,
            kWindowSize, kWindowSize * 4, false, pixels);
        const uint8_t* bytes = pixels.data.getBytes();
        return bytes ? std::vector<uint8_t>(bytes, bytes + pixels.data.getSize()) : std::vector<uint8_t>();
    }

    TempDir _dir;
    ax::Director* _director = nullptr;
    ax::Scene* _scene = nullptr;
};

} // namespace vorn::test
