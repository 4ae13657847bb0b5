// The popup's window class in this program's own kit, where the kit's describe snapshot reaches
// it: the title label and the requested size as InitWindow leaves them.

#include "paywindow/DemoWnd.h"
#include "platform/msgloop/MsgLoop.h"
#include "platform/winkit/WinKit.h"
#include "tests/support/GtkProcess.h"
#include "tests/support/TempDir.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

using namespace vorn::test;

namespace
{

// The skin as the library compiles it in, read from the source tree.
const std::string& demoWndSkin()
{
    static const std::string text = TempDir::read(VORN_PAY_SKIN_FILE);
    return text;
}

// Asks for the window's description and turns the main loop until the callback has parsed it. The
// value stays null if no answer comes within 60 seconds; done is set even when parsing fails, so
// bad text ends the wait too.
Json::Value demoWndDescribe(vorn::msgloop::WindowId window)
{
    bool done = false;
    Json::Value value;
    DuiLib::PostDriverDescribe(window,
                               [&](const std::string& text)
                               {
                                   Json::CharReaderBuilder builder;
                                   std::string errors;
                                   std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
                                   reader->parse(text.data(), text.data() + text.size(), &value, &errors);
                                   done = true;
                               });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, FALSE);
    return value;
}

std::string demoWndLabel(const Json::Value& snapshot)
{
    for (const Json::Value& control : snapshot["controls"])
        if (control["name"].asString() == "pay_lab")
            return control["text"].asString();
    return "<none>";
}

} // namespace

TEST(DemoWnd, TheTitleLabelAndTheRequestedSize)
{
    GtkEnvironment environment;
    ASSERT_TRUE(environment.ready()) << "Xvfb did not start";
    // The skin must be registered under this name before the first popup is created.
    DuiLib::RegisterSkin("demo.xml", demoWndSkin());
    struct Case
    {
        const char16_t* title;
        int width;
        int height;
        std::string label;
        int requestedWidth;
        int requestedHeight;
    };
    // A null and an empty title both fall back to the default label. The size falls back only when
    // both sides are 0: 0 by 500 stays as it is, while -3 by -4 is requested from the kit as 0 by
    // 0, although the popup itself still reports -3 and -4.
    const Case cases[] = {
        {nullptr, 0, 0, "支付", 800, 600},
        {u"", 0, 500, "支付", 0, 500},
        {u"绑定手机号", 900, 537, "绑定手机号", 900, 537},
        {u"x", -3, -4, "x", 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        // Each case gets its own popup, destroyed at the end of the pass, so no label or size
        // carries over to the next.
        CDemoWnd popup(u"about:blank", c.title, c.width, c.height);
        ASSERT_NE(popup.Create(0, "游戏弹窗", DuiLib::WS_VISIBLE, DuiLib::WS_EX_TOPMOST), 0u);
        const Json::Value snapshot = demoWndDescribe(popup.GetHWND());
        EXPECT_EQ(demoWndLabel(snapshot), c.label);
        EXPECT_EQ(snapshot["className"].asString(), "DuiLibDemoWindow");
        // These are the sizes the kit was asked for, not the ones a window manager may have
        // granted.
        EXPECT_EQ(snapshot["requested"]["width"].asInt(), c.requestedWidth);
        EXPECT_EQ(snapshot["requested"]["height"].asInt(), c.requestedHeight);
        // The popup keeps the request; 0 by 0 alone becomes the skin's size.
        EXPECT_EQ(popup.width(), c.width == 0 && c.height == 0 ? 800 : c.width);
        EXPECT_EQ(popup.height(), c.width == 0 && c.height == 0 ? 600 : c.height);
    }
}
