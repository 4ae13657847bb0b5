#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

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

// A pool of fixed-size blocks in ten size classes.
//
// - Alloc hands out the payload of a block able to hold the length, or null beyond 40948
//   bytes; Free takes it back (null is ignored). Each block is freed once, by its taker.
// - Blocks are reused last in, first out and go back to the heap only with the pool.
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

private:
    static BlockHeader* makeBlock(const SizeClassInfo& info);

    std::map<int32_t, std::vector<BlockHeader*>> _used;
    std::map<int32_t, std::vector<BlockHeader*>> _free;
    std::recursive_mutex _mutex;
};
