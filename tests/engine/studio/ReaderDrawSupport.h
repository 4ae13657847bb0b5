#pragma once

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Data.h"
#include "engine/fonts/FontAtlasCache.h"
#include "engine/fonts/FontFNT.h"
#include "engine/studio/CSLoader.h"
#include "engine/studio/StudioSingletons.h"
#include "tests/engine/studio/StudioTestSupport.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/Flatc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn::test
{

// What the studio's readers draw, over the black clear colour of a 64 x 64 window: layout
// files made by flatc, one node a frame.
class ReaderDrawTest : public DirectorGLFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DirectorGLFixture::SetUp());
        _director->setClearColor(ax::Color4F(0, 0, 0, 1));
    }
    void TearDown() override
    {
        // Font atlases and configurations go while the context stands.
        _scene->removeAllChildren();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::FontAtlasCache::purgeCachedData();
        ax::FontFNT::purgeCachedData();
        axstudio::destroyStudioSingletons();
        DirectorGLFixture::TearDown();
    }

    // A flatc-made layout file whose root is `className` with `optionsJson` as its `table`.
    ax::Node* loadLayout(const std::string& className, const std::string& table,
                         const std::string& optionsJson)
    {
        std::string error;
        const std::string binary =
            flatcBinary(_dir, "layout" + std::to_string(_files++),
                        R"({"version": "10.0.3000.0", "nodeTree": {"classname": ")" + className +
                            R"(", "options": {"data": )" + optionsJson + "}}}",
                        layoutTreeSchema({table}), error);
        EXPECT_FALSE(binary.empty()) << error;
        const std::string bytes = TempDir::read(binary);
        ax::Data data;
        data.copy(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<ssize_t>(bytes.size()));
        return ax::CSLoader::createNode(data);
    }

    // One frame with only `node` in the scene; the window's pixels, rows top first.
    std::vector<uint8_t> draw(ax::Node* node)
    {
        _scene->removeAllChildren();
        _scene->addChild(node);
        frame();
        std::vector<uint8_t> pixels = windowPixels();
        EXPECT_EQ(pixels.size(), size_t(kWindowSize) * kWindowSize * 4);
        return pixels;
    }

    int _files = 0;
};

} // namespace vorn::test
