/*
 * Makes one widget of each class through its static creator and checks, from a table, what the
 * widget calls itself, how many references it has and that its clone describes itself the same
 * way.
 */
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/RadioButton.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextAtlas.h"
#include "engine/ui/TextBMFont.h"
#include "tests/engine/ui/SimpleWidgetTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

class RegisteredWidgetTest : public vorn::test::SimpleWidgetTest
{
};

// The creators the object factory registers: each makes a fresh, autoreleased widget of its
// class, which describes itself by the name the studio files use.
TEST_F(RegisteredWidgetTest, CreatorsMakeTheirOwnClass)
{
    struct Case
    {
        const char* className;
        ax::Object* (*creator)();
        const char* description;
    };
    // The class name labels failures and the description is what is compared. They differ for
    // Text, which describes itself as Label.
    const std::vector<Case> cases = {
        {"Button", &ax::ui::Button::createInstance, "Button"},
        {"ImageView", &ax::ui::ImageView::createInstance, "ImageView"},
        {"CheckBox", &ax::ui::CheckBox::createInstance, "CheckBox"},
        {"RadioButton", &ax::ui::RadioButton::createInstance, "RadioButton"},
        {"Slider", &ax::ui::Slider::createInstance, "Slider"},
        {"LoadingBar", &ax::ui::LoadingBar::createInstance, "LoadingBar"},
        {"Text", &ax::ui::Text::createInstance, "Label"},
        {"TextAtlas", &ax::ui::TextAtlas::createInstance, "TextAtlas"},
        {"TextBMFont", &ax::ui::TextBMFont::createInstance, "TextBMFont"},
    };
    for (const Case& c : cases)
    {
        auto* widget = dynamic_cast<ax::ui::Widget*>(c.creator());
        ASSERT_NE(widget, nullptr) << c.className;
        EXPECT_EQ(widget->getDescription(), c.description) << c.className;
        // The one reference is the pool's, which goes when the pool is cleared; a creator that
        // also retained the widget would show 2.
        EXPECT_EQ(widget->getReferenceCount(), 1u) << c.className << " is autoreleased, not held";
        // A clone is of the same class.
        ax::ui::Widget* copy = widget->clone();
        // Called through the base pointer, clone has to make the derived class; the description
        // tells them apart.
        ASSERT_NE(copy, nullptr) << c.className;
        EXPECT_EQ(copy->getDescription(), c.description) << c.className;
    }
}

} // namespace
