/*
 * Drives a Director by hand, one mainLoop call per frame, and checks scenes, events, timing,
 * matrices, settings and shutdown. The fixture gives it a headless view, and recording scenes and
 * nodes append their lifecycle calls to logs that are compared as one string. Changes of the
 * running scene, restart and end are requests that the next mainLoop carries out, so a frame has
 * to run before their effect can be seen. Tests outside the fixture create and destroy their own
 * Director, because settings are read at creation and destruction itself is under test.
 */
#include "engine/base/Director.h"

#include "engine/2d/Camera.h"
#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/base/Configuration.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/FileLogger.h"
#include "engine/base/FileUtils.h"
#include "engine/base/JobSystem.h"
#include "engine/base/Scheduler.h"
#include "engine/base/Value.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/backend/PixelFormat.h"
#include "tests/engine/base/DirectorTestSupport.h"
#include "tests/engine/base/RecordingScriptEngine.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

using ax::Director;
using ax::MatrixStackType;
using vorn::test::HeadlessView;

using Log = std::vector<std::string>;

// A scene that writes each lifecycle call it gets into a shared log.
class RecordingScene : public ax::Scene
{
public:
    // The log is borrowed and must outlive the scene, which can still write to it while the
    // Director is being ended.
    RecordingScene(std::string name, Log* log) : _name(std::move(name)), _log(log) {}

    void onEnter() override
    {
        // Each override logs before it calls the base, so the entry precedes whatever the base
        // method sets off. The base call has to stay, since it does the real work of the lifecycle
        // step.
        _log->push_back(_name + ".enter");
        Scene::onEnter();
    }
    void onEnterTransitionDidFinish() override
    {
        _log->push_back(_name + ".enterDone");
        Scene::onEnterTransitionDidFinish();
    }
    void onExitTransitionDidStart() override
    {
        _log->push_back(_name + ".exitStart");
        Scene::onExitTransitionDidStart();
    }
    void onExit() override
    {
        _log->push_back(_name + ".exit");
        Scene::onExit();
    }
    void cleanup() override
    {
        _log->push_back(_name + ".cleanup");
        Scene::cleanup();
    }

    const std::string& name() const { return _name; }

private:
    std::string _name;
    Log* _log;
};

// Same idea for a plain node, without a name because only one is used at a time. It also counts
// visits, which shows whether a frame drew it.
class RecordingNode : public ax::Node
{
public:
    explicit RecordingNode(Log* log) : _log(log) {}
    void onEnter() override
    {
        _log->push_back("enter");
        Node::onEnter();
    }
    void onEnterTransitionDidFinish() override
    {
        _log->push_back("enterDone");
        Node::onEnterTransitionDidFinish();
    }
    void onExitTransitionDidStart() override
    {
        _log->push_back("exitStart");
        Node::onExitTransitionDidStart();
    }
    void onExit() override
    {
        _log->push_back("exit");
        Node::onExit();
    }
    void cleanup() override
    {
        _log->push_back("cleanup");
        Node::cleanup();
    }
    void visit(ax::Renderer* renderer, const ax::Mat4& parentTransform, uint32_t parentFlags) override
    {
        ++visits;
        Node::visit(renderer, parentTransform, parentFlags);
    }
    int visits = 0;

private:
    Log* _log;
};

// Entries are separated by single spaces with none at the end, and an empty log gives an empty
// string, so expectations can be written as one literal.
std::string joined(const Log& log)
{
    std::string out;
    for (const std::string& entry : log)
    {
        if (!out.empty())
            out += ' ';
        out += entry;
    }
    return out;
}

// A Director with a 960 x 640 headless view that only the Director holds.
class DirectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        director = Director::getInstance();
        // The new view starts with one reference, setGLView adds the Director's, and the release
        // below drops the first. After that the view dies exactly when the Director lets go of it.
        view = new HeadlessView(&viewRecord);
        view->setFrameSize(960, 640);
        director->setGLView(view);
        view->release();
    }

    // end only marks the Director; the frame after it does the teardown. The view's destruction is
    // checked before destroyInstance, so it has to come from that frame and not from the
    // Director's destructor.
    void TearDown() override
    {
        director->end();
        director->mainLoop();
        EXPECT_TRUE(viewRecord.destroyed);
        Director::destroyInstance();
    }

    // The creator's reference goes to the autorelease pool, so later only the Director's
    // references keep the scene alive. The scenes map holds plain pointers and does not prolong a
    // scene's life.
    RecordingScene* makeScene(const std::string& name)
    {
        auto* scene = new RecordingScene(name, &log);
        scene->init();
        scene->autorelease();
        scenes[name] = scene;
        return scene;
    }

    // Records every dispatch of the named Director events, in order.
    void listen(std::initializer_list<const char*> names)
    {
        // The callback stores the name as a pointer, so listen needs strings that outlast the
        // listeners, such as the Director's event constants.
        for (const char* name : names)
        {
            director->getEventDispatcher()->addCustomEventListener(name,
                                                                   [this, name](ax::EventCustom* event)
                                                                   {
                                                                       events.push_back(name);
                                                                       EXPECT_EQ(event->getUserData(),
                                                                                 director);
                                                                   });
        }
    }

    Director* director = nullptr;
    HeadlessView* view = nullptr;
    // Lives in the fixture and not in the view, so it can still be read after the view has been
    // destroyed.
    vorn::test::HeadlessViewRecord viewRecord;
    Log log;
    Log events;
    std::map<std::string, RecordingScene*> scenes;
};

TEST_F(DirectorTest, SceneStackOperationsNotifyInOrder)
{
    struct Case
    {
        // Steps separated by commas, each an operation with an optional scene name or stack level.
        const char* steps;
        const char* expected;
        // Empty when no scene is running.
        const char* running;
        size_t stackSize;
        // Whether the steps ended the Director, seen from the destruction of its view.
        bool ended;
    };
    // In "push B, push C" B is covered before a frame runs, so it never enters; when root removes
    // it, it gets only a cleanup, and that comes before C leaves in the following frame. Emptying
    // the stack, by pop or level 0, ends the Director, and its scene then gets exit without
    // exitStart. Level 2 and level 5 on a stack of two change nothing.
    const Case cases[] = {
        {"run A, frame", "A.enter A.enterDone", "A", 1, false},
        {"run A, frame, replace B, frame",
         "A.enter A.enterDone A.exitStart A.exit A.cleanup B.enter B.enterDone", "B", 1, false},
        {"run A, frame, push B, frame", "A.enter A.enterDone A.exitStart A.exit B.enter B.enterDone", "B", 2,
         false},
        {"run A, frame, push B, frame, pop, frame",
         "A.enter A.enterDone A.exitStart A.exit B.enter B.enterDone B.exitStart B.exit B.cleanup A.enter "
         "A.enterDone",
         "A", 1, false},
        // The scene already pending is not replaced again.
        {"run A, frame, replace B, replace B, frame",
         "A.enter A.enterDone A.exitStart A.exit A.cleanup B.enter B.enterDone", "B", 1, false},
        // A different scene while one is pending: the pending one is cleaned up first.
        {"run A, frame, replace B, replace C, frame",
         "A.enter A.enterDone B.cleanup A.exitStart A.exit A.cleanup C.enter C.enterDone", "C", 1, false},
        {"run A, frame, pop, frame", "A.enter A.enterDone A.exit A.cleanup", "", 0, true},
        {"run A, frame, level 0, frame", "A.enter A.enterDone A.exit A.cleanup", "", 0, true},
        {"run A, push B, frame, level 2, level 5, frame", "B.enter B.enterDone", "B", 2, false},
        {"run A, frame, push B, push C, frame, root, frame",
         "A.enter A.enterDone A.exitStart A.exit C.enter C.enterDone B.cleanup C.exitStart C.exit C.cleanup "
         "A.enter "
         "A.enterDone",
         "A", 1, false},
        {"run A, push B, frame, root, frame, root, frame",
         "B.enter B.enterDone B.exitStart B.exit B.cleanup A.enter A.enterDone", "A", 1, false},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.steps);
        // SetUp has already run for the test, so each case first takes that Director down. The
        // logs and the record are cleared afterwards, because the teardown itself writes scene
        // exits and marks the view destroyed.
        TearDown();
        log.clear();
        scenes.clear();
        viewRecord = {};
        SetUp();

        std::stringstream steps(c.steps);
        std::string step;
        while (std::getline(steps, step, ','))
        {
            // Reading words skips the space after a comma and leaves the argument empty for steps
            // such as "pop".
            std::stringstream words(step);
            std::string op;
            std::string arg;
            words >> op >> arg;
            // replace reuses a scene already made under its name, which is how the same pending
            // scene gets passed twice. The other steps make a new scene each time.
            if (op == "run")
                director->runWithScene(makeScene(arg));
            else if (op == "push")
                director->pushScene(makeScene(arg));
            else if (op == "replace")
                director->replaceScene(scenes.count(arg) ? scenes[arg] : makeScene(arg));
            else if (op == "pop")
                director->popScene();
            else if (op == "root")
                director->popToRootScene();
            else if (op == "level")
                director->popToSceneStackLevel(std::stoi(arg));
            else if (op == "frame")
                director->mainLoop();
            else
                FAIL() << "unknown step " << op;
        }

        EXPECT_EQ(joined(log), c.expected);
        EXPECT_EQ(director->getSceneStack().size(), c.stackSize);
        EXPECT_EQ(viewRecord.destroyed, c.ended);
        // The cast holds because every scene here comes from makeScene.
        auto* running = static_cast<RecordingScene*>(director->getRunningScene());
        EXPECT_EQ(running ? running->name() : std::string(), c.running);
        // A pending scene must have been taken over by the last frame, not left waiting.
        EXPECT_EQ(director->getNextScene(), nullptr);
    }
}

TEST_F(DirectorTest, FrameDispatchesTheDirectorEventsInOrder)
{
    listen({Director::EVENT_BEFORE_UPDATE, Director::EVENT_AFTER_UPDATE, Director::EVENT_BEFORE_DRAW,
            Director::EVENT_BEFORE_SET_NEXT_SCENE, Director::EVENT_AFTER_SET_NEXT_SCENE,
            Director::EVENT_AFTER_VISIT, Director::EVENT_AFTER_DRAW, Director::EVENT_PROJECTION_CHANGED,
            Director::EVENT_RESET});
    // Without a scene the frame still updates and draws, but the scene change and visit events are
    // absent.
    director->mainLoop();
    EXPECT_EQ(joined(events), "director_before_update director_after_update director_before_draw "
                              "director_after_draw");
    events.clear();

    director->runWithScene(makeScene("A"));
    director->mainLoop();
    EXPECT_EQ(joined(events),
              "director_before_update director_after_update director_before_draw "
              "director_before_set_next_scene director_after_set_next_scene director_after_visit "
              "director_after_draw");
    events.clear();

    // The projection event goes out within the call, with no frame needed.
    director->setProjection(Director::kProjection2D);
    EXPECT_EQ(joined(events), "director_projection_changed");
    events.clear();

    // The frame that carries out the end dispatches only the reset, with no update or draw around
    // it.
    director->end();
    director->mainLoop();
    EXPECT_EQ(joined(events), "director_reset");
}

TEST_F(DirectorTest, PauseDrawsWithoutUpdating)
{
    int updates = 0;
    int target = 0;
    director->getScheduler()->registerUpdate([&](float) { ++updates; }, &target, 0, false);
    listen({Director::EVENT_BEFORE_UPDATE, Director::EVENT_AFTER_UPDATE});
    // Time moves only where the test moves it, so each delta below is exact.
    int64_t clock = 0;
    director->setClock([&] { return clock; });

    director->mainLoop();
    EXPECT_EQ(updates, 1);
    // Pausing twice does not nest: the single resume further down is enough.
    director->pause();
    director->pause();
    EXPECT_TRUE(director->isPaused());
    for (int i = 0; i < 3; ++i)
    {
        clock += 16'000'000;
        director->mainLoop();
    }
    EXPECT_EQ(updates, 1);
    // One frame before the pause and three during it: all four are drawn and counted, while the
    // two update events come from the first frame alone.
    EXPECT_EQ(viewRecord.swaps, 4);
    EXPECT_EQ(director->getTotalFrames(), 4u);
    EXPECT_EQ(events.size(), 2u);
    EXPECT_NEAR(director->getDeltaTime(), 0.016f, 1e-6);

    director->resume();
    EXPECT_FALSE(director->isPaused());
    // These 16 ms are not delivered. The first frame after resume runs its updates with a delta of
    // zero, so the length of a pause never arrives as one large step.
    clock += 16'000'000;
    director->mainLoop();
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(director->getDeltaTime(), 0.0f);
}

TEST_F(DirectorTest, DeltaTimeFromTheClockInWholeMicroseconds)
{
    int64_t clock = 1'000'000'000;
    director->setClock([&] { return clock; });
    // Starting the animation makes the next delta zero, so the 5 ms that pass before the first
    // frame are dropped and the frame rate becomes 1 / 0, infinity.
    director->startAnimation();
    EXPECT_TRUE(director->isNextDeltaTimeZero());

    clock += 5'000'000;
    director->mainLoop();
    EXPECT_EQ(director->getDeltaTime(), 0.0f);
    EXPECT_TRUE(std::isinf(director->getFrameRate()));

    // Measured from the start of the zero frame; nanoseconds below a microsecond drop.
    clock += 16'666'999;
    director->mainLoop();
    EXPECT_FLOAT_EQ(director->getDeltaTime(), 16666.0f / 1000000.0f);
    EXPECT_FLOAT_EQ(director->getFrameRate(), 1.0f / (16666.0f / 1000000.0f));

    // A clock that runs backwards gives zero and not a negative delta. The earlier time still
    // becomes the new base, so the next 1 ms counts in full as 0.001 and is not swallowed by the 3
    // ms step back.
    clock -= 3'000'000;
    director->mainLoop();
    EXPECT_EQ(director->getDeltaTime(), 0.0f);

    clock += 1'000'000;
    director->mainLoop();
    EXPECT_FLOAT_EQ(director->getDeltaTime(), 0.001f);

    // A delta passed in replaces the measured one and stays in force for later calls without an
    // argument: 40 ms on the clock still read as 0.25. A negative argument is clamped to zero.
    director->mainLoop(0.25f);
    EXPECT_FLOAT_EQ(director->getDeltaTime(), 0.25f);
    clock += 40'000'000;
    director->mainLoop();
    EXPECT_FLOAT_EQ(director->getDeltaTime(), 0.25f);
    director->mainLoop(-1.0f);
    EXPECT_EQ(director->getDeltaTime(), 0.0f);
}

TEST_F(DirectorTest, QueuedOperationsFromManyThreadsRunOnceOnTheMainThreadAtTheNextFrame)
{
    constexpr int threads = 8;
    constexpr int perThread = 10000;
    // Shared by all queued operations. The counters are atomic so that an operation running on a
    // wrong thread would still be counted correctly.
    struct Context
    {
        std::thread::id mainThread;
        std::vector<std::atomic<int>> runs;
        std::atomic<int> offMainThread{0};
        std::atomic<int> afterUpdateStarted{0};
        bool updateStarted = false;
        // The vector gets its full size here, because atomics can be neither copied nor moved and
        // the vector could not grow later.
        explicit Context(size_t n) : runs(n) {}
    };
    // The argument of one queued operation: it says which counter to raise, so a lost or repeated
    // operation can be told from the others.
    struct Slot
    {
        Context* context;
        size_t index;
    };
    Context context(threads * perThread);
    context.mainThread = std::this_thread::get_id();
    // Filled completely before any thread starts. The queue receives pointers to these elements,
    // and a later growth of the vector would leave them dangling.
    std::vector<Slot> slots;
    for (size_t i = 0; i < context.runs.size(); ++i)
        slots.push_back({&context, i});
    // It captures nothing, so that it converts to a plain function pointer; everything it needs
    // comes through the argument.
    auto operation = [](void* argument)
    {
        auto* slot = static_cast<Slot*>(argument);
        ++slot->context->runs[slot->index];
        if (std::this_thread::get_id() != slot->context->mainThread)
            ++slot->context->offMainThread;
        if (slot->context->updateStarted)
            ++slot->context->afterUpdateStarted;
    };
    // Marks the start of the update phase. Operations must have run before this event, which
    // afterUpdateStarted checks.
    director->getEventDispatcher()->addCustomEventListener(
        Director::EVENT_BEFORE_UPDATE, [&](ax::EventCustom*) { context.updateStarted = true; });

    std::vector<std::thread> producers;
    for (int t = 0; t < threads; ++t)
    {
        producers.emplace_back(
            [&, t]
            {
                // Each thread owns a separate range of slots: thread 7 at i = 9999 uses the last
                // one, 79999.
                for (int i = 0; i < perThread; ++i)
                    director->queueOperation(operation, &slots[static_cast<size_t>(t * perThread + i)]);
            });
    }
    // Joining first makes sure that all 80000 operations are queued before the frame, so one frame
    // has to run them all.
    for (std::thread& producer : producers)
        producer.join();

    // Queueing alone must not run anything, on whichever thread it happens.
    for (const std::atomic<int>& runs : context.runs)
        ASSERT_EQ(runs.load(), 0);
    director->mainLoop();
    // Counted into one number so that a failure gives a single message and not one per slot.
    size_t wrong = 0;
    for (const std::atomic<int>& runs : context.runs)
        wrong += runs.load() != 1;
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(context.offMainThread.load(), 0);
    EXPECT_EQ(context.afterUpdateStarted.load(), 0);

    // Nothing runs twice, and what the main thread queues during the drain runs in it.
    struct Chain
    {
        Director* director;
        int runs = 0;
    } chain{director};
    // The first operation queues a second one while the queue is being emptied. One frame
    // therefore gives 2 runs, and the frame after it adds none.
    director->queueOperation(
        [](void* argument)
        {
            auto* c = static_cast<Chain*>(argument);
            ++c->runs;
            c->director->queueOperation([](void* inner) { ++static_cast<Chain*>(inner)->runs; }, c);
        },
        &chain);
    director->mainLoop();
    EXPECT_EQ(chain.runs, 2);
    director->mainLoop();
    EXPECT_EQ(chain.runs, 2);
    for (const std::atomic<int>& runs : context.runs)
        ASSERT_EQ(runs.load(), 1);
}

TEST_F(DirectorTest, StoppedDirectorDrainsButDoesNotDraw)
{
    // Stopping ends updates and drawing only. The queue is still emptied, so work handed over from
    // other threads is not held up until startAnimation.
    director->stopAnimation();
    EXPECT_FALSE(director->isValid());
    int runs = 0;
    director->queueOperation([](void* argument) { ++*static_cast<int*>(argument); }, &runs);
    director->mainLoop();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(director->getTotalFrames(), 0u);
    EXPECT_EQ(viewRecord.swaps, 0);
    director->startAnimation();
    director->mainLoop();
    EXPECT_EQ(director->getTotalFrames(), 1u);
}

TEST_F(DirectorTest, RestartSendsScriptEvent11AndRebuildsWithoutAScene)
{
    // Declared outside the block so that it outlives the installed script engine that writes to
    // it.
    vorn::test::ScriptRecord record;
    {
        vorn::test::InstalledScriptEngine engine(&record);
        director->runWithScene(makeScene("A"));
        director->mainLoop();
        int updates = 0;
        int target = 0;
        director->getScheduler()->registerUpdate([&](float) { ++updates; }, &target, 0, false);
        // Drops the events of the first scene, so the last entry read below can only stem from the
        // restart.
        record.eventTypes.clear();

        director->restart();
        director->mainLoop();
        EXPECT_EQ(record.eventTypes.back(), 11);
        // The purge sends exit without exitStart, as when the stack is emptied, and no scene comes
        // back by itself.
        EXPECT_EQ(joined(log), "A.enter A.enterDone A.exit A.cleanup");
        EXPECT_EQ(director->getRunningScene(), nullptr);
        EXPECT_TRUE(director->getSceneStack().empty());
        EXPECT_TRUE(director->isValid());
        EXPECT_TRUE(director->isNextDeltaTimeZero());
        EXPECT_NE(director->getGLView(), nullptr);
        // The view is kept and not ended: a restart rebuilds the services around the same window.
        EXPECT_EQ(viewRecord.ends, 0);

        // Updates were dropped; the rebuilt services work.
        director->mainLoop();
        EXPECT_EQ(updates, 0);
        ASSERT_NE(director->getJobSystem(), nullptr);
        std::atomic<bool> ran{false};
        bool completed = false;
        // The task runs on a worker and so sets an atomic. The completion is delivered by mainLoop
        // on this thread, so a plain bool is enough, but frames have to be run until it arrives.
        director->getJobSystem()->enqueue([&] { ran = true; }, [&] { completed = true; });
        // A limit of ten seconds turns a completion that never comes into a failure and not an
        // endless loop.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!completed && std::chrono::steady_clock::now() < deadline)
            director->mainLoop();
        EXPECT_TRUE(ran.load());
        EXPECT_TRUE(completed);
    }
}

// Reset hooks end services of other libraries (the audio engine) in the reset step itself:
// after the scene has left and "director_reset" went out, while the updates and listeners
// of what they end are still there. They stay registered for every later reset.
TEST_F(DirectorTest, ResetHooksRunRightAfterTheResetEventAtEveryPurge)
{
    listen({Director::EVENT_RESET});
    int target = 0;
    // Builds a hook that records its name, and adds "(scheduled)" if the update for target is
    // still registered at the moment it runs.
    auto hook = [this, &target](const std::string& name)
    {
        return [this, &target, name]
        {
            const bool scheduled = director->getScheduler()->isScheduled("tick", &target);
            events.push_back(name + (scheduled ? "(scheduled)" : ""));
        };
    };
    // Registering "first" again replaces its hook but keeps its place ahead of "second". A null
    // function under a new name runs nothing.
    director->addResetHook("first", hook("first (replaced)"));
    director->addResetHook("second", hook("second"));
    director->addResetHook("first", hook("first"));
    director->addResetHook("empty", nullptr);
    director->runWithScene(makeScene("A"));
    director->mainLoop();

    // Scheduled just before the restart, so the hooks can show that they run before the
    // scheduler's entries are dropped.
    director->getScheduler()->scheduleForever([](float) {}, &target, 0, false, "tick");
    director->restart();
    director->mainLoop();
    EXPECT_EQ(joined(log), "A.enter A.enterDone A.exit A.cleanup");
    EXPECT_EQ(joined(events), "director_reset first(scheduled) second(scheduled)");

    // The restart dropped the listener; the hooks stay.
    events.clear();
    // The second purge finds neither the reset listener nor the "tick" update, so only the bare
    // names are recorded.
    director->end();
    director->mainLoop();
    EXPECT_EQ(joined(events), "first second");
    // A null function removes a hook. These two refer to the local target, and TearDown ends the
    // Director again after target is gone, so they must not stay registered.
    director->addResetHook("first", nullptr);
    director->addResetHook("second", nullptr);
}

TEST_F(DirectorTest, EndTearsDownAndReleasesTheView)
{
    ax::Scene* scene = makeScene("A");
    // Keeps the scene alive past the end, so that its reference count can still be read.
    scene->retain();
    director->runWithScene(scene);
    director->mainLoop();
    // Read after a frame, when both the scene stack and the Director's running scene hold a
    // reference; the end must take away exactly those two.
    uint32_t held = scene->getReferenceCount();

    director->end();
    director->mainLoop();
    EXPECT_TRUE(viewRecord.destroyed);
    EXPECT_EQ(director->getGLView(), nullptr);
    EXPECT_EQ(director->getRunningScene(), nullptr);
    EXPECT_FALSE(director->isValid());
    // The stack's reference and the Director's own are gone.
    EXPECT_EQ(scene->getReferenceCount(), held - 2);
    EXPECT_EQ(director->getMatrixStackDepth(MatrixStackType::MATRIX_STACK_MODELVIEW), 1u);
    scene->release();

    // An ended Director still runs queued operations, but it neither draws nor counts the frame.
    int runs = 0;
    director->queueOperation([](void* argument) { ++*static_cast<int*>(argument); }, &runs);
    uint32_t frames = director->getTotalFrames();
    director->mainLoop();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(director->getTotalFrames(), frames);
}

TEST_F(DirectorTest, NotificationNodeEntersIsVisitedAndLeaves)
{
    Log nodeLog;
    auto* node = new RecordingNode(&nodeLog);
    // The node enters during the call itself, with no frame and no running scene. The release that
    // follows leaves the Director's reference as the only one.
    director->setNotificationNode(node);
    node->release();
    EXPECT_EQ(joined(nodeLog), "enter enterDone");
    EXPECT_TRUE(node->isRunning());
    // Setting the same node again must not make it leave and enter a second time.
    director->setNotificationNode(node);
    EXPECT_EQ(joined(nodeLog), "enter enterDone");

    director->mainLoop();
    director->mainLoop();
    EXPECT_EQ(node->visits, 2);

    // Without this reference the node would be destroyed when it is replaced by null, and its
    // count could not be checked.
    node->retain();
    director->setNotificationNode(nullptr);
    EXPECT_EQ(joined(nodeLog), "enter enterDone exitStart exit cleanup");
    EXPECT_EQ(node->getReferenceCount(), 1u);
    EXPECT_EQ(director->getNotificationNode(), nullptr);
    node->release();
}

TEST_F(DirectorTest, RefusedCallsLogAndChangeNothing)
{
    // Every refused call must leave a message and the previous state: the stack stays empty, level
    // -1 leaves A in place, and the old scheduler and dispatcher stay in use. The frame at the end
    // shows that the Director still works.
    vorn::test::LogCapture capture;
    director->pushScene(nullptr);
    director->runWithScene(nullptr);
    director->replaceScene(nullptr);
    EXPECT_TRUE(director->getSceneStack().empty());
    EXPECT_TRUE(capture.contains("Director::pushScene: refused a null scene"));
    EXPECT_TRUE(capture.contains("Director::runWithScene: refused a null scene"));
    EXPECT_TRUE(capture.contains("Director::replaceScene: refused a null scene"));

    director->popScene();
    EXPECT_TRUE(capture.contains("Director::popScene: the scene stack is empty"));
    director->runWithScene(makeScene("A"));
    director->popToSceneStackLevel(-1);
    EXPECT_TRUE(capture.contains("Director::popToSceneStackLevel: refused level -1"));
    EXPECT_EQ(director->getSceneStack().size(), 1u);

    director->queueOperation(nullptr, nullptr);
    EXPECT_TRUE(capture.contains("Director::queueOperation: refused a null function"));
    ax::Scheduler* scheduler = director->getScheduler();
    director->setScheduler(nullptr);
    director->setEventDispatcher(nullptr);
    EXPECT_EQ(director->getScheduler(), scheduler);
    EXPECT_NE(director->getEventDispatcher(), nullptr);
    EXPECT_TRUE(capture.contains("Director::setScheduler: refused a null scheduler"));
    EXPECT_TRUE(capture.contains("Director::setEventDispatcher: refused a null event dispatcher"));
    director->mainLoop();
    EXPECT_EQ(director->getTotalFrames(), 1u);
}

TEST_F(DirectorTest, SchedulerAndDispatcherCanBeReplaced)
{
    auto* scheduler = new ax::Scheduler();
    director->setScheduler(scheduler);
    // One reference is the test's and one the Director's. After the release below, the Director
    // alone keeps the scheduler alive.
    EXPECT_EQ(scheduler->getReferenceCount(), 2u);
    int updates = 0;
    int target = 0;
    scheduler->registerUpdate([&](float) { ++updates; }, &target, 0, false);
    director->mainLoop();
    EXPECT_EQ(updates, 1);
    scheduler->release();

    // Job completions follow the scheduler.
    bool completed = false;
    // The job system existed before the swap, so its completion arrives only if it is delivered
    // through the new scheduler.
    director->getJobSystem()->enqueue([] {}, [&] { completed = true; });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!completed && std::chrono::steady_clock::now() < deadline)
        director->mainLoop();
    EXPECT_TRUE(completed);
}

TEST_F(DirectorTest, MatrixStacks)
{
    ax::Mat4 translate;
    ax::Mat4::createTranslation(1.0f, 2.0f, 3.0f, &translate);
    // A new matrix is the identity, so changing m[0] alone gives a scale of 2 along x.
    ax::Mat4 scale;
    scale.m[0] = 2.0f;

    director->pushMatrix(MatrixStackType::MATRIX_STACK_TEXTURE);
    EXPECT_EQ(director->getMatrixStackDepth(MatrixStackType::MATRIX_STACK_TEXTURE), 2u);
    director->loadMatrix(MatrixStackType::MATRIX_STACK_TEXTURE, translate);
    // The argument is multiplied on the right. The order shows in m[12]: translate x scale keeps
    // 1, while scale x translate would give 2.
    director->multiplyMatrix(MatrixStackType::MATRIX_STACK_TEXTURE, scale);
    ax::Mat4 expected;
    ax::Mat4::multiply(translate, scale, &expected);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(director->getMatrix(MatrixStackType::MATRIX_STACK_TEXTURE).m[i], expected.m[i]) << i;
    // Popping brings back the identity below, whose translation element is 0.
    director->popMatrix(MatrixStackType::MATRIX_STACK_TEXTURE);
    EXPECT_EQ(director->getMatrix(MatrixStackType::MATRIX_STACK_TEXTURE).m[12], 0.0f);

    // Unknown types: get falls back to the model-view top, the rest do nothing.
    auto unknown = static_cast<MatrixStackType>(7);
    director->loadMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW, translate);
    EXPECT_EQ(&director->getMatrix(unknown), &director->getMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW));
    director->pushMatrix(unknown);
    director->loadIdentityMatrix(unknown);
    director->loadMatrix(unknown, scale);
    director->multiplyMatrix(unknown, scale);
    director->popMatrix(unknown);
    EXPECT_EQ(director->getMatrixStackDepth(MatrixStackType::MATRIX_STACK_MODELVIEW), 1u);
    EXPECT_EQ(director->getMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW).m[13], 2.0f);

    vorn::test::LogCapture capture;
    // A stack always keeps at least one matrix, so that reading its top stays valid.
    director->popMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);
    EXPECT_EQ(director->getMatrixStackDepth(MatrixStackType::MATRIX_STACK_PROJECTION), 1u);
    EXPECT_TRUE(capture.contains("Director::popMatrix: refused to pop the last matrix of stack 1"));

    // Leaves one stack two levels deep, so the reset has to drop levels as well as restore the
    // identity.
    director->pushMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);
    director->resetMatrixStack();
    for (auto type : {MatrixStackType::MATRIX_STACK_MODELVIEW, MatrixStackType::MATRIX_STACK_PROJECTION,
                      MatrixStackType::MATRIX_STACK_TEXTURE})
    {
        EXPECT_EQ(director->getMatrixStackDepth(type), 1u);
        EXPECT_EQ(director->getMatrix(type).m[12], 0.0f);
        EXPECT_EQ(director->getMatrix(type).m[0], 1.0f);
    }
}

TEST_F(DirectorTest, MatrixStackLevelsThatReferToTheCallersMatrix)
{
    const auto mv = MatrixStackType::MATRIX_STACK_MODELVIEW;
    ax::Mat4 held;
    ax::Mat4::createTranslation(1.0f, 2.0f, 3.0f, &held);
    // A byte copy taken beforehand, to show at the end that nothing wrote into the caller's
    // matrix.
    const ax::Mat4 heldBefore = held;
    ax::Mat4 scale;
    scale.m[0] = 2.0f;

    // The new level points at held and does not copy it, as the equal address shows. The caller's
    // matrix must therefore stay alive for as long as the level is on the stack.
    director->pushMatrixReference(mv, held);
    EXPECT_EQ(director->getMatrixStackDepth(mv), 2u);
    EXPECT_EQ(&director->getMatrix(mv), &held);
    // A plain push shares the reference; changing the new level gives it its own copy.
    director->pushMatrix(mv);
    EXPECT_EQ(&director->getMatrix(mv), &held);
    director->multiplyMatrix(mv, scale);
    ax::Mat4 product;
    ax::Mat4::multiply(heldBefore, scale, &product);
    EXPECT_EQ(0, std::memcmp(director->getMatrix(mv).m, product.m, sizeof(product.m)));
    // Dropping the changed level uncovers the one that still refers to held.
    director->popMatrix(mv);
    EXPECT_EQ(&director->getMatrix(mv), &held);
    // Loading into a referring level replaces what the level holds and not the matrix it referred
    // to.
    director->loadMatrix(mv, scale);
    EXPECT_EQ(director->getMatrix(mv).m[0], 2.0f);
    director->loadIdentityMatrix(mv);
    EXPECT_EQ(director->getMatrix(mv).m[12], 0.0f);
    // No operation wrote through to the caller's matrix.
    EXPECT_EQ(0, std::memcmp(held.m, heldBefore.m, sizeof(held.m)));
    director->popMatrix(mv);
    EXPECT_EQ(director->getMatrixStackDepth(mv), 1u);

    // Deep stacks of copied levels keep every level's value while the storage grows.
    for (int level = 1; level <= 40; ++level)
    {
        director->pushMatrix(mv);
        // A push copies the level below: at level 1 that is the identity with 0, at level 2 the
        // translation by 1, and so on. The way back down then checks all 40 values after the
        // growth.
        EXPECT_EQ(director->getMatrix(mv).m[12], static_cast<float>(level - 1)) << level;
        ax::Mat4 translate;
        ax::Mat4::createTranslation(static_cast<float>(level), 0.0f, 0.0f, &translate);
        director->loadMatrix(mv, translate);
    }
    for (int level = 40; level >= 1; --level)
    {
        EXPECT_EQ(director->getMatrix(mv).m[12], static_cast<float>(level)) << level;
        director->popMatrix(mv);
    }
    EXPECT_EQ(director->getMatrix(mv).m[12], 0.0f);
}

// Both libraries store matrices by column, so elements compare index by index. The tolerance grows
// with the value: an element of 100 may differ by about 0.001, one near 0 by 0.00001.
void expectMatrixNear(const ax::Mat4& actual, const glm::mat4& expected)
{
    const float* e = glm::value_ptr(expected);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], e[i], 1e-5f + std::fabs(e[i]) * 1e-5f) << "element " << i;
}

TEST_F(DirectorTest, ProjectionsAgainstGlm)
{
    const float w = 960.0f;
    const float h = 640.0f;
    EXPECT_EQ(director->getWinSize(), ax::Size(w, h));
    EXPECT_EQ(director->getProjection(), Director::kProjection3D);
    // At this distance a 60 degree view spans exactly the window height, since 2 x tan(30 degrees)
    // is 1.1547005. For 640 it is about 554.26.
    const float zEye = h / 1.1547005f;
    EXPECT_FLOAT_EQ(director->getZEye(), zEye);

    // The eye stands over the window's centre and looks straight down at the z = 0 plane, with the
    // far plane half a window height behind it.
    glm::mat4 perspective =
        glm::perspective(glm::radians(60.0f), w / h, 10.0f, zEye + h / 2.0f) *
        glm::lookAt(glm::vec3(w / 2, h / 2, zEye), glm::vec3(w / 2, h / 2, 0), glm::vec3(0, 1, 0));
    expectMatrixNear(director->getMatrix(MatrixStackType::MATRIX_STACK_PROJECTION), perspective);

    director->loadMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW, ax::Mat4() /* identity */);
    director->setProjection(Director::kProjection2D);
    EXPECT_EQ(director->getProjection(), Director::kProjection2D);
    expectMatrixNear(director->getMatrix(MatrixStackType::MATRIX_STACK_PROJECTION),
                     glm::ortho(0.0f, w, 0.0f, h, -1024.0f, 1024.0f));

    const ax::Viewport& viewport = ax::Camera::getDefaultViewport();
    EXPECT_EQ(viewport.x, 0);
    EXPECT_EQ(viewport.y, 0);
    EXPECT_EQ(viewport.width, 960u);
    EXPECT_EQ(viewport.height, 640u);

    // Custom: the mode and the event change, the matrices stay.
    ax::Mat4 custom;
    // Unusual values in one element of each matrix show whether the custom mode overwrote either
    // of them.
    custom.m[5] = 3.0f;
    director->loadMatrix(MatrixStackType::MATRIX_STACK_PROJECTION, custom);
    ax::Mat4 modelView;
    modelView.m[12] = 7.0f;
    director->loadMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW, modelView);
    listen({Director::EVENT_PROJECTION_CHANGED});
    director->setProjection(Director::kProjectionCustom);
    EXPECT_EQ(director->getProjection(), Director::kProjectionCustom);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(director->getMatrix(MatrixStackType::MATRIX_STACK_PROJECTION).m[5], 3.0f);
    EXPECT_EQ(director->getMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW).m[12], 7.0f);
}

TEST_F(DirectorTest, ConvertBetweenWindowAndGLAgainstGlm)
{
    const glm::vec4 viewport(0, 0, 960, 640);
    for (int mode : {Director::kProjection3D, Director::kProjection2D})
    {
        SCOPED_TRACE(mode);
        director->setProjection(mode);
        const ax::Mat4& projection = director->getMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);
        glm::mat4 p = glm::make_mat4(projection.m);
        // The window depth of the z = 0 plane: the origin's clip z divided by its w, moved from
        // -1..1 to 0..1. In the 2D projection m[14] is 0, giving 0.5. Both projections look at
        // this plane head on, so one depth serves all points.
        const float winZ = (projection.m[14] / projection.m[15] + 1.0f) / 2.0f;

        const ax::Vec2 uiPoints[] = {{0, 0}, {480, 320}, {960, 640}, {100, 600}, {123.5f, 45.25f}};
        for (const ax::Vec2& ui : uiPoints)
        {
            ax::Vec2 gl = director->convertToGL(ui);
            // UI coordinates count from the top and GL coordinates from the bottom, so y is
            // flipped first: (100, 600) becomes (100, 40).
            glm::vec3 expected =
                glm::unProject(glm::vec3(ui.x, 640.0f - ui.y, winZ), glm::mat4(1.0f), p, viewport);
            EXPECT_NEAR(gl.x, expected.x, 0.05f) << ui.x << "," << ui.y;
            EXPECT_NEAR(gl.y, expected.y, 0.05f) << ui.x << "," << ui.y;
            // The z = 0 plane fills the window exactly in both projections.
            EXPECT_NEAR(gl.x, ui.x, 0.05f);
            EXPECT_NEAR(gl.y, 640.0f - ui.y, 0.05f);

            // Converting back has to return the starting point, which also catches two errors that
            // would agree with each other in one direction only.
            ax::Vec2 back = director->convertToUI(gl);
            glm::vec3 window = glm::project(glm::vec3(gl.x, gl.y, 0.0f), glm::mat4(1.0f), p, viewport);
            EXPECT_NEAR(back.x, window.x, 0.05f);
            EXPECT_NEAR(back.y, 640.0f - window.y, 0.05f);
            EXPECT_NEAR(back.x, ui.x, 0.05f);
            EXPECT_NEAR(back.y, ui.y, 0.05f);
        }
    }
}

TEST_F(DirectorTest, WindowAndVisibleSizes)
{
    EXPECT_EQ(director->getWinSizeInPixels(), ax::Size(960, 640));
    director->setContentScaleFactor(2.0f);
    EXPECT_EQ(director->getContentScaleFactor(), 2.0f);
    // Pixels are points times the content scale: 960 x 2 and 640 x 2.
    EXPECT_EQ(director->getWinSizeInPixels(), ax::Size(1920, 1280));
    EXPECT_EQ(director->getVisibleSize(), view->getVisibleSize());
    EXPECT_EQ(director->getVisibleOrigin(), view->getVisibleOrigin());
    EXPECT_EQ(director->getSafeAreaRect(), view->getSafeAreaRect());

    // The view's design resolution flows into the window size and the projection.
    view->setDesignResolutionSize(480, 320, ax::ResolutionPolicy::SHOW_ALL);
    // No call on the Director is needed. The eye distance follows the new height as well, about
    // 277.13 for 320.
    EXPECT_EQ(director->getWinSize(), ax::Size(480, 320));
    EXPECT_FLOAT_EQ(director->getZEye(), 320.0f / 1.1547005f);
}

// Each case builds its own Director: the start settings are read once, at creation.
TEST(DirectorStartTest, StartSettingsFromTheConfiguration)
{
    // One setting per case; a null key leaves the configuration untouched and so checks the
    // defaults.
    struct Case
    {
        const char* key;
        ax::Value value;
        float interval;
        int projection;
        bool displayStats;
    };
    // Numbers are also accepted as text, so "24" gives 1 / 24. Projection names must match
    // exactly: "2D" and "ortho" both fall back to 3D.
    const Case cases[] = {
        {nullptr, ax::Value(), 1.0f / 60.0f, Director::kProjection3D, false},
        {"axon.fps", ax::Value(30), 1.0f / 30.0f, Director::kProjection3D, false},
        {"axon.fps", ax::Value("24"), 1.0f / 24.0f, Director::kProjection3D, false},
        {"axon.gl.projection", ax::Value("2d"), 1.0f / 60.0f, Director::kProjection2D, false},
        {"axon.gl.projection", ax::Value("2D"), 1.0f / 60.0f, Director::kProjection3D, false},
        {"axon.gl.projection", ax::Value("custom"), 1.0f / 60.0f, Director::kProjectionCustom, false},
        {"axon.gl.projection", ax::Value("ortho"), 1.0f / 60.0f, Director::kProjection3D, false},
        {"axon.display_fps", ax::Value(true), 1.0f / 60.0f, Director::kProjection3D, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key ? c.key : "defaults");
        // This has to come before the first getInstance, because a Director that already exists
        // does not read the settings again.
        if (c.key)
            ax::Configuration::getInstance()->setValue(c.key, c.value);
        Director* director = Director::getInstance();
        EXPECT_FLOAT_EQ(director->getAnimationInterval(), c.interval);
        EXPECT_EQ(director->getProjection(), c.projection);
        EXPECT_EQ(director->isStatsDisplay(), c.displayStats);
        EXPECT_FALSE(director->isPaused());
        EXPECT_TRUE(director->isValid());
        EXPECT_EQ(director->getClearColor(), ax::Color4F(0, 0, 0, 1));
        EXPECT_EQ(director->getSecondsPerFrame(), 1.0f);
        EXPECT_FALSE(director->isChildrenIndexerEnabled());
        // The Director's destruction also drops the configuration.
        Director::destroyInstance();
    }

    vorn::test::LogCapture capture;
    // Zero has no usable interval, as 1 / 0 is infinite, so the setting is ignored with a message
    // and the default stays.
    ax::Configuration::getInstance()->setValue("axon.fps", ax::Value(0));
    EXPECT_FLOAT_EQ(Director::getInstance()->getAnimationInterval(), 1.0f / 60.0f);
    EXPECT_TRUE(capture.contains("Director::setDefaultValues: ignored \"axon.fps\" 0"));
    Director::destroyInstance();
}

// The texture settings are process-wide: each case starts them from values no case expects.
TEST(DirectorStartTest, TextureSettingsFromTheConfiguration)
{
    using ax::Image;
    using ax::backend::PixelFormat;
    struct Case
    {
        const char* key;
        ax::Value value;
        PixelFormat pngFormat;
        bool pvrv2, astc, etc2;
    };
    const Case cases[] = {
        {nullptr, ax::Value(), PixelFormat::RGBA8, false, true, false},
        {"axon.texture.pixel_format_for_png", ax::Value("rgba4444"), PixelFormat::RGBA4, false, true, false},
        {"axon.texture.pixel_format_for_png", ax::Value("rgba5551"), PixelFormat::RGB5A1, false, true, false},
        // Any other text leaves the format as it was.
        {"axon.texture.pixel_format_for_png", ax::Value("RGBA4444"), PixelFormat::BGRA8, false, true, false},
        {"axon.texture.pvrv2_has_alpha_premultiplied", ax::Value(true), PixelFormat::RGBA8, true, true,
         false},
        {"axon.texture.astc_has_pma", ax::Value(false), PixelFormat::RGBA8, false, false, false},
        {"axon.texture.etc2_has_pma", ax::Value("true"), PixelFormat::RGBA8, false, true, true},
    };
    // Kept so that later tests in the same process find the format they would have found without
    // this one.
    const PixelFormat savedFormat = ax::Texture2D::getDefaultAlphaPixelFormat();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key ? c.key : "defaults");
        ax::Texture2D::setDefaultAlphaPixelFormat(PixelFormat::BGRA8);
        // The flags are chosen by a bit mask, so PVRV2 and ETC2 are set together from the opposite
        // of the PVRV2 expectation, and ASTC from the opposite of its own.
        Image::setCompressedImagesHavePMA(Image::PVRV2_PMA | Image::ETC2_PMA, !c.pvrv2);
        Image::setCompressedImagesHavePMA(Image::ASTC_PMA, !c.astc);
        if (c.key)
            ax::Configuration::getInstance()->setValue(c.key, c.value);
        // Creating the Director is what applies the settings; the object itself is not needed.
        Director::getInstance();
        EXPECT_EQ(ax::Texture2D::getDefaultAlphaPixelFormat(), c.pngFormat);
        EXPECT_EQ(Image::isCompressedImageHavePMA(Image::PVRV2_PMA), c.pvrv2);
        EXPECT_EQ(Image::isCompressedImageHavePMA(Image::ASTC_PMA), c.astc);
        EXPECT_EQ(Image::isCompressedImageHavePMA(Image::ETC2_PMA), c.etc2);
        EXPECT_TRUE(Image::isCompressedImageHavePMA(Image::ETC1_ALPHA_PMA));
        Director::destroyInstance();
    }
    ax::Texture2D::setDefaultAlphaPixelFormat(savedFormat);
    // Puts back the flags that the defaults case expects, since they would otherwise carry over
    // from the last case.
    Image::setCompressedImagesHavePMA(Image::PVRV2_PMA | Image::ETC2_PMA, false);
    Image::setCompressedImagesHavePMA(Image::ASTC_PMA, true);
}

TEST(DirectorStartTest, ProjectionWithoutAWindowSizeLogsAndChangesNothing)
{
    Director* director = Director::getInstance();
    // With the dispatcher enabled, a count of zero means that no event was sent, not that it was
    // held back.
    director->getEventDispatcher()->setEnabled(true);
    int changes = 0;
    director->getEventDispatcher()->addCustomEventListener(Director::EVENT_PROJECTION_CHANGED,
                                                           [&](ax::EventCustom*) { ++changes; });
    vorn::test::LogCapture capture;
    // No view has been set, so the window size is zero and a projection cannot be derived from it.
    // The mode stays 3D although 2D was asked for.
    director->setProjection(Director::kProjection2D);
    EXPECT_EQ(director->getProjection(), Director::kProjection3D);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(capture.contains("warning, Director::setProjection() failed because size is 0", 4));

    EXPECT_EQ(director->getVisibleSize(), ax::Size());
    // Without a view there is nothing to convert with: the result is the zero vector and not the
    // input.
    EXPECT_EQ(director->convertToGL(ax::Vec2(1, 2)), ax::Vec2());
    EXPECT_TRUE(capture.contains("Director::convertToGL: no GL view to convert (1, 2) with"));
    EXPECT_EQ(director->convertToUI(ax::Vec2(1, 2)), ax::Vec2());
    EXPECT_TRUE(capture.contains("Director::convertToUI: no GL view"));
    Director::destroyInstance();
}

TEST(DirectorStartTest, FileLoggerLivesWithTheDirectorAndWritesAtOnce)
{
    struct Case
    {
        const char* logDir;
        const char* expectedFile;
    };
    const Case cases[] = {{nullptr, "zumo.log"}, {"logs", "logs/zumo.log"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expectedFile);
        vorn::test::TempDir dir;
        // The writable path and the log directory must both be set before the Director, which
        // opens the log file when it is created.
        ax::FileUtils::getInstance()->setWritablePath(dir.path());
        if (c.logDir)
            ax::Configuration::getInstance()->setValue("logdir", ax::Value(c.logDir));
        Director::getInstance();
        ax::FileLogger* logger = ax::FileLogger::getInstance();
        ASSERT_NE(logger, nullptr);
        EXPECT_EQ(logger->getCurrentFilePath(), dir.file(c.expectedFile));

        // Synchronous, every level.
        ax::logFileDebug("first line");
        ax::logFileError("second line");
        // The file is read straight after the calls, with no flush and no wait, so the lines must
        // already be on disk.
        std::string content = vorn::test::TempDir::read(dir.file(c.expectedFile));
        EXPECT_NE(content.find("DEBUG first line\n"), std::string::npos) << content;
        EXPECT_NE(content.find("ERRO second line\n"), std::string::npos) << content;

        // Director first, then FileUtils, and the temporary directory last as it leaves its scope,
        // so the log file is closed before its directory goes.
        Director::destroyInstance();
        EXPECT_EQ(ax::FileLogger::getInstance(), nullptr);
        ax::FileUtils::destroyInstance();
    }

    vorn::test::LogCapture capture;
    vorn::test::TempDir dir;
    ax::FileUtils::getInstance()->setWritablePath(dir.path());
    // One value outside the accepted range is enough to see it ignored; the Director is still
    // created.
    ax::Configuration::getInstance()->setValue("logsize", ax::Value(4096));
    Director::getInstance();
    EXPECT_TRUE(capture.contains("Director: ignored \"logsize\" 4096: expected 1 to 2047 megabytes"));
    Director::destroyInstance();
    ax::FileUtils::destroyInstance();
}

// Reports its own destruction through a flag, which must outlive the scene because the destructor
// writes to it.
class DyingScene : public ax::Scene
{
public:
    explicit DyingScene(bool* destroyed) : _destroyed(destroyed) {}
    ~DyingScene() override { *_destroyed = true; }

private:
    bool* _destroyed;
};

// Nodes keep their Director: what it still holds goes before it does.
TEST(DirectorStartTest, DestroyingWithoutEndLetsGoOfScenesAndView)
{
    Director* director = Director::getInstance();
    vorn::test::HeadlessViewRecord record;
    auto* view = new HeadlessView(&record);
    view->setFrameSize(960, 640);
    director->setGLView(view);
    view->release();
    bool runningDestroyed = false;
    bool pendingDestroyed = false;
    auto* running = new DyingScene(&runningDestroyed);
    auto* pending = new DyingScene(&pendingDestroyed);
    running->init();
    pending->init();
    director->runWithScene(running);
    // The frame makes the first scene the running one. No frame follows the push, so the second is
    // still pending when the Director goes, and both kinds of reference are covered.
    director->mainLoop();
    director->pushScene(pending);
    // With the test's references gone, only the Director keeps the two scenes alive.
    running->release();
    pending->release();
    EXPECT_FALSE(runningDestroyed);
    EXPECT_FALSE(pendingDestroyed);

    Director::destroyInstance();
    EXPECT_TRUE(record.destroyed);
    // The view is released but its end is not called, as no end was asked for.
    EXPECT_EQ(record.ends, 0);
    EXPECT_TRUE(runningDestroyed);
    EXPECT_TRUE(pendingDestroyed);
}

// Jobs read files and reach the scheduler; shutdown lets them all finish first and
// never hands their completions to a scheduler that is going away.
TEST(DirectorShutdownTest, JobsFinishBeforeTheirServicesGoAway)
{
    // Both ways down must keep the same promises: an ordered end followed by destruction, and
    // destruction alone.
    for (bool throughEnd : {true, false})
    {
        SCOPED_TRACE(throughEnd ? "end" : "destroy");
        // With a single worker, the first job holds up all the others until the gate opens.
        ax::Configuration::getInstance()->setValue("axon.concurrency", ax::Value(1));
        Director* director = Director::getInstance();
        ASSERT_EQ(director->getJobSystem()->getWorkerCount(), 1);

        std::atomic<bool> gate{false};
        std::atomic<int> tasks{0};
        int completions = 0;
        int handedOver = 0;
        // Waits on the gate, so the 50 jobs after it are still queued while this loop adds them.
        director->getJobSystem()->enqueue(
            [&]
            {
                while (!gate.load())
                    std::this_thread::yield();
                ++tasks;
            },
            [&] { ++completions; });
        for (int i = 0; i < 50; ++i)
        {
            director->getJobSystem()->enqueue(
                [&]
                {
                    // Each job uses the file utilities and then the scheduler from the worker
                    // thread. Shutting down either of them before the jobs are done would break
                    // this.
                    ax::FileUtils::getInstance()->fullPathForFilename("no/such/file.png");
                    // Work handed over here needs a later scheduler update to run. None comes, so
                    // handedOver must stay 0.
                    Director::getInstance()->getScheduler()->runOnAxonThread([&] { ++handedOver; });
                    ++tasks;
                },
                [&] { ++completions; });
        }
        // Opened only now, so the shutdown below starts with jobs still outstanding and has to
        // wait for them.
        gate = true;
        if (throughEnd)
        {
            director->end();
            director->mainLoop();
            // The frame that carries out the end returns only after all jobs have run: 1 gate job
            // + 50 = 51.
            EXPECT_EQ(tasks.load(), 51);
            // One more frame after the end must not deliver completions that were left over.
            director->mainLoop();
        }
        Director::destroyInstance();
        EXPECT_EQ(tasks.load(), 51);
        // The callbacks capture locals of this loop by reference, so a completion delivered later
        // would touch variables that no longer exist.
        EXPECT_EQ(completions, 0);
        EXPECT_EQ(handedOver, 0);
    }
}

} // namespace
