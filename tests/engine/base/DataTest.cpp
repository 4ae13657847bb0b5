/*
 * Checks who owns the bytes of a Data object and how its size and capacity move apart. copy and
 * copy construction duplicate bytes, while move, takeBuffer and fastSet pass the same block on,
 * which the tests prove by comparing addresses. Shrinking keeps the block, so bytes past the size
 * can remain allocated.
 */
#include "engine/base/Data.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace
{

// Element i holds i + 1, so the first byte of a copy reveals its offset: a copy from sample + 8
// starts with 9.
const uint8_t sample[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

TEST(Data, CopyConstructionCopiesBytesAndSkipsEmptySources)
{
    ax::Data source;
    source.copy(sample, 4);
    ax::Data copied(source);
    ASSERT_EQ(copied.getSize(), 4u);
    EXPECT_NE(copied.getBytes(), source.getBytes());
    EXPECT_EQ(std::memcmp(copied.getBytes(), sample, 4), 0);

    // Growing to 8 and shrinking to 0 leaves a block with no content; copying such a source must
    // allocate nothing.
    ax::Data emptySized;
    emptySized.resize(8);
    emptySized.resize(0);
    ax::Data fromEmpty(emptySized);
    EXPECT_EQ(fromEmpty.getBytes(), nullptr);
    EXPECT_EQ(fromEmpty.getCapacity(), 0u);
}

TEST(Data, MoveLeavesTheSourceEmpty)
{
    ax::Data source;
    source.copy(sample, 3);
    uint8_t* bytes = source.getBytes();
    ax::Data moved(std::move(source));
    EXPECT_EQ(moved.getBytes(), bytes);
    EXPECT_EQ(moved.getSize(), 3u);
    EXPECT_EQ(source.getBytes(), nullptr);
    EXPECT_EQ(source.getSize(), 0u);
    EXPECT_EQ(source.getCapacity(), 0u);
}

TEST(Data, CopyIgnoresEmptySizesAndItsOwnBytes)
{
    ax::Data data;
    data.copy(sample, 5);
    // A refused copy returns the size still held, here 5, and leaves the content alone. The
    // object's own start with a smaller size is also refused, so it does not act as a truncation
    // to 2.
    EXPECT_EQ(data.copy(sample, 0), 5);
    EXPECT_EQ(data.copy(sample, -3), 5);
    EXPECT_EQ(data.copy(data.getBytes(), 2), 5);
    EXPECT_EQ(data.getSize(), 5u);
    EXPECT_EQ(data.copy(sample + 8, 2), 2);
    EXPECT_EQ(data.getBytes()[0], 9);
}

// A source inside the buffer itself: the tail moves to the front, and a size that runs past
// the block is refused instead of read from the block the growth would free.
TEST(Data, CopyFromItsOwnBuffer)
{
    ax::Data data;
    data.copy(sample, 16);
    // Bytes 3 to 12 lie inside the 16-byte block but overlap the destination, so they must be
    // moved in a way that tolerates overlap. The size drops to 10 while the capacity stays 16.
    EXPECT_EQ(data.copy(data.getBytes() + 3, 10), 10);
    ASSERT_EQ(data.getSize(), 10u);
    EXPECT_EQ(std::memcmp(data.getBytes(), sample + 3, 10), 0);

    uint8_t* block = data.getBytes();
    vorn::test::LogCapture cap;
    // Offset 4 plus 64 ends at 68, beyond the capacity of 16. The limit is the capacity, not the
    // current size of 10.
    EXPECT_EQ(data.copy(data.getBytes() + 4, 64), 10);
    EXPECT_TRUE(cap.contains("Data::copy: 64 bytes from offset 4 of its own buffer run past its 16 bytes", 4))
        << cap.text();
    EXPECT_EQ(data.getBytes(), block);
    ASSERT_EQ(data.getSize(), 10u);
    EXPECT_EQ(std::memcmp(data.getBytes(), sample + 3, 10), 0);
}

TEST(Data, ResizeGrowsToExactlyAndNeverShrinks)
{
    ax::Data data;
    data.resize(16);
    uint8_t* block = data.getBytes();
    EXPECT_EQ(data.resize(10), block);
    EXPECT_EQ(data.getSize(), 10u);
    EXPECT_EQ(data.getCapacity(), 16u);
    // Growth allocates the requested 20 and no reserve beyond it.
    data.resize(20);
    EXPECT_EQ(data.getSize(), 20u);
    EXPECT_EQ(data.getCapacity(), 20u);
}

TEST(Data, IsNullFollowsTheSizeOnly)
{
    ax::Data data;
    EXPECT_TRUE(data.isNull());
    data.resize(4);
    data.resize(0);
    EXPECT_NE(data.getBytes(), nullptr);
    EXPECT_TRUE(data.isNull());
}

TEST(Data, TakeBufferAndFastSetHandBlocksOver)
{
    ax::Data data;
    data.copy(sample, 6);
    size_t size = 0;
    // From here the caller owns the block, until fastSet below gives it to another object that
    // takes the passed size as its capacity.
    uint8_t* block = data.takeBuffer(&size);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(data.getBytes(), nullptr);
    EXPECT_EQ(data.getSize(), 0u);

    ax::Data adopted;
    adopted.fastSet(block, size);
    EXPECT_EQ(adopted.getBytes(), block);
    EXPECT_EQ(adopted.getCapacity(), 6u);
    EXPECT_EQ(std::memcmp(adopted.getBytes(), sample, 6), 0);
}

TEST(Data, ClearFreesOnlyOwnedBlocksAndSwapExchanges)
{
    ax::Data a;
    a.copy(sample, 2);
    ax::Data b;
    b.copy(sample + 4, 7);
    a.swap(b);
    EXPECT_EQ(a.getSize(), 7u);
    EXPECT_EQ(b.getSize(), 2u);
    a.swap(a);
    EXPECT_EQ(a.getSize(), 7u);
    a.clear();
    EXPECT_EQ(a.getBytes(), nullptr);
    EXPECT_EQ(a.getCapacity(), 0u);
}

} // namespace
