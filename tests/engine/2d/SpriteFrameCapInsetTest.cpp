/*
 * Checks that a cap inset stored on a texture for a sprite frame disappears when the frame leaves
 * the sprite frame cache, and when the frame moves to a different texture. Two tables of
 * captureless lambdas hold the ways to drop and the ways to move, and one loop per table runs the
 * same steps for each row. The rows share one texture, so an entry left behind by one row could
 * show up in a later one.
 */
#include "engine/2d/SpriteFrame.h"

#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/renderer/Texture2D.h"
#include "tests/support/BackendGLFixture.h"
#include "tests/support/HeadlessGLView.h"

#include <gtest/gtest.h>

namespace
{

class SpriteFrameCapInsetTest : public vorn::test::BackendGLFixture
{
protected:
    void SetUp() override
    {
        // A fatal assertion in the base SetUp returns from that function alone; the wrapper makes
        // this one return too, before a view is attached.
        ASSERT_NO_FATAL_FAILURE(BackendGLFixture::SetUp());
        vorn::test::HeadlessGLView::attachTo(ax::Director::getInstance(), 16, 16);
    }

    void TearDown() override
    {
        // The cached frames refer to textures, so they go while the director and the backend still
        // exist.
        ax::SpriteFrameCache::destroyInstance();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::Director::destroyInstance();
        BackendGLFixture::TearDown();
    }
};

// The texture keys its cap insets by frame address. Whichever way the cache drops a frame,
// once the frame is gone its entry is gone: a frame made later at the same address must
// not inherit it. A frame that moves to another texture leaves nothing behind either.
TEST_F(SpriteFrameCapInsetTest, CapInsetsGoWithTheirFrame)
{
    ax::SpriteFrameCache* cache = ax::SpriteFrameCache::getInstance();
    auto* texture = new ax::Texture2D();
    auto* other = new ax::Texture2D();
    const ax::Rect insets(1, 2, 3, 4);
    struct Case
    {
        const char* what;
        void (*drop)(ax::SpriteFrameCache*, ax::Texture2D*);
    };
    const Case cases[] = {
        {"by name", [](ax::SpriteFrameCache* c, ax::Texture2D*) { c->removeSpriteFrameByName("inset"); }},
        {"all frames", [](ax::SpriteFrameCache* c, ax::Texture2D*) { c->removeSpriteFrames(); }},
        {"by texture",
         [](ax::SpriteFrameCache* c, ax::Texture2D* t) { c->removeSpriteFramesFromTexture(t); }},
        {"unused", [](ax::SpriteFrameCache* c, ax::Texture2D*) { c->removeUnusedSpriteFrames(); }},
    };
    for (const Case& each : cases)
    {
        auto* frame = ax::SpriteFrame::createWithTexture(texture, ax::Rect(0, 0, 8, 8));
        ASSERT_NE(frame, nullptr);
        cache->addSpriteFrame(frame, "inset");
        cache->addSpriteFrameCapInset(frame, insets, texture);
        // Drops the pool's reference, which leaves the cache as the last owner. Without this the
        // frame would outlive the drop, and the "unused" row would find it still in use.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ASSERT_EQ(texture->getSpriteFrameCapInset(frame), insets) << each.what;
        ax::SpriteFrame* const address = frame;
        each.drop(cache, texture);
        // Only the address is used as a key; the frame itself is gone.
        EXPECT_EQ(texture->getSpriteFrameCapInset(address), ax::Rect()) << each.what;
    }

    struct Move
    {
        const char* what;
        void (*move)(ax::SpriteFrame*, ax::Texture2D*);
    };
    const Move moves[] = {
        {"setTexture", [](ax::SpriteFrame* f, ax::Texture2D* t) { f->setTexture(t); }},
        {"initWithTexture",
         [](ax::SpriteFrame* f, ax::Texture2D* t) { f->initWithTexture(t, ax::Rect(0, 0, 4, 4)); }},
        {"initWithTexture in pixels", [](ax::SpriteFrame* f, ax::Texture2D* t)
         { f->initWithTexture(t, ax::Rect(0, 0, 4, 4), false, ax::Vec2(), ax::Size(4, 4)); }},
    };
    for (const Move& each : moves)
    {
        auto* moving = ax::SpriteFrame::createWithTexture(texture, ax::Rect(0, 0, 8, 8));
        moving->retain();
        // Written straight to the texture without the cache, so nothing but the move can take the
        // entry away.
        texture->addSpriteFrameCapInset(moving, insets);
        each.move(moving, other);
        EXPECT_EQ(texture->getSpriteFrameCapInset(moving), ax::Rect()) << each.what;
        EXPECT_EQ(moving->getTexture(), other) << each.what;
        moving->release();
    }
    // Gives up the references from new; the moved frames wait in the autorelease pool until
    // TearDown.
    texture->release();
    other->release();
}

} // namespace
