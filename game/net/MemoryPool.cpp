#include "game/net/MemoryPool.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace
{

constexpr SizeClassInfo kPoolSizeClasses[] = {
    {128, enBlockType_128b, "enBlockType_128b"},   {256, enBlockType_256b, "enBlockType_256b"},
    {512, enBlockType_512b, "enBlockType_512b"},   {1024, enBlockType_1kb, "enBlockType_1kb"},
    {2048, enBlockType_2kb, "enBlockType_2kb"},    {5120, enBlockType_5kb, "enBlockType_5kb"},
    {10240, enBlockType_10kb, "enBlockType_10kb"}, {20480, enBlockType_20kb, "enBlockType_20kb"},
    {30720, enBlockType_30kb, "enBlockType_30kb"}, {40960, enBlockType_40kb, "enBlockType_40kb"},
};

constexpr int32_t kPoolInitCounts[] = {30, 30, 30, 30, 30, 30, 10, 10, 10, 10};

// The header is wider than the 12 bytes the block sizes count.
constexpr size_t kPoolHeaderGrowth = sizeof(BlockHeader) - MemoryPool::kHeaderSize;

const SizeClassInfo& poolClassOf(uint32_t type)
{
    return kPoolSizeClasses[type - 1];
}

BlockHeader* poolHeaderOf(void* payload)
{
    return reinterpret_cast<BlockHeader*>(static_cast<uint8_t*>(payload) - sizeof(BlockHeader));
}

void poolDumpLines(std::string& out, const std::map<int32_t, std::vector<BlockHeader*>>& lists)
{
    for (const auto& [type, blocks] : lists)
    {
        if (blocks.empty())
            continue;
        const SizeClassInfo& info = poolClassOf(static_cast<uint32_t>(type));
        char line[96];
        std::snprintf(line, sizeof(line), "%s count=%d size=%d\n", info.name, static_cast<int>(blocks.size()),
                      static_cast<int>(blocks.size()) * info.blockSize);
        out += line;
    }
}

} // namespace

MemoryPool::MemoryPool() = default;

MemoryPool::~MemoryPool()
{
    for (auto* lists : {&_used, &_free})
        for (auto& [type, blocks] : *lists)
            for (BlockHeader* block : blocks)
                std::free(block);
}

void MemoryPool::Init()
{
    for (size_t i = 0; i < std::size(kPoolSizeClasses); ++i)
        AddSizeClass(kPoolSizeClasses[i].blockSize, kPoolInitCounts[i]);
}

void MemoryPool::AddSizeClass(int32_t blockSize, int32_t count)
{
    if (count <= 0)
        return;
    const SizeClassInfo info = FindSizeClass(int64_t{blockSize} - kHeaderSize);
    if (info.typeId == 0)
        return;
    std::vector<BlockHeader*>& blocks = _free[info.typeId];
    blocks.reserve(blocks.size() + static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        blocks.push_back(makeBlock(info));
}

SizeClassInfo MemoryPool::FindSizeClass(int64_t length)
{
    for (const SizeClassInfo& info : kPoolSizeClasses)
        if (info.blockSize >= length + kHeaderSize)
            return info;
    return SizeClassInfo{};
}

BlockHeader* MemoryPool::makeBlock(const SizeClassInfo& info)
{
    void* memory = std::malloc(static_cast<size_t>(info.blockSize) + kPoolHeaderGrowth);
    if (memory == nullptr)
        throw std::bad_alloc();
    auto* block = static_cast<BlockHeader*>(memory);
    block->type = static_cast<uint32_t>(info.typeId);
    block->useCount = 0;
    block->payload = reinterpret_cast<uint8_t*>(block) + sizeof(BlockHeader);
    return block;
}

void* MemoryPool::Alloc(int64_t length)
{
    std::lock_guard lock(_mutex);
    const SizeClassInfo info = FindSizeClass(std::max<int64_t>(length, 0));
    if (info.typeId == 0)
        return nullptr;
    std::vector<BlockHeader*>& freeBlocks = _free[info.typeId];
    std::vector<BlockHeader*>& usedBlocks = _used[info.typeId];
    usedBlocks.reserve(usedBlocks.size() + 1); // the block is taken only once it can be listed
    BlockHeader* block = nullptr;
    if (!freeBlocks.empty())
    {
        block = freeBlocks.back();
        freeBlocks.pop_back();
    }
    else
    {
        block = makeBlock(info);
    }
    usedBlocks.push_back(block);
    ++block->useCount;
    return block->payload;
}

void MemoryPool::Free(void* payload)
{
    if (payload == nullptr)
        return;
    std::lock_guard lock(_mutex);
    BlockHeader* block = poolHeaderOf(payload);
    std::vector<BlockHeader*>& usedBlocks = _used[static_cast<int32_t>(block->type)];
    const auto it = std::find(usedBlocks.begin(), usedBlocks.end(), block);
    if (it != usedBlocks.end())
        usedBlocks.erase(it);
    _free[static_cast<int32_t>(block->type)].push_back(block);
}

std::string MemoryPool::DumpInfo()
{
    std::lock_guard lock(_mutex);
    std::string out = "memory pool info:\nused info:\n";
    poolDumpLines(out, _used);
    out += "free info:\n";
    poolDumpLines(out, _free);
    return out;
}
