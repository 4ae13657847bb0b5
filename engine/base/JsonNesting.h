#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace ax
{

// True when no array or object in value nests deeper than limit levels (value itself is
// level 1). Walked without recursion, so any depth of outside data is safe to ask about.
// JsonValue is a rapidjson value or document.
template <typename JsonValue>
bool jsonNestsWithin(const JsonValue& value, std::size_t limit)
{
    using Value = typename JsonValue::ValueType;
    std::vector<std::pair<const Value*, std::size_t>> pending{{&value, 1}};
    while (!pending.empty())
    {
        const auto [current, depth] = pending.back();
        pending.pop_back();
        if (depth > limit)
            return false;
        if (current->IsArray())
            for (const auto& element : current->GetArray())
                pending.emplace_back(&element, depth + 1);
        else if (current->IsObject())
            for (const auto& member : current->GetObject())
                pending.emplace_back(&member.value, depth + 1);
    }
    return true;
}

} // namespace ax
