#include "tests/support/DirectorGLFixture.h"

#include "engine/2d/Camera.h"
#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/GLView.h"
#include "engine/renderer/Renderer.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{

// Content placed the way a sprite is: its anchor at a position, rotated and scaled about it.
struct CullContent
{
    float x = 0.0f;
    float y = 0.0f;
    float width = 2.0f;
    float height = 2.0f;
    float rotation = 0.0f;
    float scale = 1.0f;
    float anchor = 0.5f;
};

ax::Mat4 cullContentTransform(const CullContent& content)
{
    ax::Node* node = ax::Node::create();
    node->setAnchorPoint(ax::Vec2(content.anchor, content.anchor));
    node->setContentSize(ax::Size(content.width, content.height));
    node->setPosition(content.x, content.y);
    node->setRotation(content.rotation);
    node->setScale(content.scale);
    return node->getNodeToParentTransform();
}

// During a camera's pass, tells for every content both the world-space decision of the
// visiting camera and the projecting test's answer.
class CullProbe : public ax::Node
{
public:
    struct Answer
    {
        int decided = -1;
        bool exact = false;
    };

    static CullProbe* create()
    {
        auto* probe = new CullProbe();
        probe->init();
        probe->autorelease();
        return probe;
    }

    void draw(ax::Renderer* renderer, const ax::Mat4& transform, uint32_t /*flags*/) override
    {
        const ax::Camera* camera = ax::Camera::getVisitingCamera();
        if (camera == nullptr || renderer == nullptr)
            return;
        std::vector<Answer>& answers = passes.emplace_back();
        for (const CullContent& content : contents)
        {
            const ax::Mat4 model = transform * cullContentTransform(content);
            const ax::Size size(content.width, content.height);
            answers.push_back(
                Answer{camera->classifyVisibility(model, size), renderer->checkVisibility(model, size)});
        }
    }

    std::vector<CullContent> contents;
    std::vector<std::vector<Answer>> passes;
};

// A sprite that tells its last culling answer.
class CullSprite : public ax::Sprite
{
public:
    static CullSprite* create(ax::Texture2D* texture)
    {
        auto* sprite = new CullSprite();
        sprite->initWithTexture(texture);
        sprite->autorelease();
        return sprite;
    }

    bool insideBounds() const { return _insideBounds; }
};

class CameraCull : public vorn::test::DirectorGLFixture
{
protected:
    // Content around every visible edge: centres swept across the edge in steps of a few
    // units in the last place and of small fractions of a point, sizes from empty to wide,
    // rotated and scaled; and content well inside and well outside.
    static std::vector<CullContent> edgeContents(float left, float bottom, float right, float top)
    {
        std::vector<CullContent> contents;
        const CullContent shapes[] = {
            {0, 0, 2, 2, 0, 1},     {0, 0, 32, 10, 0, 1},     {0, 0, 0, 0, 0, 1},
            {0, 0, 7, 3, 30, 1},    {0, 0, 7, 3, 90, 1},      {0, 0, 5, 5, 45, 0.5},
            {0, 0, 3, 9, -60, 3.0}, {0, 0, 16, 16, 180, 1.7}, {0, 0, 1, 40, 12.5, 1},
        };
        for (const CullContent& shape : shapes)
        {
            // The half extent of the shape along each axis, as either kind of camera sees it.
            const float angle = shape.rotation * 0.017453292f;
            const float hx = shape.width * 0.5f * shape.scale;
            const float hy = shape.height * 0.5f * shape.scale;
            const float c = std::fabs(std::cos(angle));
            const float s = std::fabs(std::sin(angle));
            const float halfWidths[] = {std::fabs(hx * std::cos(angle) - hy * std::sin(angle)),
                                        hx * c + hy * s};
            const float halfHeights[] = {std::fabs(hx * std::sin(angle) + hy * std::cos(angle)),
                                         hx * s + hy * c};
            const float middleX = (left + right) * 0.5f;
            const float middleY = (bottom + top) * 0.5f;
            for (int kind = 0; kind < 2; ++kind)
            {
                const float edgesX[] = {left - halfWidths[kind], right + halfWidths[kind]};
                const float edgesY[] = {bottom - halfHeights[kind], top + halfHeights[kind]};
                for (int step = -24; step <= 24; ++step)
                {
                    for (float edge : edgesX)
                    {
                        CullContent content = shape;
                        content.y = middleY;
                        content.x = edge;
                        for (int u = 0; u < std::abs(step); ++u)
                            content.x = std::nextafter(content.x, step < 0 ? -1.0e9f : 1.0e9f);
                        contents.push_back(content);
                        content.x = edge + static_cast<float>(step) / 512.0f;
                        contents.push_back(content);
                    }
                    for (float edge : edgesY)
                    {
                        CullContent content = shape;
                        content.x = middleX + static_cast<float>(step);
                        content.y = edge;
                        for (int u = 0; u < std::abs(step); ++u)
                            content.y = std::nextafter(content.y, step < 0 ? -1.0e9f : 1.0e9f);
                        contents.push_back(content);
                        content.y = edge + static_cast<float>(step) / 512.0f;
                        contents.push_back(content);
                    }
                }
            }
            for (float dx : {-100.0f, 0.0f, 100.0f})
                for (float dy : {-100.0f, 0.0f, 100.0f})
                {
                    CullContent content = shape;
                    content.x = middleX + dx;
                    content.y = middleY + dy;
                    contents.push_back(content);
                }
        }
        // Degenerate content: the world-space test must leave it to the projecting one or agree.
        const float nan = std::nanf("");
        const float inf = std::numeric_limits<float>::infinity();
        for (const CullContent& odd :
             {CullContent{nan, 10, 2, 2}, CullContent{10, inf, 2, 2}, CullContent{-inf, 10, 2, 2},
              CullContent{1.0e35f, 10, 2, 2}, CullContent{10, 10, 2, 2, 0, 0}, CullContent{10, 10, nan, 2},
              CullContent{10, 10, 2, 2, 0, 1.0e36f}, CullContent{10, 10, -4, 2}})
            contents.push_back(odd);
        // Content scattered over and around the window.
        std::mt19937 random(40);
        std::uniform_real_distribution<float> across(-40.0f, 110.0f), extent(0.0f, 30.0f),
            turn(-180.0f, 180.0f);
        for (int i = 0; i < 2000; ++i)
            contents.push_back(CullContent{across(random), across(random), extent(random), extent(random),
                                           turn(random), 1.0f});
        return contents;
    }

    // Draws one frame with the probe and checks every decision against the projecting test.
    // Returns the share of decided answers among content that is clearly in or out.
    void checkFrame(const std::string& what, float left, float bottom, float right, float top,
                    std::vector<double>* decidedShares)
    {
        CullProbe* probe = CullProbe::create();
        probe->setCameraMask(0xFFFF);
        probe->contents = edgeContents(left, bottom, right, top);
        _scene->addChild(probe);
        frame();
        ASSERT_FALSE(probe->passes.empty()) << what;
        for (std::size_t pass = 0; pass < probe->passes.size(); ++pass)
        {
            const auto& answers = probe->passes[pass];
            ASSERT_EQ(answers.size(), probe->contents.size());
            int mismatches = 0;
            int visible = 0;
            int decided = 0;
            std::string first;
            for (std::size_t i = 0; i < answers.size(); ++i)
            {
                visible += answers[i].exact ? 1 : 0;
                if (answers[i].decided < 0)
                    continue;
                ++decided;
                if ((answers[i].decided == 1) != answers[i].exact)
                {
                    if (mismatches++ == 0)
                    {
                        const CullContent& c = probe->contents[i];
                        first =
                            fmt::format("x {:.9g} y {:.9g} size {} x {} rotation {} scale {}: decided {}, "
                                        "projected {}",
                                        c.x, c.y, c.width, c.height, c.rotation, c.scale, answers[i].decided,
                                        answers[i].exact);
                    }
                }
            }
            EXPECT_EQ(mismatches, 0) << what << ", pass " << pass << ": first " << first;
            // Both answers occur: the sweeps cross the edges.
            EXPECT_GT(visible, 0) << what;
            EXPECT_LT(visible, static_cast<int>(answers.size())) << what;
            if (decidedShares)
                decidedShares->push_back(static_cast<double>(decided) / static_cast<double>(answers.size()));
        }
        probe->removeFromParent();
    }
};

TEST_F(CameraCull, WorldSpaceDecisionsMatchTheProjectingTest)
{
    struct Case
    {
        const char* name;
        std::function<void(ax::Director*, ax::Scene*)> setUp;
        float left, bottom, right, top;
        bool decides; // the cameras of this case map the plane z = 0 affinely
    };
    const Case cases[] = {
        {"default perspective camera", [](ax::Director*, ax::Scene*) {}, 0, 0, 64, 64, true},
        {"perspective camera moved",
         []([[maybe_unused]] ax::Director* director, [[maybe_unused]] ax::Scene* scene)
         { scene->getDefaultCamera()->setPosition(13.25f, 40.5f); },
         -18.75f, 8.5f, 45.25f, 72.5f, true},
        {"perspective camera turned in the plane",
         []([[maybe_unused]] ax::Director* director, [[maybe_unused]] ax::Scene* scene)
         { scene->getDefaultCamera()->setRotation(7.0f); },
         0, 0, 64, 64, false},
        {"orthographic default camera",
         []([[maybe_unused]] ax::Director* director, [[maybe_unused]] ax::Scene* scene)
         { director->setProjection(ax::Director::kProjection2D); },
         0, 0, 64, 64, true},
        {"orthographic camera moved",
         []([[maybe_unused]] ax::Director* director, [[maybe_unused]] ax::Scene* scene)
         {
             director->setProjection(ax::Director::kProjection2D);
             scene->getDefaultCamera()->setPosition(20.5f, 3.0f);
         },
         -11.5f, -29.0f, 52.5f, 35.0f, true},
        {"second orthographic camera, zoomed",
         []([[maybe_unused]] ax::Director* director, [[maybe_unused]] ax::Scene* scene)
         {
             ax::Camera* camera = ax::Camera::createOrthographic(128.0f, 96.0f, -1024.0f, 1024.0f);
             camera->setCameraFlag(2);
             camera->setPosition(10.0f, 5.0f);
             scene->addChild(camera);
         },
         0, 0, 64, 64, true},
        {"design resolution cropping the window",
         []([[maybe_unused]] ax::Director* director, [[maybe_unused]] ax::Scene* scene)
         { director->getGLView()->setDesignResolutionSize(80.0f, 64.0f, ax::ResolutionPolicy::NO_BORDER); },
         0, 0, 80, 64, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.setUp(_director, _scene);
        frame();
        std::vector<double> shares;
        checkFrame(c.name, c.left, c.bottom, c.right, c.top, &shares);
        // Away from the edges the world-space test decides nearly everything by itself.
        if (c.decides)
        {
            for (double share : shares)
                EXPECT_GT(share, 0.6) << c.name;
        }
    }
}

// The sprite path itself: sprites across the edges, standing still and moved, under a camera
// that moves between frames, are culled exactly as the projecting test culls them.
TEST_F(CameraCull, SpritesKeepTheirAnswersOnlyWhileNothingChanged)
{
    auto* texture = new ax::Texture2D();
    std::vector<uint8_t> pixels(4 * 4 * 4, 255);
    texture->initWithData(pixels.data(), pixels.size(), ax::backend::PixelFormat::RGBA8,
                          ax::backend::PixelFormat::RGBA8, 4, 4, false);
    std::vector<CullSprite*> sprites;
    std::vector<CullContent> placed;
    for (int i = 0; i < 40; ++i)
    {
        CullContent content{-3.0f + 0.173f * static_cast<float>(i),
                            70.0f - 0.31f * static_cast<float>(i),
                            4.0f,
                            4.0f,
                            static_cast<float>(i * 9),
                            1.0f + 0.05f * static_cast<float>(i % 5),
                            0.0f};
        CullSprite* sprite = CullSprite::create(texture);
        // Anchored at a corner, so that a change of size leaves the transform as it is.
        sprite->setAnchorPoint(ax::Vec2(0.0f, 0.0f));
        sprite->setPosition(content.x, content.y);
        sprite->setRotation(content.rotation);
        sprite->setScale(content.scale);
        _scene->addChild(sprite);
        sprites.push_back(sprite);
        placed.push_back(content);
    }
    texture->release();

    // The projecting test's answers for the same sprites, taken in the same passes.
    CullProbe* probe = CullProbe::create();
    _scene->addChild(probe);
    // Draws a frame; true when every sprite was culled as the projecting test culls it.
    auto culledAsProjected = [&]
    {
        probe->contents = placed;
        probe->passes.clear();
        frame();
        if (probe->passes.size() != 1)
            return false;
        std::string wrong;
        int visible = 0;
        for (std::size_t i = 0; i < sprites.size(); ++i)
        {
            const bool expected = probe->passes[0][i].exact;
            visible += expected ? 1 : 0;
            if (sprites[i]->insideBounds() != expected)
                wrong += fmt::format("sprite {} ", i);
        }
        EXPECT_EQ(wrong, "");
        // The sprites straddle the edges: some are drawn, some are not.
        EXPECT_GT(visible, 0);
        EXPECT_LT(visible, static_cast<int>(sprites.size()));
        return wrong.empty();
    };

    ax::Camera* camera = _scene->getDefaultCamera();
    const float cameraX = camera->getPositionX();
    const float cameraY = camera->getPositionY();
    EXPECT_TRUE(culledAsProjected());
    for (int round = 1; round < 7; ++round)
    {
        SCOPED_TRACE(round);
        // Rounds 1 to 3 move the camera over still sprites; rounds 4 to 6 move the sprites.
        if (round < 4)
            camera->setPosition(cameraX + 1.5f * static_cast<float>(round),
                                cameraY - 0.75f * static_cast<float>(round));
        else
            for (std::size_t i = 0; i < sprites.size(); ++i)
            {
                placed[i].x += 0.37f;
                sprites[i]->setPosition(placed[i].x, placed[i].y);
            }
        EXPECT_TRUE(culledAsProjected());
        // And while nothing changes: the kept answers.
        EXPECT_TRUE(culledAsProjected());
        EXPECT_TRUE(culledAsProjected());
    }

    // Still sprites whose content grows (their transforms unchanged) are tested again.
    for (std::size_t i = 0; i < sprites.size(); ++i)
        sprites[i]->setContentSize(ax::Size(9.0f, 9.0f));
    for (CullContent& content : placed)
        content.width = content.height = 9.0f;
    EXPECT_TRUE(culledAsProjected());
    EXPECT_TRUE(culledAsProjected());
}

} // namespace
