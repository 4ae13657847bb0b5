#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Hashing and equality for string-keyed maps. Both are transparent, so a map keyed by
// std::string finds entries from a string view or a C string without building a string.
namespace hlookup
{

// 32-bit FNV-1a over the key's bytes.
struct string_hash
{
    using is_transparent = void;

    static constexpr uint32_t offsetBasis = 2166136261u;
    static constexpr uint32_t prime = 16777619u;

    constexpr size_t operator()(std::string_view key) const noexcept
    {
        uint32_t hash = offsetBasis;
        for (char c : key)
        {
            hash ^= static_cast<uint8_t>(c);
            hash *= prime;
        }
        return hash;
    }
};

struct equal_to
{
    using is_transparent = void;

    constexpr bool operator()(std::string_view lhs, std::string_view rhs) const noexcept
    {
        return lhs == rhs;
    }
};

} // namespace hlookup
