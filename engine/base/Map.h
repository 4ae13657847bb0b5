#pragma once

#include "engine/base/HashLookup.h"
#include "engine/base/Object.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ax
{

// A name-keyed map of object pointers holding one reference per value: insert retains
// the new value and releases the one it replaces, erase, clear and destruction release,
// a copy retains every value again. Null values are never stored. Keys hash with 32-bit
// FNV-1a and are found from a string view without building a string.
template <class V>
class Map
{
    using Storage = std::unordered_map<std::string, V, hlookup::string_hash, hlookup::equal_to>;

public:
    using const_iterator = typename Storage::const_iterator;

    Map() = default;
    Map(const Map& other) : _data(other._data) { retainAll(); }
    Map(Map&& other) noexcept : _data(std::move(other._data)) { other._data.clear(); }
    ~Map() { clear(); }

    Map& operator=(const Map& other)
    {
        if (this != &other)
        {
            Map copy(other);
            _data.swap(copy._data);
        }
        return *this;
    }
    Map& operator=(Map&& other) noexcept
    {
        if (this != &other)
        {
            clear();
            _data = std::move(other._data);
            other._data.clear();
        }
        return *this;
    }

    size_t size() const { return _data.size(); }
    bool empty() const { return _data.empty(); }

    // The value under the key, or nullptr.
    V at(std::string_view key) const
    {
        auto it = _data.find(key);
        return it == _data.end() ? nullptr : it->second;
    }
    const_iterator find(std::string_view key) const { return _data.find(key); }

    void insert(std::string_view key, V object)
    {
        if (object == nullptr)
        {
            return;
        }
        object->retain();
        auto it = _data.find(key);
        if (it == _data.end())
        {
            _data.emplace(std::string(key), object);
            return;
        }
        V old = it->second;
        it->second = object;
        old->release();
    }
    // Nothing when the key is absent.
    void erase(std::string_view key)
    {
        auto it = _data.find(key);
        if (it != _data.end())
        {
            V object = it->second;
            _data.erase(it);
            object->release();
        }
    }
    void clear()
    {
        // Detach first: a release may destroy an object whose destructor reads this map.
        Storage old;
        old.swap(_data);
        for (auto& entry : old)
        {
            entry.second->release();
        }
    }
    std::vector<std::string> keys() const
    {
        std::vector<std::string> result;
        result.reserve(_data.size());
        for (const auto& entry : _data)
        {
            result.push_back(entry.first);
        }
        return result;
    }

    const_iterator begin() const { return _data.begin(); }
    const_iterator end() const { return _data.end(); }

private:
    void retainAll()
    {
        for (auto& entry : _data)
        {
            entry.second->retain();
        }
    }

    Storage _data;
};

} // namespace ax
