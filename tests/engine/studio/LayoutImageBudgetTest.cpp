// A layout's images share one budget: each image stays within the per-image bound, but eight
// 8192 x 8192 images of 2.6 KB each in one layout decoded to 2 GiB.
#include "engine/2d/Sprite.h"
#include "engine/renderer/ImageLoadBudget.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/studio/CSLoader.h"
#include "engine/studio/GUIReader.h"
#include "engine/ui/ImageView.h"
#include "tests/engine/studio/StudioTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// Set by the parent test for the process it starts. Without it the child fixture skips, so an
// ordinary run of the suite never puts the address space cap on its own process.
constexpr const char* kLayoutImageChildEnv = "VORN_LAYOUT_IMAGE_CHILD";

TEST(LayoutImageBudget, LargeImagesOfOneLayoutLoadUnderACap)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the cap leaves";
#else
    // The cap holds for a whole process and would hit later tests, hence the separate one. The
    // first string is put before the command: timeout ends the child after 120 seconds, and kills
    // it 5 seconds later if it is still there.
    const vorn::test::CommandResult child = vorn::test::runSelf(
        std::string(kLayoutImageChildEnv) + "=1 timeout -k 5 120", "LayoutImageBudgetChild.*");
    EXPECT_EQ(child.status, 0) << child.output;
    // The exit status is 0 as well when the test is skipped or the filter matches nothing, so the
    // summary line has to show that one test really passed.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

class LayoutImageBudgetTest : public vorn::test::StudioTest
{
protected:
    // A JSON layout of one sprite per file name.
    std::string spriteLayout(const std::string& name, const std::vector<std::string>& files)
    {
        // Builds the child list with a comma before every entry but the first. File names go into
        // the JSON unescaped, so they must hold no quotes or backslashes.
        std::string children;
        for (const std::string& file : files)
            children += std::string(children.empty() ? "" : ",") +
                        R"({"classname": "Sprite", "options": {"name": "s", "fileName": ")" + file + "\"}}";
        return dir.write(name, R"({"nodeTree": {"classname": "Node", "options": {}, "children": [)" +
                                   children + "]}}");
    }

    // The sprites of the layout that got a texture.
    static int textured(ax::Node* root)
    {
        // Looks at direct children only. A sprite needs both a texture and a width above 0 to
        // count, so one whose image was refused is still a child but is not counted.
        int count = 0;
        for (ax::Node* node : root->getChildren())
            if (auto* sprite = dynamic_cast<ax::Sprite*>(node);
                sprite && sprite->getTexture() && sprite->getContentSize().width > 0)
                ++count;
        return count;
    }
};

class LayoutImageBudgetChild : public LayoutImageBudgetTest
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, so neither the base fixture's setup nor the test body
        // runs.
        if (std::getenv(kLayoutImageChildEnv) == nullptr)
            GTEST_SKIP() << "runs in the child process of LargeImagesOfOneLayoutLoadUnderACap";
        ASSERT_NO_FATAL_FAILURE(LayoutImageBudgetTest::SetUp());
    }
};

TEST_F(LayoutImageBudgetChild, EightLosslessWebPsOf8192Squared)
{
    // One image is made and copied under seven more names, because the texture cache goes by path
    // and would decode a single file only once. At four bytes per pixel each takes 8192 x 8192 x 4
    // = 268435456 bytes, or 256 MiB.
    const auto made =
        vorn::test::runCommand("cd " + vorn::test::shellQuote(dir.path()) +
                               " && convert -size 8192x8192 xc:'#336699' -define webp:lossless=true big0.webp"
                               " && for i in 1 2 3 4 5 6 7; do cp big0.webp big$i.webp; done 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    // Shows that the cost lies in the decoded pixels: the file itself stays under 4 KiB.
    ASSERT_LT(ax::FileUtils::getInstance()->getFileSize(dir.file("big0.webp")), 4096);
    std::vector<std::string> eight;
    for (int i = 0; i < 8; ++i)
        eight.push_back("big" + std::to_string(i) + ".webp");
    const std::string distinct = spriteLayout("distinct.json", eight);
    const std::string repeated = spriteLayout("repeated.json", std::vector<std::string>(8, "big0.webp"));
    // Eight decoded images would need 2 GiB, more than this cap of 1.5 GiB. It is set after
    // convert has run, since a process started later would inherit it.
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t(1536) << 20));

    struct Row
    {
        const char* what;
        std::string path;
        int textured;
        // How often the budget message is logged. With eight files six images are refused, yet one
        // line is expected: the message comes once per load, not once per image.
        size_t lines;
    };
    // 512 MiB take two of the 256 MiB images; one file named eight times is decoded once.
    const Row rows[] = {
        {"eight files", distinct, 2, 1},
        {"one file eight times", repeated, 8, 0},
        {"eight files again", distinct, 2, 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Images still cached from an earlier row would not be decoded again, and the third row
        // could then show more than two textures.
        ax::Director::getInstance()->getTextureCache()->removeAllTextures();
        vorn::test::LogCapture log;
        const size_t before = mallinfo2().uordblks;
        ax::Node* root = ax::CSLoader::createNode(row.path);
        ASSERT_NE(root, nullptr);
        // A refused image costs the sprite its texture, not its place in the tree, so all eight
        // children are there in every row.
        ASSERT_EQ(root->getChildrenCount(), 8u);
        EXPECT_EQ(textured(root), row.textured);
        EXPECT_LE(mallinfo2().uordblks, before + ax::ImageLoadBudget::kDefaultMaxBytes + (size_t(64) << 20));
        EXPECT_EQ(log.count("would take the images of this load past 536870912 bytes"), row.lines)
            << log.text().substr(0, 2000);
        // Lets go of this row's tree, so that rows do not pile up under the address space cap.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

// The budget's edge: an image of exactly what is left loads, one pixel more does not.
TEST_F(LayoutImageBudgetTest, AnImageOfExactlyTheBudgetAndOnePixelPast)
{
    // a.png and c.png take 16 x 16 x 4 = 1024 bytes each. b.png is one pixel wider and takes 17 x
    // 16 x 4 = 1088.
    const auto made = vorn::test::runCommand("cd " + vorn::test::shellQuote(dir.path()) +
                                             " && convert -size 16x16 xc:red a.png && convert -size 17x16 "
                                             "xc:red b.png && convert -size 16x16 xc:blue c.png 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    // The limit is shared by the whole process, so it is put back after the rows for the tests
    // that follow.
    const int64_t saved = ax::ImageLoadBudget::getMaxBytes();
    // 2048 bytes: a.png and c.png fill it exactly, while a.png and b.png come to 2112 and pass it
    // by 64.
    ax::ImageLoadBudget::setMaxBytes(16 * 16 * 4 * 2);
    struct Row
    {
        const char* what;
        std::vector<std::string> files;
        int textured;
    };
    const Row rows[] = {
        {"two that fill it", {"a.png", "c.png"}, 2},
        {"one pixel past on the second", {"a.png", "b.png"}, 1},
        // The next load has its whole budget again.
        {"the two that fill it again", {"a.png", "c.png"}, 2},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // With a.png still cached from the first row, b.png would be the only image to decode in
        // the second, and its 1088 bytes would fit.
        ax::Director::getInstance()->getTextureCache()->removeAllTextures();
        vorn::test::LogCapture log;
        ax::Node* root = ax::CSLoader::createNode(spriteLayout("edge.json", row.files));
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(textured(root), row.textured);
        // One message for the refused b.png, none when both images fit.
        EXPECT_EQ(log.count("is left out"), row.textured == 2 ? 0u : 1u) << log.text();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
    ax::ImageLoadBudget::setMaxBytes(saved);
    // Outside a load nothing is charged.
    EXPECT_EQ(ax::ImageLoadBudget::charged(), 0);
}

// A UI file of the older form loads its images through the same budget.
TEST_F(LayoutImageBudgetTest, AUiFilesImagesShareOneBudget)
{
    const auto made = vorn::test::runCommand("cd " + vorn::test::shellQuote(dir.path()) +
                                             " && convert -size 16x16 xc:red a.png && convert -size 17x16 "
                                             "xc:red b.png 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    // Both images go under one Panel, a.png first. It leaves 1024 of the 2048 bytes, which is too
    // little for the 1088 of b.png.
    std::string children;
    for (const char* file : {"a.png", "b.png"})
        children += std::string(children.empty() ? "" : ",") +
                    R"({"classname": "ImageView", "options": {"name": "i", "fileNameData": {"path": ")" +
                    file + R"(", "plistFile": "", "resourceType": 0}}, "children": []})";
    const std::string path = dir.write(
        "ui.json", R"({"version": "1.6.0.0", "designWidth": 960, "designHeight": 640, "widgetTree": )"
                   R"({"classname": "Panel", "options": {"name": "root", "width": 300, "height": 200}, )"
                   R"("children": [)" +
                       children + "]}}");
    const int64_t saved = ax::ImageLoadBudget::getMaxBytes();
    ax::ImageLoadBudget::setMaxBytes(16 * 16 * 4 * 2);
    ax::Director::getInstance()->getTextureCache()->removeAllTextures();
    vorn::test::LogCapture log;
    ax::ui::Widget* root = axstudio::GUIReader::getInstance()->widgetFromJsonFile(path);
    // Restored straight after the load and before the ASSERT below, which could leave the test
    // early.
    ax::ImageLoadBudget::setMaxBytes(saved);
    ASSERT_NE(root, nullptr);
    // Counts views by the size of what they draw, since an ImageView can be in the tree without
    // having got its image.
    int drawn = 0;
    for (ax::Node* child : root->getChildren())
        if (auto* image = dynamic_cast<ax::ui::ImageView*>(child);
            image && image->getVirtualRendererSize().width > 0)
            ++drawn;
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(log.count("is left out"), 1u) << log.text();
    // Back at 0 although the tree with its loaded image is still alive: the count covers a running
    // load, not the textures in use.
    EXPECT_EQ(ax::ImageLoadBudget::charged(), 0);
}

} // namespace
