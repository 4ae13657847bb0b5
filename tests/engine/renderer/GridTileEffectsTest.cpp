/*
 * Compares the tile effects with results computed independently: positions worked out from the
 * formulas, random draws replayed from glibc's rand, and one rendered picture composed by Pillow.
 * Each test starts an effect on the fixture's NodeGrid, calls update with a chosen progress and
 * reads the tiles back from the installed TiledGrid3D. The generator behind rand is shared by the
 * whole process, so seeding, starting, updating and replaying have to happen in the order shown.
 * Tile indices count column by column, as column * rows + row.
 */
#include "engine/2d/FadeOutTRTiles.h"
#include "engine/2d/JumpTiles3D.h"
#include "engine/2d/NodeGrid.h"
#include "engine/2d/ShakyTiles3D.h"
#include "engine/2d/ShatteredTiles3D.h"
#include "engine/2d/ShuffleTiles.h"
#include "engine/2d/SplitCols.h"
#include "engine/2d/SplitRows.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/TurnOffTiles.h"
#include "engine/2d/WavesTiles3D.h"
#include "engine/base/Director.h"
#include "engine/renderer/TiledGrid3D.h"
#include "tests/support/Command.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace
{

using ax::Quad3;
using ax::Size;
using ax::TiledGrid3D;
using ax::Vec2;
using ax::Vec3;

// The shuffle the effects make, drawn here from glibc's rand with the same seed.
std::vector<unsigned int> glibcOrder(unsigned int seed, unsigned int count)
{
    // Reseeds the process-wide generator, so whatever sequence a caller had running is lost.
    std::srand(seed);
    std::vector<unsigned int> order(count);
    for (unsigned int k = 0; k < count; ++k)
        order[k] = k;
    // Walks down to and including k = 0. That last step swaps an entry with itself, but it still
    // takes a value from rand, so 16 tiles use 16 draws.
    for (int k = static_cast<int>(count) - 1; k >= 0; --k)
    {
        const auto r = static_cast<unsigned int>(std::rand());
        // The remainder picks a partner in 0 to k: for k = 3 and a draw of 10, 10 % 4 = 2 swaps
        // entries 3 and 2.
        std::swap(order[k], order[r % static_cast<unsigned int>(k + 1)]);
    }
    return order;
}

bool collapsed(const Quad3& q)
{
    // Hidden means all four corners lie exactly at the origin; a tile shrunk to a point elsewhere
    // does not count.
    return q.bl == Vec3() && q.br == Vec3() && q.tl == Vec3() && q.tr == Vec3();
}

bool same(const Quad3& a, const Quad3& b)
{
    // Exact comparison, for tiles that should have been copied without any arithmetic.
    return a.bl == b.bl && a.br == b.br && a.tl == b.tl && a.tr == b.tr;
}

class GridTileEffectsTest : public vorn::test::DirectorGLFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DirectorGLFixture::SetUp());
        node = ax::NodeGrid::create();
        _scene->addChild(node);
    }

    TiledGrid3D* start(ax::TiledGrid3DAction* action)
    {
        action->startWithTarget(node);
        // Gives null when the installed grid is not a tiled one, which is why callers assert the
        // result before using it.
        return dynamic_cast<TiledGrid3D*>(node->getGrid());
    }

    ax::NodeGrid* node = nullptr;
};

TEST_F(GridTileEffectsTest, TurnOffTilesHidesTheFirstEntriesOfTheSeededOrder)
{
    const Size size(4.0f, 4.0f);
    auto* effect = ax::TurnOffTiles::create(1.0f, size, 1234);
    TiledGrid3D* grid = start(effect);
    ASSERT_NE(grid, nullptr);
    const auto order = glibcOrder(1234, 16);
    EXPECT_EQ(effect->getTilesOrder(), order);

    struct Case
    {
        float t;
        unsigned int hidden;
    };
    // The number hidden is the progress times 16 tiles, so 0.5 hides the first 8 entries of the
    // order. The steps run upwards on the same effect, and tiles hidden earlier stay hidden.
    for (const Case c : {Case{0.0f, 0}, Case{0.5f, 8}, Case{1.0f, 16}})
    {
        SCOPED_TRACE(c.t);
        effect->update(c.t);
        unsigned int hidden = 0;
        for (unsigned int k = 0; k < 16; ++k)
        {
            // Turns a tile index into column and row with 4 rows per column: 6 becomes column 1,
            // row 2.
            const Vec2 pos(static_cast<float>(order[k] / 4), static_cast<float>(order[k] % 4));
            const bool off = collapsed(grid->getTile(pos));
            EXPECT_EQ(off, k < c.hidden) << "order entry " << k;
            // A bool adds as 0 or 1.
            hidden += off;
        }
        EXPECT_EQ(hidden, c.hidden);
    }
}

TEST_F(GridTileEffectsTest, ShuffleTilesGlidesToTheSeededCells)
{
    const Size size(4.0f, 3.0f);
    auto* effect = ax::ShuffleTiles::create(1.0f, size, 99);
    TiledGrid3D* grid = start(effect);
    ASSERT_NE(grid, nullptr);
    const auto order = glibcOrder(99, 12);
    EXPECT_EQ(effect->getTilesOrder(), order);
    effect->update(1.0f);
    const Vec2 step = grid->getStep();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
        {
            // The entry at a tile's own index names the cell it travels to. With 3 rows per
            // column, v = 7 is column 2, row 1.
            const unsigned int v = order[static_cast<size_t>(i * 3 + j)];
            const Vec2 pos(static_cast<float>(i), static_cast<float>(j));
            const Quad3 want =
                grid->getOriginalTile(Vec2(static_cast<float>(v / 3), static_cast<float>(v % 3)));
            const Quad3 got = grid->getTile(pos);
            // Offsets land on whole pixels: truncate(step x cells).
            const float dx = static_cast<float>(static_cast<int>(step.x * (static_cast<float>(v / 3) - i)));
            const float dy = static_cast<float>(static_cast<int>(step.y * (static_cast<float>(v % 3) - j)));
            const Quad3 original = grid->getOriginalTile(pos);
            EXPECT_EQ(got.bl, Vec3(original.bl.x + dx, original.bl.y + dy, 0.0f))
                << "tile " << i << ", " << j;
            // Only near the destination, because rows are 64 / 3 = 21.33 high: a move of two rows,
            // 42.67, is cut to 42 and ends 0.67 short.
            EXPECT_NEAR(got.bl.x, want.bl.x, 1.0f);
            EXPECT_NEAR(got.bl.y, want.bl.y, 1.0f);
        }

    // The seed with all bits set keeps the generator's state.
    std::srand(5);
    auto* unseeded = ax::ShuffleTiles::create(1.0f, size, static_cast<unsigned int>(-1));
    start(unseeded);
    EXPECT_EQ(unseeded->getTilesOrder(),
              []
              {
                  // Repeats the 12 draws from the same state. Had the effect passed its argument
                  // to srand, its order would come from another sequence.
                  std::srand(5);
                  std::vector<unsigned int> order(12);
                  for (unsigned int k = 0; k < 12; ++k)
                      order[k] = k;
                  for (int k = 11; k >= 0; --k)
                      std::swap(
                          order[k],
                          order[static_cast<unsigned int>(std::rand()) % static_cast<unsigned int>(k + 1)]);
                  return order;
              }());
}

TEST_F(GridTileEffectsTest, FadeTestFunctions)
{
    const Size size(4.0f, 3.0f);
    auto* tr = ax::FadeOutTRTiles::create(1.0f, size);
    auto* bl = ax::FadeOutBLTiles::create(1.0f, size);
    auto* up = ax::FadeOutUpTiles::create(1.0f, size);
    auto* down = ax::FadeOutDownTiles::create(1.0f, size);
    // Holds the base type, so the calls below reach each direction's own testFunc through a base
    // pointer.
    struct Row
    {
        ax::FadeOutTRTiles* fade;
        Size pos;
        float t;
        float expected;
    };
    // For the top-right fade the base is (column + row) / ((4 + 3) * t): tile (2, 1) at 0.5 gives
    // 3 / 3.5, and its sixth power is about 0.397. The bottom-left one turns this over and uses 1
    // - t: 7 * 0.75 / 3. Up and down look at rows alone, with 3 * 0.5 = 1.5 as the limit. Cases
    // with a zero divisor expect 1, except that row 0 of the downward fade divides by 0.1.
    const Row rows[] = {
        {tr, Size(2, 1), 0.0f, 1.0f},
        {tr, Size(0, 0), 0.3f, 0.0f},
        {tr, Size(2, 1), 0.5f, std::pow(3.0f / 3.5f, 6.0f)},
        {bl, Size(0, 0), 1.0f, 1.0f},
        {bl, Size(1, 2), 1.0f, 0.0f},
        {bl, Size(1, 2), 0.25f, std::pow(5.25f / 3.0f, 6.0f)},
        {up, Size(3, 2), 0.0f, 1.0f},
        {up, Size(3, 1), 0.5f, std::pow(1.0f / 1.5f, 6.0f)},
        {down, Size(2, 0), 0.5f, std::pow(1.5f / 0.1f, 6.0f)},
        {down, Size(2, 2), 0.5f, std::pow(1.5f / 2.0f, 6.0f)},
    };
    for (const Row& r : rows)
        EXPECT_FLOAT_EQ(r.fade->testFunc(r.pos, r.t), r.expected)
            << r.pos.width << ", " << r.pos.height << " at " << r.t;

    // The shared update: 0 hides, below 1 shrinks towards the centre, 1 or more shows.
    TiledGrid3D* grid = start(tr);
    ASSERT_NE(grid, nullptr);
    tr->update(0.5f);
    EXPECT_TRUE(collapsed(grid->getTile(Vec2(0, 0))));
    const Quad3 original = grid->getOriginalTile(Vec2(2, 1));
    const Quad3 shrunk = grid->getTile(Vec2(2, 1));
    const float d = std::pow(3.0f / 3.5f, 6.0f);
    // Each side moves in by half a step times 1 - d. With a step of 16 and d near 0.397 that is
    // about 4.83, so the left edge goes from 32 to roughly 36.83.
    EXPECT_FLOAT_EQ(shrunk.bl.x, original.bl.x + grid->getStep().x * 0.5f * (1.0f - d));
    EXPECT_FLOAT_EQ(shrunk.tr.y, original.tr.y - grid->getStep().y * 0.5f * (1.0f - d));
    EXPECT_TRUE(same(grid->getTile(Vec2(3, 2)), grid->getOriginalTile(Vec2(3, 2)))); // 5 / 3.5 > 1
}

TEST_F(GridTileEffectsTest, SplitRowsAndColsMoveAWholeWindowAtTheEnd)
{
    // Three rows make a grid one column wide, so each tile is a full strip of the window.
    auto* rows = ax::SplitRows::create(1.0f, 3);
    TiledGrid3D* grid = start(rows);
    ASSERT_NE(grid, nullptr);
    rows->update(1.0f);
    for (int j = 0; j < 3; ++j)
    {
        const Vec2 pos(0.0f, static_cast<float>(j));
        // At progress 1 a strip has moved by the window width of 64, odd rows to the right and
        // even rows to the left, so none of them is left in view.
        const float dx = (j % 2 == 1) ? 64.0f : -64.0f;
        EXPECT_EQ(grid->getTile(pos).tr.x, grid->getOriginalTile(pos).tr.x + dx) << "row " << j;
        EXPECT_EQ(grid->getTile(pos).tr.y, grid->getOriginalTile(pos).tr.y);
    }
    auto* cols = ax::SplitCols::create(1.0f, 2);
    // The new effect has another grid size and installs its own grid, so the pointer has to be
    // fetched again.
    grid = start(cols);
    ASSERT_NE(grid, nullptr);
    cols->update(0.5f);
    // Half the progress moves a column by half the height, 32, with even columns going down and
    // odd ones up; both started at y = 0.
    EXPECT_EQ(grid->getTile(Vec2(0, 0)).bl.y, -32.0f);
    EXPECT_EQ(grid->getTile(Vec2(1, 0)).bl.y, 32.0f);
}

TEST_F(GridTileEffectsTest, WavesAndJumpsMoveWholeTilesInDepth)
{
    const Size size(4.0f, 3.0f);
    auto* jumps = ax::JumpTiles3D::create(1.0f, size, 2, 30.0f);
    TiledGrid3D* grid = start(jumps);
    ASSERT_NE(grid, nullptr);
    jumps->update(0.0f);
    // Odd tiles run half a turn behind even ones. The float nearest to pi does not give a sine of
    // exactly 0 but a result around -0.0000026 after scaling, and the comparison is relative, so a
    // literal 0 would not match.
    const float flat = std::sin(3.1415927f) * 30.0f; // about zero
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_FLOAT_EQ(grid->getTile(Vec2(i, j)).tl.z, (i + j) % 2 == 0 ? 0.0f : flat);

    auto* waves = ax::WavesTiles3D::create(1.0f, size, 1, 8.0f);
    grid = start(waves);
    ASSERT_NE(grid, nullptr);
    waves->update(0.3f);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
        {
            const Quad3 q = grid->getTile(Vec2(i, j));
            const Quad3 o = grid->getOriginalTile(Vec2(i, j));
            // One depth for the whole tile, taken from its original bottom-left corner. For tile
            // (1, 1) the corner sum is 16 + 21.33 = 37.33, so the angle is 1.885 + 0.373 = 2.258
            // and z is about 6.18.
            const float z = std::sin(1.0f * (0.3f * 3.1415927f) * 2.0f + (o.bl.x + o.bl.y) * 0.01f) * 8.0f;
            EXPECT_FLOAT_EQ(q.bl.z, z);
            EXPECT_EQ(q.tr.z, q.bl.z);
            // The x and y of the tile stay as they were; only the depth changes.
            EXPECT_EQ(q.br.x, o.br.x);
            EXPECT_EQ(q.tl.y, o.tl.y);
        }
}

TEST_F(GridTileEffectsTest, ShatteredTilesWriteOnceAndShakyTilesFollowTheSeed)
{
    const Size size(2.0f, 2.0f);
    auto* shattered = ax::ShatteredTiles3D::create(1.0f, size, 5, true);
    TiledGrid3D* grid = start(shattered);
    ASSERT_NE(grid, nullptr);
    // Seeded after the start and before the first update, since that update draws the offsets; a
    // fixed seed makes the result the same on every run.
    std::srand(3);
    shattered->update(0.1f);
    const std::vector<float> once = grid->getVertices();
    EXPECT_NE(once, grid->getOriginalVertices());
    // A later progress must neither draw new offsets nor add to the old ones.
    shattered->update(0.9f);
    EXPECT_EQ(grid->getVertices(), once);

    auto* shaky = ax::ShakyTiles3D::create(1.0f, size, 4, false);
    grid = start(shaky);
    ASSERT_NE(grid, nullptr);
    std::srand(8);
    shaky->update(0.5f);
    // Rewinds the generator to the state the update began with, so the loops below can replay its
    // draws. Nothing else may call rand between here and the end of the loops.
    std::srand(8);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
        {
            const Quad3 o = grid->getOriginalTile(Vec2(i, j));
            const Quad3 q = grid->getTile(Vec2(i, j));
            // Listed in the order the effect draws: x of the four corners, then y of the same
            // four. A different order, or one draw more per tile, would put all later values out
            // of step.
            const float want[8] = {o.bl.x, o.br.x, o.tl.x, o.tr.x, o.bl.y, o.br.y, o.tl.y, o.tr.y};
            const float got[8] = {q.bl.x, q.br.x, q.tl.x, q.tr.x, q.bl.y, q.br.y, q.tl.y, q.tr.y};
            // A range of 4 gives offsets from -4 to 3: a draw of 13 becomes 13 % 8 - 4 = 1.
            for (int k = 0; k < 8; ++k)
                EXPECT_EQ(got[k], want[k] + static_cast<float>(std::rand() % 8 - 4))
                    << i << ", " << j << ": " << k;
        }

    // A range of 0 shakes nothing and draws nothing.
    auto* still = ax::ShakyTiles3D::create(1.0f, size, 0, true);
    grid = start(still);
    ASSERT_NE(grid, nullptr);
    std::srand(2);
    // Takes the first value after the seed and then rewinds; if the update drew anything, the next
    // rand call would return a later value.
    const int first = std::rand();
    std::srand(2);
    still->update(0.5f);
    EXPECT_EQ(std::rand(), first);
    EXPECT_EQ(grid->getVertices(), grid->getOriginalVertices());
}

// Pillow's picture of the shuffle at its end: the icon (premultiplied, as drawn over a clear
// target) on a black 64 x 64 window, its 16 x 16 cells pasted at their destinations.
const char* const kShuffleReference = R"(import sys
from PIL import Image
icon = Image.open(sys.argv[1]).convert('RGBA')
px = [(r * a // 255, g * a // 255, b * a // 255, a) for (r, g, b, a) in icon.getdata()]
pre = Image.new('RGBA', icon.size)
pre.putdata(px)
picture = Image.new('RGBA', (64, 64), (0, 0, 0, 0))
picture.paste(pre, (8, 8))
order = [int(v) for v in sys.argv[3].split(',')]
out = Image.new('RGBA', (64, 64), (0, 0, 0, 0))
for k, v in enumerate(order):
    i, j = k // 4, k % 4
    di, dj = v // 4, v % 4
    cell = picture.crop((16 * i, 64 - 16 * (j + 1), 16 * i + 16, 64 - 16 * j))
    out.paste(cell, (16 * di, 64 - 16 * (dj + 1)))
open(sys.argv[2], 'wb').write(out.tobytes())
)";

// Renders a shuffled sprite and compares it pixel by pixel with a picture built without the
// engine. Cells of 16 x 16 pixels make the offsets whole, so truncation loses nothing and the
// tiles land exactly on the cells the script pastes to. Pillow counts rows from the top, which is
// why the script converts row j to 64 - 16 * (j + 1).
TEST_F(GridTileEffectsTest, ShuffleTilesAtTheEndMatchesPillowsComposition)
{
    const std::string icon = "/usr/share/icons/Adwaita/48x48/legacy/face-smile.png";
    _director->setProjection(ax::Director::kProjection2D);
    auto* sprite = ax::Sprite::create(icon);
    ASSERT_NE(sprite, nullptr);
    // The 48-pixel icon is centred, leaving (64 - 48) / 2 = 8 pixels on each side, the offset the
    // script pastes it at.
    sprite->setPosition(32.0f, 32.0f); // covers 8..56 both ways
    node->addChild(sprite);

    auto* effect = ax::ShuffleTiles::create(1.0f, Size(4.0f, 4.0f), 4242);
    TiledGrid3D* grid = start(effect);
    ASSERT_NE(grid, nullptr);
    // Tiles are moved first and drawn afterwards; the frame captures the sprite and then draws it
    // through the moved tiles.
    effect->update(1.0f);
    frame();
    const auto window = windowPixels();
    ASSERT_EQ(window.size(), 64u * 64u * 4u);

    const auto order = glibcOrder(4242, 16);
    std::string list;
    for (unsigned int v : order)
        list += (list.empty() ? "" : ",") + std::to_string(v);
    vorn::test::TempDir dir;
    const std::string script = dir.write("shuffle.py", kShuffleReference);
    const std::string out = dir.file("shuffle.raw");
    const auto result =
        vorn::test::runCommand("/usr/bin/python3 " + script + " " + icon + " " + out + " " + list + " 2>&1");
    ASSERT_EQ(result.status, 0) << result.output;
    const std::string expected = vorn::test::TempDir::read(out);
    // Equal sizes are required here because the loop indexes both buffers with the same k.
    ASSERT_EQ(expected.size(), window.size());

    int wrong = 0;
    // Four bytes per pixel and 256 per row: k = 1000 is channel 0 of the pixel at x = 58, y = 3.
    // Every mismatch beyond the tolerance is counted, but only the first five are printed.
    for (size_t k = 0; k < window.size(); ++k)
    {
        if (k % 4 == 3)
            continue; // the window's alpha is not part of the picture
        // Going through uint8_t keeps bytes above 127 positive where char is signed; otherwise 200
        // would be read as -56.
        const int want = static_cast<uint8_t>(expected[k]);
        // Mesa's software renderer rounds the capture's blend a step or two apart.
        if (std::abs(window[k] - want) > 3 && ++wrong <= 5)
            ADD_FAILURE() << "pixel (" << (k / 4) % 64 << ", " << k / 256 << ") channel " << k % 4 << ": "
                          << int(window[k]) << ", expected " << want;
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace
