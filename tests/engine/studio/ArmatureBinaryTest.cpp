// Armature configurations in the binary form, written from Python's json output by the
// standard-library writer of the binary JSON-era form, against their JSON twins.
#include "engine/studio/ArmatureData.h"
#include "engine/studio/ArmatureDataManager.h"
#include "engine/studio/DataReaderHelper.h"
#include "tests/engine/studio/ArmatureTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{

using axstudio::ArmatureDataManager;
using axstudio::DataReaderHelper;
using vorn::test::ArmatureRecordsText;

// An old file (0.2): durations become indices, a closing copy, unwrapped rotations, colour from
// member 0 of a bone that is an array. Members sit where the binary form reads them by position.
const char* const kOldHero = R"({
  'content_scale': 2,
  'armature_data': [{'strVersion': '0.2', 'version': 0.2, 'name': 'hero', 'bone_data': [
    {'name': 'arm', 'parent': 'body', 'x': 1.5, 'y': -2, 'z': 3, 'kX': 0.25, 'kY': 0.5, 'cX': 2, 'cY': 3,
     'display_data': [
       {'name': 'arm.png', 'displayType': 0, 'skin_data': [{'x': 1, 'y': 2, 'cX': 0.5, 'cY': 1, 'kX': 0, 'kY': 0.75}]},
       {'name': 'ignored', 'displayType': 2, 'plist': 'fx/fire.plist'},
       {'name': 'ghost', 'displayType': 9, 'skin_data': []}]},
    [{'a': 10, 'r': 20, 'g': 30, 'b': 40}]]}],
  'animation_data': [{'name': 'hero', 'mov_data': [
    {'name': 'walk', 'dr': 10, 'sc': 0.5, 'to': 4, 'drTW': 8, 'twE': 2, 'lp': False, 'mov_bone_data': [
      {'name': 'arm', 'dl': 0.25, 'frame_data': [
        {'dr': 3, 'x': 1, 'kX': 3.0, 'fi': 99},
        {'dr': 5, 'kX': -3.0, 'twEP': [0.1, 0.2, 0.3, 0.4], 'evt': 'step', 'bd_src': 770, 'bd_dst': 1,
         'tweenFrame': False, 'dI': 1, 'twE': -1}]}]},
    {'name': 'idle', 'dr': 3, 'sc': 4}]}],
  'texture_data': [{'name': 'arm', 'width': 10, 'height': 12, 'pX': 0.25, 'pY': 0.75,
    'contour_data': [{'vertex': [{'x': 1, 'y': 1}, {'x': 2, 'y': 2}, {'x': 3, 'y': 3}]}]}]
})";

// A current file (1.6): colour objects, frame indices from "fi", no unwrapping. Skins and
// textures name every member, since the two forms default absent ones differently.
const char* const kNewHero = R"({
  'armature_data': [{'strVersion': '1.6', 'version': 1.6, 'name': 'knight', 'bone_data': [
    {'name': 'body', 'x': 4, 'color': {'a': 200, 'r': 10, 'g': 20, 'b': 30},
     'display_data': [{'name': 'body.png', 'displayType': 0, 'skin_data': [{'kX': 0.5, 'x': -1, 'y': 0, 'cX': 1, 'cY': 2, 'kY': 0}]}]},
    {'name': 'head', 'parent': 'body', 'color': {'a': 1, 'r': 2, 'g': 3, 'b': 4}, 'display_data': []}]}],
  'animation_data': [{'name': 'knight', 'mov_data': [
    {'name': 'run', 'dr': 20, 'lp': True, 'twE': 7, 'mov_bone_data': [
      {'name': 'body', 'frame_data': [
        {'fi': 0, 'kX': 3.0, 'color': {'a': 9, 'r': 8, 'g': 7, 'b': 6}, 'tweenFrame': True},
        {'fi': 12, 'kX': -3.0, 'y': 0.5}]},
      {'name': 'head', 'dl': 1.5, 'frame_data': []}]}]}],
  'texture_data': [{'name': 'body', 'width': 32, 'height': 16, 'pX': 0.5, 'pY': 0.25}]
})";

class ArmatureBinaryTest : public vorn::test::ArmatureLoadTest
{
protected:
    // The binary twin of a JSON file, written by the fixture writer with the given flags.
    std::string binaryOf(const std::string& json, const std::string& name, const std::string& flags = "")
    {
        const std::string out = dir.file(name);
        const vorn::test::CommandResult result = vorn::test::runCommand(
            "python3 " + vorn::test::shellQuote(std::string(VORN_FIXTURES_DIR) + "/studio/axon_writer.py") +
            " " + vorn::test::shellQuote(json) + " " + vorn::test::shellQuote(out) + " " + flags + " 2>&1");
        EXPECT_EQ(result.status, 0) << result.output;
        return out;
    }

    // The records of one file alone.
    std::string recordsOf(const std::string& path)
    {
        manager->addArmatureFileInfo(path);
        const std::string text = ArmatureRecordsText::of(*manager);
        manager->removeArmatureFileInfo(path);
        EXPECT_TRUE(manager->getArmatureDatas().empty() && manager->getAnimationDatas().empty()) << path;
        return text;
    }

    // What decodeFromBinary makes of the bytes, as on the worker: the records stay in the result.
    static size_t decodedCount(const std::string& bytes)
    {
        DataReaderHelper::_LoadRequest request;
        DataReaderHelper::_DataInfo dataInfo;
        dataInfo.asyncRequest = &request;
        DataReaderHelper::decodeFromBinary(bytes.data(), bytes.size(), &dataInfo);
        const size_t count = dataInfo.decoded.size();
        for (auto& record : dataInfo.decoded)
            record.data->release();
        return count;
    }
};

TEST_F(ArmatureBinaryTest, TwinsDecodeToTheSameRecords)
{
    struct Row
    {
        const char* name;
        const char* document;
        const char* flags;
    };
    const Row rows[] = {
        {"old", kOldHero, ""},
        {"old_zlib", kOldHero, "--zlib 6"},
        {"new", kNewHero, ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string json =
            vorn::test::writeArmatureJson(dir, std::string(row.name) + ".json", row.document);
        const std::string csb = binaryOf(json, std::string(row.name) + ".csb", row.flags);
        const std::string fromJson = recordsOf(json);
        const std::string fromBinary = recordsOf(csb);
        EXPECT_NE(fromJson.find("frame"), std::string::npos) << fromJson;
        EXPECT_EQ(fromBinary, fromJson);
    }
    // The particle display is named inside the configuration's folder in both forms.
    manager->addArmatureFileInfo(binaryOf(vorn::test::writeArmatureJson(dir, "p.json", kOldHero), "p.csb"));
    EXPECT_EQ(manager->getArmatureData("hero")->getBoneData("arm")->getDisplayData(1)->displayName,
              dir.path() + "fx/fire.plist");
    EXPECT_EQ(manager->getAnimationData("hero")
                  ->getMovement("walk")
                  ->getMovementBoneData("arm")
                  ->getFrameData(1)
                  ->easingParamCount,
              4);
}

TEST_F(ArmatureBinaryTest, DocumentedDifferencesFromTheJsonForm)
{
    // "lp" is true only for the text "1": a true written as "true" loops in JSON only.
    const std::string json = vorn::test::writeArmatureJson(dir, "lp.json", kNewHero);
    manager->addArmatureFileInfo(binaryOf(json, "lp.csb", "--member lp=2:true"));
    EXPECT_FALSE(manager->getAnimationData("knight")->getMovement("run")->loop);
    manager->addArmatureFileInfo(json);
    EXPECT_TRUE(manager->getAnimationData("knight")->getMovement("run")->loop);

    // A scale after the armatures scales only what follows it.
    const std::string late = vorn::test::writeArmatureJson(dir, "late.json", R"({
  'armature_data': [{'strVersion': '', 'version': 1.6, 'name': 'late', 'bone_data': [{'name': 'b', 'x': 3}]}],
  'content_scale': 2,
  'animation_data': [{'name': 'late', 'mov_data': [{'name': 'm', 'mov_bone_data': [
    {'name': 'b', 'frame_data': [{'x': 3}]}]}]}]})");
    manager->addArmatureFileInfo(binaryOf(late, "late.csb"));
    EXPECT_FLOAT_EQ(manager->getArmatureData("late")->getBoneData("b")->x, 3.0f);
    EXPECT_FLOAT_EQ(
        manager->getAnimationData("late")->getMovement("m")->getMovementBoneData("b")->getFrameData(0)->x,
        6.0f);
    manager->addArmatureFileInfo(late);
    EXPECT_FLOAT_EQ(manager->getArmatureData("late")->getBoneData("b")->x, 6.0f);
}

TEST_F(ArmatureBinaryTest, ShortPositionalMembersAreSkipped)
{
    const std::string json = vorn::test::writeArmatureJson(dir, "short.json", R"({
  'armature_data': [
    {'version': 1.6, 'name': 'three', 'bone_data': []},
    {'strVersion': '', 'version': 1.6, 'name': 'four', 'bone_data': [
      {'name': 'b', 'display_data': [
        {'name': 'two', 'displayType': 0},
        {'name': 'first', 'kind': 0, 'displayType': 0},
        {'name': 'ignored', 'displayType': 1, 'x': 0},
        {'name': 'seven', 'displayType': 7, 'skin_data': [{'x': 5}]},
        {'name': 'kept.png', 'displayType': 0, 'skin_data': []}]}]}],
  'texture_data': [{'name': 't', 'contour_data': [
    {'vertex': [{'x': 1, 'y': 2}, {'x': 9}, {'x': 3, 'y': 4}], 'vertex ': [{'x': 0, 'y': 0}]}]}],
  'config_file_path': ['fx/fire.plist', 'missing.png', 'bare']})");
    // Object elements inside arrays carry "KEY[INDEX]" as their value: an armature display's name.
    const std::string csb = binaryOf(json, "short.csb", "--name-elements");
    manager->addArmatureFileInfo(csb);

    EXPECT_EQ(manager->getArmatureData("three"), nullptr) << "fewer than four members";
    axstudio::ArmatureData* four = manager->getArmatureData("four");
    ASSERT_NE(four, nullptr);
    axstudio::BoneData* bone = four->getBoneData("b");
    ASSERT_NE(bone, nullptr);
    ASSERT_EQ(bone->displays.size(), 3u) << "two members, and member 1 not \"displayType\", give none";
    EXPECT_EQ(bone->getDisplayData(0)->displayType, axstudio::DisplayKind::Armature);
    EXPECT_EQ(bone->getDisplayData(0)->displayName, "display_data[2]");
    auto* seven = dynamic_cast<axstudio::SpriteDisplayData*>(bone->getDisplayData(1));
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(static_cast<int>(seven->displayType), 7);
    EXPECT_EQ(seven->displayName, "") << "an unknown type is a sprite without name";
    EXPECT_FLOAT_EQ(seven->imageTransform.x, 0.0f) << "or skin";
    EXPECT_EQ(bone->getDisplayData(2)->displayName, "kept.png");

    axstudio::TextureData* texture = manager->getTextureData("t");
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->contours.size(), 1u);
    EXPECT_EQ(texture->getContourData(0)->vertices, (std::vector<ax::Vec2>{{3, 4}, {1, 2}}))
        << "last to first; a vertex of one member is skipped";

    // The synchronous sheet load checks nothing: the particle plist and the missing sheet are
    // handed on as they are.
    EXPECT_EQ(manager->getRelativeData(csb)->plistFiles,
              (std::vector<std::string>{dir.path() + "fx/fire.plist", dir.path() + "missing.plist",
                                        dir.path() + "bare.plist"}));
}

// The form keeps numbers as text: one past the int range holds at the range's end, where the C
// library's conversion leaves it undefined.
TEST_F(ArmatureBinaryTest, IntegersPastTheIntRangeHoldAtItsEnds)
{
    const std::string json = vorn::test::writeArmatureJson(dir, "range.json", R"({
  'armature_data': [{'strVersion': '1.6', 'version': 1.6, 'name': 'range', 'bone_data': [
    {'name': 'b', 'z': 99999999999,
     'color': {'a': 99999999999, 'r': -99999999999, 'g': 2147483648, 'b': 12}, 'display_data': []}]}]})");
    manager->addArmatureFileInfo(binaryOf(json, "range.csb"));
    ASSERT_NE(manager->getArmatureData("range"), nullptr);
    const axstudio::BoneData* bone = manager->getArmatureData("range")->getBoneData("b");
    ASSERT_NE(bone, nullptr);
    struct Row
    {
        const char* member;
        int32_t value;
        int32_t expected;
    };
    const Row rows[] = {
        {"z", bone->zOrder, INT32_MAX}, {"a", bone->a, INT32_MAX}, {"r", bone->r, INT32_MIN},
        {"g", bone->g, INT32_MAX},      {"b", bone->b, 12},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.value, row.expected) << row.member;
}

TEST_F(ArmatureBinaryTest, DamagedFilesDecodeNothing)
{
    const std::string json = vorn::test::writeArmatureJson(dir, "hero.json", kOldHero);
    for (const char* flags : {"", "--zlib 9"})
    {
        SCOPED_TRACE(flags);
        const std::string good = vorn::test::TempDir::read(binaryOf(json, "hero.csb", flags));
        ASSERT_EQ(decodedCount(good), 3u);
        for (size_t length = 0; length < good.size(); ++length)
            ASSERT_EQ(decodedCount(good.substr(0, length)), 0u) << "cut at " << length;
    }
    // A root that is not an object, and no bytes at all.
    const std::string array =
        vorn::test::writeArmatureJson(dir, "array.json", "[{'texture_data': [{'name': 'a'}]}]");
    EXPECT_EQ(decodedCount(vorn::test::TempDir::read(binaryOf(array, "array.csb"))), 0u);
    DataReaderHelper::_DataInfo dataInfo;
    DataReaderHelper::decodeFromBinary(nullptr, 0, &dataInfo);
    EXPECT_TRUE(dataInfo.decoded.empty());
    manager->addArmatureFileInfo(dir.file("missing.csb"));
    EXPECT_TRUE(manager->getArmatureDatas().empty());
    EXPECT_TRUE(log.contains("AxonLoader::attachBuffer")) << log.text();
}

} // namespace
