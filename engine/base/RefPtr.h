#pragma once

#include <cstddef>
#include <utility>

namespace ax
{

// A counted reference to an engine object: holds one retain for as long as it points at
// the object. Null when there is no object.
//
// - Construction from a raw pointer retains; adopt takes over a reference the caller
//   already owns (the one `new` gives).
// - Object counts are plain integers: copy, reset and destroy on the main thread, or move
//   the reference back there before it is let go.
template <typename T>
class RefPtr
{
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}
    explicit RefPtr(T* object) : _object(object)
    {
        if (_object)
            _object->retain();
    }
    RefPtr(const RefPtr& other) : RefPtr(other._object) {}
    RefPtr(RefPtr&& other) noexcept : _object(std::exchange(other._object, nullptr)) {}
    ~RefPtr() { reset(); }

    RefPtr& operator=(const RefPtr& other)
    {
        RefPtr(other).swap(*this);
        return *this;
    }
    RefPtr& operator=(RefPtr&& other) noexcept
    {
        RefPtr(std::move(other)).swap(*this);
        return *this;
    }
    RefPtr& operator=(std::nullptr_t)
    {
        reset();
        return *this;
    }

    static RefPtr adopt(T* object)
    {
        RefPtr pointer;
        pointer._object = object;
        return pointer;
    }

    void reset()
    {
        if (T* object = std::exchange(_object, nullptr))
            object->release();
    }
    void swap(RefPtr& other) noexcept { std::swap(_object, other._object); }

    T* get() const { return _object; }
    T* operator->() const { return _object; }
    T& operator*() const { return *_object; }
    explicit operator bool() const { return _object != nullptr; }

private:
    T* _object = nullptr;
};

} // namespace ax
