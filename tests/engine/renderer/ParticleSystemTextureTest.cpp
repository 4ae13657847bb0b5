/*
 * Checks where a particle system loaded from a plist gets its texture: from a file named in the
 * plist or from image data embedded in it. SetUp builds a small directory tree with ImageMagick
 * and registers it as a search path, and the tests write their plists into it through a short
 * Python script. Since the images differ in size, the width of the loaded texture tells which one
 * was picked. Damaged data must make create return null and log the stage that failed.
 */
#include "engine/2d/ParticleSystemQuad.h"

#include "engine/base/FileUtils.h"
#include "engine/renderer/Texture2D.h"
#include "tests/support/Command.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;

class ParticleSystemTextureTest : public vorn::test::DirectorGLFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure inside the base SetUp returns from that function alone; the macro makes
        // this one stop too.
        ASSERT_NO_FATAL_FAILURE(DirectorGLFixture::SetUp());
        root = _dir.path() + "particles/";
        // Two images told apart by their width.
        ASSERT_EQ(run("mkdir -p " + shellQuote(root + "effects") + " " + shellQuote(root + "images")), 0);
        ASSERT_EQ(run("convert -size 3x2 xc:red " + shellQuote(root + "effects/fire.png")), 0);
        ASSERT_EQ(run("convert -size 5x2 xc:lime " + shellQuote(root + "images/fire.png")), 0);
        ASSERT_EQ(run("convert -size 4x4 xc:blue " + shellQuote(root + "embedded.png")), 0);
        // The true puts root at the front of the search order, so names such as "a.plist" resolve
        // inside this tree.
        ax::FileUtils::getInstance()->addSearchPath(root, true);
    }

    static int run(const std::string& command) { return runCommand(command + " 2>&1").status; }

    // Writes a particle file with plistlib; extra is Python dict syntax added to the keys.
    int writePlist(const std::string& path, const std::string& extra)
    {
        // The script reads embedded.png into png first, so extra can use that variable, along with
        // base64, gzip and zlib, in its expressions.
        const std::string script = "import plistlib,sys,base64,gzip,zlib\n"
                                   "png=open(sys.argv[2],'rb').read()\n"
                                   "d={'maxParticles':4,'particleLifespan':1.0," +
                                   extra +
                                   "}\n"
                                   "plistlib.dump(d,open(sys.argv[1],'wb'))\n";
        return run("python3 -c " + shellQuote(script) + " " + shellQuote(path) + " " +
                   shellQuote(root + "embedded.png"));
    }

    std::string root;
};

TEST_F(ParticleSystemTextureTest, TextureNamesFollowTheDirectoryOfTheNamePassedIn)
{
    struct Case
    {
        std::string plist;   // as passed to create
        std::string written; // where it is written
        const char* textureName;
        int expectedWidth;
    };
    // Width 3 means effects/fire.png and 5 means images/fire.png. In the first case the plist's
    // own directory replaces "images/", so the effects image wins although images/fire.png exists.
    // In the second the plist name has no directory, so the texture name is looked up as written.
    const Case cases[] = {
        {root + "effects/a.plist", root + "effects/a.plist", "images/fire.png", 3},
        {"a.plist", root + "a.plist", "images/fire.png", 5},
        {root + "effects/b.plist", root + "effects/b.plist", "fire.png", 3},
        {"effects/c.plist", root + "effects/c.plist", "effects/fire.png", 3},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(writePlist(c.written, std::string("'textureFileName':'") + c.textureName + "'"), 0);
        auto* system = ax::ParticleSystemQuad::create(c.plist);
        ASSERT_NE(system, nullptr) << c.plist;
        ASSERT_NE(system->getTexture(), nullptr) << c.plist;
        EXPECT_EQ(system->getTexture()->getPixelsWide(), c.expectedWidth) << c.plist;
    }
}

TEST_F(ParticleSystemTextureTest, EmbeddedImagesInflateFromGzipAndZlib)
{
    const char* encodings[] = {"gzip.compress(png)", "zlib.compress(png)"};
    int n = 0;
    for (const char* encoding : encodings)
    {
        const std::string path = root + "embedded" + std::to_string(n++) + ".plist";
        // The named file doesn't exist, so a texture can come only from the embedded data. The
        // decode call turns the base64 bytes into text, which plistlib stores as a string.
        ASSERT_EQ(
            writePlist(path, std::string("'textureFileName':'nothing-here.png','textureImageData':base64."
                                         "b64encode(") +
                                 encoding + ").decode()"),
            0);
        auto* system = ax::ParticleSystemQuad::create(path);
        ASSERT_NE(system, nullptr) << encoding;
        ASSERT_NE(system->getTexture(), nullptr) << encoding;
        EXPECT_EQ(system->getTexture()->getPixelsWide(), 4);
        EXPECT_EQ(system->getTexture()->getPixelsHigh(), 4);
    }
}

TEST_F(ParticleSystemTextureTest, DamagedEmbeddedDataFailsTheInit)
{
    struct Case
    {
        const char* data;
        const char* logged;
    };
    // Each row passes the stages before its own: the second is valid base64 but not compressed,
    // and the third inflates to bytes that are no image.
    const Case cases[] = {
        {"'textureImageData':'!!!!'", "is not base64"},
        {"'textureImageData':base64.b64encode(b'not compressed at all').decode()", "does not inflate"},
        {"'textureImageData':base64.b64encode(zlib.compress(b'not an image')).decode()", "is not an image"},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        // A new capture for each case keeps an earlier message from satisfying a later check.
        vorn::test::LogCapture log;
        const std::string path = root + "damaged" + std::to_string(n++) + ".plist";
        ASSERT_EQ(writePlist(path, c.data), 0);
        EXPECT_EQ(ax::ParticleSystemQuad::create(path), nullptr) << c.data;
        EXPECT_TRUE(log.contains(c.logged)) << c.data;
    }
}

} // namespace
