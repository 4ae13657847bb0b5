/*
 * Checks three building blocks of the networking layer: a size-class block pool, a growing byte
 * buffer and a process-wide, reference-counted DNS cache. The pool tests step back from a payload
 * pointer to its BlockHeader and compare DumpInfo text, so they depend on the header's place and
 * the exact report wording. The buffer test takes one object through a sequence of states, so
 * later checks rely on earlier calls. The DNS test swaps in a counting resolver and puts the
 * default back when it leaves.
 */
#include "game/net/DnsCache.h"
#include "game/net/MemoryPool.h"
#include "game/net/ResizableBuffer.h"

#include <gtest/gtest.h>

#include <netdb.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

TEST(MemoryPoolTest, SizeClassesReuseAndReport)
{
    struct Case
    {
        int64_t length;
        int32_t type;
    };
    // Twelve bytes of a class size are not payload, so the limits sit 12 below the sizes: 116 + 12
    // = 128 still fits type 1, 117 moves to the 256-byte class, and 40948 + 12 = 40960 is the
    // longest length served. Type 0 means that no class fits.
    for (const Case& c : {Case{0, 1}, Case{116, 1}, Case{117, 2}, Case{1012, 4}, Case{1013, 5},
                          Case{40948, 10}, Case{40949, 0}})
    {
        EXPECT_EQ(MemoryPool::FindSizeClass(c.length).typeId, c.type) << c.length;
    }

    MemoryPool pool;
    pool.Init();
    // Init stocks free blocks before the first Alloc: 30 in the classes up to 5kb, 10 in the
    // larger ones. The size is count times class size, such as 30 * 128 = 3840, and a class with
    // no blocks in a section gets no line there.
    EXPECT_EQ(pool.DumpInfo(), "memory pool info:\n"
                               "used info:\n"
                               "free info:\n"
                               "enBlockType_128b count=30 size=3840\n"
                               "enBlockType_256b count=30 size=7680\n"
                               "enBlockType_512b count=30 size=15360\n"
                               "enBlockType_1kb count=30 size=30720\n"
                               "enBlockType_2kb count=30 size=61440\n"
                               "enBlockType_5kb count=30 size=153600\n"
                               "enBlockType_10kb count=10 size=102400\n"
                               "enBlockType_20kb count=10 size=204800\n"
                               "enBlockType_30kb count=10 size=307200\n"
                               "enBlockType_40kb count=10 size=409600\n");

    for (const Case& c : {Case{0, 1}, Case{116, 1}, Case{117, 2}, Case{40948, 10}})
    {
        void* payload = pool.Alloc(c.length);
        ASSERT_NE(payload, nullptr) << c.length;
        const auto* header =
            reinterpret_cast<const BlockHeader*>(static_cast<uint8_t*>(payload) - sizeof(BlockHeader));
        EXPECT_EQ(static_cast<int32_t>(header->type), c.type);
        EXPECT_EQ(header->payload, payload);
        // The whole payload of the class is usable.
        std::memset(payload, 0xAB, static_cast<size_t>(MemoryPool::FindSizeClass(c.length).blockSize - 12));
        pool.Free(payload);
    }
    // One byte past the largest class gives null rather than a block of special size, and freeing
    // null is accepted.
    EXPECT_EQ(pool.Alloc(40949), nullptr);
    pool.Free(nullptr);

    // Last in, first out: the freed block comes back, handed out for the second time.
    MemoryPool empty;
    // This pool never ran Init, so Alloc has to create blocks on demand. A length of 200 falls in
    // the 256-byte class.
    void* first = empty.Alloc(200);
    void* second = empty.Alloc(200);
    empty.Free(first);
    void* again = empty.Alloc(10);
    EXPECT_NE(again, first); // another class
    // 244 is the longest length of the 256-byte class. Reuse goes by class, not by length, so this
    // request gets the block that was first handed out for 200 bytes.
    void* reused = empty.Alloc(256 - 12);
    EXPECT_EQ(reused, first);
    EXPECT_EQ(
        reinterpret_cast<const BlockHeader*>(static_cast<uint8_t*>(reused) - sizeof(BlockHeader))->useCount,
        2u);
    // Still out are second and reused in the 256-byte class and again in the 128-byte class. The
    // free section is empty because the one freed block was taken again.
    EXPECT_EQ(empty.DumpInfo(), "memory pool info:\n"
                                "used info:\n"
                                "enBlockType_128b count=1 size=128\n"
                                "enBlockType_256b count=2 size=512\n"
                                "free info:\n");
    empty.Free(second);
    empty.Free(again);
    empty.Free(reused);
}

// A flooded connection holds hundreds of thousands of blocks at once. Each Alloc and Free
// links a fixed few list entries however many are out, and the lists stay exact: the
// blocks come back last in, first out, each once.
TEST(MemoryPoolTest, ManyOutstandingBlocksCostAFixedFewStepsEach)
{
    constexpr size_t kBlocks = 200000;
    struct Case
    {
        const char* order;
        int64_t length;
    };
    for (const Case& c : {Case{"oldest first", 1}, Case{"newest first", 1}, Case{"odd then even", 300}})
    {
        SCOPED_TRACE(c.order);
        const std::string order = c.order;
        MemoryPool pool;
        pool.Init();
        std::vector<void*> blocks(kBlocks);
        // Read after Init, so that the steps spent on stocking the pool stay out of the budget.
        const uint64_t before = pool.ListSteps();
        for (void*& block : blocks)
            block = pool.Alloc(c.length);
        std::vector<size_t> freeOrder(kBlocks);
        // The third order frees 1, 3, 5 up to 199999, then 0, 2, 4 and so on. In its first half
        // each freed block has neighbours in allocation order that are still out, so unlinking
        // must work from the middle and not just at the ends.
        for (size_t i = 0; i < kBlocks; ++i)
            freeOrder[i] = order == "newest first"    ? kBlocks - 1 - i
                           : order == "odd then even" ? (i < kBlocks / 2 ? 2 * i + 1 : 2 * (i - kBlocks / 2))
                                                      : i;
        for (size_t i = 0; i < kBlocks / 2; ++i)
            pool.Free(blocks[freeOrder[i]]);
        const std::string half = pool.DumpInfo();
        for (size_t i = kBlocks / 2; i < kBlocks; ++i)
            pool.Free(blocks[freeOrder[i]]);
        pool.Free(blocks[freeOrder[0]]); // a second free of a block changes nothing
        // There were 200000 Allocs, 200000 Frees and one repeated Free. At two steps a call that
        // is 2 * 400001 = 800002, which is 4 * kBlocks + 2; a search through the lists would
        // exceed it at once.
        EXPECT_LE(pool.ListSteps() - before, 4 * kBlocks + 2);

        const SizeClassInfo info = MemoryPool::FindSizeClass(c.length);
        const std::string name = info.name;
        const auto line = [&](size_t count) {
            return name + " count=" + std::to_string(count) +
                   " size=" + std::to_string(count * info.blockSize);
        };
        EXPECT_NE(half.find("used info:\n" + line(kBlocks / 2)), std::string::npos) << half;
        const std::string full = pool.DumpInfo();
        const size_t freeAt = full.find("free info:\n");
        EXPECT_EQ(full.find("used info:\nfree info:\n"), full.find("used info:\n")) << full;
        // The search starts at the free section so that a used line cannot match. The count is
        // exactly kBlocks: the blocks stocked by Init were handed out first and are part of the
        // 200000, and the repeated Free added none.
        EXPECT_NE(full.find(line(kBlocks), freeAt), std::string::npos) << full;

        // Handed out again newest freed first, every block once, each for the second time.
        for (size_t i = 0; i < kBlocks; ++i)
        {
            void* again = pool.Alloc(c.length);
            ASSERT_EQ(again, blocks[freeOrder[kBlocks - 1 - i]]) << i;
            ASSERT_EQ(reinterpret_cast<const BlockHeader*>(static_cast<uint8_t*>(again) - sizeof(BlockHeader))
                          ->useCount,
                      2u)
                << i;
        }
        // Then the class has none left: a new block, handed out for the first time.
        EXPECT_EQ(reinterpret_cast<const BlockHeader*>(static_cast<uint8_t*>(pool.Alloc(c.length)) -
                                                       sizeof(BlockHeader))
                      ->useCount,
                  1u);
    }
}

TEST(ResizableBufferTest, GrowthReserveReadAndConsume)
{
    ResizableBuffer buffer;
    EXPECT_EQ(buffer.capacity(), 16384);
    EXPECT_EQ(buffer.length, 0);
    EXPECT_EQ(buffer.dumpInfo(), "resizable buffer info:\nbufferSize = 16384,dataSize=0\n");

    const std::string filler(16000, 'f');
    struct Case
    {
        int32_t append;
        int32_t capacity;
    };
    // An exact fit does not grow the buffer: 16000 + 384 = 16384. Once it must grow, the new
    // capacity ends up above the total: 65136 bytes get 65536, but a total of exactly 65536 gets
    // 131072.
    for (const Case& c : {Case{384, 16384}, Case{400, 32768}, Case{49136, 65536}, Case{49536, 131072}})
    {
        ResizableBuffer grown;
        ASSERT_TRUE(grown.append(filler.data(), 16000));
        const std::string tail(static_cast<size_t>(c.append), 't');
        ASSERT_TRUE(grown.append(tail.data(), c.append));
        EXPECT_EQ(grown.capacity(), c.capacity) << c.append;
        EXPECT_EQ(grown.length, 16000 + c.append);
        EXPECT_EQ(std::memcmp(grown.data(), filler.data(), 16000), 0);
        EXPECT_EQ(std::memcmp(grown.data() + 16000, tail.data(), tail.size()), 0);
    }

    // Being larger than the present capacity is not enough: 20000 is refused, while 65536 is
    // accepted below. A refusal leaves the capacity alone.
    for (int32_t refused : {0, -4, 3000, 8192, 20000})
        EXPECT_FALSE(buffer.reserve(refused)) << refused;
    EXPECT_EQ(buffer.capacity(), 16384);
    ASSERT_TRUE(buffer.append("abcdef", 6));
    ASSERT_TRUE(buffer.reserve(65536));
    EXPECT_EQ(buffer.capacity(), 65536);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), 6), "abcdef");

    char out[8] = {};
    // A read is all or nothing: asking for 7 of 6 bytes fails and takes none. A read that succeeds
    // removes its bytes from the front, so data() then starts at the next unread byte.
    EXPECT_FALSE(buffer.read(out, 7));
    EXPECT_EQ(buffer.length, 6);
    ASSERT_TRUE(buffer.read(out, 2));
    EXPECT_EQ(std::string(out, 2), "ab");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), 4), "cdef");
    EXPECT_FALSE(buffer.consume(0));
    ASSERT_TRUE(buffer.consume(1));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), 3), "def");
    // clear drops the content but keeps the memory for reuse; release gives up the memory too,
    // leaving capacity 0.
    buffer.clear();
    EXPECT_EQ(buffer.length, 0);
    EXPECT_EQ(buffer.capacity(), 65536);
    buffer.release();
    EXPECT_EQ(buffer.capacity(), 0);
    EXPECT_EQ(buffer.dumpInfo(), "resizable buffer info:\nbufferSize = 0,dataSize=0\n");
}

int dnsTestResolveCount = 0;

// A name only this test resolves: the cache is process-wide, and connections elsewhere keep
// their references to the loopback address.
const char* const dnsTestHost = "dns-cache-test.invalid";

// Counts calls and answers for one name. The numeric address lets getaddrinfo build a genuine
// result list without a name server, so the test does not depend on the network.
int dnsTestResolve(const char* host, const addrinfo* hints, addrinfo** result)
{
    ++dnsTestResolveCount;
    if (std::string(host) != dnsTestHost)
        return EAI_NONAME;
    return ::getaddrinfo("127.0.0.1", nullptr, hints, result);
}

TEST(DnsCacheTest, ReferenceCountsAndFailures)
{
    DnsCache::SetResolveFunction(&dnsTestResolve);
    struct ResolverBack
    {
        ~ResolverBack() { DnsCache::SetResolveFunction(nullptr); }
    } resolverBack; // also when an assertion ends the test early
    DnsCache& cache = DnsCache::GetInstance();
    dnsTestResolveCount = 0;

    // The second Resolve returns the same list without calling the resolver and adds a reference.
    // Two Releases bring the count from 2 to 0, and a third has nothing to give back and returns
    // false.
    const addrinfo* first = cache.Resolve(dnsTestHost);
    ASSERT_NE(first, nullptr);
    const addrinfo* second = cache.Resolve(dnsTestHost);
    EXPECT_EQ(second, first);
    EXPECT_EQ(dnsTestResolveCount, 1);
    EXPECT_EQ(cache.ReferenceCount(dnsTestHost), 2);
    EXPECT_TRUE(cache.Release(dnsTestHost));
    EXPECT_EQ(cache.ReferenceCount(dnsTestHost), 1);
    EXPECT_TRUE(cache.Release(dnsTestHost));
    EXPECT_EQ(cache.ReferenceCount(dnsTestHost), 0);
    EXPECT_FALSE(cache.Release(dnsTestHost));

    // A failed lookup leaves no entry with a reference behind, so there is nothing to release
    // afterwards.
    EXPECT_EQ(cache.Resolve(""), nullptr);
    EXPECT_EQ(cache.Resolve("no-such-host.invalid"), nullptr);
    EXPECT_EQ(cache.ReferenceCount("no-such-host.invalid"), 0);
    EXPECT_FALSE(cache.Release("no-such-host.invalid"));
}

} // namespace
