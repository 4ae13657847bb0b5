// Weak links turn null when their object goes, whatever order links and objects go in.
#include "engine/base/WeakRef.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

class WeakProbe : public ax::Object
{
};

// A second base ahead of Object puts the Object part at another address than the class.
struct WeakProbeFront
{
    virtual ~WeakProbeFront() = default;
    int padding = 7;
};

class WeakProbeTwoBases : public WeakProbeFront, public ax::Object
{
};

TEST(WeakRef, ObjectDeathClearsEveryLinkToIt)
{
    auto* probe = new WeakProbe();
    ax::WeakRef<WeakProbe> first(probe);
    ax::WeakRef<WeakProbe> second = first;
    ax::WeakRef<WeakProbe> third;
    third = probe;
    EXPECT_EQ(first.get(), probe);
    EXPECT_EQ(second.get(), probe);
    EXPECT_EQ(third.get(), probe);
    EXPECT_EQ(probe->getReferenceCount(), 1u);
    probe->release();
    EXPECT_EQ(first.get(), nullptr);
    EXPECT_EQ(second.get(), nullptr);
    EXPECT_EQ(third.get(), nullptr);
    EXPECT_FALSE(first);
}

TEST(WeakRef, LinksThatGoFirstLeaveTheOthersLinked)
{
    // Drop the links from the front, the middle and the back of the object's list.
    for (int dropped = 0; dropped < 3; ++dropped)
    {
        auto* probe = new WeakProbe();
        std::vector<std::unique_ptr<ax::WeakRef<WeakProbe>>> links;
        for (int i = 0; i < 3; ++i)
            links.push_back(std::make_unique<ax::WeakRef<WeakProbe>>(probe));
        links[static_cast<size_t>(dropped)].reset();
        for (const auto& link : links)
        {
            EXPECT_TRUE(!link || link->get() == probe);
        }
        probe->release();
        for (const auto& link : links)
        {
            EXPECT_TRUE(!link || link->get() == nullptr);
        }
    }
}

TEST(WeakRef, RelinkingMovesTheLinkToTheNewObject)
{
    auto* a = new WeakProbe();
    auto* b = new WeakProbe();
    ax::WeakRef<WeakProbe> link(a);
    link.reset(b);
    a->release();
    EXPECT_EQ(link.get(), b);
    link = nullptr;
    b->release();
    EXPECT_EQ(link.get(), nullptr);
    // A link to a gone object relinks as a fresh one.
    auto* c = new WeakProbe();
    link.reset(c);
    EXPECT_EQ(link.get(), c);
    c->release();
    EXPECT_EQ(link.get(), nullptr);
}

TEST(WeakRef, AClassWithAnotherBaseFirstComesBackAtItsOwnAddress)
{
    auto* probe = new WeakProbeTwoBases();
    ax::WeakRef<WeakProbeTwoBases> link(probe);
    EXPECT_EQ(link.get(), probe);
    EXPECT_EQ(link->padding, 7);
    probe->release();
    EXPECT_EQ(link.get(), nullptr);
}

TEST(WeakRef, ALinkThatOutlivesNothingCostsTheObjectNothing)
{
    // A link made and dropped leaves no trace: the object still dies cleanly, and a link
    // made afterwards is cleared as usual.
    auto* probe = new WeakProbe();
    {
        ax::WeakRef<WeakProbe> passing(probe);
    }
    ax::WeakRef<WeakProbe> kept(probe);
    probe->release();
    EXPECT_EQ(kept.get(), nullptr);
}

} // namespace
