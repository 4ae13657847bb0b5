/*
 * Checks what a sprite looks like after its serialized options have been read: pixels, blend
 * factors, shader program, colour calls, flips and texture. The options are written as JSON
 * against a FlatBuffers schema and take one of two routes: a complete layout goes through the
 * loader, while a bare options table goes straight to the reader. The pixel checks capture the
 * loaded sprite during one frame and compare it with ImageMagick's decoding of the same PNG.
 * Option tables are pointers into bytes that the fixture owns, so they are usable only while the
 * fixture lives. The last test feeds the loader damaged bytes and expects either a tree or a
 * logged refusal.
 */
#include "engine/studio/SpriteReader.h"

#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/base/Data.h"
#include "engine/base/Utils.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/studio/CSLoader.h"
#include "engine/studio/LayoutOptions.h"
#include "tests/engine/studio/StudioTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;

// Installed by scripts/install-deps (Debian package adwaita-icon-theme): 32x32, soft edges.
constexpr const char* kSpriteReaderIcon = "/usr/share/icons/Adwaita/32x32/devices/drive-harddisk.png";

// One frame, "part.png", the 16x16 square at (8, 8) of the icon used as the sheet (format 2).
const char* const kSpriteReaderSheetWriter = R"(import plistlib, sys
frames = {'part.png': {'frame': '{{8,8},{16,16}}', 'offset': '{0,0}', 'rotated': False,
                       'sourceColorRect': '{{0,0},{16,16}}', 'sourceSize': '{16,16}'}}
meta = {'format': 2, 'textureFileName': 'sheet.png', 'size': '{32,32}'}
with open(sys.argv[1], 'wb') as out:
    plistlib.dump({'frames': frames, 'metadata': meta}, out)
)";

// Used for the complete layouts given to layout(), where the sprite's options sit inside a node
// tree.
const std::string kSpriteSchema = vorn::test::layoutTreeSchema({"axstudio.fbs.SpriteOptions"});
// Makes SpriteOptions the root itself, with no node tree around it. That is why options() can hand
// the buffer's root directly to the reader.
const std::string kSpriteOptionsSchema =
    "include \"LayoutFile.fbs\";\nroot_type axstudio.fbs.SpriteOptions;\n";

// A sprite that writes down the colour and opacity calls made on it.
class RecordingSprite : public ax::Sprite
{
public:
    // The new sprite belongs to the autorelease pool, so it goes away when the pool is cleared
    // unless something retains it. init() runs on the finished object, so colour or opacity calls
    // it makes through the virtual setters are recorded too.
    static RecordingSprite* create()
    {
        auto* sprite = new RecordingSprite();
        sprite->init();
        sprite->autorelease();
        return sprite;
    }
    // Records first, then forwards, so the sprite still behaves like a plain one. The channels
    // print as numbers: (10, 255, 255) becomes "color 10,255,255".
    void setColor(const ax::Color3B& color) override
    {
        calls.push_back("color " + std::to_string(color.r) + "," + std::to_string(color.g) + "," +
                        std::to_string(color.b));
        ax::Sprite::setColor(color);
    }
    void setOpacity(uint8_t opacity) override
    {
        calls.push_back("opacity " + std::to_string(opacity));
        ax::Sprite::setOpacity(opacity);
    }
    // Colour and opacity share one list so that a test can compare their order relative to each
    // other, not just their values.
    std::vector<std::string> calls;
};

class SpriteReaderTest : public vorn::test::StudioTest
{
protected:
    // A SpriteOptions table that flatc made of `json`; kept alive in `_tables`.
    const flatbuffers::Table* options(const std::string& json)
    {
        std::string error;
        // The number of tables made so far keeps file names apart within a test: options0,
        // options1 and so on.
        const std::string stem = "options" + std::to_string(_tables.size());
        const std::string binary = vorn::test::flatcBinary(dir, stem, json, kSpriteOptionsSchema, error);
        EXPECT_FALSE(binary.empty()) << error;
        _tables.push_back(vorn::test::TempDir::read(binary));
        // The result points into the stored string and copies nothing. The callers here use it
        // within the same expression that asks for it.
        return flatbuffers::GetRoot<flatbuffers::Table>(_tables.back().data());
    }

    // The node as captureNode draws it, after one frame.
    ax::RefPtr<ax::Image> capture(ax::Node* node)
    {
        // The optional tells a callback that never ran (empty) from one that delivered a null
        // image. Only the former fails the check below, so callers test the returned pointer
        // themselves.
        std::optional<ax::RefPtr<ax::Image>> captured;
        ax::utils::captureNode(node, [&](ax::RefPtr<ax::Image> image) { captured = std::move(image); });
        // captureNode only queues the request; the callback needs a frame to be drawn, so the loop
        // must run before the result is read.
        director->mainLoop(1.0f / 60.0f);
        EXPECT_TRUE(captured);
        return captured ? *captured : ax::RefPtr<ax::Image>();
    }

    // Owns the bytes behind each table from options() and also supplies the number for the next
    // file name. Entries stay until the fixture is destroyed at the end of the test.
    std::vector<std::string> _tables;
};

// The captured node against ImageMagick's decoding of `png` (cut to `crop` when given), both
// compared premultiplied: the capture may come either way.
void spriteReaderExpectImage(const ax::Image& image, const std::string& png, const std::string& crop,
                             const std::string& rawPath)
{
    // The "rgba:" prefix asks for bare pixel bytes without a header, four to a pixel. +repage
    // drops the canvas offset that -crop leaves behind.
    const auto decode =
        runCommand("convert " + shellQuote(png) + (crop.empty() ? "" : " -crop " + crop + " +repage") +
                   " -depth 8 " + shellQuote("rgba:" + rawPath) + " 2>&1");
    // A failed ASSERT leaves only this helper; the calling test carries on with its next
    // statement.
    ASSERT_EQ(decode.status, 0) << decode.output;
    const std::string expected = vorn::test::TempDir::read(rawPath);
    const int width = image.getWidth();
    const int height = image.getHeight();
    // Guards the loop below, which indexes both buffers by the image's dimensions. It is also the
    // only check of the image's height, since the caller compares just the width.
    ASSERT_EQ(expected.size(), static_cast<size_t>(width) * height * 4);
    const uint8_t* actual = image.pixelData();
    const bool premultiplied = image.hasPremultipliedAlpha();
    // Tolerance 3 a channel: premultiplying in bytes truncates by up to 1 on each side and
    // the software renderer's blend rounds by up to 1 more.
    constexpr int kTolerance = 3;
    int mismatches = 0;
    std::string first;
    for (int i = 0; i < width * height; ++i)
    {
        const auto* e = reinterpret_cast<const uint8_t*>(expected.data()) + i * 4;
        const uint8_t* a = actual + i * 4;
        for (int c = 0; c < 4; ++c)
        {
            // Alpha is compared as it is and colours are scaled by it: colour 200 at alpha 128
            // gives 200 * 128 / 255, about 100.4, so a premultiplied capture holding 100 passes.
            // Without this, colours hidden under transparent pixels would count as differences.
            const double want = c == 3 ? e[3] : e[c] * e[3] / 255.0;
            const double got = c == 3 || premultiplied ? a[c] : a[c] * a[3] / 255.0;
            // The counter is raised only when the tolerance is exceeded, and the text is built
            // only for the first such channel, so a wholly wrong image still gives a short
            // message.
            if (std::abs(want - got) > kTolerance && mismatches++ == 0)
                first = "pixel " + std::to_string(i) + " channel " + std::to_string(c) + ": " +
                        std::to_string(got) + " expected " + std::to_string(want);
        }
    }
    EXPECT_EQ(mismatches, 0) << first;
}

TEST_F(SpriteReaderTest, SpritesFromAFileAndFromASheetFrameShowThePng)
{
    ASSERT_EQ(
        runCommand("cp " + shellQuote(kSpriteReaderIcon) + " " + shellQuote(dir.file("icon.png"))).status, 0)
        << kSpriteReaderIcon << " is missing: run scripts/install-deps (adwaita-icon-theme)";
    // The sheet is the same picture as the icon, so the expected frame can be cut out of icon.png.
    ASSERT_EQ(
        runCommand("cp " + shellQuote(kSpriteReaderIcon) + " " + shellQuote(dir.file("sheet.png"))).status,
        0);
    dir.write("write_sheet.py", kSpriteReaderSheetWriter);
    ASSERT_EQ(runCommand("python3 " + shellQuote(dir.file("write_sheet.py")) + " " +
                         shellQuote(dir.file("sheet.plist")))
                  .status,
              0);
    layout("file.csb",
           R"({"nodeTree": {"classname": "Sprite", "options": {"data": {
                 "fileNameData": {"path": "icon.png", "resourceType": 0}}}}})",
           kSpriteSchema);
    // The test never loads the sheet itself; the layout names it under "textures", and "part.png"
    // is looked up as a frame in it, not as a file.
    layout("frame.csb",
           R"({"textures": ["sheet.plist"], "nodeTree": {"classname": "Sprite", "options": {"data": {
                 "fileNameData": {"path": "part.png", "plistFile": "sheet.plist", "resourceType": 1}}}}})",
           kSpriteSchema);

    ax::Scene* scene = ax::Scene::create();
    director->runWithScene(scene);
    // The crop repeats the frame's rectangle in the sheet: 16x16 at (8, 8). An empty crop compares
    // the whole 32x32 icon.
    struct Case
    {
        const char* file;
        const char* crop;
        int size;
    } cases[] = {{"file.csb", "", 32}, {"frame.csb", "16x16+8+8", 16}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        // The cast gives null both for a failed load and for a node of another class, so the next
        // line catches either.
        auto* sprite = dynamic_cast<ax::Sprite*>(ax::CSLoader::createNode(c.file));
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->getContentSize(), ax::Size(c.size, c.size));
        scene->addChild(sprite);
        ax::RefPtr<ax::Image> image = capture(sprite);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->getWidth(), c.size);
        spriteReaderExpectImage(*image, dir.file("icon.png"), c.crop,
                                dir.file(std::string(c.file) + ".rgba"));
        // Leaves the scene empty for the next case. The scene may have held the last reference, so
        // the sprite must not be used after this.
        sprite->removeFromParent();
    }
}

TEST_F(SpriteReaderTest, BlendNumbersBecomeTheRenderersFactors)
{
    using ax::backend::BlendFactor;
    // Source and destination are converted separately, so each row tests two numbers. The last
    // row's 5 is expected to come out as ONE, the same factor as 1 in the first row.
    struct Case
    {
        int src;
        int dst;
        BlendFactor wantSrc;
        BlendFactor wantDst;
    } cases[] = {
        {1, 771, BlendFactor::ONE, BlendFactor::ONE_MINUS_SRC_ALPHA},
        {770, 771, BlendFactor::SRC_ALPHA, BlendFactor::ONE_MINUS_SRC_ALPHA},
        {0, 768, BlendFactor::ZERO, BlendFactor::SRC_COLOR},
        {774, 775, BlendFactor::DST_COLOR, BlendFactor::ONE_MINUS_DST_COLOR},
        {772, 773, BlendFactor::DST_ALPHA, BlendFactor::ONE_MINUS_DST_ALPHA},
        {769, 776, BlendFactor::ONE_MINUS_SRC_COLOR, BlendFactor::SRC_ALPHA_SATURATE},
        {32771, 32772, BlendFactor::CONSTANT_ALPHA, BlendFactor::ONE_MINUS_CONSTANT_ALPHA},
        {32773, 5, BlendFactor::BLEND_COLOR, BlendFactor::ONE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.src) + "/" + std::to_string(c.dst));
        // A fresh sprite for each row keeps a factor set by an earlier row from satisfying a later
        // one.
        ax::Sprite* sprite = ax::Sprite::create();
        axstudio::SpriteReader::getInstance()->applyOptions(
            sprite, options(R"({"blendFunc": {"src": )" + std::to_string(c.src) + R"(, "dst": )" +
                            std::to_string(c.dst) + "}}"));
        EXPECT_EQ(sprite->getBlendFunc().src, c.wantSrc);
        EXPECT_EQ(sprite->getBlendFunc().dst, c.wantDst);
    }
}

TEST_F(SpriteReaderTest, IntelliShadingPutsTheSpriteOnTheHsvProgram)
{
    auto* reader = axstudio::SpriteReader::getInstance();
    ax::Sprite* shaded = ax::Sprite::create();
    // filterRGB has to be present for the switch to happen, but its values differ from hsv on
    // purpose here: the uniform read back below must hold the hsv numbers, not the nines.
    reader->applyOptions(shaded,
                         options(R"({"intelliShadingEnabled": true, "hsv": {"x": 0.25, "y": -1.5, "z": 2.0},
                                             "filterRGB": {"x": 9, "y": 9, "z": 9}})"));
    ax::backend::ProgramState* state = shaded->getProgramState();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->getProgram()->getProgramType(), ax::backend::ProgramType::HSV);
    EXPECT_EQ(state->getReferenceCount(), 1u) << "the sprite owns its state";
    const ax::backend::UniformLocation location = state->getUniformLocation("u_hsv");
    // Both parts must be non-negative before the casts below, since a negative int would turn into
    // a huge size_t.
    ASSERT_GE(location.location, 0);
    ASSERT_GE(location.offset, 0);
    size_t size = 0;
    const char* buffer = state->getVertexUniformBuffer(size);
    // The state's bytes of a uniform start at its location plus its offset.
    const size_t start = static_cast<size_t>(location.location) + static_cast<size_t>(location.offset);
    // Twelve bytes are three floats of four; this keeps the copy below inside the uniform buffer.
    ASSERT_LE(start + 12, state->getUniformBufferSize());
    float hsv[3] = {};
    // Copying the bytes avoids reading floats through a char pointer that may not be aligned for
    // them.
    std::memcpy(hsv, buffer + start, sizeof(hsv));
    // Exact comparison works because 0.25, -1.5 and 2.0 have exact binary forms. The negative
    // value also shows that nothing is clamped at zero.
    EXPECT_EQ(hsv[0], 0.25f);
    EXPECT_EQ(hsv[1], -1.5f);
    EXPECT_EQ(hsv[2], 2.0f);
    EXPECT_TRUE(state->isBatchable());
    EXPECT_NE(state->getBatchId(), state->getProgram()->getProgramId()) << "the batch id is renewed";

    // Without filterRGB, or switched off, the sprite keeps the program it had.
    for (const char* json : {R"({"intelliShadingEnabled": true, "hsv": {"x": 1, "y": 1, "z": 1}})",
                             R"({"hsv": {"x": 1, "y": 1, "z": 1}, "filterRGB": {"x": 1, "y": 1, "z": 1}})"})
    {
        SCOPED_TRACE(json);
        ax::Sprite* plain = ax::Sprite::create();
        ax::backend::ProgramState* before = plain->getProgramState();
        reader->applyOptions(plain, options(json));
        EXPECT_EQ(plain->getProgramState(), before);
    }
}

TEST_F(SpriteReaderTest, ColourFlipsAndMissingImages)
{
    auto* reader = axstudio::SpriteReader::getInstance();
    // After the node reader's call, opacity is set only when alpha is not 255, and the colour is
    // set again only when a channel is not 255. For a 0 and (1, 2, 3) that gives colour, opacity
    // 0, colour; for a 255 and (10, 255, 255) it gives the colour twice and no opacity.
    struct ColourCase
    {
        const char* color;
        std::vector<std::string> calls;
    } colours[] = {
        // The node reader's own colour call comes first in every row.
        {R"({"a": 255, "r": 255, "g": 255, "b": 255})", {"color 255,255,255"}},
        {R"({"a": 128, "r": 255, "g": 255, "b": 255})", {"color 255,255,255", "opacity 128"}},
        {R"({"a": 255, "r": 10, "g": 255, "b": 255})", {"color 10,255,255", "color 10,255,255"}},
        {R"({"a": 0, "r": 1, "g": 2, "b": 3})", {"color 1,2,3", "opacity 0", "color 1,2,3"}},
    };
    for (const ColourCase& c : colours)
    {
        SCOPED_TRACE(c.color);
        RecordingSprite* sprite = RecordingSprite::create();
        // Drops whatever was recorded while the sprite was being created, so the list holds the
        // reader's calls alone.
        sprite->calls.clear();
        reader->applyOptions(sprite, options(std::string(R"({"nodeOptions": {"color": )") + c.color + "}}"));
        // Comparing whole lists makes an extra, missing or swapped call fail.
        EXPECT_EQ(sprite->calls, c.calls);
    }

    // Flips are switched on only.
    ax::Sprite* flipped = ax::Sprite::create();
    // X starts out flipped so that a reader passing flipX: false through would be noticed.
    flipped->setFlippedX(true);
    reader->applyOptions(flipped, options(R"({"nodeOptions": {"flipX": false, "flipY": true}})"));
    EXPECT_TRUE(flipped->isFlippedX());
    EXPECT_TRUE(flipped->isFlippedY());

    // A frame that is not cached gives an empty sprite; a missing file keeps the texture.
    vorn::test::LogCapture log;
    auto* empty = dynamic_cast<ax::Sprite*>(reader->createNodeFromOptions(options(
        R"({"fileNameData": {"path": "nowhere.png", "plistFile": "none.plist", "resourceType": 1}})")));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getContentSize(), ax::Size(0, 0));
    ASSERT_EQ(runCommand("convert -size 4x2 xc:blue " + shellQuote(dir.file("blue.png"))).status, 0);
    ax::Sprite* kept = ax::Sprite::create("blue.png");
    ASSERT_NE(kept, nullptr);
    ax::Texture2D* texture = kept->getTexture();
    // The rows are a file that does not exist, a frame given without a plist, and an existing file
    // under resource type 2. They share one sprite, so each row starts from what the previous one
    // left.
    for (const char* json : {R"({"fileNameData": {"path": "missing.png"}})",
                             R"({"fileNameData": {"path": "nowhere.png", "resourceType": 1}})",
                             R"({"fileNameData": {"path": "blue.png", "resourceType": 2}})"})
    {
        SCOPED_TRACE(json);
        reader->applyOptions(kept, options(json));
        EXPECT_EQ(kept->getTexture(), texture);
        EXPECT_EQ(kept->getContentSize(), ax::Size(4, 2));
    }
    // Covers the empty sprite and the three rows above; lines that do not contain the reader's
    // name are allowed.
    EXPECT_FALSE(log.contains("SpriteReader")) << log.text();
}

TEST_F(SpriteReaderTest, DamagedSpriteLayoutsAreBuiltOrRefusedNeverMisread)
{
    // Every byte of a sprite layout turned over in turn: the loader builds the tree or refuses
    // it with its line, and a sprite table that fails its verifier is never read (the
    // sanitizer run checks the reads).
    const std::string good = vorn::test::TempDir::read(
        layout("sprite.csb",
               R"({"textures": ["none.plist"], "nodeTree": {"classname": "Sprite", "options": {"data": {
              "nodeOptions": {"name": "s", "color": {"a": 10, "r": 1, "g": 2, "b": 3}},
              "fileNameData": {"path": "missing.png", "plistFile": "p", "resourceType": 1},
              "blendFunc": {"src": 770, "dst": 771}, "intelliShadingEnabled": true,
              "hsv": {"x": 1, "y": 2, "z": 3}, "filterRGB": {"x": 0, "y": 0, "z": 0}}}}})",
               kSpriteSchema));
    vorn::test::LogCapture log;
    int refused = 0;
    for (size_t i = 0; i < good.size(); ++i)
    {
        std::string damaged = good;
        // Inverting all eight bits always changes the byte, for instance 0x01 to 0xfe. The damage
        // is done on a fresh copy, so exactly one byte is wrong per round and the length stays the
        // same.
        damaged[i] = static_cast<char>(damaged[i] ^ 0xff);
        ax::Data data;
        data.copy(reinterpret_cast<const uint8_t*>(damaged.data()), static_cast<ssize_t>(damaged.size()));
        // Must come before the load, so that the lines counted after a refusal belong to this
        // byte.
        log.clear();
        if (ax::CSLoader::createNode(data) == nullptr)
        {
            ++refused;
            EXPECT_GE(log.lines().size(), 1u) << i;
        }
        // Built trees are left to the autorelease pool and no frame runs in this loop, so without
        // this call they would pile up round after round.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
    // Without at least one refusal the log check inside the loop would never have run. The exact
    // number depends on how the bytes are laid out, so it is left open.
    EXPECT_GT(refused, 0);
}

} // namespace
