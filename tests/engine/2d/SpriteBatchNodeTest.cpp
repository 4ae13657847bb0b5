/*
 * Checks how a sprite batch node keeps its list of descendants and its texture atlas in step: the
 * sprite at position i in the list owns quad i of the atlas. The fixture builds a batch node over
 * one texture, the tests add, sort, remove or draw sprites through it, and a shared helper then
 * compares list and atlas byte for byte. Sprites get different widths where quads move, because
 * equal quads would hide a wrong move. Ownership is counted by hand, so a sprite read after its
 * removal is retained first. Running out of memory is tested in a child process, since the lowered
 * memory limit applies to the whole process.
 */
#include "engine/2d/SpriteBatchNode.h"

#include "engine/2d/Sprite.h"
#include "engine/renderer/QuadCommand.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RendererGLFixture.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

class SpriteBatchNodeTest : public vorn::test::RendererGLFixture
{
protected:
    void SetUp() override
    {
        RendererGLFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so the failure has to
        // be asked for here before anything is built on it.
        if (HasFatalFailure())
            return;
        _tex = new ax::Texture2D();
        // A capacity of 0 is below one, so the node falls back to its starting capacity of 29
        // quads, which several tests below count on.
        _batch = ax::SpriteBatchNode::createWithTexture(_tex, 0);
        ASSERT_NE(_batch, nullptr);
        // This is the fixture's own reference, given back in TearDown; it keeps the node alive for
        // the whole test.
        _batch->retain();
    }

    void TearDown() override
    {
        // TearDown also runs after a SetUp that stopped early, when either pointer may still be
        // null. The batch node goes before the texture it draws with.
        if (_batch)
            _batch->release();
        if (_tex)
            _tex->release();
        RendererGLFixture::TearDown();
    }

    // A sprite of its own width so that every quad differs; the caller owns one reference.
    ax::Sprite* newSprite(float width = 4.0f)
    {
        // A new sprite starts with one reference, which passes to the caller: each test must
        // release it once, usually right after handing the sprite to a parent.
        auto* sprite = new ax::Sprite();
        EXPECT_TRUE(sprite->initWithTexture(_tex, ax::Rect(0.0f, 0.0f, width, 2.0f)));
        return sprite;
    }

    // Adds a sprite to the batch node and leaves the batch node the only owner.
    ax::Sprite* addSprite(int z = 0, float width = 4.0f)
    {
        ax::Sprite* sprite = newSprite(width);
        _batch->addChild(sprite, z);
        // The returned pointer stays valid only while the sprite is in the batch node. A test that
        // reads a sprite after removing it must call retain() first.
        sprite->release();
        return sprite;
    }

    // Every descendant sits at its own index, and the atlas quad there is its quad.
    void expectAtlasMatchesDescendants()
    {
        const auto& descendants = _batch->getDescendants();
        // The sizes are asserted first because the loop indexes the quad array by descendant; a
        // longer list would read past the quads in use. A failure here leaves only this helper,
        // and the calling test goes on.
        ASSERT_EQ(static_cast<int32_t>(descendants.size()), _batch->getTextureAtlas()->getTotalQuads());
        const ax::PosColorTexQuad* quads = _batch->getTextureAtlas()->getQuads();
        for (std::size_t i = 0; i < descendants.size(); ++i)
        {
            EXPECT_EQ(descendants[i]->getAtlasIndex(), static_cast<int>(i));
            // Comparing raw bytes covers position, colour and texture coordinates at once, so a
            // sprite whose atlas copy is out of date fails even if its index is right.
            EXPECT_EQ(std::memcmp(&quads[i], &descendants[i]->getQuad(), sizeof(ax::PosColorTexQuad)), 0)
                << "quad " << i;
        }
    }

    ax::Texture2D* _tex = nullptr;
    ax::SpriteBatchNode* _batch = nullptr;
};

// The expected capacities follow (capacity + 1) * 4 / 3, rounded down: 29 gives 40, 40 gives 54
// and 54 gives 73. Each growth happens on the first sprite that no longer fits, so 40 sprites
// still fit in 40 and the 41st makes it 54.
TEST_F(SpriteBatchNodeTest, CapacityBelowOneStartsAt29AndGrowsByAThird)
{
    ax::TextureAtlas* atlas = _batch->getTextureAtlas();
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->getCapacity(), 29);

    const struct
    {
        int sprites;
        int32_t capacity;
    } steps[] = {{29, 29}, {30, 40}, {40, 40}, {41, 54}, {55, 73}};
    int added = 0;
    for (const auto& step : steps)
    {
        // The count carries over from step to step, so the steps add 29, 1, 10, 1 and 14 sprites,
        // and sprite number n gets width n.
        while (added < step.sprites)
        {
            addSprite(0, 1.0f + static_cast<float>(added));
            ++added;
        }
        EXPECT_EQ(atlas->getCapacity(), step.capacity) << "after " << step.sprites << " sprites";
        EXPECT_EQ(atlas->getTotalQuads(), step.sprites);
    }
    expectAtlasMatchesDescendants();
}

// The children are attached while their parent is still outside the batch, so adding the parent
// has to bring its whole subtree in. The parent takes the next free index, 1, and its children
// follow in the order they were added, 2 and 3.
TEST_F(SpriteBatchNodeTest, SpriteWithTwoChildrenTakesConsecutiveIndices)
{
    ax::Sprite* first = addSprite(0, 1.0f);
    ax::Sprite* parent = newSprite(2.0f);
    ax::Sprite* childA = newSprite(3.0f);
    ax::Sprite* childB = newSprite(5.0f);
    parent->addChild(childA, 0);
    parent->addChild(childB, 0);
    childA->release();
    childB->release();
    _batch->addChild(parent, 0);
    parent->release();

    EXPECT_EQ(first->getAtlasIndex(), 0);
    EXPECT_EQ(parent->getAtlasIndex(), 1);
    EXPECT_EQ(childA->getAtlasIndex(), 2);
    EXPECT_EQ(childB->getAtlasIndex(), 3);
    for (ax::Sprite* sprite : {first, parent, childA, childB})
    {
        // Children reached through the parent must be bound to the batch node just like the sprite
        // passed to addChild.
        EXPECT_EQ(sprite->getBatchNode(), _batch);
        EXPECT_EQ(sprite->getRenderMode(), ax::Sprite::RenderMode::QUAD_BATCHNODE);
    }
    expectAtlasMatchesDescendants();
}

// Joining the batch only appends; the draw order is settled later by sortAllChildren. A child with
// negative z must then come before its parent, and its quad must move along with its index.
TEST_F(SpriteBatchNodeTest, SortPutsNegativeZChildBeforeItsParentBySwaps)
{
    ax::Sprite* before = addSprite(0, 1.0f);
    ax::Sprite* parent = newSprite(2.0f);
    ax::Sprite* above = newSprite(3.0f);
    ax::Sprite* below = newSprite(5.0f);
    parent->addChild(above, 1);
    parent->addChild(below, -1);
    above->release();
    below->release();
    _batch->addChild(parent, 0);
    parent->release();
    ax::Sprite* after = addSprite(0, 7.0f);

    // Appended in arrival order: before, parent, above, below, after.
    ASSERT_EQ(below->getAtlasIndex(), 3);
    // The quads must differ, or moving them would go unseen.
    const auto& all = _batch->getDescendants();
    // Writing i + 1 < size() rather than i < size() - 1 keeps the unsigned arithmetic from
    // wrapping if the list were empty.
    for (std::size_t i = 0; i + 1 < all.size(); ++i)
        ASSERT_NE(std::memcmp(&all[i]->getQuad(), &all[i + 1]->getQuad(), sizeof(ax::PosColorTexQuad)), 0);
    _batch->sortAllChildren();

    // The child with z -1 moves from index 3 to 1, which pushes its parent from 1 to 2 and the z 1
    // child from 2 to 3. The outer two keep indices 0 and 4.
    const std::vector<ax::Sprite*> expected = {before, below, parent, above, after};
    EXPECT_EQ(_batch->getDescendants(), expected);
    expectAtlasMatchesDescendants();
}

TEST_F(SpriteBatchNodeTest, RemovalShiftsLaterIndicesDown)
{
    std::vector<ax::Sprite*> sprites;
    for (int i = 0; i < 10; ++i)
        sprites.push_back(addSprite(0, 1.0f + static_cast<float>(i)));

    ax::Sprite* removed = sprites[3];
    // The batch node is the only owner, so without this reference the removal would destroy the
    // sprite and the checks on it below would read freed memory.
    removed->retain();
    _batch->removeChild(removed, true);

    EXPECT_EQ(_batch->getTextureAtlas()->getTotalQuads(), 9);
    // A removed sprite must forget the batch completely: no batch node, no atlas, and -1 as the
    // index that means "not in an atlas".
    EXPECT_EQ(removed->getBatchNode(), nullptr);
    EXPECT_EQ(removed->getAtlasIndex(), -1);
    EXPECT_EQ(removed->getTextureAtlas(), nullptr);
    for (int i = 0; i < 10; ++i)
    {
        if (i == 3)
            continue;
        // The gap is closed by moving later quads down one slot: sprites 0 to 2 keep their index,
        // sprite 4 moves to 3 and sprite 9 to 8.
        EXPECT_EQ(sprites[static_cast<std::size_t>(i)]->getAtlasIndex(), i < 3 ? i : i - 1) << "sprite " << i;
    }
    expectAtlasMatchesDescendants();
    removed->release();
}

TEST_F(SpriteBatchNodeTest, RemoveAllChildrenEmptiesTheAtlas)
{
    ax::Sprite* sprite = addSprite();
    // Only the first sprite is read after the removal, so only it needs an extra reference.
    sprite->retain();
    addSprite();
    _batch->removeAllChildrenWithCleanup(true);
    EXPECT_TRUE(_batch->getDescendants().empty());
    EXPECT_EQ(_batch->getTextureAtlas()->getTotalQuads(), 0);
    EXPECT_EQ(sprite->getBatchNode(), nullptr);
    sprite->release();
}

// The indices given here are stored as they are and may have gaps, so the list is ordered by index
// without matching positions. That is why this test does not use the helper that expects index i
// at position i.
TEST_F(SpriteBatchNodeTest, AddSpriteWithoutQuadInsertsBeforeFirstIndexNotBelowZ)
{
    const int indices[] = {0, 3, 7};
    std::vector<ax::Sprite*> sprites;
    for (int index : indices)
    {
        ax::Sprite* sprite = newSprite();
        EXPECT_EQ(_batch->addSpriteWithoutQuad(sprite, index, 0), _batch);
        sprite->release();
        sprites.push_back(sprite);
    }
    ax::Sprite* inserted = newSprite();
    _batch->addSpriteWithoutQuad(inserted, 5, 0);
    inserted->release();

    // The new sprite has index 5. The first stored index that is not below 5 is 7, so it goes in
    // front of the third sprite.
    const std::vector<ax::Sprite*> expected = {sprites[0], sprites[1], inserted, sprites[2]};
    EXPECT_EQ(_batch->getDescendants(), expected);
    EXPECT_EQ(inserted->getAtlasIndex(), 5);
    // These sprites are listed but get no quad, so the atlas still counts none in use.
    EXPECT_EQ(_batch->getTextureAtlas()->getTotalQuads(), 0);
}

TEST_F(SpriteBatchNodeTest, NoOpReorderAndReserve)
{
    ax::Sprite* a = addSprite(2, 1.0f);
    addSprite(2, 2.0f);
    _batch->sortAllChildren();
    // The arrival number is read after the sort, so that only the reorderChild call below could
    // still change it.
    const auto arrival = a->getOrderOfArrival();

    // Asking for the z a child already has must change nothing. A fresh arrival number would move
    // the sprite behind its equal neighbour at the next sort.
    _batch->reorderChild(a, 2);
    EXPECT_EQ(a->getOrderOfArrival(), arrival);
    _batch->reorderChild(a, 3);
    EXPECT_EQ(a->getLocalZOrder(), 3);

    // Reserving the current size or less leaves the atlas alone, so it never shrinks; only the
    // request for 100 takes effect, and to exactly 100 rather than by the growth rule.
    _batch->reserveCapacity(29);
    _batch->reserveCapacity(5);
    EXPECT_EQ(_batch->getTextureAtlas()->getCapacity(), 29);
    _batch->reserveCapacity(100);
    EXPECT_EQ(_batch->getTextureAtlas()->getCapacity(), 100);
    // The quads must have survived the move to the larger atlas.
    expectAtlasMatchesDescendants();
}

// An atlas cannot grow when memory runs out: the child process below lowers its own
// address-space limit so that the next growth of a large atlas fails.
class SpriteBatchNodeChild : public SpriteBatchNodeTest
{
protected:
    // The variable is passed only to the child process, so in an ordinary run of the whole suite
    // the test of this class skips itself.
    static bool inChild() { return std::getenv("VORN_SPRITE_BATCH_CHILD") != nullptr; }
};

TEST_F(SpriteBatchNodeTest, FullAtlasThatCannotGrowRefusesTheSprite)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the limit leaves";
#else
    // The test binary runs itself again with a filter for a single test. Lowering the limit in
    // this process would starve the tests that run after it.
    const vorn::test::CommandResult child =
        vorn::test::runSelf("VORN_SPRITE_BATCH_CHILD=1", "SpriteBatchNodeChild.AtlasThatCannotGrow");
    EXPECT_EQ(child.status, 0) << child.output;
    // An exit status of 0 is not enough: a run in which the test was skipped, or the filter
    // matched nothing, also ends with 0. The summary line proves that one test really ran and
    // passed.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

TEST_F(SpriteBatchNodeChild, AtlasThatCannotGrow)
{
    if (!inChild())
        GTEST_SKIP() << "runs in the child process of FullAtlasThatCannotGrowRefusesTheSprite";
    // Two full atlases of 2^20 quads (96 MB each); the quads in use are counted, not drawn.
    constexpr int32_t kFull = 1 << 20;
    // Two batch nodes are needed because a failed growth empties the atlas. After addChild has
    // failed on the first, insertQuadFromSprite needs another full one.
    ax::SpriteBatchNode* other = ax::SpriteBatchNode::createWithTexture(_tex, 0);
    ASSERT_NE(other, nullptr);
    for (ax::SpriteBatchNode* batch : {_batch, other})
    {
        batch->reserveCapacity(kFull);
        ASSERT_EQ(batch->getTextureAtlas()->getCapacity(), kFull);
        // This marks all slots as used without creating a million sprites, so the next sprite must
        // trigger a growth while the list of descendants is still empty.
        batch->getTextureAtlas()->increaseTotalQuadsWith(kFull);
    }
    // Both sprites are created before the limit is lowered, so that the growth of the atlas is the
    // allocation that fails.
    ax::Sprite* refused = newSprite();
    ax::Sprite* inserted = newSprite();
    ASSERT_TRUE(vorn::test::capAddressSpace(8u << 20));

    vorn::test::LogCapture cap;
    _batch->addChild(refused, 0);
    EXPECT_TRUE(cap.contains("WARNING: Not enough memory to resize the atlas"));
    EXPECT_EQ(refused->getBatchNode(), nullptr);
    EXPECT_EQ(refused->getTextureAtlas(), nullptr);
    // The refused sprite is still a child node of the batch node, but it is not among the
    // descendants and has no quad. Removal has to cope with that half-way state.
    EXPECT_EQ(refused->getParent(), _batch);
    EXPECT_TRUE(_batch->getDescendants().empty());
    // A failed growth leaves the atlas empty rather than half-resized.
    EXPECT_EQ(_batch->getTextureAtlas()->getCapacity(), 0);
    EXPECT_EQ(_batch->getTextureAtlas()->getTotalQuads(), 0);
    // Removing the refused sprite takes no quad of another.
    _batch->removeChild(refused, true);

    // The failed growth gave its memory back: the limit is lowered again.
    ASSERT_TRUE(vorn::test::capAddressSpace(8u << 20));
    // A second capture is used because the first one already holds the same warning and would
    // prove nothing about this call.
    vorn::test::LogCapture insertCap;
    EXPECT_FALSE(other->insertQuadFromSprite(inserted, 0));
    EXPECT_TRUE(insertCap.contains("WARNING: Not enough memory to resize the atlas"));
    EXPECT_EQ(inserted->getBatchNode(), nullptr);
    EXPECT_EQ(other->getTextureAtlas()->getTotalQuads(), 0);
    // The test still owns the reference from newSprite for both sprites, including the one already
    // removed from the batch node.
    inserted->release();
    refused->release();
}

TEST_F(SpriteBatchNodeTest, BatchPastSixteenBitIndicesGrowsAndSubmitsEveryQuad)
{
    // Growth from 12,288 passes the 16,384 quads that one block of 16-bit indices numbers.
    constexpr int32_t kStart = 12288;
    // Exactly 12,288 slots are reserved and the loop adds one sprite more. The last one triggers
    // the growth to (12288 + 1) * 4 / 3 = 16385. Since 16,384 quads have 65,536 corners, that is
    // one quad more than 16-bit indices can number.
    _batch->reserveCapacity(kStart);
    for (int32_t i = 0; i <= kStart; ++i)
        addSprite();
    ax::TextureAtlas* atlas = _batch->getTextureAtlas();
    EXPECT_EQ(atlas->getCapacity(), 16385);
    EXPECT_EQ(atlas->getTotalQuads(), kStart + 1);
    _batch->draw(_renderer.get(), ax::Mat4(), 0);
    EXPECT_EQ(_batch->getQuadCommand().getQuadCount(), static_cast<std::size_t>(kStart + 1));
    // This keeps the test meaningful: if MAX_QUADS were raised to 12,288 or more, the build would
    // stop instead of the test silently no longer passing that size.
    static_assert(kStart > ax::QuadCommand::MAX_QUADS);
    expectAtlasMatchesDescendants();
}

TEST_F(SpriteBatchNodeTest, InsertQuadFromSpriteGrowsUntilTheIndexFits)
{
    for (int i = 0; i < 29; ++i)
        addSprite(0, 1.0f + static_cast<float>(i));
    ax::Sprite* sprite = newSprite(50.0f);
    // Index 29 is the first slot past a full atlas of 29, so a single growth to 40 makes it fit.
    EXPECT_TRUE(_batch->insertQuadFromSprite(sprite, 29));
    EXPECT_EQ(_batch->getTextureAtlas()->getCapacity(), 40);
    EXPECT_EQ(_batch->getTextureAtlas()->getTotalQuads(), 30);
    EXPECT_EQ(sprite->getAtlasIndex(), 29);
    EXPECT_EQ(sprite->getBatchNode(), _batch);
    // The sprite was never added with addChild, so no removal will unbind it; the test clears its
    // batch node before dropping the last reference it holds.
    sprite->setBatchNode(nullptr);
    sprite->release();
}

TEST_F(SpriteBatchNodeTest, CreationDescriptionAndBlend)
{
    vorn::test::LogCapture cap;
    EXPECT_EQ(ax::SpriteBatchNode::createWithTexture(nullptr), nullptr);
    EXPECT_TRUE(cap.contains("null texture"));

    _batch->setTag(7);
    EXPECT_EQ(_batch->getDescription(), "<SpriteBatchNode | tag = 7>");
    EXPECT_EQ(_batch->getTexture(), _tex);

    _tex->setPremultipliedAlpha(false);
    // The blend function is derived from the texture's premultiplied flag when the texture is set.
    // Changing the flag alone is not enough, so the same texture is set again after each change.
    _batch->setTexture(_tex);
    EXPECT_EQ(_batch->getBlendFunc(), (ax::BlendFunc{ax::backend::BlendFactor::SRC_ALPHA,
                                                     ax::backend::BlendFactor::ONE_MINUS_SRC_ALPHA}));
    _tex->setPremultipliedAlpha(true);
    _batch->setTexture(_tex);
    // Premultiplied colours already contain their alpha, so the source factor is ONE; SRC_ALPHA
    // would apply it twice and darken translucent edges.
    EXPECT_EQ(_batch->getBlendFunc(),
              (ax::BlendFunc{ax::backend::BlendFactor::ONE, ax::backend::BlendFactor::ONE_MINUS_SRC_ALPHA}));
}

TEST_F(SpriteBatchNodeTest, DrawSubmitsEveryQuadInOneCommand)
{
    // Drawing an empty batch node must work and leave a command with no quads.
    _batch->draw(_renderer.get(), ax::Mat4(), 0);
    EXPECT_EQ(_batch->getQuadCommand().getQuadCount(), 0u);

    for (int i = 0; i < 3; ++i)
        addSprite(0, 1.0f + static_cast<float>(i));
    _batch->draw(_renderer.get(), ax::Mat4(), 0);
    EXPECT_EQ(_batch->getQuadCommand().getQuadCount(), 3u);
    EXPECT_EQ(_batch->getQuadCommand().getBlendType(), _batch->getBlendFunc());
}

} // namespace

namespace
{

// The label names the corner in a failure message, as several checks share these two lines. The z
// coordinate is not compared.
void expectCorner(const ax::PosColorTexVertex& vertex, float x, float y, const char* which)
{
    EXPECT_FLOAT_EQ(vertex.position.x, x) << which;
    EXPECT_FLOAT_EQ(vertex.position.y, y) << which;
}

// Corners of a quad: top-left, bottom-left, top-right, bottom-right.
TEST_F(SpriteBatchNodeTest, BatchedQuadsCarryTheTransformToTheBatchNodeRaisedToWholeNumbers)
{
    // Texture coordinates need the texture's size in pixels.
    const std::vector<uint8_t> pixels(8 * 8 * 4, 255);
    // With a texture of 8 by 8 pixels, a region's pixel edges turn into texture coordinates by
    // dividing by 8.
    ASSERT_TRUE(_tex->initWithData(pixels.data(), pixels.size(), ax::backend::PixelFormat::RGBA8,
                                   ax::backend::PixelFormat::RGBA8, 8, 8, false));
    ax::Sprite* parent = addSprite(0, 4.0f);
    // An anchor of (0, 0) makes the position the bottom-left corner, so the expected corners can
    // be read straight from the positions.
    parent->setAnchorPoint(ax::Vec2(0, 0));
    parent->setPosition(10.2f, -3.7f);
    ax::Sprite* child = newSprite(4.0f);
    child->setAnchorPoint(ax::Vec2(0, 0));
    child->setPosition(1.0f, 1.0f);
    parent->addChild(child);
    child->release();
    ASSERT_EQ(child->getBatchNode(), _batch);
    EXPECT_EQ(child->getTextureAtlas(), _batch->getTextureAtlas());

    _batch->draw(_renderer.get(), ax::Mat4(), 0);
    // The pointer is kept across all the draws below. It stays valid because two quads fit in the
    // starting capacity and the atlas never grows here.
    const ax::PosColorTexQuad* quads = _batch->getTextureAtlas()->getQuads();
    // 10.2 is written as 11 and -3.7 as -3; the child adds its own position on top.
    expectCorner(quads[0].vertices[1], 11, -3, "parent bottom-left");
    expectCorner(quads[0].vertices[2], 15, -1, "parent top-right");
    // The child lies at 10.2 + 1 = 11.2 and -3.7 + 1 = -2.7, which round up to 12 and -2. Its
    // top-right corner is 4 wider and 2 higher.
    expectCorner(quads[1].vertices[1], 12, -2, "child bottom-left");
    expectCorner(quads[1].vertices[2], 16, 0, "child top-right");
    EXPECT_FALSE(parent->isDirty());

    // Moving the parent moves the child's quad at the next draw.
    parent->setPosition(20.0f, 0.0f);
    // A move marks the whole subtree as dirty, because a child's quad holds its position relative
    // to the batch node, not to its parent.
    EXPECT_TRUE(child->isDirty());
    _batch->draw(_renderer.get(), ax::Mat4(), 0);
    expectCorner(quads[1].vertices[1], 21, 1, "moved child bottom-left");

    // Hidden: both slots stay, with every position zero; shown again, they come back.
    parent->setVisible(false);
    _batch->draw(_renderer.get(), ax::Mat4(), 0);
    EXPECT_EQ(_batch->getTextureAtlas()->getTotalQuads(), 2);
    for (int q = 0; q < 2; ++q)
        for (const auto& vertex : quads[q].vertices)
            EXPECT_EQ(vertex.position, ax::Vec3(0, 0, 0)) << "quad " << q;
    parent->setVisible(true);
    _batch->draw(_renderer.get(), ax::Mat4(), 0);
    expectCorner(quads[0].vertices[1], 20, 0, "shown parent bottom-left");
    expectCorner(quads[1].vertices[2], 25, 3, "shown child top-right");

    // Flip, region and colour of a batched sprite reach its atlas quad.
    child->setFlippedX(true);
    child->setTextureRect(ax::Rect(0, 0, 2, 2));
    child->setColor(ax::Color3B(10, 20, 30));
    // The colour is checked before the next draw, so it reaches the atlas quad at once; the
    // corners are checked only after a draw.
    EXPECT_EQ(quads[1].vertices[0].color, ax::Color4B(10, 20, 30, 255));
    _batch->draw(_renderer.get(), ax::Mat4(), 0);
    expectCorner(quads[1].vertices[2], 23, 3, "narrowed child top-right");
    // Flipped: the left corners take the region's right edge, u = 2/8.
    EXPECT_FLOAT_EQ(quads[1].vertices[0].texCoord.u, 0.25f);
    EXPECT_FLOAT_EQ(quads[1].vertices[2].texCoord.u, 0.0f);
    EXPECT_EQ(std::memcmp(&quads[1], &child->getQuad(), sizeof(ax::PosColorTexQuad)), 0);
}

TEST_F(SpriteBatchNodeTest, ChildrenOfBatchedSpritesJoinLeaveAndReorderTheAtlas)
{
    ax::Sprite* first = addSprite(0, 1.0f);
    ax::Sprite* parent = addSprite(0, 2.0f);
    ax::Sprite* after = addSprite(0, 3.0f);
    // Sorting first settles the three sprites, so the next sort is due only to the children added
    // below.
    _batch->sortAllChildren();

    // Added after "after" is batched, so they land at the end of the atlas at first.
    ax::Sprite* a = newSprite(5.0f);
    ax::Sprite* b = newSprite(6.0f);
    ax::Sprite* below = newSprite(7.0f);
    // The three calls use different overloads, without z, with a name and with a tag; each must
    // lead into the batch.
    parent->addChild(a);
    parent->addChild(b, 0, "b");
    parent->addChild(below, -1, 9);
    for (ax::Sprite* s : {a, b, below})
        s->release();
    EXPECT_EQ(a->getAtlasIndex(), 3);
    EXPECT_EQ(b->getAtlasIndex(), 4);
    EXPECT_EQ(below->getAtlasIndex(), 5);

    // The next visit sorts: the children follow their parent, the z -1 one before it.
    _batch->visit(_renderer.get(), ax::Mat4(), 0);
    EXPECT_EQ(_batch->getDescendants(), (std::vector<ax::Sprite*>{first, below, parent, a, b, after}));
    expectAtlasMatchesDescendants();

    // The parent's removeChild must take the sprite out of the batch node too. The extra reference
    // keeps it readable afterwards.
    a->retain();
    parent->removeChild(a, true);
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(a->getBatchNode(), nullptr);
    a->release();
    EXPECT_EQ(_batch->getDescendants(), (std::vector<ax::Sprite*>{first, below, parent, b, after}));
    expectAtlasMatchesDescendants();

    // With z -2 the sprite moves from behind its parent to the front of the z -1 child, though the
    // atlas order changes only at the next visit.
    parent->reorderChild(b, -2);
    _batch->visit(_renderer.get(), ax::Mat4(), 0);
    EXPECT_EQ(_batch->getDescendants(), (std::vector<ax::Sprite*>{first, b, below, parent, after}));
    expectAtlasMatchesDescendants();

    b->retain();
    parent->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(b->getBatchNode(), nullptr);
    EXPECT_EQ(b->getAtlasIndex(), -1);
    // Both children are gone without another visit: removal closes the gaps at once, while
    // reordering waits for a sort.
    EXPECT_EQ(_batch->getDescendants(), (std::vector<ax::Sprite*>{first, parent, after}));
    expectAtlasMatchesDescendants();
    b->release();
}

TEST_F(SpriteBatchNodeTest, NodesThatAreNotSpritesAreRefusedWithALogLine)
{
    ax::Sprite* parent = addSprite();
    ax::Node* plain = ax::Node::create();
    {
        // Each capture lives in its own block, so a message is matched only against the call that
        // should have caused it.
        vorn::test::LogCapture cap;
        _batch->addChild(plain, 0);
        EXPECT_TRUE(cap.contains("SpriteBatchNode::addChild: a batch node takes only sprites as children"));
    }
    {
        vorn::test::LogCapture cap;
        parent->addChild(plain, 0);
        EXPECT_TRUE(cap.contains("Sprite::addChild: a batched sprite takes only sprites as children"));
    }
    // A refusal must leave no trace: neither parent may have taken the node, which is then free to
    // be added elsewhere.
    EXPECT_EQ(plain->getParent(), nullptr);
    EXPECT_EQ(_batch->getChildrenCount(), 1u);
    EXPECT_EQ(parent->getChildrenCount(), 0u);

    // A sprite that already holds a plain node is batched without it.
    ax::Sprite* holder = newSprite(9.0f);
    // Outside a batch a sprite accepts any node as a child, so the refusal above cannot catch this
    // case; the batch node has to pass over the plain node when it takes in the subtree.
    holder->addChild(plain);
    _batch->addChild(holder, 0);
    holder->release();
    _batch->visit(_renderer.get(), ax::Mat4(), 0);
    EXPECT_EQ(_batch->getDescendants(), (std::vector<ax::Sprite*>{parent, holder}));
    expectAtlasMatchesDescendants();
    _batch->removeChild(holder, true);
    EXPECT_EQ(_batch->getTextureAtlas()->getTotalQuads(), 1);
}

} // namespace
