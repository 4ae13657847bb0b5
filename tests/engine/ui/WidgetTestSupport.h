#pragma once

#include "engine/2d/Scene.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/GLView.h"
#include "engine/ui/Widget.h"
#include "tests/support/HeadlessGLView.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vorn::test
{

// A widget that writes every hook and every phase offered to it into a shared journal.
class JournalWidget : public ax::ui::Widget
{
public:
    static JournalWidget* create(std::vector<std::string>* journal, const std::string& name)
    {
        auto* widget = new JournalWidget();
        widget->_journal = journal;
        widget->_label = name;
        widget->init();
        widget->autorelease();
        return widget;
    }

    void interceptTouchEvent(TouchEventType event, ax::ui::Widget* sender, ax::Touch* touch) override
    {
        if (_journal)
            _journal->push_back(_label + " intercept " + std::to_string(static_cast<int>(event)) + " from " +
                                sender->getName() +
                                (getHittingCamera() ? " with camera" : " without camera"));
        ax::ui::Widget::interceptTouchEvent(event, sender, touch);
    }

    int normalHooks = 0;
    int pressedHooks = 0;
    int disabledHooks = 0;

protected:
    void onPressStateChangedToNormal() override { ++normalHooks; }
    void onPressStateChangedToPressed() override { ++pressedHooks; }
    void onPressStateChangedToDisabled() override { ++disabledHooks; }

private:
    std::vector<std::string>* _journal = nullptr;
    std::string _label;
};

// The Director with a headless 480 x 320 view and a running scene; touches go in as GL-view
// touches, given in GL coordinates (origin bottom left).
class WidgetSceneTest : public ::testing::Test
{
protected:
    static constexpr float kWidth = 480.0f;
    static constexpr float kHeight = 320.0f;

    void SetUp() override
    {
        director = ax::Director::getInstance();
        HeadlessGLView::attachTo(director, kWidth, kHeight);
        director->getEventDispatcher()->setEnabled(true);
        // An orthographic default camera: screen points meet the widgets' plane exactly.
        director->setProjection(ax::Director::kProjection2D);
        scene = ax::Scene::create();
        director->runWithScene(scene);
        director->mainLoop(0.0f);
        ASSERT_EQ(director->getRunningScene(), scene);
    }

    void TearDown() override
    {
        // A test may leave a touch down: the view's touch table is process-wide.
        if (ax::GLView* view = director->getGLView())
        {
            view->setInteractive(false);
            view->setInteractive(true);
        }
        ax::ui::Widget::enableDpadNavigation(false);
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::Director::destroyInstance();
    }

    void touch(void (ax::GLView::*phase)(int, intptr_t[], float[], float[], int32_t), float x, float y,
               intptr_t id = 1)
    {
        float xs[] = {x};
        float ys[] = {kHeight - y};
        intptr_t ids[] = {id};
        (director->getGLView()->*phase)(1, ids, xs, ys, 0);
    }
    void begin(float x, float y, intptr_t id = 1) { touch(&ax::GLView::handleTouchesBegin, x, y, id); }
    void end(float x, float y, intptr_t id = 1) { touch(&ax::GLView::handleTouchesEnd, x, y, id); }
    void cancel(float x, float y, intptr_t id = 1) { touch(&ax::GLView::handleTouchesCancel, x, y, id); }
    void move(float x, float y, intptr_t id = 1)
    {
        float xs[] = {x};
        float ys[] = {kHeight - y};
        intptr_t ids[] = {id};
        director->getGLView()->handleTouchesMove(1, ids, xs, ys);
    }

    // A touchable widget at (x, y) of its parent, size w x h, anchored at its lower left.
    template <class W = ax::ui::Widget>
    static W* place(W* widget, ax::Node* parent, float x, float y, float w, float h, const std::string& name)
    {
        widget->ignoreContentAdaptWithSize(false);
        widget->setContentSize(ax::Size(w, h));
        widget->setAnchorPoint(ax::Vec2(0.0f, 0.0f));
        widget->setPosition(ax::Vec2(x, y));
        widget->setName(name);
        parent->addChild(widget);
        return widget;
    }

    // Records the touch callbacks of a widget as "name event" and clicks as "name click".
    void record(ax::ui::Widget* widget)
    {
        const std::string name = widget->getName();
        widget->addTouchEventListener(
            [this, name](ax::Object*, ax::ui::Widget::TouchEventType type)
            { journal.push_back(name + " " + std::to_string(static_cast<int>(type))); });
        widget->addClickEventListener([this, name](ax::Object*) { journal.push_back(name + " click"); });
    }

    ax::Director* director = nullptr;
    ax::Scene* scene = nullptr;
    std::vector<std::string> journal;
};

using Journal = std::vector<std::string>;

} // namespace vorn::test
