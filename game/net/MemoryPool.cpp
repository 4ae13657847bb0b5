/*
 * Serves memory from used and free lists threaded through the blocks themselves. Each block is one
 * heap allocation laid out as link, header, payload, so fixed pointer steps lead from a payload
 * back to its link. Alloc moves a block from its class's free list to the used list, making one
 * when the free list is empty, and Free moves it back by the type in its header.
 */
#include "game/net/MemoryPool.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace
{

// Two orders matter: ascending sizes, since FindSizeClass takes the first fit, and entry i holding
// typeId i + 1, since the type minus one indexes both this table and _lists.
constexpr SizeClassInfo kPoolSizeClasses[] = {
    {128, enBlockType_128b, "enBlockType_128b"},   {256, enBlockType_256b, "enBlockType_256b"},
    {512, enBlockType_512b, "enBlockType_512b"},   {1024, enBlockType_1kb, "enBlockType_1kb"},
    {2048, enBlockType_2kb, "enBlockType_2kb"},    {5120, enBlockType_5kb, "enBlockType_5kb"},
    {10240, enBlockType_10kb, "enBlockType_10kb"}, {20480, enBlockType_20kb, "enBlockType_20kb"},
    {30720, enBlockType_30kb, "enBlockType_30kb"}, {40960, enBlockType_40kb, "enBlockType_40kb"},
};
constexpr size_t kPoolClassCount = std::size(kPoolSizeClasses);

// Matches kPoolSizeClasses entry by entry; Init makes 6 * 30 + 4 * 10 = 220 blocks from it.
constexpr int32_t kPoolInitCounts[] = {30, 30, 30, 30, 30, 30, 10, 10, 10, 10};

// The header is wider than the 12 bytes the block sizes count.
constexpr size_t kPoolHeaderGrowth = sizeof(BlockHeader) - MemoryPool::kHeaderSize;

const SizeClassInfo& poolClassOf(uint32_t type)
{
    return kPoolSizeClasses[type - 1];
}

// Works only for a pointer exactly as Alloc returned it; an address inside the payload would give
// a false header.
BlockHeader* poolHeaderOf(void* payload)
{
    return reinterpret_cast<BlockHeader*>(static_cast<uint8_t*>(payload) - sizeof(BlockHeader));
}

} // namespace

// In front of each block's header: the links of the one list the block is on. Two
// pointers keep the header, and with it the payload, aligned as the heap aligns.
struct MemoryPoolLink
{
    MemoryPoolLink* prev;
    MemoryPoolLink* next;
};
static_assert(sizeof(MemoryPoolLink) % alignof(std::max_align_t) == 0);

namespace
{

BlockHeader* poolHeaderOfLink(MemoryPoolLink* link)
{
    return reinterpret_cast<BlockHeader*>(link + 1);
}

MemoryPoolLink* poolLinkOfHeader(BlockHeader* header)
{
    return reinterpret_cast<MemoryPoolLink*>(header) - 1;
}

} // namespace

MemoryPool::MemoryPool() = default;

MemoryPool::~MemoryPool()
{
    for (ClassLists& lists : _lists)
    {
        // Blocks still handed out are freed as well, so their payloads end with the pool.
        for (BlockList* list : {&lists.used, &lists.free})
        {
            for (MemoryPoolLink* link = list->head; link != nullptr;)
            {
                // Read before the free, since the link lies inside the freed memory.
                MemoryPoolLink* next = link->next;
                std::free(link);
                link = next;
            }
        }
    }
}

void MemoryPool::Init()
{
    for (size_t i = 0; i < kPoolClassCount; ++i)
        AddSizeClass(kPoolSizeClasses[i].blockSize, kPoolInitCounts[i]);
}

void MemoryPool::AddSizeClass(int32_t blockSize, int32_t count)
{
    if (count <= 0)
        return;
    // The size is rounded up to a class: 200 gives length 188 and lands in the 256 class, while a
    // size above 40960 finds none and adds nothing.
    const SizeClassInfo info = FindSizeClass(int64_t{blockSize} - kHeaderSize);
    if (info.typeId == 0)
        return;
    BlockList& free = _lists[info.typeId - 1].free;
    for (int32_t i = 0; i < count; ++i)
        pushFront(free, makeBlock(info), false);
}

SizeClassInfo MemoryPool::FindSizeClass(int64_t length)
{
    // A length of 116 needs 128 bytes and fits the first class; 117 needs 129 and moves to the 256
    // class.
    for (const SizeClassInfo& info : kPoolSizeClasses)
        if (info.blockSize >= length + kHeaderSize)
            return info;
    return SizeClassInfo{};
}

MemoryPoolLink* MemoryPool::makeBlock(const SizeClassInfo& info)
{
    // For the 128 class on a 64-bit build this is 16 + 128 + 4 = 148 bytes, of which 116 remain as
    // payload after the link and header.
    void* memory =
        std::malloc(sizeof(MemoryPoolLink) + static_cast<size_t>(info.blockSize) + kPoolHeaderGrowth);
    if (memory == nullptr)
        throw std::bad_alloc();
    auto* link = static_cast<MemoryPoolLink*>(memory);
    BlockHeader* block = poolHeaderOfLink(link);
    block->type = static_cast<uint32_t>(info.typeId);
    block->useCount = 0;
    block->payload = reinterpret_cast<uint8_t*>(block) + sizeof(BlockHeader);
    return link;
}

// A block on a free list has itself as its previous link: that marks it free, so a second
// Free of it changes nothing.
void MemoryPool::pushFront(BlockList& list, MemoryPoolLink* link, bool used)
{
    link->prev = used ? nullptr : link;
    link->next = list.head;
    if (used && list.head != nullptr)
        list.head->prev = link;
    list.head = link;
    ++list.count;
    ++_listSteps;
}

// Removes from any place in a used list, but only from the head of a free list, whose
// self-pointing prev names no neighbour to relink.
void MemoryPool::unlink(BlockList& list, MemoryPoolLink* link)
{
    const bool used = link->prev != link;
    if (used && link->prev != nullptr)
        link->prev->next = link->next;
    else
        list.head = link->next;
    if (used && link->next != nullptr)
        link->next->prev = link->prev;
    --list.count;
    ++_listSteps;
}

void* MemoryPool::Alloc(int64_t length)
{
    std::lock_guard lock(_mutex);
    const SizeClassInfo info = FindSizeClass(std::max<int64_t>(length, 0));
    if (info.typeId == 0)
        return nullptr;
    ClassLists& lists = _lists[info.typeId - 1];
    MemoryPoolLink* link = lists.free.head;
    if (link != nullptr)
        unlink(lists.free, link); // the head: last in, first out
    else
        link = makeBlock(info);
    pushFront(lists.used, link, true);
    BlockHeader* block = poolHeaderOfLink(link);
    // Free does not lower this, so it counts how often the block has been handed out.
    ++block->useCount;
    return block->payload;
}

void MemoryPool::Free(void* payload)
{
    if (payload == nullptr)
        return;
    std::lock_guard lock(_mutex);
    BlockHeader* block = poolHeaderOf(payload);
    MemoryPoolLink* link = poolLinkOfHeader(block);
    if (link->prev == link)
        return; // already free
    ClassLists& lists = _lists[block->type - 1];
    unlink(lists.used, link);
    pushFront(lists.free, link, false);
}

void MemoryPool::dumpLines(std::string& out, const ClassLists (&lists)[10], bool used)
{
    for (size_t i = 0; i < kPoolClassCount; ++i)
    {
        const int32_t count = used ? lists[i].used.count : lists[i].free.count;
        if (count == 0)
            continue;
        const SizeClassInfo& info = poolClassOf(static_cast<uint32_t>(i + 1));
        char line[96];
        // The size is the nominal class size times the count, without links or extra header bytes:
        // three 1kb blocks print count=3 size=3072.
        std::snprintf(line, sizeof(line), "%s count=%d size=%lld\n", info.name, static_cast<int>(count),
                      static_cast<long long>(count) * info.blockSize);
        out += line;
    }
}

std::string MemoryPool::DumpInfo()
{
    std::lock_guard lock(_mutex);
    std::string out = "memory pool info:\nused info:\n";
    dumpLines(out, _lists, true);
    out += "free info:\n";
    dumpLines(out, _lists, false);
    return out;
}

uint64_t MemoryPool::ListSteps()
{
    std::lock_guard lock(_mutex);
    return _listSteps;
}
