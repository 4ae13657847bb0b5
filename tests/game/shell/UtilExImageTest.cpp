#include "game/shell/UtilEx.h"

#include "engine/2d/Sprite.h"
#include "tests/game/shell/OwnDisplayView.h"
#include "tests/support/Command.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;

TEST(UtilExImage, Base64ImageBecomesASpriteOfItsSize)
{
    vorn::test::OwnDisplayView screen;
    ASSERT_FALSE(screen.displayName().empty()) << "Xvfb did not start";
    ASSERT_NE(screen.open("vorn-qrcode", 64, 64, false), nullptr);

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
}

} // namespace
