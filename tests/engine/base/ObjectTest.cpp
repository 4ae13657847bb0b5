/*
 * Checks reference counting and deferred release. A new object starts with one reference; retain
 * and release move the count, and the object is destroyed when it reaches zero. autorelease hands
 * one reference to the current pool, which gives it up on clear. The live count is shared by the
 * whole process, so the tests compare it with a baseline taken at their start.
 */
#include "engine/base/Object.h"
#include "engine/base/AutoreleasePool.h"

#include <gtest/gtest.h>

namespace
{

// Records its own destruction.
class Probe : public ax::Object
{
public:
    // The counter is borrowed and must outlive the probe, whose destructor increments it.
    explicit Probe(int* destroyed) : _destroyed(destroyed) {}
    ~Probe() override { ++*_destroyed; }

private:
    int* _destroyed;
};

// Autoreleases another object from its destructor, as objects that drop members do.
class ChainProbe : public ax::Object
{
public:
    explicit ChainProbe(ax::Object* next) : _next(next) {}
    // No reference is taken on _next; the destructor passes its creator's reference on to the
    // pool.
    ~ChainProbe() override { _next->autorelease(); }

private:
    ax::Object* _next;
};

ax::AutoreleasePool* pool()
{
    // Fetched again on each call, because destroyInstance does away with the manager and a stored
    // pointer would dangle.
    return ax::PoolManager::getInstance()->getCurrentPool();
}

TEST(Object, IdsIncreaseAndAreNeverReused)
{
    auto* a = new ax::Object();
    auto* b = new ax::Object();
    EXPECT_GE(a->getObjectId(), 1u);
    EXPECT_EQ(b->getObjectId(), a->getObjectId() + 1);
    a->release();
    // The allocator may hand out a's old memory again, but the id still moves on.
    auto* c = new ax::Object();
    EXPECT_EQ(c->getObjectId(), b->getObjectId() + 1);
    b->release();
    c->release();
}

TEST(Object, LiveCountFollowsRetainReleaseAndDestruction)
{
    const int32_t baseline = ax::Object::getLiveReferenceCount();
    int destroyed = 0;
    auto* probe = new Probe(&destroyed);
    EXPECT_EQ(ax::Object::getLiveReferenceCount(), baseline + 1);
    probe->retain();
    probe->retain();
    EXPECT_EQ(probe->getReferenceCount(), 3u);
    // The live count adds up references, not objects: one object held three times counts as 3.
    EXPECT_EQ(ax::Object::getLiveReferenceCount(), baseline + 3);
    probe->release();
    probe->release();
    EXPECT_EQ(destroyed, 0);
    probe->release();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(ax::Object::getLiveReferenceCount(), baseline);
}

TEST(Object, DeletingDirectlySubtractsTheCreatorsReference)
{
    const int32_t baseline = ax::Object::getLiveReferenceCount();
    auto* object = new ax::Object();
    delete object; // as a create function does when init fails
    EXPECT_EQ(ax::Object::getLiveReferenceCount(), baseline);
}

TEST(AutoreleasePool, DefaultPoolIsNamed)
{
    EXPECT_EQ(pool()->getName(), "axon autorelease pool");
}

TEST(AutoreleasePool, ClearDestroysUnheldObjectsAndKeepsRetainedOnes)
{
    const int32_t baseline = ax::Object::getLiveReferenceCount();
    int destroyed = 0;
    auto* dropped = new Probe(&destroyed);
    auto* kept = new Probe(&destroyed);
    EXPECT_EQ(dropped->autorelease(), dropped);
    kept->autorelease();
    kept->retain();
    // dropped goes from 1 to 0 and is destroyed; kept goes from 2 to 1 and survives.
    pool()->clear();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    kept->release();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(ax::Object::getLiveReferenceCount(), baseline);
}

TEST(AutoreleasePool, DoubleAutoreleaseReleasesTwice)
{
    const int32_t baseline = ax::Object::getLiveReferenceCount();
    int destroyed = 0;
    auto* probe = new Probe(&destroyed);
    // The extra reference balances the second autorelease. Without it the pool's second release
    // would reach a destroyed object.
    probe->retain();
    probe->autorelease();
    probe->autorelease();
    pool()->clear();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(ax::Object::getLiveReferenceCount(), baseline);
}

TEST(AutoreleasePool, ObjectsAutoreleasedDuringClearWaitForTheNextClear)
{
    const int32_t baseline = ax::Object::getLiveReferenceCount();
    int destroyed = 0;
    auto* next = new Probe(&destroyed);
    (new ChainProbe(next))->autorelease();
    // Destroying the chain object adds next to the pool while the clear is under way. That entry
    // must be neither lost nor handled in the same pass, so its count is still 1.
    pool()->clear();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(next->getReferenceCount(), 1u);
    pool()->clear();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(ax::Object::getLiveReferenceCount(), baseline);
}

TEST(AutoreleasePool, ReleasesInAddOrder)
{
    std::vector<int> order;
    class Ordered : public ax::Object
    {
    public:
        Ordered(std::vector<int>* order, int n) : _order(order), _n(n) {}
        // Destruction order is what gets recorded, since each object's last reference is the
        // pool's.
        ~Ordered() override { _order->push_back(_n); }

    private:
        std::vector<int>* _order;
        int _n;
    };
    for (int i = 0; i < 5; ++i)
        (new Ordered(&order, i))->autorelease();
    pool()->clear();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(PoolManager, DestroyInstanceDrainsAndRecreates)
{
    int destroyed = 0;
    (new Probe(&destroyed))->autorelease();
    ax::PoolManager::destroyInstance();
    EXPECT_EQ(destroyed, 1);
    // The manager was destroyed above, so this call also shows that a new one comes with a ready
    // pool.
    EXPECT_EQ(pool()->getName(), "axon autorelease pool");
}

} // namespace
