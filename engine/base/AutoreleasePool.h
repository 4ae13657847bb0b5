#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ax
{

class Object;

// Deferred release: each entry stands for one reference handed over by autorelease.
// Main thread only.
class AutoreleasePool
{
public:
    // Creates the pool and pushes it onto the pool manager's stack.
    explicit AutoreleasePool(std::string_view name);
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;
    // Clears the pool, then pops it; a pool is destroyed while it is the top one.
    ~AutoreleasePool();

    void addObject(Object* object);
    // Releases every entry once, first added first; objects autoreleased meanwhile wait
    // for the next clear.
    void clear();

    const std::string& getName() const { return _name; }

private:
    std::vector<Object*> _managedObjects;
    std::string _name;
};

// The process-wide stack of pools; the current pool is the top one. In practice it only
// ever holds the default pool "axon autorelease pool".
class PoolManager
{
public:
    static PoolManager* getInstance();
    // Destroys every pool, top first, then the manager.
    static void destroyInstance();

    AutoreleasePool* getCurrentPool() const;

private:
    friend class AutoreleasePool;

    PoolManager();
    ~PoolManager();
    void push(AutoreleasePool* pool);
    void pop();

    std::vector<AutoreleasePool*> _releasePoolStack;
};

} // namespace ax
