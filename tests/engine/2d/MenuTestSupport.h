/*
 * Gives the menu tests a running scene without a real window, and items that record the calls they
 * get. Touch helpers take GL coordinates and feed the view, so a touch travels the same way
 * through view and dispatcher as in a program, while frames() advances time in fixed steps.
 */
#pragma once

#include "engine/2d/MenuItemImage.h"
#include "engine/2d/MenuItemLabel.h"
#include "engine/2d/Scene.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/GLView.h"
#include "tests/support/BackendGLFixture.h"
#include "tests/support/HeadlessGLView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn::test
{

// Writes "name call" into a journal for every highlight and activation it gets.
template <class Base>
class JournalItem : public Base
{
public:
    // Constructs without calling any init function, so a caller that needs a callback or images
    // runs the matching init itself. The journal is borrowed and must outlive the item.
    static JournalItem* create(std::vector<std::string>* journal, const std::string& name)
    {
        auto* item = new JournalItem();
        item->_journal = journal;
        item->_label = name;
        item->autorelease();
        return item;
    }

    void selected() override
    {
        _journal->push_back(_label + " selected");
        Base::selected();
    }
    void unselected() override
    {
        _journal->push_back(_label + " unselected");
        Base::unselected();
    }
    void activate() override
    {
        // Written before the base call, which runs the callback, so "activate" comes ahead of
        // whatever the callback records.
        _journal->push_back(_label + " activate");
        Base::activate();
    }

private:
    std::vector<std::string>* _journal = nullptr;
    std::string _label;
};

// The Director on a headless 480 x 320 view with an orthographic camera and a running scene;
// touches are fed to the view in GL coordinates.
class MenuSceneTest : public BackendGLFixture
{
protected:
    static constexpr float kWidth = 480.0f;
    static constexpr float kHeight = 320.0f;

    void SetUp() override
    {
        // Stops here if the base set-up failed, before the Director is touched.
        ASSERT_NO_FATAL_FAILURE(BackendGLFixture::SetUp());
        director = ax::Director::getInstance();
        HeadlessGLView::attachTo(director, kWidth, kHeight);
        director->getEventDispatcher()->setEnabled(true);
        director->setProjection(ax::Director::kProjection2D);
        scene = ax::Scene::create();
        director->runWithScene(scene);
        // One frame of zero length lets the scene start running before a test sends touches,
        // without advancing time.
        director->mainLoop(0.0f);
    }

    void TearDown() override
    {
        if (ax::GLView* view = director->getGLView())
        {
            view->setInteractive(false);
            view->setInteractive(true);
        }
        // Objects held only by the pool are released while the Director still exists.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::Director::destroyInstance();
        BackendGLFixture::TearDown();
    }

    // The member pointer picks the phase, so begin, end and cancel share one body.
    void touch(void (ax::GLView::*phase)(int, intptr_t[], float[], float[], int32_t), float x, float y)
    {
        float xs[] = {x};
        // The view counts y from the top, so GL y 10 becomes 320 - 10 = 310.
        float ys[] = {kHeight - y};
        // The same id in every phase ties a move or end to the touch that began.
        intptr_t ids[] = {1};
        (director->getGLView()->*phase)(1, ids, xs, ys, 0);
    }
    void begin(float x, float y) { touch(&ax::GLView::handleTouchesBegin, x, y); }
    void end(float x, float y) { touch(&ax::GLView::handleTouchesEnd, x, y); }
    void cancel(float x, float y) { touch(&ax::GLView::handleTouchesCancel, x, y); }
    void move(float x, float y)
    {
        float xs[] = {x};
        float ys[] = {kHeight - y};
        intptr_t ids[] = {1};
        director->getGLView()->handleTouchesMove(1, ids, xs, ys);
    }

    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            director->mainLoop(1.0f / 60.0f);
    }

    ax::Director* director = nullptr;
    ax::Scene* scene = nullptr;
};

} // namespace vorn::test
