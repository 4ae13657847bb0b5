#include "engine/base/AutoreleasePool.h"

#include "engine/base/Object.h"

namespace ax
{

namespace
{
PoolManager* poolManagerInstance = nullptr;
} // namespace

AutoreleasePool::AutoreleasePool(std::string_view name) : _name(name)
{
    _managedObjects.reserve(150);
    PoolManager::getInstance()->push(this);
}

AutoreleasePool::~AutoreleasePool()
{
    clear();
    PoolManager::getInstance()->pop();
}

void AutoreleasePool::addObject(Object* object)
{
    _managedObjects.push_back(object);
}

void AutoreleasePool::clear()
{
    // Swap the list out so that releases which autorelease again never touch the list
    // being walked.
    std::vector<Object*> releasing;
    releasing.swap(_managedObjects);
    for (Object* object : releasing)
        object->release();
}

PoolManager* PoolManager::getInstance()
{
    if (poolManagerInstance == nullptr)
    {
        poolManagerInstance = new PoolManager();
        // The default pool pushes itself onto the new manager's stack.
        new AutoreleasePool("axon autorelease pool");
    }
    return poolManagerInstance;
}

void PoolManager::destroyInstance()
{
    delete poolManagerInstance;
    poolManagerInstance = nullptr;
}

PoolManager::PoolManager()
{
    _releasePoolStack.reserve(10);
}

PoolManager::~PoolManager()
{
    while (!_releasePoolStack.empty())
        delete _releasePoolStack.back(); // pops itself
}

AutoreleasePool* PoolManager::getCurrentPool() const
{
    return _releasePoolStack.back();
}

void PoolManager::push(AutoreleasePool* pool)
{
    _releasePoolStack.push_back(pool);
}

void PoolManager::pop()
{
    _releasePoolStack.pop_back();
}

} // namespace ax
