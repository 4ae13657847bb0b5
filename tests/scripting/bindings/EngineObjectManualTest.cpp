// Engine object members: whole-file reads, texture sampler parameters, the asynchronous
// image load, uniform bytes of a real program state, the camera's unprojection, sprites and
// polygon information, and the defaults singleton.
#include "tests/scripting/bindings/ManualFixture.h"

#include "engine/2d/Camera.h"
#include "engine/2d/PolygonInfo.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteBatchNode.h"
#include "engine/base/UserDefault.h"
#include "engine/base/Vec3.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/RenderTexture.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramManager.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/opengl/Texture2DGL.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace
{

// Runs short Lua chunks against live engine objects and compares what comes back, mostly as text.
// Objects made in C++ reach the scripts through setGlobal under a class name, eval joins a chunk's
// results with '|', and the C++ side then reads the same object to see what the call did to it.
// Globals set by one chunk stay visible to later chunks of the same test, so the order of the eval
// calls matters. Where a binding has to keep or drop a script function, a weak table shows whether
// it is still held.
class EngineObjectManualTest : public vorn::test::ManualFixture
{
};

TEST_F(EngineObjectManualTest, FileReadsKeepZeroBytesAndGiveNilForMissingFiles)
{
    // The explicit length 5 keeps the whole literal; built from the pointer alone, the string
    // would end at the first zero byte and hold just "a".
    dir.write("blob.bin", std::string("a\0b\0c", 5));
    EXPECT_EQ(eval("local d = ax.FileUtils:getDataFromFile('blob.bin') return #d, d:byte(2), d:byte(5)"),
              "5|0|99");
    EXPECT_EQ(eval("return #ax.FileUtils:getStringFromFile('blob.bin')"), "5");
    // Only the data reader answers nil here, so a script can test its result for a missing file,
    // which it cannot do with the string reader.
    EXPECT_EQ(eval("return ax.FileUtils:getDataFromFile('missing.bin')"), "nil");
    EXPECT_EQ(eval("return ax.FileUtils:getStringFromFile('missing.bin')"), "");
}

TEST_F(EngineObjectManualTest, TexParametersReachTheSamplerInFieldOrder)
{
    const unsigned char pixels[4 * 4 * 4] = {};
    auto texture = ax::RefPtr<ax::Texture2D>::adopt(new ax::Texture2D());
    ASSERT_TRUE(texture->initWithData(pixels, sizeof pixels, ax::backend::PixelFormat::RGBA8,
                                      ax::backend::PixelFormat::RGBA8, 4, 4));
    setGlobal("tex", texture.get(), "ax.Texture2D");
    // A reference into the backend texture, so the checks below see the values after each call
    // without fetching it again. The cast is unchecked and relies on the OpenGL backend being the
    // one in use.
    const auto& info = static_cast<ax::backend::Texture2DGL*>(texture->getBackendTexture())->getTextureInfo();
    // Linear, nearest, mirrored repeat, repeat: four different fields.
    EXPECT_EQ(eval("return select('#', tex:setTexParameters(3, 0, 1, 0))"), "0");
    // The arguments 3, 0, 1, 0 land as magnification filter, minification filter, s mode and t
    // mode. A swap within either pair would show, as its two values differ.
    EXPECT_EQ(info.magFilterGL, GL_LINEAR);
    EXPECT_EQ(info.minFilterGL, GL_NEAREST);
    EXPECT_EQ(info.sAddressModeGL, GL_MIRRORED_REPEAT);
    EXPECT_EQ(info.tAddressModeGL, GL_REPEAT);
    // The second call changes s from mirrored repeat to clamp, which proves that it took effect; t
    // staying at repeat is then due to the value 3 and not to an ignored call.
    eval("tex:setTexParameters(1, 0, 2, 3)");
    EXPECT_EQ(info.minFilterGL, GL_NEAREST);
    EXPECT_EQ(info.sAddressModeGL, GL_CLAMP_TO_EDGE);
    // 3 is "don't care" for an address mode: t keeps its value.
    EXPECT_EQ(info.tAddressModeGL, GL_REPEAT);
}

TEST_F(EngineObjectManualTest, AddImageAsyncCallsBackOnceOnTheMainThreadAndDropsItsHandler)
{
    const std::string png = "/usr/share/icons/Adwaita/16x16/places/user-trash.png";
    // The picture belongs to the system and not to the test's own folder, so its absence skips the
    // test instead of failing it.
    if (!files->isFileExist(png))
        GTEST_SKIP() << png << " is missing (Debian package adwaita-icon-theme)";
    setGlobal("cache", director->getTextureCache(), "ax.TextureCache");
    const std::thread::id mainThread = std::this_thread::get_id();
    // Weak keys do not keep a function alive, and the local h is gone when the chunk ends, so the
    // entry in weak lasts just as long as something else holds the handler. The handler records
    // 'nil' for a failed load and the class name otherwise.
    eval("loads = {} weak = setmetatable({}, {__mode = 'k'}) "
         "local h = function(t) loads[#loads + 1] = t == nil and 'nil' or axlua.type(t) end weak[h] = true "
         "cache:addImageAsync('" +
         png + "', h)");
    // The load finishes at a time the test cannot know, so frames are stepped until the handler
    // has run; the deadline turns a callback that never comes into a failure instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (eval("return #loads") == "0" && std::chrono::steady_clock::now() < deadline)
    {
        step(0.016f);
        std::this_thread::yield();
    }
    EXPECT_EQ(std::this_thread::get_id(), mainThread);
    // Five more frames give a repeated callback the chance to show: it would add a second word to
    // the joined list.
    for (int i = 0; i < 5; ++i)
        step(0.016f);
    EXPECT_EQ(eval("return table.concat(loads, ' ')"), "ax.Texture2D");
    EXPECT_EQ(eval("collectgarbage() collectgarbage() return next(weak) == nil"), "true");
}

TEST_F(EngineObjectManualTest, SetUniformWritesTheBytesOfARealProgramState)
{
    // The stack's init registers the backend module, then these members into its class.
    ax::backend::Program* program = ax::backend::ProgramManager::getInstance()->getBuiltinProgram(
        ax::backend::ProgramType::POSITION_UCOLOR);
    ASSERT_NE(program, nullptr);
    auto state = ax::RefPtr<ax::backend::ProgramState>::adopt(new ax::backend::ProgramState(program));
    setGlobal("ps", state.get(), "axb.ProgramState");
    const ax::backend::UniformLocation location = state->getUniformLocation("u_color");
    // A negative offset would make the pointer arithmetic below read before the buffer, and the
    // cast to size_t would turn it into a huge number.
    ASSERT_GE(location.offset, 0);

    // Table entries are written as single bytes, and 260 keeps its low eight bits: 260 - 256 = 4,
    // hence the last byte \x04.
    EXPECT_EQ(eval("return select('#', ps:setUniform('u_color', {1, 2, 3, 260}))"), "0");
    size_t size = 0;
    const char* buffer = state->getVertexUniformBuffer(size);
    ASSERT_GE(size, static_cast<size_t>(location.offset) + 4);
    EXPECT_EQ(std::memcmp(buffer + location.offset, "\x01\x02\x03\x04", 4), 0);
    EXPECT_EQ(eval("local l = ps:getUniformLocation('u_color') ps:setUniform(l, {9, 8, 7, 6}) return 'ok'"),
              "ok");
    // Fetched again after the second write, so the check does not depend on the earlier pointer
    // still being current.
    buffer = state->getVertexUniformBuffer(size);
    EXPECT_EQ(std::memcmp(buffer + location.offset, "\x09\x08\x07\x06", 4), 0);
    EXPECT_EQ(eval("return select(2, pcall(ps.setUniform, ps, 'u_color', 5))"),
              "axlua_ProgramState_setUniform argument invalidate");
    // Leaving the value out returns nothing and raises nothing, unlike the number in the table's
    // place just above.
    EXPECT_EQ(eval("return select('#', ps:setUniform('u_color'))"), "0");
}

TEST_F(EngineObjectManualTest, UnprojectInBothFormsEqualsTheEngine)
{
    ax::Camera* camera = ax::Camera::create();
    setGlobal("cam", camera, "ax.Camera");
    const ax::Vec3 source(100, 200, 0.5f);
    const ax::Vec3 one = camera->unproject(source);
    ax::Vec3 two;
    camera->unproject(ax::Size(960, 640), &source, &two);
    // Reads the result from the Lua stack as floats, since comparing printed text could hide a
    // difference in the last digits. If the chunk fails or gives no table, out stays as
    // constructed.
    auto read = [this](const std::string& code)
    {
        ax::Vec3 out;
        // Whichever step fails, exactly one value is left on the stack, an error message or the
        // result, so the single pop at the end balances every path.
        if (luaL_loadstring(L, code.c_str()) == LUA_OK && lua_pcall(L, 0, 1, 0) == LUA_OK &&
            lua_istable(L, -1))
        {
            for (int i = 0; i < 3; ++i)
            {
                lua_rawgeti(L, -1, i + 1);
                (&out.x)[i] = static_cast<float>(lua_tonumber(L, -1));
                // Removes the element so that the table is at index -1 again for the next round.
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
        return out;
    };
    const ax::Vec3 scriptedOne = read("return cam:unproject({x = 100, y = 200, z = 0.5})");
    // The third table stands where C++ passes the output pointer; the script gets the point as a
    // return value instead.
    const ax::Vec3 scriptedTwo = read("return cam:unproject({width = 960, height = 640}, {x = 100, y = 200, "
                                      "z = 0.5}, {x = 0, y = 0, z = 0})");
    // Exact equality is fair: 100, 200 and 0.5 have exact float forms, so both sides start from
    // the same input.
    EXPECT_EQ(scriptedOne.x, one.x);
    EXPECT_EQ(scriptedOne.y, one.y);
    EXPECT_EQ(scriptedOne.z, one.z);
    EXPECT_EQ(scriptedTwo.x, two.x);
    EXPECT_EQ(scriptedTwo.y, two.y);
    EXPECT_EQ(scriptedTwo.z, two.z);
}

TEST_F(EngineObjectManualTest, SpritesPolygonInformationAndDefaults)
{
    EXPECT_EQ(eval("return axlua.type(ax.Sprite:create())"), "ax.Sprite");
    // nil reads as the empty name: what the engine gives for "".
    const bool emptyNameGivesSprite = ax::Sprite::create(std::string_view()) != nullptr;
    EXPECT_EQ(eval("return ax.Sprite:create(nil) ~= nil"), emptyNameGivesSprite ? "true" : "false");
    auto* info = new ax::PolygonInfo();
    info->setRect(ax::Rect(1, 2, 3, 4));
    info->setFilename("atlas.png");
    axlua_pushusertype(L, info, "ax.PolygonInfo");
    // Hands the object to Lua's collector, so the test never deletes info and must not touch it
    // once pi is cleared.
    axlua_register_gc(L, -1);
    lua_setglobal(L, "pi");
    EXPECT_EQ(eval("local r = pi.rect return r.x, r.y, r.width, r.height, pi.filename"),
              "1.0|2.0|3.0|4.0|atlas.png");
    eval("pi.rect = {x = 5, y = 6, width = 7, height = 8} pi.filename = 'other.png'");
    EXPECT_EQ(info->getRect().size.width, 7);
    EXPECT_EQ(info->getFilename(), "other.png");
    // The file name changes only if the first assignment raised nothing, so these checks also show
    // that a number in place of a rectangle gives width 0 instead of an error.
    eval("pi.rect = 5 pi.filename = nil");
    EXPECT_EQ(info->getRect().size.width, 0);
    EXPECT_EQ(info->getFilename(), "");
    eval("sp = ax.Sprite:create()");
    EXPECT_EQ(eval("return sp:setPolygonInfo(pi) == sp"), "true");
    EXPECT_EQ(eval("return axlua.type(ax.UserDefault:getInstance())"), "ax.UserDefault");
    // Lua owns the polygon information: collecting its box frees it (checked under asan).
    eval("pi = nil collectgarbage() collectgarbage()");
}

// The batch node keeps its sprites; the table hands them out without a reference of its own.
TEST_F(EngineObjectManualTest, GetDescendantsListsTheSpritesWithoutRetainingThem)
{
    const unsigned char pixels[4 * 4 * 4] = {};
    auto texture = ax::RefPtr<ax::Texture2D>::adopt(new ax::Texture2D());
    ASSERT_TRUE(texture->initWithData(pixels, sizeof pixels, ax::backend::PixelFormat::RGBA8,
                                      ax::backend::PixelFormat::RGBA8, 4, 4));
    ax::RefPtr<ax::SpriteBatchNode> batch(ax::SpriteBatchNode::createWithTexture(texture.get()));
    ASSERT_NE(batch.get(), nullptr);
    ax::Sprite* first = ax::Sprite::createWithTexture(texture.get());
    ax::Sprite* second = ax::Sprite::createWithTexture(texture.get());
    batch->addChild(first);
    batch->addChild(second);
    // Drops the pool's references first; otherwise the count taken next would include references
    // that go away later.
    vorn::test::ManualFixture::drainPoolForTest();
    const unsigned int before = first->getReferenceCount();
    setGlobal("batch", batch.get(), "ax.SpriteBatchNode");
    EXPECT_EQ(eval("local d = batch:getDescendants() return #d, axlua.type(d[1]), axlua.type(d[2])"),
              "2|ax.Sprite|ax.Sprite");
    EXPECT_EQ(first->getReferenceCount(), before);
}

TEST_F(EngineObjectManualTest, NewImageReadsThroughTheRendererAndKeepsItsHandler)
{
    ax::RefPtr<ax::RenderTexture> target(ax::RenderTexture::create(8, 4));
    ASSERT_NE(target.get(), nullptr);
    setGlobal("rt", target.get(), "ax.RenderTexture");
    EXPECT_EQ(
        eval("images = {} weak = setmetatable({}, {__mode = 'k'}) "
             "local h = function(img) images[#images + 1] = img == nil and 'nil' or axlua.type(img) end "
             "weak[h] = true "
             "return select('#', rt:newImage(h))"),
        "0");
    // The default is not eager: the renderer reads (outside a frame at once, else in it).
    director->mainLoop(0.016f);
    // A second frame leaves room for a read that completes late, and for a repeated call, which
    // would add a second word to the list.
    director->mainLoop(0.016f);
    EXPECT_EQ(eval("return table.concat(images, ' ')"), "ax.Image");
    // Unlike the handler of addImageAsync, this one is still held after its call, so its weak
    // entry survives both collections.
    EXPECT_EQ(eval("collectgarbage() collectgarbage() return next(weak) ~= nil"), "true");
    // With true the handler runs before newImage returns, as the same chunk already finds its
    // entry, the second after "ax.Image".
    EXPECT_EQ(eval("rt:newImage(function(img) images[#images + 1] = 'eager' end, true) return images[2]"),
              "eager");
}

} // namespace
