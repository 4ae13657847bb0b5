/*
 * Drives particle systems with hand-picked time steps and checks which texture cell each particle
 * shows. Cells are numbered rectangles, added one by one, taken from sprite frames or cut from an
 * atlas; descriptors list cells to play over an interval; and a mode, by life, by emitter or by
 * loop, picks from them. The animation tests set up texture, cells, descriptors and mode, then
 * give birth to particles with addParticles and move time on with update. Results are read by slot
 * from the particle arrays, or from the texture coordinates of the quads.
 */
#include "engine/2d/ParticleSystemQuad.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"

#include "engine/renderer/Texture2D.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

namespace
{

// Keeps a reference to each texture made by texture() and drops them all before the base class's
// own teardown.
class ParticleAnimationTest : public vorn::test::DirectorGLFixture
{
protected:
    void TearDown() override
    {
        for (ax::Texture2D* texture : _textures)
            texture->release();
        DirectorGLFixture::TearDown();
    }

    // The returned texture is borrowed: the list holds the reference that came with new, so tests
    // must not release it. EXPECT is used because the ASSERT macros need a function that returns
    // void.
    ax::Texture2D* texture(int wide, int high)
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(wide) * high * 4, 255);
        auto* t = new ax::Texture2D();
        EXPECT_TRUE(t->initWithData(pixels.data(), pixels.size(), ax::backend::PixelFormat::RGBA8,
                                    ax::backend::PixelFormat::RGBA8, wide, high, false));
        _textures.push_back(t);
        return t;
    }

    // A system of one-second particles over a 64x256 texture cut into four rows of cells.
    ax::ParticleSystemQuad* fourCells(int total = 4)
    {
        auto* system = ax::ParticleSystemQuad::createWithTotalParticles(total);
        system->setTexture(texture(64, 256));
        // Needs the texture in place. Without a size it cuts by the shorter side, so 256 / 64
        // gives cells 0 to 3, each 64x64.
        system->setAnimationIndicesAtlas();
        system->setLife(1.0f);
        system->setDuration(-1.0f);
        system->setStartSize(4.0f);
        system->setPositionType(ax::ParticleSystem::PositionType::Grouped);
        return system;
    }

    // Reads the array by slot without asking for the particle count, so a slot can still be
    // inspected after its particle has died. 0xFFFF means that the particle has no cell.
    static uint16_t cellOf(const ax::ParticleSystem* system, int slot)
    {
        return system->getParticleData().cellIndex[slot];
    }

    // The v coordinates of a quad's top and bottom.
    static std::pair<float, float> rowsOf(const ax::ParticleSystemQuad* system, int quad)
    {
        const auto* v = system->getQuads()[quad].vertices;
        return {v[0].texCoord.v, v[1].texCoord.v};
    }

    std::vector<ax::Texture2D*> _textures;
};

// Looks up the indices from 0 up to the number of cells. One that is missing gives an empty
// rectangle instead of being skipped, so a numbering with gaps does not compare equal to a dense
// list.
std::vector<ax::Rect> cellRects(const ax::ParticleSystem* system)
{
    std::vector<ax::Rect> rects;
    for (uint16_t k = 0; k < system->getTotalAnimationIndices(); ++k)
    {
        auto it = system->getAnimationIndices().find(k);
        rects.push_back(it == system->getAnimationIndices().end() ? ax::Rect() : it->second.rect);
    }
    return rects;
}

TEST_F(ParticleAnimationTest, AtlasCutsRowsAndColumnsAndKeepsTheCellsOfASquare)
{
    // One system serves all the cases, so their order matters: the square texture expects the
    // result of the case before it. Cutting 256 by 100 gives two whole cells and drops the last 56
    // pixels; columns of 32 in a width of 64 give two as well. An orientation outside the enum
    // leaves no cells at all, not the old ones.
    auto* system = ax::ParticleSystemQuad::createWithTotalParticles(2);
    struct Case
    {
        int wide, high;
        unsigned cellSize; // 0: the form without arguments
        ax::AtlasOrientation orientation;
        std::vector<ax::Rect> cells;
    };
    const std::vector<ax::Rect> rows = {{0, 0, 64, 64}, {0, 64, 64, 64}, {0, 128, 64, 64}, {0, 192, 64, 64}};
    const Case cases[] = {
        {64, 256, 0, ax::AtlasOrientation::Rows, rows},
        {256,
         64,
         0,
         ax::AtlasOrientation::Rows,
         {{0, 0, 64, 64}, {64, 0, 64, 64}, {128, 0, 64, 64}, {192, 0, 64, 64}}},
        // A square texture keeps what the previous case made.
        {64,
         64,
         0,
         ax::AtlasOrientation::Rows,
         {{0, 0, 64, 64}, {64, 0, 64, 64}, {128, 0, 64, 64}, {192, 0, 64, 64}}},
        {64, 256, 32, ax::AtlasOrientation::Columns, {{0, 0, 32, 256}, {32, 0, 32, 256}}},
        {64, 256, 100, ax::AtlasOrientation::Rows, {{0, 0, 64, 100}, {0, 100, 64, 100}}},
        {64, 256, 16, static_cast<ax::AtlasOrientation>(7), {}},
    };
    for (const Case& c : cases)
    {
        system->setTexture(texture(c.wide, c.high));
        if (c.cellSize == 0)
            system->setAnimationIndicesAtlas();
        else
            system->setAnimationIndicesAtlas(c.cellSize, c.orientation);
        EXPECT_EQ(cellRects(system), c.cells) << c.wide << "x" << c.high << " by " << c.cellSize;
    }
}

TEST_F(ParticleAnimationTest, CellSizeZeroAndNoTextureKeepTheCells)
{
    vorn::test::LogCapture log;
    auto* system = ax::ParticleSystemQuad::createWithTotalParticles(2);
    // No atlas cut in this test could make this rectangle, so finding it at the end proves that it
    // was kept through all three refused calls.
    ASSERT_TRUE(system->addAnimationIndex(0, ax::Rect(1, 2, 3, 4)));
    system->setAnimationIndicesAtlas();
    system->setAnimationIndicesAtlas(16, ax::AtlasOrientation::Rows);
    EXPECT_EQ(log.count("the system has no texture"), 2u);
    system->setTexture(texture(64, 256));
    system->setAnimationIndicesAtlas(0, ax::AtlasOrientation::Columns);
    EXPECT_TRUE(log.contains("a cell size of 0"));
    EXPECT_EQ(cellRects(system), std::vector<ax::Rect>{ax::Rect(1, 2, 3, 4)});
}

TEST_F(ParticleAnimationTest, CellsFromRectanglesAndSpriteFrames)
{
    auto* system = ax::ParticleSystemQuad::createWithTotalParticles(2);
    ASSERT_TRUE(system->addAnimationIndex(3, ax::Rect(0, 0, 8, 8)));
    // A used index is overwritten, rectangle and rotation both, so the count stays at 1.
    ASSERT_TRUE(system->addAnimationIndex(3, ax::Rect(8, 8, 16, 16), true));
    EXPECT_EQ(system->getTotalAnimationIndices(), 1);
    EXPECT_EQ(system->getAnimationIndices().at(3).rect, ax::Rect(8, 8, 16, 16));
    EXPECT_TRUE(system->getAnimationIndices().at(3).rotated);

    // A frame gives its rectangle's origin and its untrimmed size, in pixels.
    ax::Texture2D* sheet = texture(64, 64);
    auto* frame = ax::SpriteFrame::createWithTexture(sheet, ax::Rect(10, 20, 12, 14), true, ax::Vec2(1, 1),
                                                     ax::Size(16, 18));
    // Without an index the frame goes in at the current count, 1, and not after the highest index
    // in use, 3.
    ASSERT_TRUE(system->addAnimationIndex(frame));
    EXPECT_EQ(system->getAnimationIndices().at(1).rect, ax::Rect(10, 20, 16, 18));
    EXPECT_TRUE(system->getAnimationIndices().at(1).rotated);
    ax::SpriteFrameCache::getInstance()->addSpriteFrame(frame, "spark.png");
    ASSERT_TRUE(system->addAnimationIndex(7, "spark.png"));
    EXPECT_EQ(system->getAnimationIndices().at(7).rect, ax::Rect(10, 20, 16, 18));

    vorn::test::LogCapture log;
    EXPECT_FALSE(system->addAnimationIndex("no-such-frame.png"));
    EXPECT_TRUE(log.contains("no sprite frame \"no-such-frame.png\""));
    EXPECT_FALSE(system->addAnimationIndex(static_cast<ax::SpriteFrame*>(nullptr)));
    // Still cells 3, 1 and 7: neither the unknown name nor the null frame left an entry behind.
    EXPECT_EQ(system->getTotalAnimationIndices(), 3);
    system->resetAnimationIndices();
    EXPECT_EQ(system->getTotalAnimationIndices(), 0);
    EXPECT_TRUE(system->getAnimationIndices().empty());
}

TEST_F(ParticleAnimationTest, LifeAnimationWalksTheCells)
{
    auto* system = fourCells();
    system->setLifeAnimation(true);
    system->addParticles(1);
    // 0.3 * 4 = 1.2, cut down to cell 1; its top is at 64 / 256 = 0.25 and its bottom at 128 / 256
    // = 0.5.
    system->update(0.3f);
    // 30 % of its life: cell 1, rows 64..128 of 256.
    EXPECT_EQ(cellOf(system, 0), 1);
    EXPECT_FLOAT_EQ(rowsOf(system, 0).first, 0.25f);
    EXPECT_FLOAT_EQ(rowsOf(system, 0).second, 0.5f);
    EXPECT_FLOAT_EQ(system->getQuads()[0].vertices[3].texCoord.u, 1.0f);
    // At its death (p = 1) the last cell, not one past it.
    system->update(0.7f);
    // The particle is gone, but its slot keeps the last values written. 1.0 * 4 would name cell 4,
    // so the index has to be held at 3.
    EXPECT_EQ(system->getParticleCount(), 0);
    EXPECT_EQ(cellOf(system, 0), 3);

    system->setAnimationReverse(true);
    system->addParticles(1);
    // Backwards the life is read at 1 - 0.3, and 0.7 * 4 = 2.8 gives cell 2.
    system->update(0.3f);
    EXPECT_EQ(cellOf(system, 0), 2);
}

TEST_F(ParticleAnimationTest, ReverseFlagsCancelOut)
{
    struct Case
    {
        bool systemReversed;
        bool descriptorReversed;
        uint16_t cell;
    };
    // Cells of the descriptor in order 10..13 (all rows); 30 % of life picks entry 1 forwards.
    const Case cases[] = {{false, false, 11}, {true, false, 12}, {false, true, 12}, {true, true, 11}};
    // One reversal, whichever flag asks for it, reads the life at 0.7: 0.7 * 4 = 2.8, entry 2,
    // cell 12. Two reversals bring it back to 0.3, entry 1, cell 11.
    for (const Case& c : cases)
    {
        auto* system = fourCells();
        // Numbers 10 to 13 lie beside the atlas cells 0 to 3, so a result of 11 or 12 can only
        // have come through the descriptor.
        for (uint16_t k = 0; k < 4; ++k)
            system->addAnimationIndex(static_cast<uint16_t>(10 + k), ax::Rect(0, 64.0f * k, 64, 64));
        system->setAnimationDescriptor(0, 1.0f, 0.0f, {10, 11, 12, 13}, c.descriptorReversed);
        system->setAnimationReverse(c.systemReversed);
        system->setLifeAnimation(true);
        system->addParticles(1, 0);
        system->update(0.3f);
        EXPECT_EQ(cellOf(system, 0), c.cell) << c.systemReversed << c.descriptorReversed;
    }
}

TEST_F(ParticleAnimationTest, ModesExcludeEachOther)
{
    auto* system = fourCells();
    system->setLifeAnimation(true);
    EXPECT_TRUE(system->isLifeAnimated());
    EXPECT_TRUE(system->getParticleData().animationAllocated);
    system->setEmitterAnimation(true);
    EXPECT_TRUE(system->isEmitterAnimated());
    EXPECT_FALSE(system->isLifeAnimated());
    EXPECT_FALSE(system->isLoopAnimated());
    system->setLoopAnimation(true);
    EXPECT_TRUE(system->isLoopAnimated());
    EXPECT_FALSE(system->isEmitterAnimated());
    // Loop is the active mode here, yet switching life animation off ends it too and gives up the
    // animation arrays, so passing false does more than undo its own mode.
    system->setLifeAnimation(false);
    EXPECT_FALSE(system->isLoopAnimated() || system->isLifeAnimated() || system->isEmitterAnimated());
    EXPECT_FALSE(system->getParticleData().animationAllocated);
}

TEST_F(ParticleAnimationTest, ParticleWithoutCellDrawsTheWholeTexture)
{
    auto* system = fourCells();
    // Loop mode has nothing to pick from without a descriptor, so the particle stays without a
    // cell although the atlas has four, and its quad spans v from 0 to 1.
    system->setLoopAnimation(true);
    system->addParticles(1);
    system->update(0.1f);
    EXPECT_EQ(cellOf(system, 0), 0xFFFF);
    EXPECT_FLOAT_EQ(rowsOf(system, 0).first, 0.0f);
    EXPECT_FLOAT_EQ(rowsOf(system, 0).second, 1.0f);
    // A fixed cell given at birth.
    system->addParticles(1, -1, 2);
    system->update(0.1f);
    EXPECT_EQ(cellOf(system, 1), 2);
    // Cell 2 starts at row 128 of 256.
    EXPECT_FLOAT_EQ(rowsOf(system, 1).first, 0.5f);
}

TEST_F(ParticleAnimationTest, EmitterAnimationPicksCells)
{
    // Born cells are drawn after life, x and y: truncate(min(4u, 3)) with the fourth run of
    // draws of a twin generator.
    std::srand(11);
    auto* system = fourCells(6);
    // The match rests on both systems being created right after the same seeding, so keep other
    // uses of std::rand out from between the two steps.
    std::srand(11);
    auto* twin = ax::ParticleSystemQuad::createWithTotalParticles(1);
    system->setEmitterAnimation(true);
    system->addParticles(6);
    // Six particles times three properties make 18 draws to skip; the cells come from draws 19 to
    // 24.
    for (int k = 0; k < 18; ++k)
        twin->randomUnit();
    // A draw of 0.6 gives 2.4, cell 2. A draw of 1.0 would give 4, which the minimum lowers to 3,
    // the last cell.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(cellOf(system, i), static_cast<uint16_t>(std::min(4.0f * twin->randomUnit(), 3.0f))) << i;
    // Without descriptors each particle keeps its birth cell.
    std::vector<uint16_t> born;
    for (int i = 0; i < 6; ++i)
        born.push_back(cellOf(system, i));
    system->update(0.5f);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(cellOf(system, i), born[static_cast<size_t>(i)]);

    // With a descriptor, a particle takes one of its cells once its interval has passed.
    auto* described = fourCells(20);
    // Birth can give any of cells 0 to 3 but the descriptor lists just 2 and 3, so the exact set
    // at the end shows that no particle was left on cell 0 or 1. Twenty particles make it very
    // unlikely that one of the two listed cells is never drawn.
    described->setAnimationDescriptor(0, 0.1f, 0.0f, {2, 3});
    described->setEmitterAnimation(true);
    described->addParticles(20);
    // Setting a descriptor also put its index on the list from which particles born without one
    // draw theirs.
    EXPECT_EQ(described->getMultiAnimationRandom(), std::vector<uint16_t>{0});
    // 0.05 is short of the 0.1 interval, and 0.05 + 0.06 = 0.11 passes it. The frame time then
    // returns to exactly 0; the 0.01 left over is not carried on.
    described->update(0.05f);
    described->update(0.06f);
    std::set<uint16_t> seen;
    for (int i = 0; i < 20; ++i)
    {
        seen.insert(cellOf(described, i));
        EXPECT_FLOAT_EQ(described->getParticleData().frameTime[i], 0.0f);
    }
    EXPECT_EQ(seen, (std::set<uint16_t>{2, 3}));
}

TEST_F(ParticleAnimationTest, LoopAnimationCyclesAtItsInterval)
{
    for (bool reverse : {false, true})
    {
        auto* system = fourCells();
        system->setAnimationDescriptor(1, 1.0f, 0.0f, {3, 2, 1, 0}, reverse);
        system->setLoopAnimation(true);
        // The steps add up to one second, so with the helper's life of 1 the particle would die on
        // the third. Life has to be set before the birth that uses it.
        system->setLife(10.0f);
        system->addParticles(1, 1);
        // Forwards, the times 0.25, 0.75 and 1.0 over four entries give entries 1, 3 and, with the
        // interval full, 0 again: cells 2, 0 and 3. Backwards they give entries 3, 1 and then the
        // last one again: cells 0, 2 and 0.
        const uint16_t expected[] = {2, 0, 3};
        const uint16_t reversed[] = {0, 2, 0};
        const float steps[] = {0.25f, 0.5f, 0.25f};
        for (int k = 0; k < 3; ++k)
        {
            system->update(steps[k]);
            EXPECT_EQ(cellOf(system, 0), reverse ? reversed[k] : expected[k]) << reverse << " step " << k;
        }
    }
}

TEST_F(ParticleAnimationTest, IndicesNamingNothingLeaveTheCell)
{
    auto* system = fourCells(8);
    system->setAnimationDescriptor(0, 0.1f, 0.0f, {});
    system->setAnimationDescriptor(1, 0.1f, 0.0f, {3});
    // Member pointers let the same four births run under each mode; turning one on ends the one
    // before it.
    for (auto mode : {&ax::ParticleSystem::setLifeAnimation, &ax::ParticleSystem::setEmitterAnimation,
                      &ax::ParticleSystem::setLoopAnimation})
    {
        (system->*mode)(true);
        // The reset and the step of zero length clear out the particles of the previous round, so
        // that the next four fill slots 0 to 3, as the checks below expect.
        system->resetSystem();
        system->update(0.0f);
        system->addParticles(1, 0, 2);     // a descriptor without cells
        system->addParticles(1, 2, 1);     // no descriptor 2
        system->addParticles(1, 500, 500); // lowered to cell 3 and descriptor 3, which is missing
        system->addParticles(1, -7, -7);   // none
        // Longer than the 0.1 interval of both descriptors, so a particle that could change its
        // cell has had the chance to.
        system->update(0.25f);
        EXPECT_EQ(cellOf(system, 0), 2);
        EXPECT_EQ(cellOf(system, 1), 1);
        EXPECT_EQ(cellOf(system, 2), 3);
        EXPECT_EQ(system->getParticleData().animationIndex[2], 3);
        // None given: a descriptor drawn from the list of both; its cell is 3 or left alone.
        EXPECT_LE(system->getParticleData().animationIndex[3], 1);
        EXPECT_TRUE(cellOf(system, 3) <= 3 || cellOf(system, 3) == 0xFFFF) << cellOf(system, 3);
    }
    // A random list naming nothing, and descriptors dropped after birth.
    system->setMultiAnimationRandomSpecific({9});
    system->resetSystem();
    system->update(0.0f);
    // With -1 the descriptor comes from the random list, whose one entry is 9. The particle keeps
    // that index although no descriptor has it, and stays on its birth cell 1.
    system->addParticles(1, -1, 1);
    system->update(0.25f);
    EXPECT_EQ(system->getParticleData().animationIndex[0], 9);
    EXPECT_EQ(cellOf(system, 0), 1);
    // The particle born above is only 0.25 into its life of 1, so it has to get through another
    // update with no descriptors and an empty list, and still keep its cell.
    system->resetAnimationDescriptors();
    EXPECT_TRUE(system->getMultiAnimationRandom().empty());
    system->update(0.25f);
    EXPECT_EQ(cellOf(system, 0), 1);
}

} // namespace
