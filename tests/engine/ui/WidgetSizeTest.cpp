/*
 * Checks how a widget's content size, custom size and percents of size and position follow from
 * one another and from the parent. Most tests build a parent of known size, attach a child, change
 * one side and compare the other with plain products or quotients. Two switches decide the
 * outcome: content adaptation, which lets the renderer's size win over the one that was set, and
 * the size or position type, which says whether the percent or the absolute value leads when the
 * parent changes.
 */
#include "engine/ui/LayoutComponent.h"
#include "engine/ui/Widget.h"
#include "tests/engine/ui/WidgetTestSupport.h"

#include <gtest/gtest.h>

using ax::Size;
using ax::Vec2;
using ax::ui::Widget;

namespace
{

// A widget whose renderer has a natural size of its own and that counts its size changes.
class SizedWidget : public Widget
{
public:
    static SizedWidget* create()
    {
        auto* widget = new SizedWidget();
        widget->init();
        // Hands the reference from new to the pool, so a widget that gets no parent and no retain
        // goes when the pool is cleared.
        widget->autorelease();
        return widget;
    }
    // The size that getContentSize reports while content adaptation is on.
    Size getVirtualRendererSize() const override { return Size(32, 16); }
    void onSizeChanged() override
    {
        ++sizeChanges;
        Widget::onSizeChanged();
    }
    // Tests take a reading first and compare with that, since setting a widget up already counts.
    int sizeChanges = 0;
};

class WidgetSizeTest : public vorn::test::WidgetSceneTest
{
protected:
    // Adaptation is turned off before the size is set; left on, the size would only be stored as
    // the custom size. The parent joins the running scene, so a child added to it runs at once and
    // its percents take effect.
    Widget* parentWidget(float w, float h)
    {
        Widget* parent = Widget::create();
        parent->ignoreContentAdaptWithSize(false);
        parent->setContentSize(Size(w, h));
        scene->addChild(parent);
        return parent;
    }
};

TEST_F(WidgetSizeTest, PercentSizeFollowsTheParentWidget)
{
    Widget* parent = parentWidget(400, 200);
    Widget* child = Widget::create();
    child->ignoreContentAdaptWithSize(false);
    child->setSizeType(Widget::SizeType::PERCENT);
    child->setSizePercent(Vec2(0.5f, 0.25f));
    // Not running yet: the percent waits for onEnter.
    EXPECT_EQ(child->getContentSize(), Size(0, 0));
    parent->addChild(child);
    // 400 * 0.5 = 200 and 200 * 0.25 = 50.
    EXPECT_EQ(child->getContentSize(), Size(200, 50));
    // The resize reaches the child through the parent; the child itself is not touched.
    parent->setContentSize(Size(800, 400));
    EXPECT_EQ(child->getContentSize(), Size(400, 100));
    // A size worked out from percents is stored as the custom size as well.
    EXPECT_EQ(child->getCustomSize(), Size(400, 100));
}

TEST_F(WidgetSizeTest, PercentsComeFromAParentNodeThatIsNoWidget)
{
    ax::Node* plain = ax::Node::create();
    plain->setContentSize(Size(300, 100));
    scene->addChild(plain);
    Widget* child = Widget::create();
    child->ignoreContentAdaptWithSize(false);
    child->setSizeType(Widget::SizeType::PERCENT);
    child->setSizePercent(Vec2(0.5f, 0.5f));
    plain->addChild(child);
    EXPECT_EQ(child->getContentSize(), Size(150, 50));
    // Running now: setSizePercent reads the parent node at once.
    child->setSizePercent(Vec2(1.0f, 1.0f));
    EXPECT_EQ(child->getContentSize(), Size(300, 100));

    // The position percent only follows a parent widget.
    child->setPosition(Vec2(30, 40));
    child->setPositionPercent(Vec2(0.5f, 0.5f));
    EXPECT_EQ(child->getPosition(), Vec2(30, 40));
}

TEST_F(WidgetSizeTest, SetContentSizeWithinEpsilonChangesNothing)
{
    SizedWidget* w = SizedWidget::create();
    w->ignoreContentAdaptWithSize(false);
    w->setContentSize(Size(100, 100));
    const int changes = w->sizeChanges;
    w->setContentSize(Size(100.0f + 1e-8f, 100.0f));
    EXPECT_EQ(w->sizeChanges, changes);
    EXPECT_EQ(w->getCustomSize(), Size(100, 100));
    w->setContentSize(Size(100.0f, 101.0f));
    // One changed side is enough, and it brings exactly one notification.
    EXPECT_EQ(w->sizeChanges, changes + 1);
}

TEST_F(WidgetSizeTest, ContentAdaptationKeepsTheRendererSize)
{
    SizedWidget* w = SizedWidget::create();
    EXPECT_TRUE(w->isIgnoreContentAdaptWithSize());
    EXPECT_EQ(w->getContentSize(), Size(32, 16));
    // With adaptation on, which is the default, the new size is only remembered as the custom
    // size. Turning adaptation off below brings it into effect.
    w->setContentSize(Size(100, 100));
    EXPECT_EQ(w->getContentSize(), Size(32, 16));
    EXPECT_EQ(w->getCustomSize(), Size(100, 100));
    w->ignoreContentAdaptWithSize(false);
    EXPECT_EQ(w->getContentSize(), Size(100, 100));
    // Turning the adaptation on replaces the custom size with the renderer's.
    w->ignoreContentAdaptWithSize(true);
    EXPECT_EQ(w->getContentSize(), Size(32, 16));
    EXPECT_EQ(w->getCustomSize(), Size(32, 16));

    SizedWidget* unified = SizedWidget::create();
    unified->ignoreContentAdaptWithSize(false);
    unified->setContentSize(Size(70, 20));
    // With unified sizes, the request to turn adaptation on is not taken up, and 70 by 20 stays.
    // The explicit texture-size update further down still replaces it.
    unified->setUnifySizeEnabled(true);
    unified->ignoreContentAdaptWithSize(true);
    EXPECT_FALSE(unified->isIgnoreContentAdaptWithSize());
    EXPECT_EQ(unified->getContentSize(), Size(70, 20));
    unified->updateContentSizeWithTextureSize(Size(5, 6));
    EXPECT_EQ(unified->getContentSize(), Size(5, 6));
}

TEST_F(WidgetSizeTest, ZeroSizedParentsGiveZeroPercents)
{
    Widget* parent = parentWidget(0, 200);
    Widget* child = Widget::create();
    child->ignoreContentAdaptWithSize(false);
    child->setContentSize(Size(50, 50));
    child->setPosition(Vec2(20, 30));
    parent->addChild(child);
    // Each size percent on its own; the position percent as a whole.
    EXPECT_EQ(child->getSizePercent(), Vec2(0, 0.25f));
    // One zero side makes both position percents zero, although y alone would give 30 / 200 =
    // 0.15. For the size, only the zero side is affected: 50 / 200 = 0.25 remains.
    EXPECT_EQ(child->getPositionPercent(), Vec2(0, 0));
    child->setPosition(Vec2(10, 10));
    EXPECT_EQ(child->getPositionPercent(), Vec2(0, 0));

    Widget* sized = parentWidget(200, 100);
    Widget* other = Widget::create();
    sized->addChild(other);
    other->setPosition(Vec2(50, 25));
    EXPECT_EQ(other->getPositionPercent(), Vec2(0.25f, 0.25f));
    // Switching the type keeps the percents already derived, 50 / 200 and 25 / 100. Doubling the
    // parent then moves the child to 0.25 * 400 = 100 and 0.25 * 200 = 50.
    other->setPositionType(Widget::PositionType::PERCENT);
    sized->setContentSize(Size(400, 200));
    EXPECT_EQ(other->getPosition(), Vec2(100, 50));
}

TEST_F(WidgetSizeTest, NegativeParentSizesGiveZeroPercents)
{
    ax::Node* plain = ax::Node::create();
    plain->setContentSize(Size(-100, -50));
    scene->addChild(plain);
    Widget* child = Widget::create();
    child->ignoreContentAdaptWithSize(false);
    child->setContentSize(Size(10, 10));
    plain->addChild(child);
    // Deriving a percent from a negative parent size gives zero, but applying one is a plain
    // product: below, 0.5 * -100 = -50 and 0.5 * -50 = -25.
    EXPECT_EQ(child->getSizePercent(), Vec2(0, 0));
    child->setSizeType(Widget::SizeType::PERCENT);
    child->setSizePercent(Vec2(0.5f, 0.5f));
    EXPECT_EQ(child->getContentSize(), Size(-50, -25));
    // An unknown size type leaves the size alone.
    child->setSizeType(static_cast<Widget::SizeType>(4));
    child->updateSizeAndPosition(Size(300, 300));
    // Had the percents still applied, a parent of 300 by 300 would have made this 150 by 150.
    EXPECT_EQ(child->getContentSize(), Size(-50, -25));
}

TEST_F(WidgetSizeTest, ANormalizedPositionStaysNormalized)
{
    Widget* parent = parentWidget(200, 100);
    Widget* child = Widget::create();
    parent->addChild(child);
    child->setPositionNormalized(Vec2(0.5f, 0.5f));
    // Setting a normalized position also sets the percent, with no parent size involved.
    EXPECT_EQ(child->getPositionPercent(), Vec2(0.5f, 0.5f));
    parent->setContentSize(Size(400, 300));
    EXPECT_EQ(child->getPositionNormalized(), Vec2(0.5f, 0.5f));
    child->setPositionType(Widget::PositionType::PERCENT);
    // For a normalized widget the percent is written to the normalized position, and the update
    // below must not turn it into an absolute one.
    child->setPositionPercent(Vec2(0.25f, 0.75f));
    EXPECT_EQ(child->getPositionNormalized(), Vec2(0.25f, 0.75f));
    child->updateSizeAndPosition();
    EXPECT_EQ(child->getPositionNormalized(), Vec2(0.25f, 0.75f));
}

TEST_F(WidgetSizeTest, TheLayoutComponentTakesOverThePercents)
{
    Widget* parent = parentWidget(400, 200);
    Widget* child = Widget::create();
    child->ignoreContentAdaptWithSize(false);
    child->setLayoutComponentEnabled(true);
    parent->addChild(child);
    // No size type is set here: with the layout component enabled, the percent alone makes the
    // size follow, 400 * 0.5 = 200 and 200 * 0.5 = 100, and the component's percent flag is on
    // afterwards.
    child->setSizePercent(Vec2(0.5f, 0.5f));
    EXPECT_EQ(child->getContentSize(), Size(200, 100));
    auto* component = ax::ui::LayoutComponent::bindLayoutComponent(child);
    ASSERT_NE(component, nullptr);
    EXPECT_TRUE(component->getUsingPercentContentSize());
    child->setPositionType(Widget::PositionType::PERCENT);
    child->setPositionPercent(Vec2(0.25f, 0.5f));
    // 400 * 0.25 = 100 and 200 * 0.5 = 100; the percents themselves read back unchanged.
    EXPECT_EQ(child->getPosition(), Vec2(100, 100));
    EXPECT_EQ(child->getPositionPercent(), Vec2(0.25f, 0.5f));
    EXPECT_EQ(child->getSizePercent(), Vec2(0.5f, 0.5f));
}

} // namespace
