#include "engine/2d/Camera.h"
#include "engine/2d/ScreenPoint.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutParameter.h"
#include "engine/ui/Widget.h"
#include "tests/engine/ui/WidgetTestSupport.h"

#include <gtest/gtest.h>

using ax::Size;
using ax::Vec2;
using ax::ui::Layout;
using ax::ui::Widget;
using vorn::test::Journal;
using vorn::test::JournalWidget;

namespace
{

class WidgetTouchTest : public vorn::test::WidgetSceneTest
{
};

TEST_F(WidgetTouchTest, CallbackOrderFollowsWhereTheTouchEnds)
{
    struct Case
    {
        const char* what;
        std::vector<Vec2> moves;
        bool cancelled;
        Journal expected;
    };
    const Case cases[] = {
        {"tap", {}, false, {"w 0", "w 2", "w click"}},
        {"out and back", {Vec2(300, 300), Vec2(110, 110)}, false, {"w 0", "w 1", "w 1", "w 2", "w click"}},
        {"out and end", {Vec2(300, 300)}, false, {"w 0", "w 1", "w 3"}},
        {"cancelled", {}, true, {"w 0", "w 3"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Widget* w = place(Widget::create(), scene, 100, 100, 50, 50, "w");
        w->setTouchEnabled(true);
        record(w);
        journal.clear();
        begin(110, 110);
        EXPECT_TRUE(w->isHighlighted());
        Vec2 last(110, 110);
        for (const Vec2& p : c.moves)
        {
            move(p.x, p.y);
            last = p;
            EXPECT_EQ(w->isHighlighted(), p == Vec2(110, 110));
        }
        if (c.cancelled)
            cancel(last.x, last.y);
        else
            end(last.x, last.y);
        EXPECT_EQ(journal, c.expected);
        EXPECT_FALSE(w->isHighlighted());
        EXPECT_TRUE(w->getTouchBeganPosition().fuzzyEquals(Vec2(110, 110), 1e-3f));
        w->removeFromParent();
    }
}

TEST_F(WidgetTouchTest, TheStudioCallbackFollowsTheTypedOneWithTheEventAsAnInteger)
{
    Widget* w = place(Widget::create(), scene, 0, 0, 100, 100, "w");
    w->setTouchEnabled(true);
    record(w);
    w->addStudioEventListener([this](ax::Object*, int event)
                              { journal.push_back("studio " + std::to_string(event)); });
    begin(10, 10);
    move(300, 300);
    end(300, 300);
    begin(10, 10);
    end(10, 10);
    EXPECT_EQ(journal, (Journal{"w 0", "studio 0", "w 1", "studio 1", "w 3", "studio 3", "w 0", "studio 0",
                                "w 2", "studio 2", "w click"}));
}

TEST_F(WidgetTouchTest, TouchIsOffOnANewWidgetAndSwallowsOnceOn)
{
    Widget* w = place(Widget::create(), scene, 0, 0, 100, 100, "w");
    EXPECT_FALSE(w->isTouchEnabled());
    // Not remembered without a listener.
    w->setSwallowTouches(false);
    EXPECT_FALSE(w->isSwallowTouches());

    int behind = 0;
    auto* listener = ax::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&](ax::Touch*, ax::Event*)
    {
        ++behind;
        return true;
    };
    director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);

    record(w);
    begin(10, 10);
    end(10, 10);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(behind, 1);

    w->setTouchEnabled(true);
    EXPECT_TRUE(w->isSwallowTouches());
    begin(10, 10);
    end(10, 10);
    EXPECT_EQ(journal, (Journal{"w 0", "w 2", "w click"}));
    EXPECT_EQ(behind, 1);

    w->setSwallowTouches(false);
    EXPECT_FALSE(w->isSwallowTouches());
    begin(10, 10);
    end(10, 10);
    EXPECT_EQ(behind, 2);
    director->getEventDispatcher()->removeEventListener(listener);
}

TEST_F(WidgetTouchTest, BeganNeedsEnabledAncestorWidgetsAndVisibleAncestorNodes)
{
    struct Case
    {
        const char* what;
        void (*spoil)(Widget* outer, ax::Node* plain, Widget* inner, Widget* target);
    };
    const Case cases[] = {
        {"all fine", [](Widget*, ax::Node*, Widget*, Widget*) {}},
        {"outer widget disabled above a plain node",
         [](Widget* o, ax::Node*, Widget*, Widget*) { o->setEnabled(false); }},
        {"inner widget disabled", [](Widget*, ax::Node*, Widget* i, Widget*) { i->setEnabled(false); }},
        {"plain node hidden", [](Widget*, ax::Node* p, Widget*, Widget*) { p->setVisible(false); }},
        {"target hidden", [](Widget*, ax::Node*, Widget*, Widget* t) { t->setVisible(false); }},
        {"target disabled", [](Widget*, ax::Node*, Widget*, Widget* t) { t->setEnabled(false); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Widget* outer = place(Widget::create(), scene, 0, 0, 400, 300, "outer");
        ax::Node* plain = ax::Node::create();
        outer->addChild(plain);
        Widget* inner = place(Widget::create(), plain, 0, 0, 400, 300, "inner");
        Widget* target = place(Widget::create(), inner, 50, 50, 100, 100, "t");
        target->setTouchEnabled(true);
        record(target);
        c.spoil(outer, plain, inner, target);
        journal.clear();
        begin(60, 60);
        end(60, 60);
        const bool claimed = std::string(c.what) == "all fine";
        EXPECT_EQ(!journal.empty(), claimed);
        EXPECT_EQ(target->isHitted(), claimed);
        outer->removeFromParent();
    }
}

TEST_F(WidgetTouchTest, LaterPhasesReachAWidgetDisabledAndHiddenMidTouch)
{
    Widget* w = place(Widget::create(), scene, 0, 0, 100, 100, "w");
    w->setTouchEnabled(true);
    record(w);
    begin(10, 10);
    w->setEnabled(false);
    w->setVisible(false);
    move(20, 20);
    end(20, 20);
    EXPECT_EQ(journal, (Journal{"w 0", "w 1", "w 2", "w click"}));
}

TEST_F(WidgetTouchTest, ClippingLayoutsMustContainTheBeganPoint)
{
    // outer clips to x 0..200, inner (inside it) to x 100..300: together 100..200.
    struct Case
    {
        float x;
        bool nested;
        bool claimed;
    };
    const Case cases[] = {
        {50, false, true}, {250, false, false}, {150, true, true}, {50, true, false}, {250, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "x " << c.x << (c.nested ? " nested" : " single"));
        Layout* outer = Layout::create();
        outer->setContentSize(Size(200, 300));
        outer->setClippingType(Layout::ClippingType::SCISSOR);
        outer->setClippingEnabled(true);
        scene->addChild(outer);
        ax::Node* parent = outer;
        if (c.nested)
        {
            Layout* inner = Layout::create();
            inner->setContentSize(Size(200, 300));
            inner->setPosition(Vec2(100, 0));
            inner->setClippingType(Layout::ClippingType::SCISSOR);
            inner->setClippingEnabled(true);
            outer->addChild(inner);
            parent = inner;
        }
        // The target covers the whole width of the scene.
        Widget* target = Widget::create();
        target->ignoreContentAdaptWithSize(false);
        target->setContentSize(Size(480, 100));
        target->setAnchorPoint(Vec2(0, 0));
        target->setPosition(parent == outer ? Vec2(0, 0) : Vec2(-100, 0));
        target->setName("t");
        target->setTouchEnabled(true);
        parent->addChild(target);
        record(target);
        journal.clear();
        begin(c.x, 50);
        end(c.x, 50);
        EXPECT_EQ(!journal.empty(), c.claimed);
        outer->removeFromParent();
    }
}

TEST_F(WidgetTouchTest, PhasesClimbToEveryParentWidgetWhilePropagationIsOn)
{
    JournalWidget* top = place(JournalWidget::create(&journal, "top"), scene, 0, 0, 400, 300, "top");
    ax::Node* plain = ax::Node::create();
    JournalWidget* middle = place(JournalWidget::create(&journal, "middle"), top, 0, 0, 400, 300, "middle");
    middle->addChild(plain);
    Widget* child = place(Widget::create(), middle, 10, 10, 100, 100, "child");
    child->setTouchEnabled(true);

    begin(20, 20);
    move(30, 30);
    end(30, 30);
    begin(20, 20);
    cancel(20, 20);
    EXPECT_EQ(journal, (Journal{
                           "middle intercept 0 from child with camera",
                           "top intercept 0 from child with camera",
                           "middle intercept 1 from child with camera",
                           "top intercept 1 from child with camera",
                           "middle intercept 2 from child with camera",
                           "top intercept 2 from child with camera",
                           "middle intercept 0 from child with camera",
                           "top intercept 0 from child with camera",
                           "middle intercept 3 from child with camera",
                           "top intercept 3 from child with camera",
                       }));
    // The lent camera is taken back after each offer.
    EXPECT_EQ(middle->getHittingCamera(), nullptr);
    EXPECT_EQ(top->getHittingCamera(), nullptr);

    journal.clear();
    child->setPropagateTouchEvents(false);
    begin(20, 20);
    end(20, 20);
    EXPECT_TRUE(journal.empty());

    // Only widget parents count: a child under a plain node offers nothing.
    Widget* lone = place(Widget::create(), plain, 200, 200, 50, 50, "lone");
    lone->setTouchEnabled(true);
    begin(210, 210);
    end(210, 210);
    EXPECT_TRUE(journal.empty());
}

TEST_F(WidgetTouchTest, CallbacksMayRemoveTheWidgetMidDispatch)
{
    Widget* w = place(Widget::create(), scene, 0, 0, 100, 100, "w");
    w->setTouchEnabled(true);
    int clicks = 0;
    w->addTouchEventListener(
        [&](ax::Object* sender, Widget::TouchEventType type)
        {
            if (type == Widget::TouchEventType::ENDED)
                static_cast<Widget*>(sender)->removeFromParent();
        });
    w->addClickEventListener([&](ax::Object*) { ++clicks; });
    begin(10, 10);
    end(10, 10);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(scene->getChildren().empty() ||
                std::find(scene->getChildren().begin(), scene->getChildren().end(), w) ==
                    scene->getChildren().end());
}

TEST_F(WidgetTouchTest, HitTestNeedsACameraAndAnAreaAndCountsBorders)
{
    Widget* w = place(Widget::create(), scene, 100, 100, 50, 40, "w");
    const ax::Camera* camera = ax::Camera::getDefaultCamera();
    ASSERT_NE(camera, nullptr);
    ax::Vec3 hit;
    EXPECT_TRUE(w->hitTest(Vec2(150, 140), camera, &hit));
    EXPECT_NEAR(hit.x, 50.0f, 1e-3f);
    EXPECT_NEAR(hit.y, 40.0f, 1e-3f);
    EXPECT_TRUE(w->hitTest(Vec2(100.01f, 100.01f), camera, nullptr));
    EXPECT_FALSE(w->hitTest(Vec2(99.9f, 120), camera, nullptr));
    EXPECT_FALSE(w->hitTest(Vec2(151, 120), camera, nullptr));
    EXPECT_FALSE(w->hitTest(Vec2(120, 120), nullptr, nullptr));
    EXPECT_FALSE(ax::isScreenPointInRect(Vec2(120, 120), camera, w->getWorldToNodeTransform(),
                                         ax::Rect(0, 0, 0, 10), nullptr));
    w->setContentSize(Size(0, 40));
    EXPECT_FALSE(w->hitTest(Vec2(100, 120), camera, nullptr));
}

TEST(WidgetState, PressLookHooksRunAsTheStateMachineSays)
{
    JournalWidget* w = JournalWidget::create(nullptr, "w");
    EXPECT_EQ(w->getBrightStyle(), Widget::BrightStyle::NORMAL);
    EXPECT_EQ(w->normalHooks, 1);

    struct Step
    {
        const char* what;
        void (*act)(Widget*);
        int normal;
        int pressed;
        int disabled;
    };
    const Step steps[] = {
        {"bright again always runs normal", [](Widget* x) { x->setBright(true); }, 2, 0, 0},
        {"same style runs nothing", [](Widget* x) { x->setBrightStyle(Widget::BrightStyle::NORMAL); }, 2, 0,
         0},
        {"highlight", [](Widget* x) { x->setHighlighted(true); }, 2, 1, 0},
        {"same highlight runs nothing", [](Widget* x) { x->setHighlighted(true); }, 2, 1, 0},
        {"disable", [](Widget* x) { x->setEnabled(false); }, 2, 1, 1},
        {"highlight change while not bright", [](Widget* x) { x->setHighlighted(false); }, 2, 1, 2},
        {"enable again", [](Widget* x) { x->setEnabled(true); }, 3, 1, 2},
        {"enable with no change still runs normal", [](Widget* x) { x->setEnabled(true); }, 4, 1, 2},
        {"an unknown style is stored without a hook",
         [](Widget* x) { x->setBrightStyle(static_cast<Widget::BrightStyle>(7)); }, 4, 1, 2},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.what);
        s.act(w);
        EXPECT_EQ(w->normalHooks, s.normal);
        EXPECT_EQ(w->pressedHooks, s.pressed);
        EXPECT_EQ(w->disabledHooks, s.disabled);
    }
    EXPECT_FALSE(Widget::create()->isHighlighted());
    Widget* off = Widget::create();
    off->setEnabled(false);
    EXPECT_FALSE(off->isBright());
}

TEST(WidgetState, FlipsKeepTheReportedScale)
{
    Widget* w = Widget::create();
    w->setFlippedX(true);
    w->setScaleX(2.0f);
    EXPECT_FLOAT_EQ(w->getScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(w->ax::Node::getScaleX(), -2.0f);
    w->setFlippedX(false);
    EXPECT_FLOAT_EQ(w->ax::Node::getScaleX(), 2.0f);

    w->setScale(3.0f);
    w->setFlippedY(true);
    EXPECT_FLOAT_EQ(w->getScaleY(), 3.0f);
    EXPECT_FLOAT_EQ(w->ax::Node::getScaleY(), -3.0f);
    EXPECT_FLOAT_EQ(w->getScaleZ(), 3.0f);
    EXPECT_FLOAT_EQ(w->getScale(), 3.0f);
}

TEST(WidgetState, LayoutParametersAreKeptOnePerType)
{
    Widget* w = Widget::create();
    EXPECT_EQ(w->getLayoutParameter(), nullptr);
    w->setLayoutParameter(nullptr);
    EXPECT_EQ(w->getLayoutParameter(), nullptr);
    auto* linear = ax::ui::LinearLayoutParameter::create();
    auto* relative = ax::ui::RelativeLayoutParameter::create();
    w->setLayoutParameter(linear);
    w->setLayoutParameter(relative);
    EXPECT_EQ(w->getLayoutParameter(), relative);
    EXPECT_EQ(w->getLayoutParameter(ax::ui::LayoutParameter::Type::LINEAR), linear);
    EXPECT_EQ(linear->getReferenceCount(), 2u);
    auto* second = ax::ui::LinearLayoutParameter::create();
    w->setLayoutParameter(second);
    EXPECT_EQ(linear->getReferenceCount(), 1u);
    EXPECT_EQ(w->getLayoutParameter(), second);
}

TEST(WidgetState, CloneCopiesWidgetChildrenAndLeavesTheEditorData)
{
    Widget* model = Widget::create();
    model->setName("model");
    model->setTag(7);
    model->setActionTag(9);
    model->setCallbackName("onTap");
    model->setCallbackType("Click");
    model->setUnifySizeEnabled(true);
    model->setFlippedX(true);
    model->setScaleX(2.0f);
    model->setPropagateTouchEvents(false);
    model->setFocusEnabled(false);
    model->setTouchEnabled(true);
    int studio = 0;
    model->addStudioEventListener([&](ax::Object*, int) { ++studio; });
    auto* margin = ax::ui::LinearLayoutParameter::create();
    margin->setMargin(ax::ui::Margin(1, 2, 3, 4));
    margin->setGravity(ax::ui::LinearLayoutParameter::LinearGravity::RIGHT);
    model->setLayoutParameter(ax::ui::RelativeLayoutParameter::create());
    model->setLayoutParameter(margin);

    Widget* child = Widget::create();
    child->setName("child");
    Widget* grandchild = Widget::create();
    grandchild->setName("grandchild");
    child->addChild(grandchild);
    model->addChild(child, 3, 11);
    model->addChild(ax::Node::create());

    Widget* copy = model->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getName(), "model");
    EXPECT_EQ(copy->getTag(), 7);
    EXPECT_EQ(copy->getActionTag(), 9);
    EXPECT_TRUE(copy->getCallbackName().empty());
    EXPECT_TRUE(copy->getCallbackType().empty());
    EXPECT_FALSE(copy->isUnifySizeEnabled());
    EXPECT_TRUE(copy->isFlippedX());
    EXPECT_FLOAT_EQ(copy->getScaleX(), 2.0f);
    EXPECT_FALSE(copy->isPropagateTouchEvents());
    EXPECT_FALSE(copy->isFocusEnabled());
    EXPECT_TRUE(copy->isTouchEnabled());
    // The current parameter is the last one copied (the map keeps them by type).
    auto* copiedLinear = dynamic_cast<ax::ui::LinearLayoutParameter*>(
        copy->getLayoutParameter(ax::ui::LayoutParameter::Type::LINEAR));
    ASSERT_NE(copiedLinear, nullptr);
    EXPECT_NE(copiedLinear, margin);
    EXPECT_TRUE(copiedLinear->getMargin().equals(ax::ui::Margin(1, 2, 3, 4)));
    EXPECT_EQ(copiedLinear->getGravity(), ax::ui::LinearLayoutParameter::LinearGravity::RIGHT);
    ASSERT_EQ(copy->getChildren().size(), 1u);
    auto* copiedChild = dynamic_cast<Widget*>(copy->getChildren()[0]);
    ASSERT_NE(copiedChild, nullptr);
    EXPECT_NE(copiedChild, child);
    EXPECT_EQ(copiedChild->getName(), "child");
    EXPECT_EQ(copiedChild->getLocalZOrder(), 3);
    EXPECT_EQ(copiedChild->getTag(), 11);
    ASSERT_EQ(copiedChild->getChildren().size(), 1u);
    EXPECT_EQ(copiedChild->getChildren()[0]->getName(), "grandchild");
    EXPECT_EQ(copy->getDescription(), "Widget");
}

} // namespace

namespace
{

// A parent that drops the child whose ended phase it is offered.
class DroppingParent : public Widget
{
public:
    static DroppingParent* create()
    {
        auto* widget = new DroppingParent();
        widget->init();
        widget->autorelease();
        return widget;
    }
    void interceptTouchEvent(TouchEventType event, Widget* sender, ax::Touch* touch) override
    {
        if (event == TouchEventType::ENDED)
            sender->removeFromParent();
        Widget::interceptTouchEvent(event, sender, touch);
    }
};

TEST_F(WidgetTouchTest, AParentMayDropTheChildWhoseEndedPhaseItIsOffered)
{
    DroppingParent* parent = place(DroppingParent::create(), scene, 0, 0, 200, 200, "parent");
    Widget* child = place(Widget::create(), parent, 10, 10, 50, 50, "child");
    child->setTouchEnabled(true);
    record(child);
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    begin(20, 20);
    end(20, 20);
    // The child finishes its own phase before it goes.
    EXPECT_EQ(journal, (Journal{"child 0", "child 2", "child click"}));
    EXPECT_TRUE(parent->getChildren().empty());
}

} // namespace

namespace
{

TEST(WidgetParents, TheParentWidgetFollowsEveryReparentingAndTheParentsEnd)
{
    Widget* child = Widget::create();
    child->retain();
    EXPECT_EQ(child->getWidgetParent(), nullptr);
    Widget* first = Widget::create();
    first->retain();
    first->addChild(child);
    EXPECT_EQ(child->getWidgetParent(), first);
    child->removeFromParent();
    EXPECT_EQ(child->getWidgetParent(), nullptr);
    ax::Node* plain = ax::Node::create();
    plain->addChild(child);
    EXPECT_EQ(child->getWidgetParent(), nullptr);
    EXPECT_EQ(child->getAncestorWidget(), nullptr);
    first->addChild(plain);
    EXPECT_EQ(child->getAncestorWidget(), first);
    plain->removeChild(child, false);
    first->addChild(child);
    // The parent goes while the child lives on elsewhere: the link is cleared with it.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    first->release();
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_EQ(child->getWidgetParent(), nullptr);
    child->release();
}

} // namespace
