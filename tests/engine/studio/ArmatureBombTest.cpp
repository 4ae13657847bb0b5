// Armature configurations that claim a lot: long arrays, durations at the int range's end, in the
// JSON and XML forms (the binary form's child counts are one byte, its sizes the loader's own
// tests attack), decoded in a child whose address space is capped.
#include "engine/studio/ArmatureData.h"
#include "engine/studio/ArmatureDataManager.h"
#include "tests/engine/studio/ArmatureTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace
{

using axstudio::ArmatureDataManager;

class ArmatureBombTest : public vorn::test::ArmatureLoadTest
{
protected:
    static bool inChild() { return std::getenv("VORN_ARMATURE_BOMB_CHILD") != nullptr; }
    static void runInChild(const char* test)
    {
        const auto child =
            vorn::test::runSelf("VORN_ARMATURE_BOMB_CHILD=1", std::string("ArmatureBombTest.") + test);
        EXPECT_EQ(child.status, 0) << child.output;
        EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
    }

    axstudio::MovementBoneData* track(const char* animation)
    {
        axstudio::AnimationData* data = manager->getAnimationData(animation);
        return data != nullptr && data->getMovement("m") != nullptr
                   ? data->getMovement("m")->getMovementBoneData("b")
                   : nullptr;
    }
};

TEST_F(ArmatureBombTest, LongArraysAndHugeDurationsStayWithinTheCap)
{
    if (!inChild())
        return runInChild("LongArraysAndHugeDurationsStayWithinTheCap");

    // JSON: two million easing parameters, and old-version frames whose running duration passes
    // the int range.
    std::string params;
    for (int i = 0; i < 2000000; ++i)
        params += i ? ",1" : "1";
    std::string frames;
    for (int i = 0; i < 4; ++i)
        frames += std::string(i ? "," : "") + "{\"dr\": 2147483647}";
    const std::string json = dir.write(
        "bomb.json",
        "{\"armature_data\": [{\"name\": \"a\", \"version\": 0.2}], \"animation_data\": [{\"name\": "
        "\"json\", \"mov_data\": [{\"name\": \"m\", \"mov_bone_data\": [{\"name\": \"b\", \"frame_data\": [" +
            frames + ", {\"dr\": 1, \"twEP\": [" + params + "]}]}]}]}]}");

    // XML: the same durations, and a contour of a million vertices.
    std::string xmlFrames;
    for (int i = 0; i < 4; ++i)
        xmlFrames += "<f dr=\"2147483647\"/>";
    std::string vertices;
    for (int i = 0; i < 1000000; ++i)
        vertices += "<con_vt x=\"1\" y=\"2\"/>";
    const std::string xml =
        dir.write("bomb.xml", "<skeleton><animations><animation name=\"xml\"><mov name=\"m\"><b name=\"b\">" +
                                  xmlFrames +
                                  "</b></mov></animation></animations><TextureAtlas><SubTexture "
                                  "name=\"t\"><con>" +
                                  vertices + "</con></SubTexture></TextureAtlas></skeleton>");

    ASSERT_TRUE(vorn::test::capAddressSpace(size_t(384) << 20));
    manager->addArmatureFileInfo(json);
    axstudio::MovementBoneData* jsonTrack = track("json");
    ASSERT_NE(jsonTrack, nullptr);
    ASSERT_EQ(jsonTrack->keyFrames.size(), 6u);
    EXPECT_EQ(jsonTrack->getFrameData(4)->easingParamCount, 2000000);
    EXPECT_EQ(jsonTrack->getFrameData(1)->frameIndex, INT_MAX) << "past the int range: held at its end";
    EXPECT_EQ(jsonTrack->getFrameData(3)->frameIndex, INT_MAX);
    EXPECT_EQ(jsonTrack->getFrameData(5)->frameIndex, INT_MAX);

    manager->addArmatureFileInfo(xml);
    axstudio::MovementBoneData* xmlTrack = track("xml");
    ASSERT_NE(xmlTrack, nullptr);
    ASSERT_EQ(xmlTrack->keyFrames.size(), 5u);
    EXPECT_FLOAT_EQ(xmlTrack->duration, 4.0f * 2147483647.0f);
    EXPECT_EQ(xmlTrack->getFrameData(1)->frameIndex, INT_MAX);
    EXPECT_EQ(xmlTrack->getFrameData(3)->frameIndex, INT_MAX);
    EXPECT_EQ(xmlTrack->getFrameData(4)->frameIndex, INT_MAX);
    ASSERT_NE(manager->getTextureData("t"), nullptr);
    EXPECT_EQ(manager->getTextureData("t")->getContourData(0)->vertices.size(), 1000000u);
}

} // namespace
