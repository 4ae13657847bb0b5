// Armature configurations that claim a lot: long arrays, durations at the int range's end, in the
// JSON and XML forms (the binary form's child counts are one byte, its sizes the loader's own
// tests attack), decoded in a child whose address space is capped; and what armatures, bone
// trees and listeners built from them or edited by scripts could multiply or recurse without
// end, in such a child with a time limit.
#include "engine/studio/Armature.h"
#include "engine/studio/ArmatureAnimation.h"
#include "engine/studio/ArmatureData.h"
#include "engine/studio/ArmatureDataManager.h"
#include "engine/studio/Bone.h"
#include "engine/studio/DecorativeDisplay.h"
#include "engine/studio/DisplayFactory.h"
#include "engine/studio/DisplayManager.h"
#include "tests/engine/studio/ArmaturePlayTestSupport.h"
#include "tests/engine/studio/ArmatureTestData.h"
#include "tests/engine/studio/ArmatureTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{

using axstudio::ArmatureDataManager;

// Fixture for loads that could exhaust memory, time or stack. Each test here runs twice: the
// ordinary run starts the test program again for that one test and judges the result, and the run
// inside the child does the real work. A crash, an endless loop or a lowered address space limit
// therefore ends with the child and leaves the other tests alone. The manager, the temporary
// directory and the log come from the base fixture.
class ArmatureBombTest : public vorn::test::ArmatureLoadTest
{
protected:
    // The variable's presence decides, not its value. Without this check the child would start a
    // child of its own, and so on.
    static bool inChild() { return std::getenv("VORN_ARMATURE_BOMB_CHILD") != nullptr; }
    static void runInChild(const char* test)
    {
        // timeout ends the child after 120 seconds and kills it 5 seconds later if it is still
        // there, so a hang comes back as a non-zero status. The test name is the filter and must
        // match the TEST_F name exactly.
        const auto child = vorn::test::runSelf("VORN_ARMATURE_BOMB_CHILD=1 timeout -k 5 120",
                                               std::string("ArmatureBombTest.") + test);
        EXPECT_EQ(child.status, 0) << child.output;
        // Status 0 alone proves little: a filter that matches no test exits with 0 too, and so
        // does a skipped test. The summary line shows that one test ran and passed.
        EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
    }

    // Finds the track of bone "b" in movement "m", the names the configurations below use. A
    // missing animation or movement gives nullptr, so a load that decoded nothing fails an
    // assertion instead of crashing.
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
    // The name given here repeats the test's own name; a renamed test has to change both, or the
    // child finds nothing to run and the parent fails.
    if (!inChild())
        return runInChild("LongArraysAndHugeDurationsStayWithinTheCap");

    // JSON: two million easing parameters, and old-version frames whose running duration passes
    // the int range.
    std::string params;
    for (int i = 0; i < 2000000; ++i)
        params += i ? ",1" : "1";
    std::string frames;
    // Four frames of 2147483647 each: the second starts at 2147483647, which still fits an int,
    // while the third would start at 4294967294.
    for (int i = 0; i < 4; ++i)
        frames += std::string(i ? "," : "") + "{\"dr\": 2147483647}";
    // Version 0.2 matters: durations are read and summed into frame indices only below 0.3. A
    // fifth frame carries the long easing array, so it also starts past the int range.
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

    // The cap comes after the texts are built and written, so it bears on the decoding and not on
    // the test's own preparation. It is 384 MiB for the whole process, inputs still held included.
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t(384) << 20));
    manager->addArmatureFileInfo(json);
    axstudio::MovementBoneData* jsonTrack = track("json");
    ASSERT_NE(jsonTrack, nullptr);
    // Four long frames, the one with the easing parameters, and the closing copy of the last frame
    // that old versions get: 4 + 1 + 1 = 6.
    ASSERT_EQ(jsonTrack->keyFrames.size(), 6u);
    EXPECT_EQ(jsonTrack->getFrameData(4)->easingParamCount, 2000000);
    EXPECT_EQ(jsonTrack->getFrameData(1)->frameIndex, INT_MAX) << "past the int range: held at its end";
    EXPECT_EQ(jsonTrack->getFrameData(3)->frameIndex, INT_MAX);
    EXPECT_EQ(jsonTrack->getFrameData(5)->frameIndex, INT_MAX);

    manager->addArmatureFileInfo(xml);
    axstudio::MovementBoneData* xmlTrack = track("xml");
    ASSERT_NE(xmlTrack, nullptr);
    // The XML names no version and its track closes with a copy as well: 4 + 1 = 5.
    ASSERT_EQ(xmlTrack->keyFrames.size(), 5u);
    // The track's duration is a float and is not held at the int range's end: it is the full sum,
    // about 8.59e9, while the frame indices below stop at INT_MAX.
    EXPECT_FLOAT_EQ(xmlTrack->duration, 4.0f * 2147483647.0f);
    EXPECT_EQ(xmlTrack->getFrameData(1)->frameIndex, INT_MAX);
    EXPECT_EQ(xmlTrack->getFrameData(3)->frameIndex, INT_MAX);
    EXPECT_EQ(xmlTrack->getFrameData(4)->frameIndex, INT_MAX);
    ASSERT_NE(manager->getTextureData("t"), nullptr);
    EXPECT_EQ(manager->getTextureData("t")->getContourData(0)->vertices.size(), 1000000u);
}

// Configurations whose parse needs more memory than the process has, or more text than the
// reader takes: nothing is decoded, one line says why, and what the decode built is gone.
TEST_F(ArmatureBombTest, AHugeJsonConfigurationFailsItsParse)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator aborts where the capped allocation would fail";
#endif
    // The files are large enough that parsing or decoding them must fail under the cap. The skip
    // above comes first so that neither the parent nor a child does this work under the address
    // sanitizer.
    if (!inChild())
        return runInChild("AHugeJsonConfigurationFailsItsParse");

    // One configuration that must fail: a label for the trace, the file's path, and the complete
    // log line expected for it.
    struct Row
    {
        const char* what;
        std::string file;
        std::string line;
    };
    // Each of the four files also names an armature "a". Its absence after the load shows that a
    // failed decode leaves no part behind, even one that was small enough to fit.
    std::string numbers = "{\"armature_data\": [{\"name\": \"a\"}], \"junk\": [0";
    for (int i = 0; i < 30000000; ++i)
        numbers += ",0";
    numbers += "]}";
    std::string bones = "{\"armature_data\": [{\"name\": \"a\", \"bone_data\": [{}";
    for (int i = 0; i < 3000000; ++i)
        bones += ",{\"name\": \"" + std::to_string(i) + "\"}";
    bones += "]}]}";
    std::string xmlBones = "<skeleton><armatures><armature name=\"a\">";
    for (int i = 0; i < 3000000; ++i)
        xmlBones += "<b name=\"" + std::to_string(i) + "\"/>";
    xmlBones += "</armature></armatures></skeleton>";
    const std::string xmlBonesFile = dir.write("bones.xml", xmlBones);
    xmlBones = std::string();
    const std::string numbersFile = dir.write("numbers.json", numbers);
    // Trailing spaces are valid JSON, so the length is all that is wrong with this file. The text
    // is 45 + 60,000,000 + 2 = 60,000,047 bytes, and 10,485,760 spaces bring it to the 70,485,807
    // the log line quotes, against a bound of 64 MiB.
    const std::string largeFile = dir.write("large.json", numbers + std::string(10 << 20, ' '));
    const std::string bonesFile = dir.write("bones.json", bones);
    const Row rows[] = {
        // 60 MB: 30 million values of 16 bytes, on the parser's stack and again in their array.
        {"thirty million numbers", numbersFile,
         "DataReaderHelper::decodeFromJson: \"" + numbersFile + "\" is not read: out of memory"},
        {"past the reader's bound", largeFile,
         "DataReaderHelper::decodeFromJson: \"" + largeFile +
             "\" is not read: 70485807 bytes, more than the 67108864 a JSON text may have"},
        // 58 MB that parses, but three million bones do not fit.
        {"three million bones", bonesFile,
         "ArmatureDataManager::addArmatureFileInfo: out of memory decoding \"" + bonesFile +
             "\"; nothing of it is loaded"},
        // 50 MB of XML whose document fits, but whose three million bones do not.
        {"three million XML bones", xmlBonesFile,
         "ArmatureDataManager::addArmatureFileInfo: out of memory decoding \"" + xmlBonesFile +
             "\"; nothing of it is loaded"},
    };
    numbers = std::string();
    bones = std::string();
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t(768) << 20));
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        log.clear();
        // Sums what malloc has handed out from its arenas (uordblks) and as separate mappings
        // (hblkhd). Large blocks usually get mappings of their own, so the first number alone
        // could miss a big leak.
        const auto inUse = []
        {
            const struct mallinfo2 heap = mallinfo2();
            return heap.uordblks + heap.hblkhd;
        };
        const size_t before = inUse();
        manager->addArmatureFileInfo(row.file);
        // The allowance of 16 MiB leaves room for small lasting allocations such as log text, yet
        // is far below what a kept document or bone list of these sizes would take.
        EXPECT_LT(inUse(), before + (size_t(16) << 20)) << "a failed decode keeps nothing of what it built";
        EXPECT_EQ(manager->getArmatureData("a"), nullptr);
        EXPECT_EQ(log.count(row.line), 1u) << log.text().substr(0, 2000);
        // Together with the count above, this means the expected line is the whole log: one
        // failure must not report itself at several levels. The log is cleared for each row, and
        // the failure message shows at most 2000 characters of it.
        EXPECT_EQ(log.lines().size(), 1u) << log.text().substr(0, 2000);
    }
    // Memory is back: a small configuration loads.
    manager->addArmatureFileInfo(dir.write("small.json", R"({"armature_data": [{"name": "a"}]})"));
    EXPECT_NE(manager->getArmatureData("a"), nullptr);
}

// Elements of a long array read by position, not by a lookup of the array's name each time: a
// frame of 400,000 members before its 400,000 easing parameters took minutes.
TEST_F(ArmatureBombTest, ALongArrayBesideManyMembersReadsInOnePass)
{
    // No address space cap here: what is tested is time, and the child's 120 second limit is what
    // fails a slow reader.
    if (!inChild())
        return runInChild("ALongArrayBesideManyMembersReadsInOnePass");

    std::string frame = "{";
    // The same name repeated puts 400,000 members ahead of "twEP". A reader that walks the members
    // for every element would make about 400,000 * 400,000 = 1.6e11 steps.
    for (int i = 0; i < 400000; ++i)
        frame += "\"j\": 0, ";
    frame += "\"dr\": 1, \"twEP\": [0.5";
    for (int i = 1; i < 400000; ++i)
        frame += ", 0.5";
    frame += "]}";
    const std::string json = dir.write(
        "members.json", "{\"armature_data\": [{\"name\": \"a\", \"version\": 0.2}], \"animation_data\": "
                        "[{\"name\": \"members\", \"mov_data\": [{\"name\": \"m\", \"mov_bone_data\": "
                        "[{\"name\": \"b\", \"frame_data\": [" +
                            frame + "]}]}]}]}");
    manager->addArmatureFileInfo(json);
    axstudio::MovementBoneData* members = track("members");
    ASSERT_NE(members, nullptr);
    ASSERT_GE(members->keyFrames.size(), 1u);
    EXPECT_EQ(members->getFrameData(0)->easingParamCount, 400000);
    // The last element, at index 399999, shows that the array was read to its end and not just
    // sized.
    EXPECT_FLOAT_EQ(members->getFrameData(0)->easingParams[399999], 0.5f);
}

// Armatures of `bones` bones, each bone showing the armature named by `next` (none when it
// gives an empty name), as one JSON file.
std::string nestedArmatures(int count, int bones, const std::function<std::string(int)>& next)
{
    // Armature i is named "A" followed by i, and its bones "b0", "b1" and so on; a function that
    // returns such a name builds a chain or a ring of armatures.
    std::string armatures;
    std::string animations;
    for (int i = 0; i < count; ++i)
    {
        std::string boneData;
        for (int b = 0; b < bones; ++b)
        {
            // Asked once per bone but with the armature's index, so all bones of one armature show
            // the same thing. An empty name leaves the bone's display list empty, which ends the
            // nest.
            const std::string shown = next(i);
            boneData += std::string(b ? "," : "") + "{\"name\": \"b" + std::to_string(b) +
                        "\", \"display_data\": [" +
                        (shown.empty() ? "" : "{\"name\": \"" + shown + "\", \"displayType\": 1}") + "]}";
        }
        const std::string name = "A" + std::to_string(i);
        armatures +=
            std::string(i ? "," : "") + "{\"name\": \"" + name + "\", \"bone_data\": [" + boneData + "]}";
        animations += std::string(i ? "," : "") + "{\"name\": \"" + name + "\", \"mov_data\": []}";
    }
    return "{\"armature_data\": [" + armatures + "], \"animation_data\": [" + animations + "]}";
}

// Every armature nested in this one, however deep.
size_t nestedCount(const axstudio::Armature* armature)
{
    // Walks every display of every bone, not just the one being shown. The cast gives null for an
    // empty slot or another kind of display, so these add nothing. The recursion ends because the
    // built nest is finite, which the test's bound and ring check ensure.
    size_t count = 0;
    for (const auto& entry : armature->getBoneDic())
        for (axstudio::DecorativeDisplay* slot :
             entry.second->getDisplayManager()->getDecorativeDisplayList())
            if (const auto* nested = dynamic_cast<const axstudio::Armature*>(slot->getDisplay()))
                count += 1 + nestedCount(nested);
    return count;
}

TEST_F(ArmatureBombTest, NestedArmaturesStayWithinTheirBound)
{
    if (!inChild())
        return runInChild("NestedArmaturesStayWithinTheirBound");

    // One nest: its JSON, the number of armatures expected inside "A0", and the log line expected,
    // or nullptr when nothing may be refused.
    struct Row
    {
        const char* what;
        std::string json;
        size_t nested; // SIZE_MAX: cut by the bound
        const char* line;
    };
    // The ring shows A0, A1, A2 and then A0 again. A0's two bones hold two A1, these hold four A2,
    // and the next A0 is refused, hence 2 + 4. The nest that fits is full: 3 + 9 + 27 + 81 = 120.
    const Row rows[] = {
        // 3^12 nested armatures: 2.2 GB unbounded.
        {"twelve levels of three",
         nestedArmatures(12, 3, [](int i) { return i < 11 ? "A" + std::to_string(i + 1) : std::string(); }),
         SIZE_MAX,
         "the nested armatures of armature \"A0\" would build more than 16384 armatures, bones and displays"},
        {"a ring of three", nestedArmatures(3, 2, [](int i) { return "A" + std::to_string((i + 1) % 3); }),
         2 + 4, "armature \"A0\" is not made inside bone \"b0\": it would nest in itself"},
        {"a nest that fits",
         nestedArmatures(5, 3, [](int i) { return i < 4 ? "A" + std::to_string(i + 1) : std::string(); }),
         3 + 9 + 27 + 81, nullptr},
    };
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t(512) << 20));
    int file = 0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        log.clear();
        manager->addArmatureFileInfo(dir.write("nest" + std::to_string(file++) + ".json", row.json));
        axstudio::Armature* armature = axstudio::Armature::create("A0");
        ASSERT_NE(armature, nullptr);
        const size_t nested = nestedCount(armature);
        if (row.nested == SIZE_MAX)
        {
            // The cut nest must still be a sizeable one: the bound stops the growth and does not
            // throw away what was built before. The bound counts bones and displays too, so the
            // armatures alone stay below it.
            EXPECT_GT(nested, 1000u);
            EXPECT_LT(nested, axstudio::DisplayFactory::kMaxNestedBuild);
        }
        else
        {
            EXPECT_EQ(nested, row.nested);
        }
        if (row.nested == SIZE_MAX)
        {
            // Many bones are refused once the bound is reached, but the message appears once for
            // the outermost armature.
            EXPECT_EQ(log.count(row.line), 1u) << "one line for the armature";
        }
        if (row.line)
            EXPECT_TRUE(log.contains(row.line)) << log.text().substr(0, 2000);
        else
            EXPECT_FALSE(log.contains("is not made inside bone")) << log.text().substr(0, 2000);
        armature->update(1.0f / 60);
        // The created armature is in the autorelease pool, so clearing the pool drops it before
        // its data is unloaded. The data has to go as well, because each row names its outermost
        // armature "A0". The file number was already raised, hence file - 1.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        manager->removeArmatureFileInfo(dir.file("nest" + std::to_string(file - 1) + ".json"));
    }
}

// Updates walk the bones from parent to child, so a ring would never end and a very deep chain
// could overflow the stack. Each row attempts such an edit, expects a refusal in the log, and then
// updates the armature.
TEST_F(ArmatureBombTest, ScriptEditsCannotCloseTheBoneTree)
{
    if (!inChild())
        return runInChild("ScriptEditsCannotCloseTheBoneTree");

    ASSERT_TRUE(vorn::test::capAddressSpace(size_t(512) << 20));
    // The tree is a, with b below it and c below b; d is a second root.
    vorn::test::registerArmature("tree", {{"a", "", {}}, {"b", "a", {}}, {"c", "b", {}}, {"d", "", {}}});
    struct Row
    {
        const char* what;
        std::function<void(axstudio::Bone*, axstudio::Bone*, axstudio::Bone*, axstudio::Bone*)> edit;
        const char* line;
    };
    using axstudio::Bone;
    // The first and third rows clear a parent link before the forbidden call. That must not be
    // enough to pass the checks, since the former parent may still list the bone as its child.
    const Row rows[] = {
        {"a child whose parent link was cleared takes its parent",
         [](Bone* a, Bone* b, Bone*, Bone*)
         {
             b->setParentBone(nullptr);
             b->addChildBone(a);
         },
         "Bone::addChildBone: bone \"b\" refuses the child \"a\", which is the bone itself or one of its "
         "ancestors"},
        {"a bone's parent link to a bone below it",
         [](Bone* a, Bone*, Bone* c, Bone*) { a->setParentBone(c); },
         "Bone::setParentBone: bone \"a\" refuses the parent \"c\", which is the bone itself or lies below "
         "it"},
        {"a bone in two child lists",
         [](Bone*, Bone*, Bone* c, Bone* d)
         {
             c->setParentBone(nullptr);
             d->addChildBone(c);
         },
         "Bone::addChildBone: bone \"d\" refuses the child \"c\", which is a child bone of another bone"},
        {"a chain of 100,000 bones",
         [](Bone*, Bone*, Bone* c, Bone*)
         {
             // The loop takes the new bone as the tip even when it was refused, so the edit runs
             // through all 100,000 bones whatever the bound is. The expected text names no bone
             // for the same reason.
             Bone* tip = c;
             for (int i = 0; i < 100000; ++i)
             {
                 Bone* next = Bone::create("n" + std::to_string(i));
                 tip->addChildBone(next);
                 tip = next;
             }
         },
         "which would lie deeper than the tree's bound"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        log.clear();
        // A fresh armature for each row, so that one row's edits cannot affect the next.
        axstudio::Armature* armature = axstudio::Armature::create("tree");
        ASSERT_NE(armature, nullptr);
        row.edit(armature->getBone("a"), armature->getBone("b"), armature->getBone("c"),
                 armature->getBone("d"));
        EXPECT_TRUE(log.contains(row.line)) << log.text().substr(0, 2000);
        // Each update walks a tree: it returns.
        armature->update(1.0f / 60);
        armature->update(1.0f / 60);
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

TEST_F(ArmatureBombTest, AListenerThatPlaysAgainOnEachStart)
{
    if (!inChild())
        return runInChild("AListenerThatPlaysAgainOnEachStart");

    vorn::test::registerArmature("hero", {{"arm", "", {}}});
    vorn::test::addPlayMovement("hero", {.name = "loop",
                                         .duration = 10,
                                         .loop = true,
                                         .tracks = {{"arm", {{.frame = 0}, {.frame = 10, .x = 5}}}}});
    axstudio::Armature* armature = axstudio::Armature::create("hero");
    ASSERT_NE(armature, nullptr);
    axstudio::ArmatureAnimation* animation = armature->getAnimation();
    // One counter per frame. The first belongs to the time before any update, for the start that
    // the outer play call brings.
    std::vector<int> startsByFrame(1, 0);
    animation->setMovementEventCallFunc(
        [&](axstudio::Armature*, axstudio::MovementEventType type, std::string_view)
        {
            if (type != axstudio::MovementEventType::Start)
                return;
            ++startsByFrame.back();
            // Plays from inside the delivery of a start. If play delivered the new start at once,
            // the listener would call itself until the stack ran out.
            animation->play("loop", 0);
        });
    animation->play("loop", 0);
    for (int i = 0; i < 4; ++i)
    {
        // The new counter has to exist before the step, because the listener adds to the last one.
        // Four steps make five counters, each of which must end at 1: more would mean repeated
        // starts within a frame, 0 a lost one.
        startsByFrame.push_back(0);
        vorn::test::stepFrames(armature, 1);
    }
    // Played from outside a delivery, the start comes from play itself; each start the listener
    // asks for comes with the next update.
    EXPECT_EQ(startsByFrame, (std::vector<int>{1, 1, 1, 1, 1}));
    EXPECT_EQ(animation->getCurrentMovementID(), "loop");
}

} // namespace
