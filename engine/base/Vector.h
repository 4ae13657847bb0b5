#pragma once

#include "engine/base/Object.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace ax
{

// An ordered list of object pointers holding one reference per element: pushBack and
// replace retain, removal, clear and destruction release, a copy retains every element
// again. Null pointers are never stored.
template <class T>
class Vector
{
public:
    using const_iterator = typename std::vector<T>::const_iterator;

    Vector() = default;
    Vector(const Vector& other) : _data(other._data) { retainAll(); }
    Vector(Vector&& other) noexcept : _data(std::move(other._data)) { other._data.clear(); }
    ~Vector() { clear(); }

    Vector& operator=(const Vector& other)
    {
        if (this != &other)
        {
            Vector copy(other);
            swap(copy);
        }
        return *this;
    }
    Vector& operator=(Vector&& other) noexcept
    {
        if (this != &other)
        {
            clear();
            _data = std::move(other._data);
            other._data.clear();
        }
        return *this;
    }

    void swap(Vector& other) noexcept { _data.swap(other._data); }
    void reserve(size_t capacity) { _data.reserve(capacity); }
    size_t capacity() const { return _data.capacity(); }
    size_t size() const { return _data.size(); }
    bool empty() const { return _data.empty(); }

    // Index-checked: an index past the end gives nullptr.
    T at(size_t index) const { return index < _data.size() ? _data[index] : nullptr; }
    T front() const { return _data.empty() ? nullptr : _data.front(); }
    T back() const { return _data.empty() ? nullptr : _data.back(); }
    bool contains(T object) const { return getIndex(object) >= 0; }
    // The first position of the object, or -1.
    ptrdiff_t getIndex(T object) const
    {
        for (size_t i = 0; i < _data.size(); ++i)
        {
            if (_data[i] == object)
            {
                return static_cast<ptrdiff_t>(i);
            }
        }
        return -1;
    }

    void pushBack(T object)
    {
        if (object == nullptr)
        {
            return;
        }
        _data.push_back(object);
        object->retain();
    }
    void popBack()
    {
        if (!_data.empty())
        {
            T last = _data.back();
            _data.pop_back();
            last->release();
        }
    }
    // Out-of-range indices are ignored.
    void erase(size_t index)
    {
        if (index < _data.size())
        {
            T object = _data[index];
            _data.erase(_data.begin() + static_cast<ptrdiff_t>(index));
            object->release();
        }
    }
    // Removes the first occurrence.
    void eraseObject(T object)
    {
        ptrdiff_t index = getIndex(object);
        if (index >= 0)
        {
            erase(static_cast<size_t>(index));
        }
    }
    void replace(size_t index, T object)
    {
        if (index >= _data.size() || object == nullptr)
        {
            return;
        }
        object->retain();
        T old = _data[index];
        _data[index] = object;
        old->release();
    }
    void clear()
    {
        // Detach first: a release may destroy an object whose destructor reads this list.
        std::vector<T> old;
        old.swap(_data);
        for (T object : old)
        {
            object->release();
        }
    }

    const_iterator begin() const { return _data.begin(); }
    const_iterator end() const { return _data.end(); }

private:
    void retainAll()
    {
        for (T object : _data)
        {
            object->retain();
        }
    }

    std::vector<T> _data;
};

} // namespace ax
