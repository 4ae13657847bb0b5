#pragma once

#include "engine/base/Object.h"

namespace ax
{

// A link to an object that holds no reference: the object's death turns the link null.
// Use it where one object that scripts can hold points at another without owning it, so
// that whichever goes first the other never reaches freed memory.
//
// - Reading a link is a load and a test; linking, relinking and unlinking cost a hash lookup.
// - An object's links are cleared after its own destructor and its members' have run, when
//   its Object base goes: during its destruction the links still see it.
// - Main thread only, like the reference counts: link to objects of the main thread.
class WeakLink
{
public:
    WeakLink() = default;
    explicit WeakLink(Object* object) { link(object); }
    WeakLink(const WeakLink& other) { link(other._object); }
    WeakLink& operator=(const WeakLink& other)
    {
        reset(other._object);
        return *this;
    }
    ~WeakLink() { unlink(); }

    void reset(Object* object = nullptr)
    {
        if (object == _object)
            return;
        unlink();
        link(object);
    }
    Object* getObject() const { return _object; }

private:
    friend class Object;

    void link(Object* object);
    void unlink()
    {
        if (_object != nullptr)
            detach();
    }
    void detach();

    Object* _object = nullptr;
    WeakLink* _previous = nullptr;
    WeakLink* _next = nullptr;
};

// A typed WeakLink. T may be incomplete where the link is read; it has to be complete where
// one is made or reset from a pointer (the conversion to Object).
template <typename T>
class WeakRef
{
public:
    WeakRef() = default;
    WeakRef(T* object) : _link(toObject(object)), _typed(object) {}
    WeakRef& operator=(T* object)
    {
        reset(object);
        return *this;
    }

    void reset(T* object = nullptr)
    {
        _link.reset(toObject(object));
        _typed = object;
    }
    // Null once the object has gone.
    T* get() const { return _link.getObject() != nullptr ? _typed : nullptr; }
    T* operator->() const { return get(); }
    // Reads as the pointer it holds, null once the object has gone.
    operator T*() const { return get(); }

private:
    static Object* toObject(T* object) { return object; }

    WeakLink _link;
    // The object as T: a class with several bases may sit at another address than its Object.
    T* _typed = nullptr;
};

} // namespace ax
