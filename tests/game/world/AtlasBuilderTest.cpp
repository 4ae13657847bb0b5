#include "game/world/AtlasBuilder.h"

#include "engine/2d/Sprite.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/backend/Texture.h"
#include "tests/support/Command.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/LogCapture.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;

const char* kIcon = "/usr/share/icons/Adwaita/512x512/places/folder.png";

class AtlasBuilderTest : public vorn::test::DirectorGLFixture
{
protected:
    void TearDown() override
    {
        ax::AtlasBuilder::DestroyInstance();
        DirectorGLFixture::TearDown();
    }

    // An Adwaita icon resized by ImageMagick, with further options (a colour type).
    std::string icon(const std::string& name, int width, int height, const std::string& options = "")
    {
        const std::string path = _dir.file(name);
        const auto made = runCommand(fmt::format("convert {} -resize {}x{}! {} {} 2>&1", shellQuote(kIcon),
                                                 width, height, options, shellQuote(path)));
        EXPECT_EQ(made.status, 0) << made.output;
        return path;
    }

    static std::vector<uint8_t> texturePixels(ax::Texture2D* texture)
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(texture->getPixelsWide()) * texture->getPixelsHigh() *
                                    4);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture->getBackendTexture()->getHandler(0)));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    // The sprite's picture, read back from its texture, rows top first as the page holds them.
    static std::vector<uint8_t> spritePixels(ax::Sprite* sprite)
    {
        const std::vector<uint8_t> page = texturePixels(sprite->getTexture());
        const ax::Rect rect = sprite->getTextureRect();
        const int pageWidth = sprite->getTexture()->getPixelsWide();
        std::vector<uint8_t> out;
        for (int row = static_cast<int>(rect.origin.y);
             row < static_cast<int>(rect.origin.y + rect.size.height); ++row)
        {
            const auto* start =
                page.data() + (static_cast<size_t>(row) * pageWidth + static_cast<size_t>(rect.origin.x)) * 4;
            out.insert(out.end(), start, start + static_cast<size_t>(rect.size.width) * 4);
        }
        return out;
    }

    std::vector<uint8_t> composite(const std::string& arguments)
    {
        const std::string out = _dir.file("composite.rgba");
        const auto made = runCommand("/usr/bin/python3 " +
                                     shellQuote(std::string(VORN_WORLD_TEST_DIR) + "/atlas_composite.py") +
                                     " " + shellQuote(out) + " " + arguments + " 2>&1");
        EXPECT_EQ(made.status, 0) << made.output;
        std::ifstream in(out, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

TEST_F(AtlasBuilderTest, ShelfPacksEdgeToEdgeAsAPilCompositeDoes)
{
    const std::string a = icon("a.png", 1000, 300);
    const std::string b = icon("b.png", 1000, 300, "-flip");
    const std::string c = icon("c.png", 1000, 300, "-flop");
    const std::string wide = icon("wide.png", 2048, 100);
    auto* builder = ax::AtlasBuilder::GetInstance();
    std::vector<ax::Sprite*> sprites;
    for (const std::string& name : {a, b, c, wide})
    {
        sprites.push_back(builder->genAtlasSprite(name));
        ASSERT_NE(sprites.back(), nullptr) << name;
    }
    const std::vector<ax::Rect> expected = {
        {0, 0, 1000, 300}, {1000, 0, 1000, 300}, {0, 300, 1000, 300}, {0, 600, 2048, 100}};
    for (size_t i = 0; i < sprites.size(); ++i)
    {
        EXPECT_TRUE(sprites[i]->getTextureRect().equals(expected[i])) << i;
        EXPECT_EQ(sprites[i]->getTexture(), sprites[0]->getTexture());
    }
    ASSERT_EQ(builder->getPageTextures().size(), 1u);
    const auto page = texturePixels(sprites[0]->getTexture());
    const auto reference = composite(shellQuote(a) + " 0 0 " + shellQuote(b) + " 1000 0 " + shellQuote(c) +
                                     " 0 300 " + shellQuote(wide) + " 0 600");
    ASSERT_EQ(page.size(), reference.size());
    EXPECT_TRUE(page == reference);
    // Asked again, the same area: nothing new is placed.
    ax::Sprite* again = builder->genAtlasSprite(b);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->getTextureRect().equals(expected[1]));
    // The full-width row leaves no room: the next image starts the row below it.
    ax::Sprite* next = builder->genAtlasSprite(icon("d.png", 10, 10));
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->getTextureRect().equals({0, 700, 10, 10}));
}

TEST_F(AtlasBuilderTest, ClearAtlasStartsAFreshPageAndKeepsOldPictures)
{
    const std::string a = icon("a.png", 200, 100);
    const std::string b = icon("b.png", 200, 100, "-negate");
    auto* builder = ax::AtlasBuilder::GetInstance();
    ax::Sprite* first = builder->genAtlasSprite(a);
    ASSERT_NE(first, nullptr);
    first->retain();
    const auto before = spritePixels(first);
    builder->clearAtlas();
    EXPECT_TRUE(builder->getPageTextures().empty());
    EXPECT_EQ(builder->findEntry(a), nullptr);
    ax::Sprite* second = builder->genAtlasSprite(b);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->getTextureRect().equals({0, 0, 200, 100}));
    EXPECT_NE(second->getTexture(), first->getTexture());
    EXPECT_TRUE(spritePixels(first) == before);
    EXPECT_FALSE(spritePixels(second) == before);
    first->release();
}

// A page that outgrows its height goes on to a new one; the full page stays with its sprites.
TEST_F(AtlasBuilderTest, ANewPageStartsWhenTheHeightIsUsedUp)
{
    auto* builder = ax::AtlasBuilder::GetInstance();
    const std::string tall = icon("tall.png", 2048, 1024);
    ax::Sprite* one = builder->genAtlasSprite(tall);
    ax::Sprite* two = builder->genAtlasSprite(icon("tall2.png", 2048, 1024, "-flip"));
    ax::Sprite* three = builder->genAtlasSprite(icon("small.png", 16, 16));
    ASSERT_TRUE(one && two && three);
    EXPECT_TRUE(two->getTextureRect().equals({0, 1024, 2048, 1024}));
    EXPECT_EQ(one->getTexture(), two->getTexture());
    EXPECT_NE(three->getTexture(), one->getTexture());
    EXPECT_TRUE(three->getTextureRect().equals({0, 0, 16, 16}));
    EXPECT_EQ(builder->getPageTextures().size(), 2u);
}

// Grey, grey-alpha and RGB images become RGBA8 pixels before they are placed.
TEST_F(AtlasBuilderTest, OtherColourTypesAreConvertedToRgba)
{
    struct Case
    {
        const char* name;
        const char* options;
    };
    const std::vector<Case> cases = {
        {"rgb.png", "-background red -flatten -define png:color-type=2"},
        {"grey.png",
         "-background white -flatten -colorspace Gray -define png:color-type=0 -define png:bit-depth=8"},
        {"greyalpha.png", "-colorspace Gray -define png:color-type=4"}};
    auto* builder = ax::AtlasBuilder::GetInstance();
    std::string arguments;
    int x = 0;
    for (const Case& c : cases)
    {
        const std::string path = icon(c.name, 64, 32, c.options);
        ax::Sprite* sprite = builder->genAtlasSprite(path);
        ASSERT_NE(sprite, nullptr) << c.name;
        EXPECT_TRUE(sprite->getTextureRect().equals({static_cast<float>(x), 0, 64, 32})) << c.name;
        arguments += fmt::format("{} {} 0 ", shellQuote(path), x);
        x += 64;
    }
    const auto page = texturePixels(builder->getPageTextures().front());
    EXPECT_TRUE(page == composite(arguments));
}

TEST_F(AtlasBuilderTest, MissingOversizedAndUnsupportedImagesGiveNullAndPlaceNothing)
{
    const std::string pkm = _dir.file("etc.pkm");
    const std::string source = icon("etc.png", 64, 64, "-background white -flatten -type TrueColor");
    const auto encoded =
        runCommand("etc1tool " + shellQuote(source) + " --encode -o " + shellQuote(pkm) + " 2>&1");
    ASSERT_EQ(encoded.status, 0) << encoded.output;
    struct Case
    {
        std::string path;
        std::string line;
    };
    const std::vector<Case> cases = {
        {_dir.file("missing.png"), "AtlasBuilder: can't load image \"" + _dir.file("missing.png") + "\""},
        {icon("wide.png", 2049, 4), "does not fit a 2048x2048 page"},
        {icon("high.png", 4, 2049), "does not fit a 2048x2048 page"},
        {pkm, "not RGBA8, RGB8, grey or grey-alpha"}};
    auto* builder = ax::AtlasBuilder::GetInstance();
    for (const Case& c : cases)
    {
        vorn::test::LogCapture capture;
        EXPECT_EQ(builder->genAtlasSprite(c.path), nullptr) << c.path;
        EXPECT_EQ(capture.count(c.line), 1u) << capture.text();
        EXPECT_EQ(builder->findEntry(c.path), nullptr);
    }
    EXPECT_TRUE(builder->getPageTextures().empty());
    // The cursor did not move: the next image still lands at (0, 0).
    ax::Sprite* sprite = builder->genAtlasSprite(icon("ok.png", 8, 8));
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->getTextureRect().equals({0, 0, 8, 8}));
}

} // namespace
