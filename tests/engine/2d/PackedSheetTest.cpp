// A sheet packed by an independent packer (free-tex-packer-core from the npm registry, run by
// tests/fixtures/pack-sheet.js with trimming and rotation on) from Adwaita icons: the frames
// the cache loads from its property list match the packer's own JSON description of the pack,
// and a sprite of each frame draws the pixels of its source icon.

#include "tests/support/BackendGLFixture.h"
#include "tests/support/Command.h"
#include "tests/support/HeadlessGLView.h"
#include "tests/support/TempDir.h"

#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/backend/CommandBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;

// Installed by scripts/install-deps (Debian package adwaita-icon-theme).
constexpr const char* kPackedSheetIconRoot = "/usr/share/icons/Adwaita";

// Sizes from 16 to 64 pixels, opaque to the edge and trimmed on every side, wide and tall
// shapes (the packer turns some of them), colour and grey-with-alpha icons, soft edges.
const char* const kPackedSheetIcons[] = {
    "16x16/ui/pan-end-symbolic.symbolic.png",
    "16x16/places/folder.png",
    "22x22/devices/printer.png",
    "22x22/mimetypes/text-x-generic.png",
    "24x24/ui/pan-down-symbolic.symbolic.png",
    "24x24/legacy/battery-low.png",
    "24x24/legacy/audio-speakers.png",
    "32x32/devices/drive-harddisk.png",
    "32x32/legacy/preferences-desktop-keyboard-symbolic.symbolic.png",
    "48x48/legacy/list-remove.png",
    "48x48/legacy/zoom-in.png",
    "48x48/mimetypes/x-office-spreadsheet.png",
    "48x48/ui/window-restore-symbolic.symbolic.png",
    "64x64/legacy/preferences-system-notifications-symbolic.symbolic.png",
};

// One frame as the packer's JSON hash describes it: the frame in the texture (its size as
// displayed, also when rotated), the trimmed region inside the source image (top-left origin,
// y downwards) and the source's size.
struct PackedFrame
{
    std::string name;
    std::string iconPath;
    int x = 0, y = 0, w = 0, h = 0;
    bool rotated = false;
    bool trimmed = false;
    int trimX = 0, trimY = 0, trimW = 0, trimH = 0;
    int sourceW = 0, sourceH = 0;
};

std::string packedSheetRepoDir()
{
    return (std::filesystem::path(VORN_FIXTURES_DIR) / ".." / "..").lexically_normal().string();
}

class PackedSheetTest : public vorn::test::BackendGLFixture
{
protected:
    // The pack runs once for the suite; every test loads it afresh.
    static void SetUpTestSuite()
    {
        _packDir = new vorn::test::TempDir();
        _frames = new std::vector<PackedFrame>();
        _packError = new std::string();
        const std::string packer = packedSheetRepoDir() + "/build/npm/node_modules/free-tex-packer-core";
        if (!std::filesystem::exists(packer + "/index.js"))
        {
            *_packError =
                "the npm package free-tex-packer-core is missing at " + packer + ": run scripts/install-deps";
            return;
        }
        if (!std::filesystem::is_directory(kPackedSheetIconRoot))
        {
            *_packError = std::string(kPackedSheetIconRoot) +
                          " is missing: run scripts/install-deps (adwaita-icon-theme)";
            return;
        }
        std::string command = "node " + shellQuote(packedSheetRepoDir() + "/tests/fixtures/pack-sheet.js") +
                              " " + shellQuote(packer) + " " + shellQuote(_packDir->path()) + " " +
                              shellQuote(kPackedSheetIconRoot);
        for (const char* icon : kPackedSheetIcons)
            command += " " + shellQuote(icon);
        const auto pack = runCommand(command + " 2>&1");
        if (pack.status != 0)
        {
            *_packError = "pack-sheet.js failed:\n" + pack.output;
            return;
        }

        // Python's json reads the packer's description, one frame a line.
        const std::string script =
            "import json, sys\n"
            "for name, f in json.load(open(sys.argv[1]))['frames'].items():\n"
            "    r, s, o = f['frame'], f['spriteSourceSize'], f['sourceSize']\n"
            "    print(name, r['x'], r['y'], r['w'], r['h'], int(f['rotated']),\n"
            "          int(f['trimmed']), s['x'], s['y'], s['w'], s['h'], o['w'], o['h'])\n";
        const auto json = runCommand("python3 -c " + shellQuote(script) + " " +
                                     shellQuote(_packDir->file("sheet.json")) + " 2>&1");
        if (json.status != 0)
        {
            *_packError = "reading sheet.json failed:\n" + json.output;
            return;
        }
        for (const std::string& line : vorn::test::splitLines(json.output))
        {
            std::istringstream in(line);
            PackedFrame frame;
            int rotated = 0, trimmed = 0;
            if (!(in >> frame.name >> frame.x >> frame.y >> frame.w >> frame.h >> rotated >> trimmed >>
                  frame.trimX >> frame.trimY >> frame.trimW >> frame.trimH >> frame.sourceW >> frame.sourceH))
            {
                *_packError = "unreadable frame line: " + line;
                return;
            }
            frame.rotated = rotated != 0;
            frame.trimmed = trimmed != 0;
            for (const char* icon : kPackedSheetIcons)
            {
                std::string name = icon;
                std::replace(name.begin(), name.end(), '/', '-');
                if (name == frame.name)
                    frame.iconPath = std::string(kPackedSheetIconRoot) + "/" + icon;
            }
            _frames->push_back(frame);
        }
    }

    static void TearDownTestSuite()
    {
        delete _packDir;
        delete _frames;
        delete _packError;
        _packDir = nullptr;
        _frames = nullptr;
        _packError = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(_packError->empty()) << *_packError;
        ASSERT_NO_FATAL_FAILURE(BackendGLFixture::SetUp());
        vorn::test::HeadlessGLView::attachTo(ax::Director::getInstance(), 64, 64);
        ax::Director::getInstance()->setContentScaleFactor(1.0f);
        ax::FileUtils::getInstance()->setSearchPaths({_packDir->path()});
        ax::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sheet.plist");
    }

    void TearDown() override
    {
        ax::SpriteFrameCache::destroyInstance();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::Director::destroyInstance();
        ax::FileUtils::destroyInstance();
        BackendGLFixture::TearDown();
    }

    static vorn::test::TempDir* _packDir;
    static std::vector<PackedFrame>* _frames;
    static std::string* _packError;
};

vorn::test::TempDir* PackedSheetTest::_packDir = nullptr;
std::vector<PackedFrame>* PackedSheetTest::_frames = nullptr;
std::string* PackedSheetTest::_packError = nullptr;

TEST_F(PackedSheetTest, FramesMatchThePackersDescription)
{
    ASSERT_EQ(_frames->size(), std::size(kPackedSheetIcons));
    EXPECT_TRUE(ax::SpriteFrameCache::getInstance()->isSpriteFramesWithFileLoaded("sheet.plist"));
    int rotated = 0, trimmed = 0;
    for (const PackedFrame& packed : *_frames)
    {
        SCOPED_TRACE(packed.name);
        ax::SpriteFrame* frame = ax::SpriteFrameCache::getInstance()->findFrame(packed.name);
        ASSERT_NE(frame, nullptr);
        // Both describe a rotated frame's rectangle in display orientation.
        EXPECT_EQ(frame->getRectInPixels(), ax::Rect(packed.x, packed.y, packed.w, packed.h));
        EXPECT_EQ(frame->isRotated(), packed.rotated);
        EXPECT_EQ(frame->getOriginalSizeInPixels(), ax::Size(packed.sourceW, packed.sourceH));
        // The frame's offset runs from the source's centre to the trimmed region's centre, y
        // upwards; the JSON gives the region's top-left corner, y downwards.
        const float offsetX = packed.trimX + packed.trimW / 2.0f - packed.sourceW / 2.0f;
        const float offsetY = packed.sourceH / 2.0f - (packed.trimY + packed.trimH / 2.0f);
        EXPECT_FLOAT_EQ(frame->getOffsetInPixels().x, offsetX);
        EXPECT_FLOAT_EQ(frame->getOffsetInPixels().y, offsetY);
        EXPECT_NE(frame->getTexture(), nullptr);
        rotated += packed.rotated;
        trimmed += packed.trimmed;
    }
    // The icons were chosen so that the pack exercises both.
    EXPECT_GT(rotated, 0);
    EXPECT_GT(trimmed, 0);
    EXPECT_LT(trimmed, static_cast<int>(_frames->size()));
}

// The window read back through the renderer (which hands the default target's rows over
// from the top), RGBA bytes.
std::vector<uint8_t> packedSheetReadWindow(ax::Renderer& renderer, int& width, int& height)
{
    std::vector<uint8_t> rows;
    renderer.readPixels(renderer.getDefaultRenderTarget(),
                        [&](const ax::backend::PixelBufferDescriptor& pixels)
                        {
                            width = pixels.width;
                            height = pixels.height;
                            const std::size_t stride = static_cast<std::size_t>(width) * 4;
                            if (pixels.data.getSize() < stride * height)
                                return;
                            rows.assign(pixels.data.getBytes(), pixels.data.getBytes() + stride * height);
                        });
    return rows;
}

TEST_F(PackedSheetTest, SpriteOfEachFrameDrawsItsSourceIcon)
{
    ASSERT_EQ(_frames->size(), std::size(kPackedSheetIcons));
    // A background that is neither black nor white shows whether alpha is applied.
    const uint8_t background[3] = {51, 102, 153};
    auto* director = ax::Director::getInstance();
    director->setClearColor(
        ax::Color4F(background[0] / 255.0f, background[1] / 255.0f, background[2] / 255.0f, 1));
    ax::Scene* scene = ax::Scene::create();
    director->runWithScene(scene);

    for (const PackedFrame& packed : *_frames)
    {
        SCOPED_TRACE(packed.name);
        ASSERT_FALSE(packed.iconPath.empty());
        ASSERT_LE(packed.sourceW, 64);
        ASSERT_LE(packed.sourceH, 64);

        // ImageMagick decodes the source icon to straight (not premultiplied) RGBA.
        const std::string raw = _packDir->file(packed.name + ".rgba");
        const auto decode = runCommand("convert " + shellQuote(packed.iconPath) + " -depth 8 " +
                                       shellQuote("rgba:" + raw) + " 2>&1");
        ASSERT_EQ(decode.status, 0) << decode.output;
        const std::string icon = vorn::test::TempDir::read(raw);
        ASSERT_EQ(icon.size(), static_cast<std::size_t>(packed.sourceW) * packed.sourceH * 4);

        // The untrimmed box sits at the window's bottom-left corner, one pixel a texel.
        ax::Sprite* sprite =
            ax::Sprite::createWithSpriteFrame(ax::SpriteFrameCache::getInstance()->findFrame(packed.name));
        ASSERT_NE(sprite, nullptr);
        sprite->setAnchorPoint(ax::Vec2(0, 0));
        sprite->setPosition(0, 0);
        scene->addChild(sprite);
        director->mainLoop(0.0f);
        int width = 0, height = 0;
        const std::vector<uint8_t> drawn = packedSheetReadWindow(*director->getRenderer(), width, height);
        scene->removeChild(sprite, true);
        ASSERT_EQ(width, 64);
        ASSERT_EQ(height, 64);
        ASSERT_EQ(drawn.size(), 64u * 64u * 4u);

        // Expected: the icon blended over the background, out = c·a/255 + bg·(255 − a)/255,
        // which premultiplied texels with (ONE, ONE_MINUS_SRC_ALPHA) and straight texels with
        // (SRC_ALPHA, ONE_MINUS_SRC_ALPHA) both give. Tolerance 2 a channel: premultiplying
        // in bytes truncates by up to 1 and the blend's 8-bit rounding adds up to 1 more.
        // Only RGB is compared: the window's alpha channel depends on the X visual.
        constexpr int kTolerance = 2;
        int mismatches = 0;
        std::string first;
        for (int y = 0; y < 64; ++y)
        {
            for (int x = 0; x < 64; ++x)
            {
                const bool inside = x < packed.sourceW && y < 64 && y >= 64 - packed.sourceH;
                const int iconY = y - (64 - packed.sourceH);
                const auto* source = inside ? reinterpret_cast<const uint8_t*>(icon.data()) +
                                                  (static_cast<std::size_t>(iconY) * packed.sourceW + x) * 4
                                            : nullptr;
                const uint8_t* pixel = drawn.data() + (static_cast<std::size_t>(y) * 64 + x) * 4;
                for (int c = 0; c < 3; ++c)
                {
                    const double alpha = source ? source[3] : 0;
                    const double expected =
                        (source ? source[c] * alpha / 255.0 : 0.0) + background[c] * (255.0 - alpha) / 255.0;
                    if (std::abs(pixel[c] - expected) > kTolerance)
                    {
                        if (mismatches++ == 0)
                            first = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") channel " +
                                    std::to_string(c) + ": drew " + std::to_string(pixel[c]) + ", expected " +
                                    std::to_string(expected);
                    }
                }
            }
        }
        EXPECT_EQ(mismatches, 0) << "first: " << first;
    }
}

} // namespace
