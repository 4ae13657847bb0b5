/*
 * Checks how a sprite frame refers to its texture. A frame made from a file looks the texture up
 * in the texture cache at each request, while a frame made from a texture object holds a reference
 * to it. Reference counts taken before and after show the difference.
 */
#include "tests/support/BackendGLFixture.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class SpriteFrameTextureTest : public vorn::test::BackendGLFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(BackendGLFixture::SetUp());
        _png = _dir.path() + "sheet.png";
        // Needs ImageMagick's convert on the machine. The PNG32 prefix forces an RGBA file, and
        // 2>&1 puts error text into the output shown on failure.
        auto result = vorn::test::runCommand("convert -size 8x8 xc:red " +
                                             vorn::test::shellQuote("PNG32:" + _png) + " 2>&1");
        ASSERT_EQ(result.status, 0) << result.output;
    }

    void TearDown() override
    {
        ax::SpriteFrameCache::destroyInstance();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::Director::destroyInstance();
        ax::FileUtils::destroyInstance();
        BackendGLFixture::TearDown();
    }

    vorn::test::TempDir _dir;
    std::string _png;
};

} // namespace

TEST_F(SpriteFrameTextureTest, FileFrameLooksTextureUpWithoutHoldingIt)
{
    ax::TextureCache* textures = ax::Director::getInstance()->getTextureCache();
    auto* frame = ax::SpriteFrame::create(_png, ax::Rect(0, 0, 4, 4));
    ASSERT_NE(frame, nullptr);
    ax::Texture2D* first = frame->getTexture();
    ASSERT_NE(first, nullptr);
    // Counted after the first lookup has loaded the texture, so a second lookup that retained it
    // would show.
    const auto count = first->getReferenceCount();
    EXPECT_EQ(frame->getTexture(), first);
    EXPECT_EQ(first->getReferenceCount(), count);
    EXPECT_EQ(textures->getTextureForKey(_png), first);

    // With the cache entry gone, the next request has to load the file again and register it under
    // the same key.
    textures->removeTexture(first);
    EXPECT_EQ(textures->getTextureForKey(_png), nullptr);
    ax::Texture2D* again = frame->getTexture();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(textures->getTextureForKey(_png), again);
}

TEST_F(SpriteFrameTextureTest, HeldTextureIsRetainedAndFramesGoWithIt)
{
    ax::Texture2D* texture = ax::Director::getInstance()->getTextureCache()->addImage(_png);
    ASSERT_NE(texture, nullptr);
    const auto count = texture->getReferenceCount();
    auto* cache = ax::SpriteFrameCache::getInstance();
    auto* onTexture = ax::SpriteFrame::createWithTexture(texture, ax::Rect(0, 0, 2, 2));
    EXPECT_EQ(texture->getReferenceCount(), count + 1);
    cache->addSpriteFrame(onTexture, "on");
    cache->addSpriteFrame(ax::SpriteFrame::createWithTexture(nullptr, ax::Rect(0, 0, 2, 2)), "off");
    cache->addSpriteFrameCapInset(onTexture, ax::Rect(1, 1, 1, 1), texture);
    // Leaves the frames to the cache, so removing one destroys it and returns its hold on the
    // texture.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();

    cache->removeSpriteFramesFromTexture(texture);
    EXPECT_EQ(cache->findFrame("on"), nullptr);
    EXPECT_NE(cache->findFrame("off"), nullptr);
    // Back to the starting count: neither the frame nor the cap inset entry still holds the
    // texture.
    EXPECT_EQ(texture->getReferenceCount(), count);
}
