// Random graphs of nodes and actions built by random edits (add, remove, stencil, grid target,
// inner action, sequence member), each checked against a reference search for loops over a
// model of the links: an edit that would close a loop is refused, every other edit is taken,
// and frames draw throughout.
#include "engine/2d/ActionComposite.h"
#include "engine/2d/ClippingNode.h"
#include "engine/2d/NodeGrid.h"
#include "tests/engine/2d/TransitionTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace
{

using namespace ax;

// Links as indices, -1 for none: what a walk follows from each object.
struct LinkModel
{
    // out[i] lists what object i links to. The same index may stand there twice, as for a sequence
    // whose two members are one action.
    std::vector<std::vector<int>> out;

    explicit LinkModel(size_t count) : out(count) {}

    // Takes out one link, not all equal ones: a clipping node may hold the same node as child and
    // as stencil, and removing the child must leave the stencil's link in place. Returning at once
    // also matters because the erase invalidates the iterator.
    void remove(int from, int to)
    {
        auto& links = out[from];
        for (auto it = links.begin(); it != links.end(); ++it)
            if (*it == to)
            {
                links.erase(it);
                return;
            }
    }

    // The reference: a plain search over every link.
    bool reaches(int from, int to) const
    {
        // Objects can be shared, so each is expanded once. An object reaches itself, as the target
        // is compared before any link is followed; linking something to itself therefore counts as
        // a loop.
        std::vector<bool> seen(out.size(), false);
        std::vector<int> pending{from};
        while (!pending.empty())
        {
            const int current = pending.back();
            pending.pop_back();
            if (current == to)
                return true;
            if (seen[current])
                continue;
            seen[current] = true;
            for (int next : out[current])
                pending.push_back(next);
        }
        return false;
    }
};

// Whether every action, counted as a clone copies it (`hidden` delays each holds besides the
// modelled links), stays within the span bound.
bool linkGraphSpansFit(const LinkModel& links, const std::vector<int>& hidden)
{
    // Zero means not counted yet, which works because a finished span is at least 1.
    std::vector<uint64_t> span(links.out.size(), 0);
    // Post-order without recursion; the model has no loops when this is asked.
    for (size_t root = 0; root < links.out.size(); ++root)
    {
        // Each entry is an object and the index of its next link to look at; an object is summed
        // up once its links have run out.
        std::vector<std::pair<int, size_t>> stack{{static_cast<int>(root), 0}};
        while (!stack.empty())
        {
            // These names refer into the vector, and a push may move its storage. That is why the
            // loop starts over right after pushing a child.
            auto& [current, next] = stack.back();
            // The root was already counted as part of an earlier root's walk.
            if (span[current] != 0 && next == 0)
            {
                stack.pop_back();
                continue;
            }
            if (next < links.out[current].size())
            {
                const int child = links.out[current][next++];
                // A shared child is walked once, but its span is added below for every link to it,
                // as a clone makes a copy for each.
                if (span[child] == 0)
                    stack.push_back({child, 0});
                continue;
            }
            // The object itself, its hidden delays and its children's spans. A new Repeat counts 1
            // + 1 = 2, and a sequence given that Repeat for both members counts 1 + 2 + 2 = 5.
            // Sequences that each hold the one before twice more than double at every level, so
            // the sum is capped to keep it from wrapping; the cap must stay above
            // Action::MAX_SPAN, or an oversized action would pass.
            uint64_t total = 1 + static_cast<uint64_t>(hidden[current]);
            for (int child : links.out[current])
                total = std::min<uint64_t>(total + span[child], uint64_t{1} << 40);
            span[current] = total;
            stack.pop_back();
        }
    }
    // Every action is checked, not just the edited one: a larger inner action also enlarges all
    // those that hold it.
    for (uint64_t each : span)
        if (each > Action::MAX_SPAN)
            return false;
    return true;
}

class LinkGraphRandomEdits : public vorn::test::TransitionDirectorFixture
{
};

// Each step predicts the outcome from the model, makes the edit on the real objects, reads back
// whether it was taken, and changes the model only if it was. The model has to follow the objects
// exactly, since every later prediction builds on it.
TEST_F(LinkGraphRandomEdits, EveryLoopIsRefusedAndNothingElse)
{
    // One scene serves all seeds, so each round has to leave it empty for the next.
    Scene* running = scene("running");
    director->runWithScene(running);
    frame(0.05f);

    for (unsigned seed : {141u, 142u, 143u})
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        // The standard fixes the numbers mt19937 yields for a seed, and a plain remainder adds
        // nothing that differs between libraries, so a failing step can be repeated from its seed
        // anywhere.
        auto pick = [&random](size_t count) { return static_cast<int>(random() % count); };

        // Nodes: 0..59 plain, 60..79 clipping nodes, 80..99 grids; node 0 hangs in the scene.
        constexpr int kPlain = 60, kClipping = 20, kGrids = 20, kNodes = kPlain + kClipping + kGrids;
        std::vector<Node*> nodes;
        for (int i = 0; i < kNodes; ++i)
        {
            Node* node = Node::create();
            if (i >= kPlain)
                node =
                    i < kPlain + kClipping ? static_cast<Node*>(ClippingNode::create()) : NodeGrid::create();
            // The tag is the node's index in the model. The retain keeps a node alive while edits
            // leave it without parent or holder.
            node->setTag(i);
            node->retain();
            nodes.push_back(node);
        }
        // The scene is not part of the model, so parent[0] stays -1 although node 0 has a parent;
        // the edits below treat node 0 apart for that reason.
        running->addChild(nodes[0]);
        // parent is the node above each one, linked the stencil or grid target of each holder.
        // Both kinds of link go into nodeLinks, because a loop may run through either.
        std::vector<int> parent(kNodes, -1);
        std::vector<int> linked(kNodes, -1);
        LinkModel nodeLinks(kNodes);

        // Actions: 0..39 Repeat, 40..79 RepeatForever, 80..119 Sequence, 120..149 delays.
        constexpr int kRepeats = 40, kForevers = 40, kSequences = 40, kDelays = 30;
        constexpr int kActions = kRepeats + kForevers + kSequences + kDelays;
        std::vector<ActionInterval*> actions;
        LinkModel actionLinks(kActions);
        // The delays each action is created with have no index in the model but count towards its
        // span. The first accepted edit replaces them, and the entry drops to 0.
        std::vector<int> hidden(kActions, 0);
        for (int i = 0; i < kActions; ++i)
        {
            ActionInterval* action = nullptr;
            if (i < kRepeats)
                action = Repeat::create(DelayTime::create(0.01f), 2);
            else if (i < kRepeats + kForevers)
                action = RepeatForever::create(DelayTime::create(0.01f));
            else if (i < kRepeats + kForevers + kSequences)
                action = Sequence::createWithTwoActions(DelayTime::create(0.01f), DelayTime::create(0.01f));
            else
                action = DelayTime::create(0.01f);
            action->setTag(i);
            action->retain();
            actions.push_back(action);
            hidden[i] = i < kRepeats + kForevers ? 1 : i < kRepeats + kForevers + kSequences ? 2 : 0;
        }

        vorn::test::LogCapture log;
        size_t refusals = 0;
        size_t taken = 0;
        for (int step = 0; step < 2500; ++step)
        {
            // The log runs on through the whole round, so a step's own refusals are the difference
            // from this count.
            const size_t before = log.count("refused");
            bool expectTaken = false;
            bool took = false;
            std::string edit;
            switch (pick(6))
            {
            case 0: // add a child
            {
                const int p = pick(kNodes), c = pick(kNodes);
                edit = "addChild " + std::to_string(p) + " <- " + std::to_string(c);
                // Refused if the child already has a parent, as node 0 does from the start, or if
                // it reaches the new parent. With node 5 as the stencil of 60, adding 60 under 5
                // would close 5 -> 60 -> 5.
                expectTaken = c != 0 && parent[c] < 0 && p != c && !nodeLinks.reaches(c, p);
                // Read before the call: a child already under this parent would otherwise look as
                // if it had just been added.
                const bool hadParent = nodes[c]->getParent() != nullptr;
                nodes[p]->addChild(nodes[c]);
                took = !hadParent && nodes[c]->getParent() == nodes[p];
                if (took)
                {
                    parent[c] = p;
                    nodeLinks.out[p].push_back(c);
                }
                break;
            }
            case 1: // remove from the parent
            {
                // Node 0 is left out, so there is a tree in the scene to draw throughout. Removing
                // a node that has no parent is no refusal and logs nothing.
                const int c = 1 + pick(kNodes - 1);
                edit = "remove " + std::to_string(c);
                expectTaken = true;
                nodes[c]->removeFromParent();
                took = nodes[c]->getParent() == nullptr;
                if (parent[c] >= 0)
                    nodeLinks.remove(parent[c], c);
                parent[c] = -1;
                break;
            }
            case 2: // a stencil or a grid's target, or none
            {
                const int holder = kPlain + pick(kClipping + kGrids);
                const int target = pick(8) == 0 ? -1 : pick(kNodes);
                edit = "link " + std::to_string(holder) + " -> " + std::to_string(target);
                Node* value = target < 0 ? nullptr : nodes[target];
                // Clearing the link or setting the same node again closes no loop. A holder picked
                // as its own target is covered by reaches, which is true for equal indices.
                expectTaken = target < 0 || target == linked[holder] || !nodeLinks.reaches(target, holder);
                if (holder < kPlain + kClipping)
                {
                    static_cast<ClippingNode*>(nodes[holder])->setStencil(value);
                    took = static_cast<ClippingNode*>(nodes[holder])->getStencil() == value;
                }
                else
                {
                    static_cast<NodeGrid*>(nodes[holder])->setTarget(value);
                    took = static_cast<NodeGrid*>(nodes[holder])->getTarget() == value;
                }
                // Setting the same node again is taken but adds nothing; recording it would leave
                // a second link that a later removal would miss.
                if (took && target != linked[holder])
                {
                    if (linked[holder] >= 0)
                        nodeLinks.remove(holder, linked[holder]);
                    if (target >= 0)
                        nodeLinks.out[holder].push_back(target);
                    linked[holder] = target;
                }
                break;
            }
            case 3: // an inner action
            {
                const int holder = pick(kRepeats + kForevers), value = pick(kActions);
                edit = "inner " + std::to_string(holder) + " -> " + std::to_string(value);
                // The model holds the held action's old links out while it asks.
                expectTaken = holder != value && !actionLinks.reaches(value, holder);
                // The span count must not be asked about a loop, as its walk would never end, so
                // the loop check comes first.
                if (expectTaken)
                {
                    // Tried out on copies, so that a refused edit leaves the model as it was.
                    LinkModel after = actionLinks;
                    after.out[holder] = {value};
                    std::vector<int> hiddenAfter = hidden;
                    hiddenAfter[holder] = 0;
                    expectTaken = linkGraphSpansFit(after, hiddenAfter);
                }
                if (holder < kRepeats)
                {
                    static_cast<Repeat*>(actions[holder])->setInnerAction(actions[value]);
                    took = static_cast<Repeat*>(actions[holder])->getInnerAction() == actions[value];
                }
                else
                {
                    static_cast<RepeatForever*>(actions[holder])->setInnerAction(actions[value]);
                    took = static_cast<RepeatForever*>(actions[holder])->getInnerAction() == actions[value];
                }
                if (took)
                {
                    actionLinks.out[holder] = {value};
                    hidden[holder] = 0;
                }
                break;
            }
            case 4: // both members of a sequence
            {
                const int holder = kRepeats + kForevers + pick(kSequences);
                // Both picks may give the same action, which then counts twice in the span.
                const int one = pick(kActions), two = pick(kActions);
                edit = "sequence " + std::to_string(holder) + " -> " + std::to_string(one) + ", " +
                       std::to_string(two);
                expectTaken = holder != one && holder != two && !actionLinks.reaches(one, holder) &&
                              !actionLinks.reaches(two, holder);
                if (expectTaken)
                {
                    LinkModel after = actionLinks;
                    after.out[holder] = {one, two};
                    std::vector<int> hiddenAfter = hidden;
                    hiddenAfter[holder] = 0;
                    expectTaken = linkGraphSpansFit(after, hiddenAfter);
                }
                // The return value tells whether the members were taken. After a refusal the model
                // keeps the former members, so the sequence must have kept them too.
                took =
                    static_cast<Sequence*>(actions[holder])->initWithTwoActions(actions[one], actions[two]);
                if (took)
                {
                    actionLinks.out[holder] = {one, two};
                    hidden[holder] = 0;
                }
                break;
            }
            default: // run a copy of an action on a node, then a frame
            {
                const int node = pick(kNodes), action = pick(kActions);
                edit = "run " + std::to_string(action) + " on " + std::to_string(node);
                expectTaken = true;
                // A copy is run, so the original is never tied to a node and stays free for
                // further edits.
                Action* copy = actions[action]->clone();
                took = copy != nullptr;
                if (copy)
                    nodes[node]->runAction(copy);
                // The frame visits whatever hangs below node 0 by now, so a loop let through by an
                // earlier edit would show here as a walk without end.
                frame(0.02f);
                break;
            }
            }
            // Fails both ways, on a loop that was accepted and on a harmless edit that was
            // refused.
            ASSERT_EQ(took, expectTaken) << "step " << step << ": " << edit << "\n"
                                         << log.text().substr(0, 4000);
            // A refusal logs exactly one line and an accepted edit none.
            const size_t lines = log.count("refused") - before;
            ASSERT_EQ(lines, took ? 0u : 1u) << "step " << step << ": " << edit;
            took ? ++taken : ++refusals;
        }
        // Both kinds of outcome happened many times.
        EXPECT_GT(refusals, 100u);
        EXPECT_GT(taken, 1000u);
        for (int i = 0; i < 5; ++i)
            frame(0.02f);

        // All links are cut while the test still holds every node, stencils and grid targets
        // included, since removing children does not touch those. The references go in a second
        // pass.
        for (Node* node : nodes)
        {
            node->stopAllActions();
            node->removeAllChildren();
            node->removeFromParent();
            if (auto* clipping = dynamic_cast<ClippingNode*>(node))
                clipping->setStencil(nullptr);
            if (auto* grid = dynamic_cast<NodeGrid*>(node))
                grid->setTarget(nullptr);
        }
        for (Node* node : nodes)
            node->release();
        for (ActionInterval* action : actions)
            action->release();
        // One frame on the emptied scene, after the nodes and actions have been let go and before
        // the next seed fills it again.
        frame(0.02f);
    }
}

} // namespace
