#include "game/shell/UtilEx.h"

#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/GLViewImpl.h"
#include "tests/support/Command.h"
#include "tests/support/PrivateDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;

TEST(UtilExImage, Base64ImageBecomesASpriteOfItsSize)
{
    const char* previous = std::getenv("DISPLAY");
    const std::optional<std::string> previousDisplay =
        previous ? std::optional<std::string>(previous) : std::nullopt;
    std::optional<vorn::test::PrivateDisplay> display;
    display.emplace();
    ASSERT_FALSE(display->name().empty()) << "Xvfb did not start";
    setenv("DISPLAY", display->name().c_str(), 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    auto* view = new ax::GLViewImpl();
    ASSERT_TRUE(view->initWithRect("vorn-qrcode", ax::Rect(0, 0, 64, 64), 1.0f, false));
    ax::Director::getInstance()->setGLView(view);
    view->release();

    // The base64 text and the size come from outside tools.
    const std::string png = "/usr/share/icons/Adwaita/48x48/legacy/face-smile.png";
    const auto base64 = runCommand("base64 -w0 " + shellQuote(png));
    ASSERT_EQ(base64.status, 0);
    const auto size =
        runCommand("/usr/bin/python3 -c " +
                   shellQuote("import sys\nfrom PIL import Image\nprint(*Image.open(sys.argv[1]).size)") +
                   " " + shellQuote(png));
    ASSERT_EQ(size.status, 0);
    ax::Sprite* sprite = UtilEx::base64CornvertToQRCode(base64.output);
    ASSERT_NE(sprite, nullptr);
    const ax::Size content = sprite->getContentSize();
    EXPECT_EQ(std::to_string(static_cast<int>(content.width)) + " " +
                  std::to_string(static_cast<int>(content.height)) + "\n",
              size.output);

    EXPECT_EQ(UtilEx::base64CornvertToQRCode(""), nullptr);
    EXPECT_EQ(UtilEx::base64CornvertToQRCode("===="), nullptr);
    EXPECT_EQ(UtilEx::base64CornvertToQRCode("bm90IGFuIGltYWdl"), nullptr);

    ax::Director::getInstance()->setGLView(nullptr);
    if (previousDisplay)
        setenv("DISPLAY", previousDisplay->c_str(), 1);
    else
        unsetenv("DISPLAY");
}

} // namespace
