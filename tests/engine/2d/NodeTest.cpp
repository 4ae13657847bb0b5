/*
 * Pins down how a node keeps its tree: child order, lookup, adding and removing, path search,
 * finding the scene, and who holds references. The tests build small trees, mostly through
 * addNamed, act on them and compare names, pointers or journal entries. A refused call is checked
 * from two sides: the captured log must name the reason, and the trees and reference counts must
 * be as before. The Director's indexer setting and scheduler outlive a single test, so the setting
 * is put back and running parents are exited at the end.
 */
#include "engine/2d/Node.h"

#include "engine/2d/ProtectedNode.h"
#include "engine/2d/Scene.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "tests/engine/2d/NodeTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

using vorn::test::JournalNode;
using vorn::test::newNode;
using vorn::test::Owned;

// Sets the Director's children indexer for one scope. The old value is read in the initializer
// list, before the body changes it, and the destructor puts it back on every way out, an early
// return by a failed assertion included. Declare it before the nodes it is meant for, so that they
// are destroyed while the setting still holds.
class IndexerSwitch
{
public:
    explicit IndexerSwitch(bool on) : _previous(ax::Director::getInstance()->isChildrenIndexerEnabled())
    {
        ax::Director::getInstance()->setChildrenIndexerEnabled(on);
    }
    ~IndexerSwitch() { ax::Director::getInstance()->setChildrenIndexerEnabled(_previous); }

private:
    bool _previous;
};

// Comparing names instead of pointers makes a failed order readable in the test output.
std::vector<std::string> namesOf(const std::vector<ax::Node*>& nodes)
{
    std::vector<std::string> names;
    for (const ax::Node* node : nodes)
        names.push_back(node->getName());
    return names;
}

// A new node starts with one reference and addChild adds another; the release leaves the parent as
// sole owner. The returned pointer dangles once the child is removed, unless something else
// retains it. The tag stays at its default, -1.
ax::Node* addNamed(ax::Node* parent, const std::string& name, int z = 0)
{
    ax::Node* child = new ax::Node();
    parent->addChild(child, z, name);
    child->release();
    return child;
}

// Later tests lean on these defaults: one removes a child by tag -1, and others expect "tag -1
// named" in the log lines.
TEST(Node, DefaultsAndDescription)
{
    Owned<ax::Node> node = newNode();
    EXPECT_EQ(node->getTag(), -1);
    EXPECT_EQ(node->getId(), 0xFFFFFFFFu);
    EXPECT_EQ(node->getName(), "");
    EXPECT_EQ(node->getCameraMask(), 1);
    EXPECT_TRUE(node->isVisible());
    EXPECT_FALSE(node->isRunning());
    EXPECT_EQ(node->getParent(), nullptr);
    EXPECT_EQ(node->getDescription(), "<Node | Tag = -1");
    node->setTag(7);
    // The text has no closing bracket.
    EXPECT_EQ(node->getDescription(), "<Node | Tag = 7");
}

TEST(Node, CreateAutoreleases)
{
    ax::Node* node = ax::Node::create();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getReferenceCount(), 1u);
    // The first reference belongs to the autorelease pool. With this one the count is 2, and
    // clearing the pool brings it down to 1; without it the clear would destroy the node and the
    // next line would read freed memory.
    node->retain();
    // Empties the whole current pool, so any other autoreleased object in it loses a reference as
    // well.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(node->getReferenceCount(), 1u);
    node->release();
}

TEST(Node, ChildrenFollowLocalZOrderThenArrival)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, int>> added;
        std::vector<std::string> expected;
    };
    // In the second case b and d share -1 and keep their arrival order, then come a at 0 and c at
    // 1. The last case uses both ends of the int range, where comparing by subtraction would
    // overflow and an unsigned comparison would put the smallest value last. That value is written
    // as -2147483647 - 1 because 2147483648 doesn't fit an int.
    const std::vector<Case> cases = {
        {"equal z keeps arrival", {{"a", 0}, {"b", 0}, {"c", 0}}, {"a", "b", "c"}},
        {"negative first regardless of arrival",
         {{"a", 0}, {"b", -1}, {"c", 1}, {"d", -1}},
         {"b", "d", "a", "c"}},
        {"signed comparison",
         {{"big", 2147483647}, {"small", -2147483647 - 1}, {"zero", 0}},
         {"small", "zero", "big"}},
    };
    for (const Case& c : cases)
    {
        Owned<ax::Node> parent = newNode();
        // Children are added in the order listed, so a child's place in the list is its arrival
        // rank.
        for (const auto& [name, z] : c.added)
            addNamed(parent.get(), name, z);
        parent->sortAllChildren();
        EXPECT_EQ(namesOf(parent->getChildren()), c.expected) << c.what;
    }
}

TEST(Node, ReorderChildWithTheSameZMovesItLast)
{
    Owned<ax::Node> parent = newNode();
    ax::Node* a = addNamed(parent.get(), "a");
    addNamed(parent.get(), "b");
    addNamed(parent.get(), "c");
    // Sorted once before the change, so the next sort finds a new order only if reorderChild asks
    // for one.
    parent->sortAllChildren();
    // The z stays 0 but the child takes a new arrival number, larger than those of b and c, which
    // puts it behind them.
    parent->reorderChild(a, 0);
    parent->sortAllChildren();
    EXPECT_EQ(namesOf(parent->getChildren()), (std::vector<std::string>{"b", "c", "a"}));

    // setLocalZOrder goes through the parent's reorderChild.
    a->setLocalZOrder(-5);
    EXPECT_EQ(a->getLocalZOrder(), -5);
    parent->sortAllChildren();
    EXPECT_EQ(namesOf(parent->getChildren()), (std::vector<std::string>{"a", "b", "c"}));
}

// Arrival numbers come from one counter for all nodes, not one per parent: the child of p2 was
// added later and has the larger number, though each is the first child of its own parent.
TEST(Node, ArrivalNumbersGrowAcrossNodes)
{
    Owned<ax::Node> p1 = newNode();
    Owned<ax::Node> p2 = newNode();
    ax::Node* first = addNamed(p1.get(), "first");
    ax::Node* second = addNamed(p2.get(), "second");
    EXPECT_GT(second->getOrderOfArrival(), first->getOrderOfArrival());
    const uint32_t before = second->getOrderOfArrival();
    second->updateOrderOfArrival();
    EXPECT_GT(second->getOrderOfArrival(), before);
}

TEST(Node, AddChildRefusesNullSelfAndParentedNodes)
{
    Owned<ax::Node> parent = newNode();
    Owned<ax::Node> other = newNode();
    Owned<ax::Node> child = newNode();
    // The one add that succeeds. The reference count is taken after it, so it includes the
    // parent's reference and any refused add that retained the child would show.
    parent->addChild(child.get(), 3, 9);
    const uint32_t count = child->getReferenceCount();

    vorn::test::LogCapture cap;
    parent->addChild(nullptr);
    EXPECT_TRUE(cap.contains("Node::addChild: refused a null child", 4));
    parent->addChild(parent.get(), 1);
    EXPECT_TRUE(cap.contains("to itself", 4));
    other->addChild(child.get(), 0, "x");
    EXPECT_TRUE(cap.contains("already has a parent", 4));
    // Adding a child to the parent it already has is refused too, and makes the fourth line.
    parent->addChild(child.get());
    EXPECT_EQ(cap.lines().size(), 4u);

    EXPECT_EQ(parent->getChildrenCount(), 1u);
    EXPECT_EQ(other->getChildrenCount(), 0u);
    EXPECT_EQ(child->getParent(), parent.get());
    // A refusal must come before anything is changed: no extra reference, and neither the tag 9
    // nor the empty name overwritten by the arguments of the refused calls.
    EXPECT_EQ(child->getReferenceCount(), count);
    EXPECT_EQ(child->getTag(), 9);
    EXPECT_EQ(child->getName(), "");
    EXPECT_EQ(parent->getParent(), nullptr);
}

// a => b -> c (b a protected child of a): adding a under c, by any overload or as a
// protected child, or under b, would close a cycle that setCameraMask and every other walk of
// the tree follow until the stack runs out.
TEST(Node, AddChildRefusesAnAncestorOfTheParent)
{
    Owned<ax::ProtectedNode> a(new ax::ProtectedNode());
    Owned<ax::Node> b = newNode();
    Owned<ax::ProtectedNode> c(new ax::ProtectedNode());
    a->setTag(1);
    a->setName("root");
    b->setTag(2);
    c->setTag(3);
    a->addProtectedChild(b.get());
    b->addChild(c.get());

    // A null line marks the cases that go through addProtectedChild, which has its own message.
    // For the others it holds the tag of the node the child was to go under.
    struct Case
    {
        const char* what;
        std::function<void()> add;
        const char* line;
    };
    ax::Node* root = a.get();
    // Ends just before the parent's tag, which the case supplies: "3" when the root is added under
    // c, "2" when it is added under b.
    const std::string byNode =
        "Node::addChild: refused child tag 1 named \"root\": it is an ancestor of node tag ";
    const std::string byProtected = "ProtectedNode::addProtectedChild: refused child tag 1 named \"root\": "
                                    "it is an ancestor of node tag 3";
    const std::vector<Case> cases = {
        {"child", [&] { c->addChild(root); }, "3"},
        {"child, z", [&] { c->addChild(root, 5); }, "3"},
        {"child, z, tag", [&] { c->addChild(root, 5, 7); }, "3"},
        {"child, z, name", [&] { c->addChild(root, 5, "loop"); }, "3"},
        {"under its own child", [&] { b->addChild(root); }, "2"},
        {"protected", [&] { c->addProtectedChild(root, 5, 7); }, nullptr},
        {"protected, z", [&] { c->addProtectedChild(root, 5); }, nullptr},
        {"protected, child only", [&] { c->addProtectedChild(root); }, nullptr},
    };
    for (const Case& each : cases)
    {
        // Taken anew for each case. One refused add that kept a reference would otherwise throw
        // off the cases after it.
        const uint32_t references = root->getReferenceCount();
        vorn::test::LogCapture cap;
        each.add();
        const std::string expected = each.line ? byNode + each.line : byProtected;
        EXPECT_TRUE(cap.contains(expected, 4)) << each.what << ": " << cap.text();
        EXPECT_EQ(cap.lines().size(), 1u) << each.what;
        // Both trees as they were.
        EXPECT_EQ(root->getReferenceCount(), references) << each.what;
        EXPECT_EQ(root->getParent(), nullptr) << each.what;
        // The overloads with a tag or z pass 7 and 5, so 1 and 0 here show that the arguments were
        // not applied before the refusal.
        EXPECT_EQ(root->getTag(), 1) << each.what;
        EXPECT_EQ(root->getLocalZOrder(), 0) << each.what;
        EXPECT_EQ(b->getParent(), root) << each.what;
        EXPECT_EQ(b->getChildren(), (std::vector<ax::Node*>{c.get()})) << each.what;
        EXPECT_EQ(c->getParent(), b.get()) << each.what;
        EXPECT_TRUE(c->getChildren().empty()) << each.what;
        EXPECT_TRUE(c->getProtectedChildren().empty()) << each.what;
    }

    // The walk ends at the leaves.
    root->setCameraMask(4, true);
    EXPECT_EQ(c->getCameraMask(), 4);
}

// Each overload sets only what it is given; z, tag and name that aren't passed stay as the child
// had them.
TEST(Node, AddChildOverloadsSetTagNameAndZ)
{
    Owned<ax::Node> parent = newNode();
    Owned<ax::Node> a = newNode();
    a->setName("keep");
    // Set while the node has no parent, so the value must be kept on the node itself for the
    // one-argument addChild to use.
    a->setLocalZOrder(4);
    parent->addChild(a.get());
    EXPECT_EQ(a->getLocalZOrder(), 4);
    EXPECT_EQ(a->getName(), "keep");

    Owned<ax::Node> b = newNode();
    b->setName("own");
    parent->addChild(b.get(), -2);
    EXPECT_EQ(b->getLocalZOrder(), -2);
    EXPECT_EQ(b->getName(), "own");
    EXPECT_EQ(b->getTag(), -1);

    Owned<ax::Node> c = newNode();
    parent->addChild(c.get(), 1, 42);
    EXPECT_EQ(c->getTag(), 42);
    EXPECT_EQ(parent->getChildByTag(42), c.get());

    Owned<ax::Node> d = newNode();
    parent->addChild(d.get(), 1, "dee");
    EXPECT_EQ(d->getName(), "dee");
    EXPECT_EQ(parent->getChildByName("dee"), d.get());
    EXPECT_EQ(parent->getChildrenCount(), 4u);
    // One reference from the handle and one from the parent.
    EXPECT_EQ(a->getReferenceCount(), 2u);
}

// The same questions are put with the indexer off and on, and the answers must not differ. The
// value of the flag is printed with each failure to tell the two rounds apart.
TEST(Node, LookupByTagNameAndIdWithAndWithoutIndexer)
{
    for (bool indexer : {false, true})
    {
        IndexerSwitch sw(indexer);
        Owned<ax::Node> parent = newNode();
        ax::Node* a = addNamed(parent.get(), "alpha");
        ax::Node* b = addNamed(parent.get(), "beta");
        // Set after the child was added, so with the indexer on the entry has to follow the
        // change.
        b->setTag(5);
        // Both children get id 77, b first. The lookup still returns a, because it goes by child
        // order and not by the order in which the ids were set.
        b->setId(77);
        a->setId(77);

        EXPECT_EQ(parent->getChildByName("alpha"), a) << indexer;
        EXPECT_EQ(parent->getChildByName("beta"), b) << indexer;
        EXPECT_EQ(parent->getChildByName("alph"), nullptr) << indexer;
        EXPECT_EQ(parent->getChildByTag(5), b) << indexer;
        EXPECT_EQ(parent->getChildByTag(6), nullptr) << indexer;
        // Ids are never indexed: the first child in order wins.
        EXPECT_EQ(parent->getChildByNodeId(77), a) << indexer;
        EXPECT_EQ(parent->getChildByNodeId(1), nullptr) << indexer;

        // Renaming and retagging move the entries.
        b->setName("gamma");
        b->setTag(8);
        EXPECT_EQ(parent->getChildByName("beta"), nullptr) << indexer;
        EXPECT_EQ(parent->getChildByName("gamma"), b) << indexer;
        EXPECT_EQ(parent->getChildByTag(5), nullptr) << indexer;
        EXPECT_EQ(parent->getChildByTag(8), b) << indexer;

        // The parent held the only reference, so this destroys b. A lookup that still found it by
        // tag or name would return a dangling pointer, hence the two null checks.
        parent->removeChildByName("gamma", true);
        EXPECT_EQ(parent->getChildByTag(8), nullptr) << indexer;
        EXPECT_EQ(parent->getChildByName("gamma"), nullptr) << indexer;
        // The remaining child a never got a tag and is found by the default, -1.
        parent->removeChildByTag(-1, true);
        EXPECT_EQ(parent->getChildrenCount(), 0u) << indexer;
    }
}

TEST(Node, IndexerSharesOneKeySpaceForTagsAndNames)
{
    IndexerSwitch sw(true);
    Owned<ax::Node> parent = newNode();
    ax::Node* unnamed = new ax::Node();
    // A child whose name is empty registers under key 0, the key of tag 0.
    parent->addChild(unnamed, 0, 3);
    unnamed->release();
    // With the indexer on, a search for tag 0 can thus return a child whose tag is 3. With it off,
    // only the tag itself would be compared.
    EXPECT_EQ(parent->getChildByTag(0), unnamed);
    EXPECT_EQ(parent->getChildByTag(3), unnamed);
}

TEST(Node, RemovingANodeThatIsNoChildChangesNothing)
{
    std::vector<std::string> journal;
    Owned<ax::Node> parent = newNode();
    addNamed(parent.get(), "a");
    Owned<JournalNode> stranger = JournalNode::make(&journal, "stranger");
    // The parent runs, so the exit calls would reach the stranger's journal if it were taken for a
    // child.
    parent->onEnter();
    journal.clear();
    parent->removeChild(stranger.get(), true);
    parent->removeChild(nullptr, true);
    parent->removeChildByTag(12345, true);
    parent->removeChildByName("nobody", true);
    EXPECT_EQ(parent->getChildrenCount(), 1u);
    EXPECT_TRUE(journal.empty());
    parent->onExit();
}

TEST(Node, RemoveChildRunsExitCallsAndCleanupInOrder)
{
    std::vector<std::string> journal;
    Owned<ax::Node> parent = newNode();
    Owned<JournalNode> child = JournalNode::make(&journal, "c");
    parent->addChild(child.get());
    parent->onEnter();
    journal.clear();
    parent->removeChild(child.get(), true);
    // The exit calls come first, while the child still counts as running, and cleanup last.
    EXPECT_EQ(journal, (std::vector<std::string>{"c:onExitTransitionDidStart", "c:onExit", "c:cleanup"}));
    EXPECT_EQ(child->getParent(), nullptr);
    // The parent's reference is gone and the handle's is left, so the child can be added again
    // below.
    EXPECT_EQ(child->getReferenceCount(), 1u);
    parent->onExit();

    // Not running: no exit calls; no cleanup when asked not to.
    parent->addChild(child.get());
    journal.clear();
    // Removal started from the child's side; with the parent not running and cleanup off, the
    // journal must stay empty.
    child->removeFromParentAndCleanup(false);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(parent->getChildrenCount(), 0u);
}

TEST(Node, RemoveAllChildrenWithoutCleanupKeepsTimersForTheNextParent)
{
    std::vector<std::string> journal;
    Owned<ax::Node> first = newNode();
    Owned<ax::Node> second = newNode();
    Owned<JournalNode> child = JournalNode::make(&journal, "c");
    Owned<JournalNode> sibling = JournalNode::make(&journal, "s");
    first->addChild(child.get());
    first->addChild(sibling.get());
    first->onEnter();
    // Scheduled while the child is running. The timer then has to survive the removal, paused,
    // until the child enters under another parent.
    child->schedule(static_cast<ax::Selector>(&JournalNode::timerTick), 0.0f);
    journal.clear();

    first->removeAllChildrenWithCleanup(false);
    // One child gets both of its exit calls before its sibling gets the first.
    EXPECT_EQ(journal, (std::vector<std::string>{"c:onExitTransitionDidStart", "c:onExit",
                                                 "s:onExitTransitionDidStart", "s:onExit"}));
    EXPECT_EQ(first->getChildrenCount(), 0u);
    EXPECT_EQ(child->getParent(), nullptr);

    journal.clear();
    ax::Scheduler* scheduler = ax::Director::getInstance()->getScheduler();
    // This step must not start the timer's clock either. If it did, both steps after the child
    // enters the second parent would fire and the journal would hold two ticks instead of one.
    scheduler->update(0.016f);
    EXPECT_TRUE(journal.empty()) << "the timer is paused while the child is detached";

    second->onEnter();
    // The second parent is already running, so the child enters at once and its timer resumes.
    second->addChild(child.get());
    journal.clear();
    // The timer's clock starts on its first step, so it fires on the second.
    scheduler->update(0.016f);
    scheduler->update(0.016f);
    EXPECT_EQ(journal, (std::vector<std::string>{"c:tick"}));

    // This form cleans up. The child itself lives on through its handle, so the empty journal
    // below means that the timer is gone, not the node.
    second->removeAllChildren();
    journal.clear();
    scheduler->update(0.016f);
    EXPECT_TRUE(journal.empty()) << "cleanup removed the timer";
    first->onExit();
    second->onExit();
}

TEST(Node, EnumerateChildrenPaths)
{
    // The tree is root with a and b; item1 and item2 under a, item1 under b, and item3 under the
    // item1 of a. The repeated name lets the wildcard paths match in two branches.
    Owned<ax::Node> root = newNode();
    ax::Node* a = addNamed(root.get(), "a");
    ax::Node* b = addNamed(root.get(), "b");
    ax::Node* a1 = addNamed(a, "item1");
    addNamed(a, "item2");
    ax::Node* b1 = addNamed(b, "item1");
    ax::Node* deep = addNamed(a1, "item3");

    // Returning true from the callback ends the search. With stopAfter at 0 the callback always
    // returns false, so all matches are collected.
    auto collect = [](const ax::Node* from, const std::string& path, size_t stopAfter = 0)
    {
        std::vector<ax::Node*> found;
        from->enumerateChildren(path,
                                [&](ax::Node* n)
                                {
                                    found.push_back(n);
                                    return stopAfter != 0 && found.size() == stopAfter;
                                });
        return found;
    };

    EXPECT_EQ(collect(root.get(), "a"), (std::vector<ax::Node*>{a}));
    EXPECT_EQ(collect(root.get(), "[ab]"), (std::vector<ax::Node*>{a, b}));
    // The whole name must match.
    EXPECT_TRUE(collect(root.get(), "item").empty());
    EXPECT_EQ(collect(root.get(), "a/item1"), (std::vector<ax::Node*>{a1}));
    EXPECT_EQ(collect(root.get(), ".*/item1"), (std::vector<ax::Node*>{a1, b1}));
    // Recursive: the direct matches first, then each child's subtree in child order.
    ax::Node* a2 = a->getChildren()[1];
    // The root's own children don't match. Under a come item1 and item2, then item3 one level
    // down, and after that the branch of b. Stopped after two matches, the search never gets to
    // item3.
    EXPECT_EQ(collect(root.get(), "//item.*"), (std::vector<ax::Node*>{a1, a2, deep, b1}));
    EXPECT_EQ(collect(root.get(), "//item.*", 2), (std::vector<ax::Node*>{a1, a2}));
    EXPECT_EQ(collect(a, "//item3"), (std::vector<ax::Node*>{deep}));
    // Siblings of a1 through its parent.
    EXPECT_EQ(collect(a1, "item2/.."), (std::vector<ax::Node*>{a2}));
    // Without a parent a "/.." path calls nothing.
    EXPECT_TRUE(collect(root.get(), "a/..").empty());
    // The root has no parent to step up to, so the recursive form finds nothing either.
    EXPECT_TRUE(collect(root.get(), "//..").empty());
}

TEST(Node, EnumerateChildrenWithAnInvalidExpressionFailsWithALogLine)
{
    Owned<ax::Node> root = newNode();
    // The first segment matches this node, so the search would have got as far as the unclosed
    // group in "(b" had the segments been compiled one by one on the way down.
    ax::Node* a = addNamed(root.get(), "a");
    addNamed(a, "b");
    vorn::test::LogCapture cap;
    int calls = 0;
    // The bad segment comes after one that matches: nothing is reported at all.
    root->enumerateChildren("a/(b",
                            [&](ax::Node*)
                            {
                                ++calls;
                                return false;
                            });
    EXPECT_EQ(calls, 0);
    // The line quotes both the bad segment and the whole path, since a long path may have many
    // segments.
    EXPECT_TRUE(cap.contains("Node::enumerateChildren: invalid pattern \"(b\" in \"a/(b\"", 4));
}

// Names come from scripts and layout files. One of 50,000 characters must neither take the
// expression matcher down (it recurses once per character) nor hide from an exact search.
TEST(Node, EnumerateChildrenOverAVeryLongName)
{
    Owned<ax::Node> root = newNode();
    const std::string longName(50000, 'x');
    ax::Node* huge = addNamed(root.get(), longName);
    ax::Node* small = addNamed(root.get(), "xx");

    // skipLine tells whether a log line about the long name is due. It is when the path is an
    // expression, since the long name is then left out of the matching.
    struct Case
    {
        std::string path;
        std::vector<ax::Node*> found;
        bool skipLine;
    };
    // By the rules of the expressions, "x*" would match the long name too; it is missing from the
    // result because it was skipped, and the line says so. The last two paths are plain names,
    // compared exactly: the full name finds its node though it is far longer than the 1,024
    // characters a pattern may have, and "xx" passes over it without a line.
    const std::vector<Case> cases = {
        {"x*", {small}, true},
        {"//(x|y)+", {small}, true},
        {longName, {huge}, false},
        {"xx", {small}, false},
    };
    for (const Case& each : cases)
    {
        vorn::test::LogCapture cap;
        std::vector<ax::Node*> found;
        root->enumerateChildren(each.path,
                                [&](ax::Node* n)
                                {
                                    found.push_back(n);
                                    return false;
                                });
        // Keeps a failure message from printing all 50,000 characters.
        const std::string shown = each.path.substr(0, 12);
        EXPECT_EQ(found, each.found) << shown;
        EXPECT_EQ(cap.contains("Node::enumerateChildren: skipped a name of 50000 characters", 3),
                  each.skipLine)
            << shown << ": " << cap.text();
        // A skip is reported once per search at most.
        EXPECT_LE(cap.lines().size(), 1u) << shown;
    }
}

// Patterns come from scripts too. Ten thousand nested groups would take the expression
// compiler down (it recurses once per group); a pattern within the bound still works.
TEST(Node, EnumerateChildrenRefusesPatternsBeyondTheBound)
{
    Owned<ax::Node> root = newNode();
    ax::Node* a = addNamed(root.get(), "a");
    ax::Node* x = addNamed(a, "x");
    // Gives 2 * depth + 1 characters: 1,023 for a depth of 511 and 20,001 for 10,000. However deep
    // the groups, the expression matches just the name "x".
    const auto nested = [](size_t depth) { return std::string(depth, '(') + "x" + std::string(depth, ')'); };
    struct Case
    {
        std::string path;
        std::vector<ax::Node*> found;
        const char* line;
    };
    // The bound applies to a segment, not to the path: "a/" plus 1,023 characters makes 1,025 in
    // all and is still accepted. The count in the message leaves out the "a/" or "//" in the same
    // way.
    const std::vector<Case> cases = {
        {"a/" + nested(511), {x}, nullptr}, // 1,023 characters
        {"a/" + nested(10000),
         {},
         "Node::enumerateChildren: refused a pattern of 20001 characters: at most 1024"},
        {"//" + nested(10000),
         {},
         "Node::enumerateChildren: refused a pattern of 20001 characters: at most 1024"},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.path.size());
        vorn::test::LogCapture cap;
        std::vector<ax::Node*> found;
        root->enumerateChildren(each.path,
                                [&](ax::Node* n)
                                {
                                    found.push_back(n);
                                    return false;
                                });
        EXPECT_EQ(found, each.found);
        // Refused once for the whole search, not once for each node the pattern would be tried on.
        if (each.line)
            EXPECT_EQ(cap.count(each.line), 1u) << cap.text();
        else
            EXPECT_TRUE(cap.lines().empty()) << cap.text();
    }
}

// The search climbs to the topmost node and gives a result only if that is a scene. A node two
// levels down must find it as well as a direct child.
TEST(Node, GetSceneFindsTheRootScene)
{
    Owned<ax::Node> loose = newNode();
    EXPECT_EQ(loose->getScene(), nullptr);
    ax::Node* child = addNamed(loose.get(), "child");
    EXPECT_EQ(child->getScene(), nullptr) << "the root is not a scene";

    Owned<ax::Scene> scene(new ax::Scene());
    EXPECT_EQ(scene->getScene(), nullptr) << "a scene itself has no parent";
    ax::Node* inScene = addNamed(scene.get(), "n");
    ax::Node* grandChild = addNamed(inScene, "g");
    EXPECT_EQ(grandChild->getScene(), scene.get());
}

// setParent is a plain link, so it can close a loop of parents. The walks up the tree that
// addChild and getScene make must still end, and refuse.
TEST(Node, ParentLoopsEndTheWalksOfAddChildAndGetScene)
{
    Owned<ax::Node> a = newNode();
    // Built with addChild, so b and c have proper parents. Linking a under c then closes the ring
    // a, c, b, a.
    ax::Node* b = addNamed(a.get(), "b");
    ax::Node* c = addNamed(b, "c");
    Owned<ax::Node> self = newNode();
    self->setTag(9);
    struct Case
    {
        const char* what;
        ax::Node* linked;
        ax::Node* parent;
        ax::Node* walker;
        const char* loopLine;
    };
    // The second case is the shortest loop there is, a node that is its own parent.
    const Case cases[] = {
        {"a under c", a.get(), c, c, "the parent chain of node tag -1 named \"c\" loops"},
        {"a node under itself", self.get(), self.get(), self.get(),
         "the parent chain of node tag 9 named \"\" loops"},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.what);
        // Sets only the upward link: the new parent gets no child and no reference is taken, so
        // the refusal that addChild would make doesn't apply.
        each.linked->setParent(each.parent);
        vorn::test::LogCapture cap;
        EXPECT_EQ(each.walker->getScene(), nullptr);
        EXPECT_EQ(cap.count(std::string("Node::getScene: ") + each.loopLine), 1u) << cap.text();

        Owned<ax::Node> orphan = newNode();
        // The ancestor check before an add climbs the same broken chain. It can't reach a top, so
        // the add is refused although the orphan itself isn't part of the loop.
        each.walker->addChild(orphan.get());
        EXPECT_EQ(orphan->getParent(), nullptr);
        EXPECT_TRUE(
            cap.contains("Node::addChild: refused child tag -1 named \"\": the parent chain of node tag", 4))
            << cap.text();
        // Opens the loop again, so the nodes are destroyed as ordinary trees and the walks after
        // the cases end at a.
        each.linked->setParent(nullptr);
    }
    EXPECT_EQ(c->getScene(), nullptr);
    EXPECT_EQ(a->getParent(), nullptr);
}

TEST(Node, DestructionReleasesChildrenAndUserObject)
{
    Owned<ax::Node> child = newNode();
    Owned<ax::Node> object = newNode();
    {
        // The inner scope ends the parent's life while the handles outside still hold the child
        // and the user object, so their counts can be read afterwards.
        Owned<ax::Node> parent = newNode();
        parent->addChild(child.get());
        parent->setUserObject(object.get());
        // Setting the same object again must leave one reference from the parent: the count is 2,
        // with the handle's, and not 3.
        parent->setUserObject(object.get());
        EXPECT_EQ(child->getReferenceCount(), 2u);
        EXPECT_EQ(object->getReferenceCount(), 2u);
    }
    EXPECT_EQ(child->getReferenceCount(), 1u);
    // The child outlives its parent here, so its link must be cleared or it would point to a
    // destroyed node.
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_EQ(object->getReferenceCount(), 1u);
}

} // namespace
