#include "engine/2d/Sprite.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Utils.h"
#include "engine/renderer/Image.h"
#include "engine/studio/BoneNode.h"
#include "engine/studio/SkeletonNode.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/GLCallCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace
{

using axstudio::timeline::BoneNode;
using axstudio::timeline::SkeletonNode;
using vorn::test::pixelAt;

// A coloured Adwaita icon with opaque and transparent parts.
constexpr const char* kSkinImage = "/usr/share/icons/Adwaita/48x48/legacy/list-remove.png";
constexpr int kSkinSize = 48;

class SkeletonDrawTest : public vorn::test::DirectorGLFixture
{
protected:
    // The skin image tinted to one channel, anchored at its bottom-left corner.
    static ax::Sprite* skin(ax::Color3B tint)
    {
        ax::Sprite* sprite = ax::Sprite::create(kSkinImage);
        EXPECT_NE(sprite, nullptr) << kSkinImage;
        if (sprite)
        {
            sprite->setAnchorPoint(ax::Vec2(0.0f, 0.0f));
            sprite->setColor(tint);
        }
        return sprite;
    }

    // The node drawn alone by the capture, rows top first.
    ax::RefPtr<ax::Image> capture(ax::Node* node)
    {
        std::optional<ax::RefPtr<ax::Image>> captured;
        ax::utils::captureNode(node, [&](ax::RefPtr<ax::Image> image) { captured = std::move(image); });
        frame();
        EXPECT_TRUE(captured && *captured);
        return captured ? *captured : ax::RefPtr<ax::Image>();
    }
};

TEST_F(SkeletonDrawTest, SkinsFollowTheBoneOrderAndHiddenBonesTakeTheirSubtree)
{
    ax::Image source;
    ASSERT_TRUE(source.initWithImageFile(kSkinImage));
    ASSERT_EQ(source.getWidth(), kSkinSize);
    SkeletonNode* skeleton = SkeletonNode::create();
    skeleton->setContentSize(ax::Size(kWindowSize, kWindowSize));
    _scene->addChild(skeleton);
    BoneNode* a = BoneNode::create();
    BoneNode* b = BoneNode::create();
    BoneNode* a1 = BoneNode::create();
    a->setLocalZOrder(1);
    b->setLocalZOrder(0);
    b->setPosition(ax::Vec2(8.0f, 0.0f));
    skeleton->addChild(a);
    skeleton->addChild(b);
    a->addChild(a1);
    a->addSkin(skin(ax::Color3B(255, 0, 0)), true);
    b->addSkin(skin(ax::Color3B(0, 0, 255)), true);
    a1->addSkin(skin(ax::Color3B(0, 255, 0)), false);

    // Points where both skins are opaque: what shows there is the skin drawn last.
    struct Point
    {
        int x;
        int y;
    };
    std::vector<Point> overlap;
    for (int y = 0; y < kSkinSize; ++y)
        for (int x = 8; x < kSkinSize; ++x)
        {
            const ax::Color4B pa = pixelAt(source.pixelData(), kSkinSize, x, kSkinSize - 1 - y);
            const ax::Color4B pb = pixelAt(source.pixelData(), kSkinSize, x - 8, kSkinSize - 1 - y);
            if (pa.a == 255 && pb.a == 255 && pa.r > 64 && pb.b > 64)
                overlap.push_back({x, y});
        }
    ASSERT_GT(overlap.size(), 20u);

    auto check = [&](const char* what, bool redOnTop)
    {
        ax::RefPtr<ax::Image> image = capture(skeleton);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->getWidth(), kWindowSize);
        int wrong = 0;
        for (const Point& p : overlap)
        {
            const ax::Color4B c = pixelAt(image->pixelData(), kWindowSize, p.x, kWindowSize - 1 - p.y);
            // An opaque tinted skin leaves nothing of the other channel: a rounding step.
            const bool red = c.r > 32 && c.b <= 2;
            const bool blue = c.b > 32 && c.r <= 2;
            wrong += redOnTop ? !red : !blue;
        }
        EXPECT_EQ(wrong, 0) << what << " of " << overlap.size();
    };
    check("A (z 1) over B (z 0)", true);
    ASSERT_EQ(skeleton->getOrderedBones().size(), 3u);
    EXPECT_EQ(skeleton->getOrderedBones().at(0), b);

    a->setVisible(false);
    check("A hidden", false);
    ASSERT_EQ(skeleton->getOrderedBones().size(), 1u) << "A's subtree leaves the drawing order";
    EXPECT_EQ(skeleton->getOrderedBones().at(0), b);
}

TEST_F(SkeletonDrawTest, RacksAreBatchedIntoOneDraw)
{
    SkeletonNode* skeleton = SkeletonNode::create();
    _scene->addChild(skeleton);
    BoneNode* bones[3] = {BoneNode::create(), BoneNode::create(), BoneNode::create()};
    skeleton->addChild(bones[0]);
    skeleton->addChild(bones[1]);
    bones[1]->addChild(bones[2]);
    BoneNode* hidden = BoneNode::create();
    skeleton->addChild(hidden);
    hidden->setVisible(false);
    for (BoneNode* bone : bones)
        bone->setDebugDrawEnabled(true);
    frame();
    vorn::test::GLCallCounter counter;
    frame();
    const int without = counter.count("glDrawElements");
    skeleton->setDebugDrawEnabled(true);
    counter.clear();
    frame();
    // The marker and one command for every rack.
    EXPECT_EQ(counter.count("glDrawElements") - without, 2);
    EXPECT_EQ(skeleton->getBatchCommand().getVertexCapacity(), 12u);
    EXPECT_EQ(skeleton->getBatchCommand().getIndexCapacity(), 18u);
    EXPECT_EQ(skeleton->getBatchedVertexCount(), 12);
    EXPECT_EQ(skeleton->getBatchedVertices().size(), 100u);

    // A bone whose name is taken stays out of the map but is drawn like the others.
    for (int i = 0; i < 2; ++i)
    {
        BoneNode* twin = BoneNode::create();
        twin->setName("twin");
        skeleton->addChild(twin);
        frame();
        EXPECT_EQ(skeleton->getBatchedVertexCount(), 16 + 4 * i);
    }
    skeleton->removeChild(skeleton->getChildBones().back());
    skeleton->removeChild(skeleton->getChildBones().back());

    // A thousand bones: the list grows by 100 whenever fewer than 8 are free.
    for (int i = 0; i < 1000; ++i)
        skeleton->addChild(BoneNode::create());
    frame();
    EXPECT_EQ(skeleton->getBatchedVertexCount(), 4012);
    EXPECT_EQ(skeleton->getBatchCommand().getIndexCapacity(), 6018u);
    EXPECT_GE(skeleton->getBatchedVertices().size(), 4020u);
    EXPECT_LE(skeleton->getBatchedVertices().size(), 4112u);
}

// The brightest column of the window's row through y; -1 when the row is dark.
int lastLitColumn(const std::vector<uint8_t>& pixels, int y)
{
    int last = -1;
    for (int x = 0; x < 64; ++x)
        if (pixelAt(pixels.data(), 64, x, 63 - y).r > 128)
            last = x;
    return last;
}

TEST_F(SkeletonDrawTest, ARackReachesItsLengthOnScreen)
{
    BoneNode* bone = BoneNode::create(80);
    bone->setDebugDrawWidth(60.0f);
    bone->setDebugDrawEnabled(true);
    bone->setPosition(ax::Vec2(-20.0f, 32.0f));
    _scene->addChild(bone);
    frame();
    const std::vector<uint8_t> pixels = windowPixels();
    ASSERT_EQ(pixels.size(), 64u * 64u * 4u);
    // The tip is at x 60; the kite is a pixel wide a few pixels before it.
    const int last = std::max(lastLitColumn(pixels, 32), lastLitColumn(pixels, 31));
    EXPECT_GE(last, 56);
    EXPECT_LE(last, 60);
    // Widest (60) at a tenth of the length, x -12: the left edge is lit from column 0.
    EXPECT_GT(pixelAt(pixels.data(), 64, 0, 63 - 32).r, 128);
}

TEST_F(SkeletonDrawTest, TheMarkerStaysInvisibleUntilItHasAColour)
{
    SkeletonNode* skeleton = SkeletonNode::create();
    skeleton->setDebugDrawLength(60.0f);
    skeleton->setDebugDrawWidth(60.0f);
    skeleton->setPosition(ax::Vec2(32.0f, 32.0f));
    skeleton->setDebugDrawEnabled(true);
    _scene->addChild(skeleton);
    frame();
    const std::vector<uint8_t> before = windowPixels();
    const ax::Color4B background = pixelAt(before.data(), 64, 0, 0);
    int lit = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            lit += !vorn::test::near(pixelAt(before.data(), 64, x, y), background, 0);
    EXPECT_EQ(lit, 0);
    skeleton->setDebugDrawColor(ax::Color4F(1.0f, 1.0f, 1.0f, 1.0f));
    frame();
    const std::vector<uint8_t> after = windowPixels();
    EXPECT_GT(pixelAt(after.data(), 64, 32, 31).r, 128) << "the marker crosses at the anchor";
}

} // namespace
