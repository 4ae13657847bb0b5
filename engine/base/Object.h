#pragma once

#include <cstdint>

namespace ax
{

class WeakLink;

// Root of every reference-counted engine and game object.
//
// - A create function returns an object whose one reference belongs to the current
//   autorelease pool; a holder that keeps the pointer calls retain, and release when it
//   lets go. The last release destroys the object inside the call.
// - release without a held reference is a caller error and is not checked.
// - Objects live on the main thread: the counts are plain integers.
// - A WeakLink (engine/base/WeakRef.h) to an object turns null when the object goes.
class Object
{
public:
    Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    void retain();
    void release();
    // Hands the caller's reference to the current autorelease pool; returns this object.
    Object* autorelease();

    uint32_t getReferenceCount() const { return _referenceCount; }
    // Unique for the life of the process; the first object gets 1.
    uint32_t getObjectId() const { return _id; }
    // The object's peer in the script engine; 0 while scripts have never seen it.
    int32_t getScriptId() const { return _scriptId; }
    void setScriptId(int32_t scriptId) { _scriptId = scriptId; }

    // Sum of the reference counts of all live objects: a number that grows during play
    // points at objects that are retained and never released.
    static int32_t getLiveReferenceCount();

private:
    friend class WeakLink;

    // Clears the weak links to this object; only objects that were ever linked pay for it.
    void clearWeakLinks();

    uint32_t _referenceCount;
    uint32_t _id;
    int32_t _scriptId;
    // Fills what was padding: linked objects are found in a table, so objects stay this size.
    bool _weaklyLinked = false;
};

} // namespace ax
