#pragma once

#include <cstdint>
#include <mutex>
#include <string>

// Size classes of the pool, smallest first; 0 means that no class fits.
enum BlockType : int32_t
{
    enBlockType_none = 0,
    enBlockType_128b = 1,
    enBlockType_256b,
    enBlockType_512b,
    enBlockType_1kb,
    enBlockType_2kb,
    enBlockType_5kb,
    enBlockType_10kb,
    enBlockType_20kb,
    enBlockType_30kb,
    enBlockType_40kb,
};

struct SizeClassInfo
{
    int32_t blockSize;
    int32_t typeId;
    char name[32];
};

// The header in front of every payload. The class's block size counts a 12-byte header
// (the 32-bit layout); here the pointer is 8 bytes wide, so a block is allocated 4 bytes
// larger and still carries block size - 12 payload bytes.
struct BlockHeader
{
    uint32_t type;
    uint32_t useCount;
    uint8_t* payload;
};

// The links in front of each pool block's header (MemoryPool.cpp).
struct MemoryPoolLink;

// A pool of fixed-size blocks in ten size classes.
//
// - Alloc hands out the payload of a block able to hold the length, or null beyond 40948
//   bytes; Free takes it back (null is ignored). Each block is freed once, by its taker.
// - Blocks are reused last in, first out and go back to the heap only with the pool.
// - Alloc and Free take constant time however many blocks are out: each block carries the
//   links of the one list it is on, so neither call searches, copies or allocates a list.
// - Alloc, Free and DumpInfo may be called from any thread; Init and AddSizeClass only
//   while the pool is built.
class MemoryPool
{
public:
    static constexpr int32_t kHeaderSize = 12;
    static constexpr int32_t kMaxPayload = 40960 - kHeaderSize;

    MemoryPool();
    ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    // Makes the stock blocks of the ten classes.
    void Init();
    void AddSizeClass(int32_t blockSize, int32_t count);
    static SizeClassInfo FindSizeClass(int64_t length);

    void* Alloc(int64_t length);
    void Free(void* payload);
    std::string DumpInfo();

    // The list entries Alloc and Free have linked or unlinked since the pool was made: a
    // fixed few a call, whatever the number of blocks out (tests count them).
    uint64_t ListSteps();

private:
    struct BlockList
    {
        MemoryPoolLink* head = nullptr;
        int32_t count = 0;
    };
    struct ClassLists
    {
        BlockList used;
        BlockList free;
    };

    static MemoryPoolLink* makeBlock(const SizeClassInfo& info);
    void pushFront(BlockList& list, MemoryPoolLink* link, bool used);
    void unlink(BlockList& list, MemoryPoolLink* link);
    static void dumpLines(std::string& out, const ClassLists (&lists)[10], bool used);

    ClassLists _lists[10];
    uint64_t _listSteps = 0;
    std::recursive_mutex _mutex;
};
