#pragma once

// Replaces the program's global operator new and delete with counting ones, so that a
// benchmark can check what a steady state allocates. Include it in exactly one file of a
// benchmark program.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace vorn::bench
{

inline std::atomic<uint64_t>& allocationCount()
{
    static std::atomic<uint64_t> count{0};
    return count;
}

inline uint64_t allocations()
{
    return allocationCount().load(std::memory_order_relaxed);
}

} // namespace vorn::bench

[[gnu::noinline]] void* operator new(size_t size)
{
    vorn::bench::allocationCount().fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](size_t size)
{
    return operator new(size);
}
[[gnu::noinline]] void operator delete(void* block) noexcept
{
    std::free(block);
}
[[gnu::noinline]] void operator delete[](void* block) noexcept
{
    std::free(block);
}
[[gnu::noinline]] void operator delete(void* block, size_t) noexcept
{
    std::free(block);
}
[[gnu::noinline]] void operator delete[](void* block, size_t) noexcept
{
    std::free(block);
}
// Over-aligned types (nodes are aligned to a cache line) come through the aligned forms.
[[gnu::noinline]] void* operator new(size_t size, std::align_val_t alignment)
{
    vorn::bench::allocationCount().fetch_add(1, std::memory_order_relaxed);
    const size_t align = static_cast<size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment.
    const size_t rounded = (size ? size + align - 1 : align) / align * align;
    if (void* block = std::aligned_alloc(align, rounded))
        return block;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](size_t size, std::align_val_t alignment)
{
    return operator new(size, alignment);
}
[[gnu::noinline]] void operator delete(void* block, std::align_val_t) noexcept
{
    std::free(block);
}
[[gnu::noinline]] void operator delete[](void* block, std::align_val_t) noexcept
{
    std::free(block);
}
[[gnu::noinline]] void operator delete(void* block, size_t, std::align_val_t) noexcept
{
    std::free(block);
}
[[gnu::noinline]] void operator delete[](void* block, size_t, std::align_val_t) noexcept
{
    std::free(block);
}
