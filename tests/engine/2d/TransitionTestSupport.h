/*
 * Supplies scenes that log their lifecycle calls, a wrapper that reads a transition's inner state,
 * and a fixture that runs the Director by hand. The fixture owns one log and passes its address to
 * each scene it creates, so calls from several scenes form a single order that joinedLog turns
 * into a comparable string. A test may call endDirector midway, provided it calls attach before it
 * uses the Director again.
 */
#pragma once

#include "engine/2d/Scene.h"
#include "engine/2d/TransitionScene.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "tests/support/BackendGLFixture.h"
#include "tests/support/HeadlessGLView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn::test
{

using TransitionLog = std::vector<std::string>;

// A scene that writes each lifecycle call it gets into a shared log.
class RecordingScene : public ax::Scene
{
public:
    static RecordingScene* create(std::string name, TransitionLog* log)
    {
        auto* scene = new RecordingScene(std::move(name), log);
        scene->init();
        scene->autorelease();
        return scene;
    }

    RecordingScene(std::string name, TransitionLog* log) : _name(std::move(name)), _log(log) {}

    // Like the other overrides, it records before it calls the base, so the entry precedes
    // whatever the base call sets off.
    void onEnter() override
    {
        record("enter");
        Scene::onEnter();
    }
    void onEnterTransitionDidFinish() override
    {
        record("enterDone");
        Scene::onEnterTransitionDidFinish();
    }
    void onExitTransitionDidStart() override
    {
        record("exitStart");
        Scene::onExitTransitionDidStart();
    }
    void onExit() override
    {
        record("exit");
        Scene::onExit();
    }
    void cleanup() override
    {
        record("cleanup");
        Scene::cleanup();
    }

private:
    void record(const char* what) { _log->push_back(_name + "." + what); }

    std::string _name;
    // Not owned. It must outlive the scene, which can still record calls during teardown.
    TransitionLog* _log;
};

inline std::string joinedLog(const TransitionLog& log)
{
    std::string out;
    for (const std::string& entry : log)
        out += (out.empty() ? "" : " ") + entry;
    return out;
}

// Reads what the transitions keep to themselves.
template <class T>
class Exposed : public T
{
public:
    // Constructs only; the caller must run initWithDuration and can check its result.
    static Exposed* make()
    {
        auto* transition = new Exposed();
        transition->autorelease();
        return transition;
    }
    bool incomingOnTop() const { return this->_incomingOnTop; }
    int pendingFinishes() const { return this->_pendingFinishes; }
    ax::Scene* outScene() const { return this->_outScene; }
};

// Frames of the Director with an explicit delta time, over a view of a given size without a
// window; a hidden context gives the layers, grids and snapshots something to draw with.
class TransitionDirectorFixture : public BackendGLFixture
{
protected:
    void SetUp() override
    {
        // An ASSERT inside the base set-up returns from that function alone, so its failure has to
        // be caught here.
        ASSERT_NO_FATAL_FAILURE(BackendGLFixture::SetUp());
        attach(1280.0f, 720.0f);
    }

    void TearDown() override
    {
        endDirector();
        BackendGLFixture::TearDown();
    }

    void endDirector()
    {
        // end only requests the shutdown; the following main loop pass carries it out.
        director->end();
        director->mainLoop(0.0f);
        // Emptied while the Director still exists, since objects freed here may turn to it.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::Director::destroyInstance();
    }

    void attach(float width, float height)
    {
        director = ax::Director::getInstance();
        HeadlessGLView::attachTo(director, width, height);
    }

    void frame(float dt) { director->mainLoop(dt); }

    RecordingScene* scene(const std::string& name) { return RecordingScene::create(name, &log); }

    ax::Director* director = nullptr;
    TransitionLog log;
};

} // namespace vorn::test
