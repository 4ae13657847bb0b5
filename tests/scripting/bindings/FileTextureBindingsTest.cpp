// ax.FileUtils, ax.Image, ax.Texture2D and ax.TextureCache from scripts, in a fresh temp
// tree that Python's standard library lays out and checks, with images that ImageMagick
// made. Textures need a GL context and the Director's view.
#include "tests/scripting/bindings/BindingTestSupport.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/renderer/TextureCache.h"
#include "tests/support/BackendGLFixture.h"
#include "tests/support/Command.h"
#include "tests/support/HeadlessGLView.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using vorn::test::BindingState;
using vorn::test::runCommand;
using vorn::test::shellQuote;

// The tree: top/a.txt (with zero bytes), top/sub/b.bin, top/sub/deep/c.txt, an empty folder,
// and a link to a folder outside whose file must survive removeDirectory. map.plist and
// list.plist are plistlib's.
const char* const kTreeWriter = R"(import os, plistlib, sys
root, outside = sys.argv[1], sys.argv[2]
top = os.path.join(root, 'top')
os.makedirs(os.path.join(top, 'sub', 'deep'))
os.makedirs(os.path.join(top, 'empty'))
with open(os.path.join(top, 'a.txt'), 'wb') as f: f.write(b'one\0two')
with open(os.path.join(top, 'sub', 'b.bin'), 'wb') as f: f.write(bytes(range(256)) * 3)
with open(os.path.join(top, 'sub', 'deep', 'c.txt'), 'w') as f: f.write('c')
os.makedirs(outside, exist_ok=True)
with open(os.path.join(outside, 'keep.txt'), 'w') as f: f.write('keep')
os.symlink(outside, os.path.join(top, 'link'))
with open(os.path.join(root, 'map.plist'), 'wb') as f:
    plistlib.dump({'name': 'hero', 'level': 7, 'speed': 1.5, 'alive': True,
                   'bag': ['sword', 'shield'], 'pos': {'x': 3, 'y': 4}}, f)
with open(os.path.join(root, 'list.plist'), 'wb') as f:
    plistlib.dump(['a', 2, {'k': 'v'}], f)
)";

// The listings and sizes that the engine must agree with.
const char* const kTreeLister = R"(import os, sys
top = os.path.join(sys.argv[1], 'top')
walked = []
for here, dirs, files in os.walk(top):
    walked += [os.path.join(here, d) + '/' for d in dirs]
    walked += [os.path.join(here, f) for f in files]
print('walk ' + ' '.join(sorted(walked)))
listed = [os.path.join(top, n) + ('/' if os.path.isdir(os.path.join(top, n)) else '') for n in os.listdir(top)]
print('list ' + ' '.join(sorted(listed)))
print('size %d' % os.path.getsize(os.path.join(top, 'sub', 'b.bin')))
)";

// Reads what the engine wrote back with plistlib, as one line per file.
const char* const kPlistReader = R"(import plistlib, sys
for name in sys.argv[1:]:
    with open(name, 'rb') as f:
        value = plistlib.load(f)
    if isinstance(value, dict):
        print(' '.join('%s=%r' % (k, value[k]) for k in sorted(value)))
    else:
        print(repr(value))
)";

// Gives each test a temp folder that is the engine's resource root and writable path at once, a GL
// context and a Director with a small view. SetUp stores the Python scripts there and lets one of
// them build the file tree; the tests then run Lua chunks in a BindingState of their own and hold
// the results against what Python or ImageMagick says about the same files. FileUtils and the
// Director are process-wide singletons, so they are set up afresh for each test and destroyed
// after it. The Lua state is local to the test body and is therefore gone before TearDown starts.
class FileTextureBindings : public vorn::test::BackendGLFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure inside a called function returns from that function alone; this wrapper
        // makes SetUp stop as well instead of going on without a context.
        ASSERT_NO_FATAL_FAILURE(BackendGLFixture::SetUp());
        dir.write("tree.py", kTreeWriter);
        dir.write("list.py", kTreeLister);
        dir.write("plist.py", kPlistReader);
        dir.write("png.py", vorn::test::kPngPixelReader);
        // The first argument is the root under which top/ is made, the second the folder that the
        // link points to. That folder lies in another temp directory, so it can be reached from
        // the tree through the link alone.
        ASSERT_EQ(runCommand("python3 " + shellQuote(dir.file("tree.py")) + " " + shellQuote(dir.path()) +
                             " " + shellQuote(outside.file("folder")))
                      .status,
                  0);
        // Drops an instance that earlier code may have left with its own search paths; the paths
        // below must be set on the new one, so this comes first.
        ax::FileUtils::destroyInstance();
        // Lets scripts name files relatively, as in 'map.plist' or 'p.png'.
        ax::FileUtils::getInstance()->setDefaultResourceRootPath(dir.path());
        ax::FileUtils::getInstance()->setWritablePath(dir.path());
        vorn::test::HeadlessGLView::attachTo(ax::Director::getInstance(), 32, 32);
    }
    void TearDown() override
    {
        // Releases autoreleased objects while the Director and the context still exist. The rest
        // goes in the reverse order of SetUp: Director, FileUtils, then the base fixture.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::Director::destroyInstance();
        ax::FileUtils::destroyInstance();
        BackendGLFixture::TearDown();
    }

    // Runs one of the scripts stored by SetUp and returns what it printed, including the newline
    // that print adds. The script name is quoted here, but args goes to the shell as it stands, so
    // callers quote their paths themselves. A non-zero exit is a non-fatal failure, because
    // gtest's ASSERT macros need a void function.
    std::string python(const char* script, const std::string& args)
    {
        const auto result = runCommand("python3 " + shellQuote(dir.file(script)) + " " + args);
        EXPECT_EQ(result.status, 0);
        return result.output;
    }

    // An image of the given size in one colour, in the format its name's extension picks.
    void image(const std::string& name, const char* size, const char* colour)
    {
        // On failure this leaves just the helper; the test body goes on and fails again where it
        // uses the picture.
        ASSERT_EQ(runCommand(std::string("convert -size ") + size + " xc:" + colour + " " +
                             shellQuote(dir.file(name)))
                      .status,
                  0);
    }

    // Collects log lines so that a test can check what the engine said when it refused a call.
    vorn::test::LogCapture log;
    vorn::test::TempDir dir;
    // Kept apart from dir, so that removing the tree can harm its file only by following the link.
    vorn::test::TempDir outside;
};

// Lua helpers: sorted(t) joins a list sorted, fu the file utilities, top the tree's folder.
const char* const kPrelude =
    "fu = ax.FileUtils:getInstance() top = fu:getDefaultResourceRootPath() .. 'top/' "
    "function sorted(t) table.sort(t) return table.concat(t, ' ') end ";

// Builds the same three lines in Lua that list.py prints and compares them as one string, so a
// lost entry, an extra one or a folder without its closing slash shows up.
TEST_F(FileTextureBindings, ListingsAndSizesAgreeWithPython)
{
    BindingState state;
    // Both sides sort, because neither promises an order for directory entries. The size arrives
    // as a float, and '%d' accepts it because it is whole: b.bin holds 256 * 3 = 768 bytes.
    const std::string got =
        state.run(std::string(kPrelude) +
                  "local walk = fu:listFilesRecursively(top) "
                  "assert(walk[1] ~= nil and walk[0] == nil) "
                  "local size = fu:getFileSize(top .. 'sub/b.bin') "
                  "assert(math.type(size) == 'float') "
                  "return 'walk ' .. sorted(walk) .. '\\nlist ' .. sorted(fu:listFiles(top)) .. "
                  "'\\nsize ' .. string.format('%d', size) .. '\\n'");
    EXPECT_EQ(got, python("list.py", shellQuote(dir.path())));
    // An empty folder lists as an empty table; a missing one too, without an error.
    EXPECT_EQ(state.run(std::string(kPrelude) + "return #fu:listFilesRecursively(top .. 'empty/') .. ' ' .. "
                                                "#fu:listFiles(top .. 'missing/')"),
              "0 0");
}

// The engine's writers against plistlib, and plistlib's files through the engine's readers.
TEST_F(FileTextureBindings, PropertyListsRoundTripThroughPlistlib)
{
    BindingState state;
    // The three writers take a map, a map through the general call and an array; 'truetruetrue'
    // means that each reported success.
    EXPECT_EQ(
        state.run(
            std::string(kPrelude) +
            "local root = fu:getDefaultResourceRootPath() "
            "local m = {name = 'hero', level = 7, speed = 1.5, alive = true, bag = {'sword', 'shield'}} "
            "return tostring(fu:writeValueMapToFile(m, root .. 'w1.plist')) .. "
            "tostring(fu:writeToFile({a = 'b'}, root .. 'w2.plist')) .. "
            "tostring(fu:writeValueVectorToFile({'x', 2.5, {k = 'v'}}, root .. 'w3.plist'))"),
        "truetruetrue");
    // Python shows level as 7.0: the Lua integer 7 was written as a real number, while strings,
    // booleans and nested arrays keep their kind.
    EXPECT_EQ(python("plist.py", shellQuote(dir.file("w1.plist")) + " " + shellQuote(dir.file("w2.plist")) +
                                     " " + shellQuote(dir.file("w3.plist"))),
              "alive=True bag=['sword', 'shield'] level=7.0 name='hero' speed=1.5\na='b'\n['x', 2.5, {'k': "
              "'v'}]\n");

    // pairs has no fixed order, so show sorts the keys before joining. It calls itself for nested
    // tables and wraps them in braces, which turns the array in 'bag' into {1=sword 2=shield}.
    const char* const reader =
        "function show(m) local keys = {} for k in pairs(m) do keys[#keys + 1] = k end table.sort(keys) "
        "local out = {} for _, k in ipairs(keys) do local v = m[k] if type(v) == 'table' then "
        "v = '{' .. show(v) .. '}' end out[#out + 1] = k .. '=' .. tostring(v) end return table.concat(out, "
        "' ') end ";
    const std::string fromFile =
        state.run(std::string(kPrelude) + reader + "return show(fu:getValueMapFromFile('map.plist'))");
    EXPECT_EQ(fromFile, "alive=true bag={1=sword 2=shield} level=7 name=hero pos={x=3 y=4} speed=1.5");
    // #text is the exact byte count, so parsing from memory has to match parsing from the file.
    EXPECT_EQ(state.run(std::string(kPrelude) + reader +
                        "local text = fu:getStringFromFile('map.plist') "
                        "return show(fu:getValueMapFromData(text, #text))"),
              fromFile);
    // The whole number 2 comes back from the vector reader as the float 2.0, whereas the map
    // reader above gave level as 7.
    EXPECT_EQ(
        state.run(std::string(kPrelude) + reader + "return show(fu:getValueVectorFromFile('list.plist'))"),
        "1=a 2=2.0 3={k=v}");
}

// The size comes from the script: past the string's end, or negative, it is clamped to the
// text, so the parser never reads beyond the Lua string.
TEST_F(FileTextureBindings, ValueMapFromDataClampsTheSizeToTheText)
{
    BindingState state;
    // Each size is a Lua expression pasted into the call. 'hero' means that the full text was
    // parsed, 'nil' that the map came back without the name.
    const char* const cases[][2] = {
        {"#text + 100000", "hero"}, {"#text * 2", "hero"}, {"-1", "nil"},
        {"-2147483648", "nil"},     {"0", "nil"},
    };
    for (const auto& c : cases)
    {
        // Names the size expression in a failure message, since all rounds share the same check.
        SCOPED_TRACE(c[0]);
        // Indexing the result directly needs a table even when nothing was parsed; a nil result
        // would raise an error here instead of giving 'nil'.
        EXPECT_EQ(state.run(std::string(kPrelude) +
                            "local text = fu:getStringFromFile('map.plist') "
                            "return tostring(fu:getValueMapFromData(text, " +
                            c[0] + ").name)"),
                  c[1]);
    }
    // A half property list gives what the engine parsed, with no Lua error.
    EXPECT_EQ(state.run(std::string(kPrelude) + "local text = fu:getStringFromFile('map.plist') "
                                                "return type(fu:getValueMapFromData(text:sub(1, 80), 80))"),
              "table");
}

// Goes from search order through writing and renaming to removal. The removal takes the whole top
// folder, so checks that need the tree must come before it.
TEST_F(FileTextureBindings, SearchPathsWritesRenamesAndRemovals)
{
    BindingState state;
    dir.write("front/only.txt", "front");
    dir.write("back/only.txt", "back");
    // The same name lies in both folders with the folder's name as content, so the text read back
    // tells which path won.
    dir.write("back/both.txt", "back");
    dir.write("front/both.txt", "front");
    // 'back/' is added first, and the true flag puts 'front/' before it. Only the first and last
    // entries are checked, so whatever setSearchPaths({}) leaves between them does not matter.
    EXPECT_EQ(
        state.run(std::string(kPrelude) +
                  "local root = fu:getDefaultResourceRootPath() "
                  "fu:setSearchPaths({}) "
                  "assert(fu:addSearchPath(root .. 'back/') == fu) "
                  "fu:addSearchPath(root .. 'front/', true) "
                  "local paths = fu:getSearchPaths() "
                  "return (paths[1] == root .. 'front/' and paths[#paths] == root .. 'back/' and 'order ' or "
                  "'bad ') .. fu:getStringFromFile(fu:fullPathForFilename('both.txt'))"),
        "order front");
    // Covers both rename forms, two full paths and then a folder with the old and new names: z.bin
    // becomes y.bin, then x.bin. The length 4 shows that the closing zero byte survived too.
    EXPECT_EQ(state.run(std::string(kPrelude) +
                        "local root = fu:getDefaultResourceRootPath() "
                        "assert(fu:writeStringToFile('a\\0b\\0', root .. 'z.bin')) "
                        "local back = fu:getStringFromFile(root .. 'z.bin') "
                        "assert(fu:renameFile(root .. 'z.bin', root .. 'y.bin')) "
                        "assert(fu:renameFile(root, 'y.bin', 'x.bin')) "
                        "return #back .. ' ' .. tostring(fu:isFileExist(root .. 'x.bin')) .. ' ' .. "
                        "tostring(fu:isFileExist(root .. 'y.bin'))"),
              "4 true false");
    // Reads the file without the engine, so a writer and a reader that made the same mistake could
    // not hide it.
    EXPECT_EQ(vorn::test::TempDir::read(dir.file("x.bin")), std::string("a\0b\0", 4));
    // The tree holds a link to an outside folder: removing the tree keeps that folder's file.
    EXPECT_EQ(state.run(std::string(kPrelude) + "return tostring(fu:removeDirectory(top)) .. ' ' .. "
                                                "tostring(fu:isDirectoryExist(top))"),
              "true false");
    // Read by its own path and not through the link, which went away with the tree.
    EXPECT_EQ(vorn::test::TempDir::read(outside.file("folder/keep.txt")), "keep");
    // Missing files: the engine's false and empty results, no Lua error.
    EXPECT_EQ(state.run(std::string(kPrelude) +
                        "return tostring(fu:renameFile('/nowhere/a', '/nowhere/b')) .. ' ' .. "
                        "#fu:getStringFromFile('missing.txt') .. ' ' .. "
                        "tostring(next(fu:getValueMapFromFile('missing.plist')))"),
              "false 0 nil");
    // No value is returned by the prefix rules, so a chained call fails in the script.
    EXPECT_EQ(state.run(std::string(kPrelude) +
                        "return select('#', fu:addPathPrefixMapping('a', 'b')) .. ' ' .. "
                        "select('#', fu:clearPathPrefixMappings())"),
              "0 0");
}

// Boxes fetched before destroyInstance raise the receiver text; getInstance gives a new box.
TEST_F(FileTextureBindings, DestroyInstanceEmptiesTheOldBoxes)
{
    BindingState state;
    // The method is still found on the old box, and only the call raises, because the box no
    // longer leads to an object. The answer false for '/' shows that the new box works; the new
    // instance lacks the paths from SetUp, so the test asks for an absolute one.
    EXPECT_EQ(state.run("old = ax.FileUtils:getInstance() ax.FileUtils:destroyInstance() "
                        "local ok, e = pcall(old.isFileExist, old, 'a') "
                        "local new = ax.FileUtils:getInstance() "
                        "return e .. ' ' .. tostring(new ~= old) .. ' ' .. tostring(new:isFileExist('/'))"),
              "invalid 'cobj' in function 'lua_ax_base_FileUtils_isFileExist' true false");
    // The same rule for a second singleton, so it is not special to FileUtils.
    EXPECT_EQ(state.run("old = ax.ShaderCache:getInstance() ax.ShaderCache:destroyInstance() "
                        "local ok, e = pcall(old.purge, old) "
                        "local new = ax.ShaderCache:getInstance() "
                        "return e .. ' ' .. tostring(new ~= old)"),
              "invalid 'cobj' in function 'lua_ax_base_ShaderCache_purge' true");
}

TEST_F(FileTextureBindings, ImagesAndTexturesFromImageMagickFiles)
{
    // Width and height differ in every picture and no two sizes match, so swapped values or a
    // texture taken from the wrong file would be noticed.
    image("p.png", "24x16", "red");
    image("j.jpg", "20x10", "blue");
    image("w.webp", "12x6", "lime");
    image("b.bmp", "9x7", "white");
    BindingState state;
    for (const char* name : {"p.png", "j.jpg", "w.webp", "b.bmp"})
    {
        SCOPED_TRACE(name);
        // The format string ends without a newline, so the output compares directly with the text
        // that Lua builds.
        const std::string identified =
            runCommand("identify -format '%w %h' " + shellQuote(dir.file(name))).output;
        EXPECT_EQ(state.run(std::string("local i = ax.Image:new() assert(i:initWithImageFile('") + name +
                            "')) return string.format('%d %d', i:getWidth(), i:getHeight())"),
                  identified);
        // Reads the width by index and the height by name, as the size table answers to both. The
        // cache must also return the same texture for the short name it was loaded under.
        const std::string tex = state.run(std::string("local c = ax.Director:getInstance():getTextureCache() "
                                                      "local t = c:addImage('") +
                                          name +
                                          "') local s = t:getContentSizeInPixels() "
                                          "return string.format('%d %d ', s[1], s.height) .. "
                                          "tostring(c:getTextureForKey('" +
                                          name + "') == t)");
        EXPECT_EQ(tex, identified + " true");
    }
    // Saved as PNG, the pixels decode in Python to the colour that was loaded.
    EXPECT_EQ(
        state.run("local i = ax.Image:new() i:initWithImageFile('p.png') "
                  "return tostring(i:saveToFile(ax.FileUtils:getInstance():getWritablePath() .. 'out.png'))"),
        "true");
    EXPECT_EQ(runCommand("identify -format '%w %h' " + shellQuote(dir.file("out.png"))).output, "24 16");
    // PNG keeps colours exactly, so the pixel at 12, 8 in the middle of the 24 x 16 picture must
    // be pure red: 255 0 0.
    EXPECT_EQ(python("png.py", shellQuote(dir.file("out.png")) + " 12 8"), "24 16 255 0 0\n");
    // A truncated PNG: false, no Lua error.
    const std::string png = vorn::test::TempDir::read(dir.file("p.png"));
    // Half of the bytes leaves a file that can be opened but not fully decoded; the image answers
    // false and the cache nil.
    dir.write("cut.png", png.substr(0, png.size() / 2));
    EXPECT_EQ(state.run("return tostring(ax.Image:new():initWithImageFile('cut.png')) .. ' ' .. "
                        "tostring(ax.Director:getInstance():getTextureCache():addImage('cut.png'))"),
              "false nil");
}

TEST_F(FileTextureBindings, CacheKeysWhiteTexturesAndStrings)
{
    image("p.png", "24x16", "red");
    BindingState state;
    // An image can be cached under a free key instead of its file name. The second request for
    // white texture 'g' must return the first one, so it is cached and not built again; its size
    // prints as 2.0x2.0 because the numbers arrive as floats.
    EXPECT_EQ(
        state.run("local c = ax.Director:getInstance():getTextureCache() "
                  "local i = ax.Image:new() i:initWithImageFile('p.png') "
                  "local t = c:addImage(i, 'key') "
                  "local w = c:getWhiteTexture('g', 128) "
                  "local s = w:getContentSize() "
                  "return tostring(c:getTextureForKey('key') == t) .. ' ' .. s[1] .. 'x' .. s[2] .. ' ' .. "
                  "tostring(c:getWhiteTexture('g', 128) == w)"),
        "true 2.0x2.0 true");
    // A table in the key's place raises an error that names the type without a conversion, and
    // pcall hands its text back as e.
    EXPECT_EQ(state.run("local c = ax.Director:getInstance():getTextureCache() "
                        "local i = ax.Image:new() i:initWithImageFile('p.png') "
                        "local ok, e = pcall(c.addImage, c, i, {}) return e"),
              "ax::Data unsupported");
    // Text with a font name and size takes the engine's defaults for the rest.
    EXPECT_EQ(
        state.run("local t = ax.Texture2D:new() return tostring(t:initWithString('Hi', 'Arial', 20)) .. ' ' "
                  ".. tostring(t:getPixelsWide() > 0) .. ' ' .. "
                  "tostring(ax.Texture2D:new():initWithString('Hi', {fontName = 'Arial', fontSize = 12}))"),
        "true true true");
    // A size that no font size can hold is refused by the engine with its line.
    EXPECT_EQ(state.run("return tostring(ax.Texture2D:new():initWithString('Hi', 'Arial', 0/0)) .. ' ' .. "
                        "tostring(ax.Texture2D:new():initWithString('Hi', 'Arial', 1e30))"),
              "false false");
    // Both refused sizes, 0/0 (not a number) and 1e30, can produce this line; finding it once is
    // enough here.
    EXPECT_TRUE(log.contains("Texture2D::initWithString: font size"));
}

} // namespace
