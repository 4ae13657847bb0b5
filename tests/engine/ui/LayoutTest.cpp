/*
 * Tests a layout's own bookkeeping: which parameter class it gives its children, when it places
 * them, in what order it visits and draws, how nested clipping rectangles combine, and what a
 * clone takes over. Small node classes write their names into a shared list, which turns the
 * visiting order into something to compare. The fixture builds a GL context before the scene,
 * because clipping by stencil uses the renderer's programs. Children are placed in two ways: at
 * the next visit of a dirty layout, or at once through forceDoLayout.
 */
#include "engine/ui/Layout.h"
#include "engine/renderer/Renderer.h"
#include "engine/ui/LayoutParameter.h"
#include "engine/ui/Widget.h"
#include "tests/engine/ui/WidgetTestSupport.h"
#include "tests/support/BackendGLFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using ax::Size;
using ax::Vec2;
using ax::ui::Layout;
using ax::ui::Widget;

namespace
{

// A node that notes its visits in a shared list.
class VisitNote : public ax::Node
{
public:
    // The list is borrowed, not owned, so it must outlive each visit to the node. The node itself
    // is autoreleased and lives on through the parent it is added to.
    static VisitNote* create(std::vector<std::string>* notes, const std::string& name)
    {
        auto* node = new VisitNote();
        node->init();
        node->_notes = notes;
        node->setName(name);
        node->autorelease();
        return node;
    }
    using ax::Node::visit;
    // Does not call the base class, so nothing is drawn and children would not be reached. The
    // using line above keeps the other visit overloads visible, which this override would
    // otherwise hide.
    void visit(ax::Renderer*, const ax::Mat4&, uint32_t) override { _notes->push_back(getName()); }

private:
    std::vector<std::string>* _notes = nullptr;
};

// A layout that notes its own draw among its children's visits.
class NotingLayout : public Layout
{
public:
    static NotingLayout* create(std::vector<std::string>* notes)
    {
        auto* layout = new NotingLayout();
        layout->init();
        layout->_notes = notes;
        layout->autorelease();
        return layout;
    }
    using Layout::draw;
    // Replaces the layout's drawing with a note, which marks the point between the children
    // visited before it and those visited after.
    void draw(ax::Renderer*, const ax::Mat4&, uint32_t) override { _notes->push_back("draw"); }
    // Protected children form a group apart from the ordinary ones, with their own z order.
    void protect(ax::Node* node, int z) { addProtectedChild(node, z); }

private:
    std::vector<std::string>* _notes = nullptr;
};

// Stencil clipping draws through the renderer's programs: the tests get a GL context of
// their own, made before the scene and dropped after it.
class LayoutTest : public vorn::test::WidgetSceneTest
{
protected:
    // The order is fixed: a backend left from an earlier test belongs to another context and has
    // to go first. Then comes the new context, then a reset so that no remembered GL state is
    // taken for current, and finally the scene, which may already create GL objects.
    void SetUp() override
    {
        vorn::test::BackendGLFixture::dropBackend();
        _context = std::make_unique<vorn::test::HiddenGLContext>();
        ASSERT_TRUE(_context->ok());
        ax::backend::DriverBase::getInstance()->resetState();
        WidgetSceneTest::SetUp();
    }

    // The reverse of SetUp: the scene and the backend release their GL objects while the context
    // still exists.
    void TearDown() override
    {
        WidgetSceneTest::TearDown();
        vorn::test::BackendGLFixture::dropBackend();
        _context.reset();
    }

    std::unique_ptr<vorn::test::HiddenGLContext> _context;
};

// Leaves the anchor at the widget's default, the centre; the expected position (20, 175) further
// down depends on that.
Widget* sized(float w, float h)
{
    Widget* widget = Widget::create();
    widget->ignoreContentAdaptWithSize(false);
    widget->setContentSize(Size(w, h));
    return widget;
}

// A child can store one parameter per class, and the one set last is current. The layout looks at
// the current one alone: it keeps it if the class fits and otherwise supplies a new one, even when
// a fitting one is stored.
TEST_F(LayoutTest, AddedWidgetsGetTheParameterClassTheLayoutNeeds)
{
    Layout* layout = Layout::create();
    layout->setLayoutType(Layout::Type::RELATIVE);
    Widget* child = Widget::create();
    // Stored under the linear type but current is relative: a fresh one is not needed...
    auto* storedLinear = ax::ui::LinearLayoutParameter::create();
    child->setLayoutParameter(storedLinear);
    child->setLayoutParameter(ax::ui::RelativeLayoutParameter::create());
    layout->addChild(child);
    EXPECT_NE(dynamic_cast<ax::ui::RelativeLayoutParameter*>(child->getLayoutParameter()), nullptr);
    // ...but switching to vertical replaces the stored linear one with a fresh one.
    layout->setLayoutType(Layout::Type::VERTICAL);
    auto* current = dynamic_cast<ax::ui::LinearLayoutParameter*>(child->getLayoutParameter());
    ASSERT_NE(current, nullptr);
    EXPECT_NE(current, storedLinear);

    // Absolute and unknown types supply nothing.
    for (int type : {0, 9})
    {
        Layout* other = Layout::create();
        other->setLayoutType(static_cast<Layout::Type>(type));
        Widget* plain = Widget::create();
        other->addChild(plain);
        EXPECT_EQ(plain->getLayoutParameter(), nullptr);
        EXPECT_EQ(other->createLayoutManager(), nullptr);
    }
}

TEST_F(LayoutTest, ChildrenArePlacedOnceAtTheNextVisit)
{
    Layout* layout = Layout::create();
    layout->setLayoutType(Layout::Type::VERTICAL);
    layout->setContentSize(Size(100, 200));
    // Set before the child is added, to show that addChild hands the layout's value on. The change
    // near the end of the test shows that a later one reaches existing children too.
    layout->setGlobalZOrder(4.0f);
    scene->addChild(layout);
    Widget* child = sized(40, 50);
    layout->addChild(child);
    EXPECT_FLOAT_EQ(child->getGlobalZOrder(), 4.0f);
    // Adding a child only marks the layout as dirty; the child is not moved until the main loop
    // visits the scene.
    EXPECT_EQ(child->getPosition(), Vec2(0, 0));
    director->mainLoop(1.0f / 60.0f);
    // The centre of a 40 x 50 child at the top left of a 100 x 200 layout: 40 / 2 = 20 and 200 -
    // 25 = 175.
    EXPECT_EQ(child->getPosition(), Vec2(20, 175));
    // Moved by hand, the child stays until the layout is dirty again.
    child->setPosition(Vec2(1, 1));
    director->mainLoop(1.0f / 60.0f);
    EXPECT_EQ(child->getPosition(), Vec2(1, 1));
    // Only marks the layout dirty, so the child goes back to its place in the next loop and not in
    // this call.
    layout->requestDoLayout();
    director->mainLoop(1.0f / 60.0f);
    EXPECT_EQ(child->getPosition(), Vec2(20, 175));

    // An absolute layout leaves its children where they were put.
    layout->setLayoutType(Layout::Type::ABSOLUTE);
    child->setPosition(Vec2(7, 8));
    layout->forceDoLayout();
    EXPECT_EQ(child->getPosition(), Vec2(7, 8));
    layout->setGlobalZOrder(2.0f);
    EXPECT_FLOAT_EQ(child->getGlobalZOrder(), 2.0f);
}

// Clipping is enabled without choosing a type, which means stencil. The layout is visited directly
// and is not part of the scene, so nothing else gets into the list.
TEST_F(LayoutTest, StencilVisitDrawsNegativeChildrenThenNegativeProtectedBeforeItself)
{
    std::vector<std::string> notes;
    NotingLayout* layout = NotingLayout::create(&notes);
    layout->setContentSize(Size(100, 100));
    layout->setClippingEnabled(true);
    layout->addChild(VisitNote::create(&notes, "child -1"), -1);
    layout->addChild(VisitNote::create(&notes, "child 1"), 1);
    layout->protect(VisitNote::create(&notes, "protected -2"), -2);
    layout->protect(VisitNote::create(&notes, "protected 0"), 0);
    layout->visit(director->getRenderer(), ax::Mat4(), 0);
    // The two groups are not merged by z order: the ordinary child at -1 comes before the
    // protected one at -2. After the layout's own draw it is the other way round, with protected
    // children ahead of ordinary ones.
    EXPECT_EQ(notes,
              (std::vector<std::string>{"child -1", "protected -2", "draw", "protected 0", "child 1"}));
    // Drops the commands the visit queued, so that they are not drawn and do not mix with those of
    // the next visit.
    director->getRenderer()->clean();

    // Without clipping the protected node's order holds.
    notes.clear();
    layout->setClippingEnabled(false);
    layout->visit(director->getRenderer(), ax::Mat4(), 0);
    EXPECT_EQ(notes,
              (std::vector<std::string>{"child -1", "protected -2", "draw", "protected 0", "child 1"}));
    director->getRenderer()->clean();

    // An unknown clipping type draws nothing.
    notes.clear();
    layout->setClippingType(static_cast<Layout::ClippingType>(5));
    layout->setClippingEnabled(true);
    layout->visit(director->getRenderer(), ax::Mat4(), 0);
    // The children are left out as well, not just the layout's own drawing.
    EXPECT_TRUE(notes.empty());
}

TEST_F(LayoutTest, NestedClippingRectanglesIntersect)
{
    struct Case
    {
        const char* what;
        Vec2 innerPosition;
        ax::Rect expected;
    };
    // The outer layout covers x 10 to 110 and y 20 to 100. In the first case the inner one starts
    // at (60, 60), so 110 - 60 = 50 by 100 - 60 = 40 remain. In the second it starts at x 160,
    // past the right edge: the width stops at 0 and does not become -50, while the height keeps
    // the shared 80.
    const Case cases[] = {
        {"overlapping", Vec2(50, 40), ax::Rect(60, 60, 50, 40)},
        {"outside to the right", Vec2(150, 0), ax::Rect(160, 20, 0, 80)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Layout* outer = Layout::create();
        outer->setPosition(Vec2(10, 20));
        outer->setContentSize(Size(100, 80));
        outer->setClippingType(Layout::ClippingType::SCISSOR);
        outer->setClippingEnabled(true);
        scene->addChild(outer);
        // A layout without clipping and without a size of its own. The inner layout has to look
        // past it to find the clipping ancestor, and its empty area must not cut anything off.
        Layout* between = Layout::create();
        outer->addChild(between);
        Layout* inner = Layout::create();
        inner->setPosition(c.innerPosition);
        inner->setContentSize(Size(100, 100));
        inner->setClippingType(Layout::ClippingType::SCISSOR);
        inner->setClippingEnabled(true);
        between->addChild(inner);
        EXPECT_EQ(outer->getClippingRect(), ax::Rect(10, 20, 100, 80));
        EXPECT_EQ(inner->getClippingRect(), c.expected);
        outer->removeFromParent();
    }

    // A negative scale still gives a positive size.
    Layout* flipped = Layout::create();
    flipped->setContentSize(Size(30, 20));
    flipped->setPosition(Vec2(100, 100));
    flipped->setScaleX(-1.0f);
    flipped->setClippingType(Layout::ClippingType::SCISSOR);
    flipped->setClippingEnabled(true);
    scene->addChild(flipped);
    // Mirrored about its left edge at x 100, the layout reaches from 70 to 100. The rectangle
    // therefore starts at 70 with width 30, where taking the corner and the scaled size as they
    // are would give 100 and -30.
    EXPECT_EQ(flipped->getClippingRect(), ax::Rect(70, 100, 30, 20));
}

TEST_F(LayoutTest, ClippingTypeSwitchesAndBackgroundColoursAreCopied)
{
    Layout* layout = Layout::create();
    // Starts capturing before the first clipping call, so a message from any of the switches below
    // is noticed.
    vorn::test::LogCapture log;
    layout->setClippingType(Layout::ClippingType::SCISSOR);
    layout->setClippingEnabled(true);
    EXPECT_TRUE(log.lines().empty());
    layout->setClippingType(Layout::ClippingType::STENCIL);
    // Changing the type while clipping is on must not switch clipping off.
    EXPECT_TRUE(layout->isClippingEnabled());
    EXPECT_EQ(log.count("Layout::setClippingEnabled"), 0u) << "stencil clipping is there to switch to";

    layout->setBackGroundColor(ax::Color3B(1, 2, 3));
    // The overload with two colours sets the start and end of a gradient and leaves the single
    // colour alone, so the copy must still report (1, 2, 3) next to both of them.
    layout->setBackGroundColor(ax::Color3B(4, 5, 6), ax::Color3B(7, 8, 9));
    layout->setBackGroundColorOpacity(9);
    layout->setBackGroundColorVector(Vec2(1, 0));
    // The colour types make layers, which need a GL context: LayoutBackgroundTest has them.

    Layout* copy = dynamic_cast<Layout*>(layout->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getDescription(), "Layout");
    EXPECT_EQ(copy->getBackGroundColor(), ax::Color3B(1, 2, 3));
    EXPECT_EQ(copy->getBackGroundStartColor(), ax::Color3B(4, 5, 6));
    EXPECT_EQ(copy->getBackGroundEndColor(), ax::Color3B(7, 8, 9));
    EXPECT_EQ(copy->getBackGroundColorOpacity(), 9);
    EXPECT_EQ(copy->getBackGroundColorVector(), Vec2(1, 0));
    EXPECT_TRUE(copy->isClippingEnabled());
    EXPECT_EQ(copy->getClippingType(), Layout::ClippingType::STENCIL);
}

} // namespace
