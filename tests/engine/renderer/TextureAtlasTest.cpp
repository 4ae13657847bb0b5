/*
 * These tests edit the quad array of a TextureAtlas and compare the result as a short string, one
 * letter per quad. atlasWith fills an atlas through updateQuad, lettersOf reads the array back,
 * and expectIndicesFilled checks the index array that must match the capacity. A null texture is
 * enough for that, so most tests run without any GL context. The last one counts references on
 * real textures and therefore creates its own context, dropping the shared backend before and
 * after.
 */
#include "engine/renderer/TextureAtlas.h"

#include "engine/renderer/QuadCommand.h"
#include "engine/renderer/Texture2D.h"
#include "tests/support/BackendGLFixture.h"
#include "tests/support/HiddenGLContext.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Gives back the one reference a new atlas starts with. Plain deletion would bypass the count.
struct AtlasReleaser
{
    void operator()(ax::TextureAtlas* atlas) const { atlas->release(); }
};
using AtlasPtr = std::unique_ptr<ax::TextureAtlas, AtlasReleaser>;

// A quad told apart by a letter in every vertex's x.
ax::PosColorTexQuad quadOf(char letter)
{
    // The braces zero every field, so quads differ only in x, and a slot that was never written
    // reads as zero.
    ax::PosColorTexQuad quad{};
    for (auto& vertex : quad.vertices)
        vertex.position.x = static_cast<float>(letter);
    return quad;
}

// The letters of the quads in use; '0' for a zeroed quad.
std::string lettersOf(ax::TextureAtlas& atlas, int32_t count)
{
    std::string letters;
    // Fetched on every call, so a resize between two calls cannot leave an old pointer in use. The
    // count may go past the quads in use, which lets tests look at spare slots, but must not
    // exceed the capacity.
    const ax::PosColorTexQuad* quads = atlas.getQuads();
    for (int32_t i = 0; i < count; ++i)
    {
        const float x = quads[i].vertices[0].position.x;
        letters += x == 0.0f ? '0' : static_cast<char>(x);
    }
    return letters;
}

AtlasPtr atlasWith(const std::string& letters, int32_t capacity)
{
    AtlasPtr atlas(new ax::TextureAtlas());
    // EXPECT rather than ASSERT, because googletest's ASSERT macros only work in functions
    // returning void. There must be no more letters than capacity, as updateQuad refuses an index
    // beyond it.
    EXPECT_TRUE(atlas->initWithTexture(nullptr, capacity));
    for (std::size_t i = 0; i < letters.size(); ++i)
    {
        const ax::PosColorTexQuad quad = quadOf(letters[i]);
        atlas->updateQuad(&quad, static_cast<int32_t>(i));
    }
    return atlas;
}

// Quad i uses vertices 4i .. 4i+3 of its block of 16,384 quads.
void expectIndicesFilled(const ax::TextureAtlas& atlas)
{
    const uint16_t* indices = atlas.getIndices();
    for (int32_t i = 0; i < atlas.getCapacity(); ++i)
    {
        // Indices are 16 bits wide. Quad 16,383 ends at vertex 4 * 16,383 + 3 = 65,535, the
        // largest value that fits, so quad 16,384 has to start again at 0.
        const int v = 4 * (i % 16384);
        // Two triangles that share the edge between v + 1 and v + 2.
        const int expected[6] = {v, v + 1, v + 2, v + 3, v + 2, v + 1};
        for (int k = 0; k < 6; ++k)
            ASSERT_EQ(indices[6 * i + k], expected[k]) << "quad " << i << " entry " << k;
    }
}

TEST(TextureAtlasTest, InitAllocatesZeroedQuadsAndFillsIndices)
{
    AtlasPtr atlas(new ax::TextureAtlas());
    ASSERT_TRUE(atlas->initWithTexture(nullptr, 2));
    EXPECT_EQ(atlas->getCapacity(), 2);
    EXPECT_EQ(atlas->getTotalQuads(), 0);
    EXPECT_TRUE(atlas->isDirty());
    const std::vector<uint16_t> indices(atlas->getIndices(), atlas->getIndices() + 12);
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5}));
    // No quad is in use yet, so this reads spare slots: the memory has to be zeroed when it is
    // allocated.
    EXPECT_EQ(lettersOf(*atlas, 2), "00");

    AtlasPtr empty(new ax::TextureAtlas());
    EXPECT_TRUE(empty->initWithTexture(nullptr, 0));
    EXPECT_EQ(empty->getCapacity(), 0);
}

TEST(TextureAtlasTest, IndicesStartOverEveryBlockPastSixteenBits)
{
    // 50,000 quads: three full blocks of 16,384 and part of a fourth.
    AtlasPtr atlas(new ax::TextureAtlas());
    ASSERT_TRUE(atlas->initWithTexture(nullptr, 50000));
    expectIndicesFilled(*atlas);
    const uint16_t* indices = atlas->getIndices();
    EXPECT_EQ(indices[6 * 16383 + 3], 65535);
    const std::vector<uint16_t> blockStart(indices + 6 * 16384, indices + 6 * 16385);
    EXPECT_EQ(blockStart, (std::vector<uint16_t>{0, 1, 2, 3, 2, 1}));
    // Quad 49,999 is number 847 of the fourth block, counting from 0, so its first vertex is 847 *
    // 4 = 3,388.
    EXPECT_EQ(indices[6 * 49999], (49999 - 3 * 16384) * 4);

    // Growing from one block into the next refills the new quads' indices the same way.
    AtlasPtr grown(new ax::TextureAtlas());
    ASSERT_TRUE(grown->initWithTexture(nullptr, 16384));
    // That makes 16,414 quads, of which 30 lie in the second block.
    ASSERT_TRUE(grown->resizeCapacity(16385 + 29));
    expectIndicesFilled(*grown);
}

TEST(TextureAtlasTest, CapacityOutsideTheCountableRangeIsRefused)
{
    AtlasPtr atlas(new ax::TextureAtlas());
    ASSERT_TRUE(atlas->initWithTexture(nullptr, 4));
    // One step outside each end of the range. At the upper limit, six indices per quad give
    // 357,913,941 * 6 = 2,147,483,646, which still fits a signed 32-bit integer; one more quad
    // would not.
    for (int32_t capacity : {ax::TextureAtlas::MAX_CAPACITY + 1, -1})
    {
        SCOPED_TRACE(capacity);
        {
            vorn::test::LogCapture cap;
            EXPECT_FALSE(atlas->resizeCapacity(capacity));
            EXPECT_TRUE(cap.contains("TextureAtlas: resizeCapacity(" + std::to_string(capacity) +
                                     ") refused: an atlas holds 0 to 357913941 quads"));
        }
        // Refused growth leaves the atlas as it was.
        EXPECT_EQ(atlas->getCapacity(), 4);
        ASSERT_NE(atlas->getIndices(), nullptr);
        // Entry 3 of the last quad is 4 * 3 + 3 = 15, so the old index array is still there and
        // filled to its end.
        EXPECT_EQ(atlas->getIndices()[6 * 3 + 3], 15);

        vorn::test::LogCapture cap;
        AtlasPtr refused(new ax::TextureAtlas());
        EXPECT_FALSE(refused->initWithTexture(nullptr, capacity));
        EXPECT_TRUE(
            cap.contains("TextureAtlas: initWithTexture capacity " + std::to_string(capacity) + " refused"));
        EXPECT_EQ(refused->getCapacity(), 0);
        EXPECT_EQ(refused->getIndices(), nullptr);
        EXPECT_EQ(refused->getTexture(), nullptr);
    }
}

TEST(TextureAtlasTest, MovesKeepTheOrderOfAllQuads)
{
    struct Case
    {
        int32_t oldIndex, amount, newIndex;
        const char* expected;
    };
    // The new index is where the run starts after the move. Moving two quads from 3 to 0 lifts DE
    // to the front and shifts ABC right. Moving two from 0 to 3 puts AB in slots 3 and 4 while CDE
    // slides down. Equal indices change nothing.
    const Case cases[] = {
        {3, 2, 0, "DEABC"}, {0, 2, 3, "CDEAB"}, {2, 2, 2, "ABCDE"},
        {1, 3, 2, "AEBCD"}, {4, 1, 0, "EABCD"}, {0, 1, 4, "BCDEA"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.oldIndex << ", " << c.amount << ", " << c.newIndex);
        AtlasPtr atlas = atlasWith("ABCDE", 5);
        atlas->moveQuadsFromIndex(c.oldIndex, c.amount, c.newIndex);
        EXPECT_EQ(lettersOf(*atlas, 5), c.expected);
        EXPECT_EQ(atlas->getTotalQuads(), 5);
    }
}

TEST(TextureAtlasTest, MoveOfTheTailOverlapsInPlace)
{
    AtlasPtr atlas = atlasWith("ABCD", 6);
    // With two arguments, everything from the first index up to the total moves to the second. C
    // and D are copied to slots 4 and 5, their old slots keep their contents, and the total stays
    // 4.
    atlas->moveQuadsFromIndex(2, 4);
    EXPECT_EQ(lettersOf(*atlas, 6), "ABCDCD");
    EXPECT_EQ(atlas->getTotalQuads(), 4);

    // The tail from index 3 is just D, which overwrites B in slot 1.
    atlas->moveQuadsFromIndex(3, 1);
    EXPECT_EQ(lettersOf(*atlas, 4), "ADCD");
}

TEST(TextureAtlasTest, RemoveInsertAndUpdate)
{
    AtlasPtr atlas = atlasWith("ABCD", 6);
    atlas->removeQuadsAtIndex(1, 2);
    EXPECT_EQ(atlas->getTotalQuads(), 2);
    EXPECT_EQ(lettersOf(*atlas, 2), "AD");

    const ax::PosColorTexQuad x = quadOf('X');
    atlas->insertQuad(&x, 1);
    EXPECT_EQ(lettersOf(*atlas, 3), "AXD");
    // An index equal to the total is allowed and appends.
    atlas->insertQuad(&x, 3);
    EXPECT_EQ(lettersOf(*atlas, 4), "AXDX");
    atlas->removeQuadAtIndex(0);
    EXPECT_EQ(lettersOf(*atlas, 3), "XDX");
    // Removing the last quad leaves nothing to shift, so only the total drops.
    atlas->removeQuadAtIndex(2);
    EXPECT_EQ(atlas->getTotalQuads(), 2);
    EXPECT_EQ(lettersOf(*atlas, 2), "XD");

    AtlasPtr sparse = atlasWith("AB", 8);
    const ax::PosColorTexQuad y = quadOf('Y');
    // Writing past the quads in use raises the total to the index plus one, here from 2 to 6. The
    // skipped slots 2 to 4 count as used from then on and hold zeroes.
    sparse->updateQuad(&y, 5);
    EXPECT_EQ(sparse->getTotalQuads(), 6);
    sparse->updateQuad(&y, 1);
    EXPECT_EQ(sparse->getTotalQuads(), 6);
    EXPECT_EQ(lettersOf(*sparse, 6), "AY000Y");

    sparse->fillWithEmptyQuadsFromIndex(4, 2);
    EXPECT_EQ(lettersOf(*sparse, 6), "AY0000");
    sparse->removeAllQuads();
    EXPECT_EQ(sparse->getTotalQuads(), 0);
    // Only the count goes up; no quad is written.
    sparse->increaseTotalQuadsWith(3);
    EXPECT_EQ(sparse->getTotalQuads(), 3);
    EXPECT_EQ(sparse->getDescription(), "<TextureAtlas | totalQuads = 3>");
}

TEST(TextureAtlasTest, ResizeKeepsQuadsZeroesNewSpaceAndCutsTheTotal)
{
    AtlasPtr atlas = atlasWith("ABC", 3);
    ASSERT_TRUE(atlas->resizeCapacity(6));
    EXPECT_EQ(atlas->getCapacity(), 6);
    EXPECT_EQ(atlas->getTotalQuads(), 3);
    EXPECT_EQ(lettersOf(*atlas, 6), "ABC000");
    expectIndicesFilled(*atlas);

    // Shrinking below the number of quads in use cuts the total to the new capacity, so C is lost.
    ASSERT_TRUE(atlas->resizeCapacity(2));
    EXPECT_EQ(atlas->getTotalQuads(), 2);
    EXPECT_EQ(lettersOf(*atlas, 2), "AB");
    expectIndicesFilled(*atlas);

    EXPECT_TRUE(atlas->resizeCapacity(2));
    ASSERT_TRUE(atlas->resizeCapacity(0));
    EXPECT_EQ(atlas->getTotalQuads(), 0);
    // Growing again from nothing must give zeroed quads, not the A and B held before the array was
    // emptied.
    ASSERT_TRUE(atlas->resizeCapacity(4));
    EXPECT_EQ(lettersOf(*atlas, 4), "0000");
    expectIndicesFilled(*atlas);
}

TEST(TextureAtlasTest, EditsOutsideTheArraysAreRefused)
{
    // The atlas is full, with total and capacity both 3. Slot 3 is therefore already out of range,
    // and there is no room for an insert.
    AtlasPtr atlas = atlasWith("ABC", 3);
    const ax::PosColorTexQuad x = quadOf('X');
    struct Case
    {
        const char* name;
        void (*edit)(ax::TextureAtlas&, const ax::PosColorTexQuad&);
    };
    // Runs are judged by their end, not only by their start: removing 2 from index 2 ends at 4,
    // moving 2 quads to slot 2 also ends at 4, and filling 5 from index 2 ends at 7, all beyond 3.
    const Case cases[] = {
        {"update past capacity",
         [](ax::TextureAtlas& a, const ax::PosColorTexQuad& q) { a.updateQuad(&q, 3); }},
        {"update negative", [](ax::TextureAtlas& a, const ax::PosColorTexQuad& q) { a.updateQuad(&q, -1); }},
        {"insert into full", [](ax::TextureAtlas& a, const ax::PosColorTexQuad& q) { a.insertQuad(&q, 0); }},
        {"remove past total",
         [](ax::TextureAtlas& a, const ax::PosColorTexQuad&) { a.removeQuadAtIndex(3); }},
        {"remove run past total",
         [](ax::TextureAtlas& a, const ax::PosColorTexQuad&) { a.removeQuadsAtIndex(2, 2); }},
        {"move run past capacity",
         [](ax::TextureAtlas& a, const ax::PosColorTexQuad&) { a.moveQuadsFromIndex(0, 2, 2); }},
        {"move tail past capacity",
         [](ax::TextureAtlas& a, const ax::PosColorTexQuad&) { a.moveQuadsFromIndex(1, 2); }},
        {"fill past capacity",
         [](ax::TextureAtlas& a, const ax::PosColorTexQuad&) { a.fillWithEmptyQuadsFromIndex(2, 5); }},
        {"total past capacity",
         [](ax::TextureAtlas& a, const ax::PosColorTexQuad&) { a.increaseTotalQuadsWith(1); }},
    };
    // All rows share one atlas, since a refused edit must leave it as it was. Each refusal has to
    // log exactly one line.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        vorn::test::LogCapture cap;
        c.edit(*atlas, x);
        EXPECT_EQ(cap.lines().size(), 1u);
        EXPECT_EQ(atlas->getTotalQuads(), 3);
        EXPECT_EQ(lettersOf(*atlas, 3), "ABC");
    }
}

TEST(TextureAtlasTest, HoldsOneReferenceOnItsTexture)
{
    // This test does not run on the fixture, so a backend set up earlier must go before a new
    // context is created.
    vorn::test::BackendGLFixture::dropBackend();
    {
        vorn::test::HiddenGLContext context;
        ASSERT_TRUE(context.ok());
        // Held as plain pointers because the counts are under test. The test's own reference is
        // the first one, and the atlas adds the second.
        auto* first = new ax::Texture2D();
        auto* second = new ax::Texture2D();
        {
            AtlasPtr atlas(new ax::TextureAtlas());
            ASSERT_TRUE(atlas->initWithTexture(first, 4));
            EXPECT_EQ(atlas->getTexture(), first);
            EXPECT_EQ(first->getReferenceCount(), 2u);

            atlas->setTexture(second);
            EXPECT_EQ(first->getReferenceCount(), 1u);
            EXPECT_EQ(second->getReferenceCount(), 2u);
            // Setting the texture it already holds must not add another reference.
            atlas->setTexture(second);
            EXPECT_EQ(second->getReferenceCount(), 2u);

            // A refused capacity lets go of the texture it was given.
            AtlasPtr refused(new ax::TextureAtlas());
            EXPECT_FALSE(refused->initWithTexture(first, ax::TextureAtlas::MAX_CAPACITY + 1));
            EXPECT_EQ(first->getReferenceCount(), 1u);
        }
        // The atlas went away with the inner block and gave back its reference, leaving only the
        // test's own.
        EXPECT_EQ(second->getReferenceCount(), 1u);
        first->release();
        second->release();
        // The backend has to go while the context still exists, and the context is destroyed at
        // the end of this block. The textures are released before that for the same reason.
        vorn::test::BackendGLFixture::dropBackend();
    }
}

} // namespace
