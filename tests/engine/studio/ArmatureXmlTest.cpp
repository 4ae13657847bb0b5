// Armature configurations in XML form, loaded synchronously; the expected numbers come from
// Python's math in double precision.
#include "engine/studio/ArmatureData.h"
#include "engine/studio/ArmatureDataManager.h"
#include "engine/studio/DataReaderHelper.h"
#include "tests/engine/studio/ArmatureTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using axstudio::ArmatureDataManager;
using axstudio::FrameData;
using axstudio::MovementBoneData;
using BlendFactor = ax::backend::BlendFactor;

// The float constants of the decoder against double references.
constexpr double kXmlTolerance = 1e-5;

// A skeleton of two bones, "arm" under "body", with a walk whose arm frames are re-expressed
// against the body frame that covers each of them.
const char* const kHeroXml = R"(<?xml version="1.0" encoding="utf-8"?>
<skeleton name="hero" version="1.8">
  <armatures>
    <armature name="hero">
      <b name="body" z="1"><d name="body.png"/></b>
      <b name="arm" parent="body" z="2"><d name="arm.png"/><d name="sword" isArmature="1"/><d isArmature="0"/></b>
      <b><d name="plain"/></b>
    </armature>
  </armatures>
  <animations>
    <animation name="hero">
      <mov name="walk" dr="5" to="4" drTW="10" lp="1" twE="2">
        <b name="body" sc="1.5" dl="3">
          <f x="10" y="20" kX="90" kY="-45" cX="2" cY="0.5" dr="2" z="1" twE="NaN" bd="8" dI="1" twR="0.5"
             mov="swing" sd="step.wav" sdE="hit.wav" tweenFrame="false">
            <colorTransform aM="50"/>
          </f>
          <f x="30" y="5" kX="10" kY="20" dr="3" twE="5" bd="3"><colorTransform a="20" aM="10" r="0" rM="100" g="50" bM="-30"/></f>
        </b>
        <b name="arm" dl="0.5">
          <f x="15" y="25" kX="30" kY="30" dr="1"/>
          <f x="16" y="-4" kX="-20" kY="45" dr="2" bd="5"/>
          <f x="-3" y="8" kX="5" kY="-5" dr="2" twE=""/>
        </b>
        <b name="body" dl="-1"><f x="99" dr="7"/></b>
        <tail name="after" dl="-1"><f x="1" dr="1"/></tail>
      </mov>
      <mov name="spin" lp="0" twE="3">
        <b name="body"><f kX="170" dr="1"/><f kX="-170" dr="1"/></b>
      </mov>
    </animation>
  </animations>
  <TextureAtlas>
    <SubTexture name="body" width="100" height="50" pX="25" pY="10">
      <con><con_vt x="1" y="2"/><con_vt x="3" y="-4"/></con>
      <con><con_vt x="5"/></con>
    </SubTexture>
    <SubTexture name="flat" width="0" height="0" pX="3" pY="4"/>
    <SubTexture name="wide" width="8" pX="2" pY="4"/>
  </TextureAtlas>
</skeleton>
)";

// Adds reference values computed by Python to the loading fixture. The tests write XML into the
// fixture's folder, load it through its data manager and compare the decoded records with literals
// or with these references.
class ArmatureXmlTest : public vorn::test::ArmatureLoadTest
{
protected:
    // Named numbers printed by a Python script as "name value" lines.
    std::map<std::string, double> python(const std::string& body)
    {
        // The body is pasted in at top level, so its statements must start in the first column.
        // Each call overwrites the same script file, which is fine because the script has finished
        // before the call returns.
        const std::string script = dir.write("reference.py", "import math\n" + body);
        const vorn::test::CommandResult result =
            vorn::test::runCommand("python3 " + vorn::test::shellQuote(script) + " 2>&1");
        EXPECT_EQ(result.status, 0) << result.output;
        std::map<std::string, double> values;
        std::istringstream in(result.output);
        std::string name;
        double value = 0;
        // Pairs are split at any white space, so one print may give several: "a2 45 r2 254" fills
        // two entries. Reading stops at the first pair that does not fit. The tests look names up
        // with at(), so a missing one throws instead of reading as 0.
        while (in >> name >> value)
            values[name] = value;
        return values;
    }
};

// Walks the whole result of one load: bones and displays, movements, tracks and frames, then
// textures. Pointers and sizes that later lines depend on are mostly checked with ASSERT, which
// ends the test before they are used.
TEST_F(ArmatureXmlTest, DecodesTheToolsRows)
{
    manager->addArmatureFileInfo(dir.write("hero.xml", kHeroXml));
    // Colours are a percentage times 2.55 plus a base, cut to an integer. A missing base counts as
    // 100 and a missing percentage as 0. The cut matters for r2: 100 * 2.55 falls just below 255
    // in double precision, so the reference is 254.
    const auto ref = python(R"(
r = 0.017453292
print('halfpi', math.pi / 2)
print('kY', -45 * math.pi / 180)
print('alpha', int(50 * 2.55 + 100))
print('a2', int(10 * 2.55 + 20), 'r2', int(100 * 2.55 + 0), 'g2', int(0 * 2.55 + 50), 'b2', int(-30 * 2.55 + 100))
print('pivotX', 25 / 100, 'pivotY', (50 - 10) / 50)
print('spin0', 170 * math.pi / 180 - 2 * math.pi, 'spin1', -170 * math.pi / 180)
)");

    axstudio::ArmatureData* armature = manager->getArmatureData("hero");
    ASSERT_NE(armature, nullptr);
    EXPECT_EQ(armature->bones.size(), 3u);
    axstudio::BoneData* arm = armature->getBoneData("arm");
    ASSERT_NE(arm, nullptr);
    EXPECT_EQ(arm->parentName, "body");
    EXPECT_EQ(arm->zOrder, 2);
    // The three rows cover the attribute absent, "1" and "0": just "1" makes an armature display,
    // so its mere presence must not decide the kind.
    ASSERT_EQ(arm->displays.size(), 3u);
    EXPECT_EQ(arm->getDisplayData(0)->displayType, axstudio::DisplayKind::Sprite);
    EXPECT_EQ(arm->getDisplayData(0)->displayName, "arm.png");
    EXPECT_EQ(arm->getDisplayData(1)->displayType, axstudio::DisplayKind::Armature);
    EXPECT_EQ(arm->getDisplayData(1)->displayName, "sword");
    EXPECT_EQ(arm->getDisplayData(2)->displayType, axstudio::DisplayKind::Sprite) << "isArmature 0";
    EXPECT_EQ(armature->getBoneData("body")->parentName, "");
    ASSERT_NE(armature->getBoneData(""), nullptr) << "a bone without a name is named \"\"";

    axstudio::AnimationData* animation = manager->getAnimationData("hero");
    ASSERT_NE(animation, nullptr);
    // Movements are listed in file order; sorted by name, "spin" would come first.
    EXPECT_EQ(animation->movementOrder, (std::vector<std::string>{"walk", "spin"}));
    axstudio::MovementData* walk = animation->getMovement("walk");
    EXPECT_EQ(walk->duration, 5);
    EXPECT_EQ(walk->transitionFrames, 4);
    EXPECT_EQ(walk->passFrames, 10);
    EXPECT_TRUE(walk->loop);
    EXPECT_EQ(walk->tweenEasing, 3) << "the tool's 2 is stored as 3";
    axstudio::MovementData* spin = animation->getMovement("spin");
    EXPECT_FALSE(spin->loop);
    // An easing of 3 is kept, so the inputs 2 and 3 end up with the same stored value.
    EXPECT_EQ(spin->tweenEasing, 3);

    // The second "body" is skipped; the element after it is taken whatever its name.
    EXPECT_EQ(walk->boneTracks.size(), 3u);
    ASSERT_NE(walk->getMovementBoneData("after"), nullptr);

    // The values below also show which "body" was kept. The second one has a delay of -1 and a
    // single frame at x 99, so had it replaced the first, the delay, the frame count and x would
    // all differ.
    MovementBoneData* body = walk->getMovementBoneData("body");
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->scale, 1.5f);
    EXPECT_FLOAT_EQ(body->delay, 2.0f) << "a positive delay is stored minus 1";
    // The track's duration is the sum of its frames', here 2 + 3.
    EXPECT_FLOAT_EQ(body->duration, 5.0f);
    // Two frames are in the file and a third is added at the end. Start positions add up the
    // durations before them: 0, then 2, then 2 + 3 = 5 for the closing copy.
    ASSERT_EQ(body->keyFrames.size(), 3u);
    FrameData* f0 = body->getFrameData(0);
    FrameData* f1 = body->getFrameData(1);
    FrameData* f2 = body->getFrameData(2);
    EXPECT_EQ(f0->frameIndex, 0);
    EXPECT_EQ(f1->frameIndex, 2);
    EXPECT_EQ(f2->frameIndex, 5) << "the copy of the last frame closes the track";
    EXPECT_EQ(f2->duration, f1->duration);
    EXPECT_FLOAT_EQ(f2->x, f1->x);

    EXPECT_FLOAT_EQ(f0->x, 10.0f);
    EXPECT_FLOAT_EQ(f0->y, 20.0f) << "a bone without parent keeps its y";
    // For a bone without a parent both skews are simply turned from degrees to radians, with no
    // change of sign. The next frame is less than half a turn away, so unwrapping leaves them
    // alone too.
    EXPECT_NEAR(f0->skewX, ref.at("halfpi"), kXmlTolerance);
    EXPECT_NEAR(f0->skewY, ref.at("kY"), kXmlTolerance);
    EXPECT_FLOAT_EQ(f0->scaleX, 2.0f);
    EXPECT_FLOAT_EQ(f0->scaleY, 0.5f);
    EXPECT_EQ(f0->duration, 2);
    EXPECT_EQ(f0->zOrder, 1);
    EXPECT_EQ(f0->displayIndex, 1);
    EXPECT_FLOAT_EQ(f0->extraTurns, 0.5f);
    EXPECT_EQ(f0->tweenEasing, 0) << "NaN is linear";
    // The attribute is spelled "false" here, not "0", so the word itself has to be understood.
    EXPECT_FALSE(f0->interpolated);
    EXPECT_EQ(f0->movementName, "swing");
    EXPECT_EQ(f0->soundName, "step.wav");
    EXPECT_EQ(f0->soundEffectName, "hit.wav");
    // The "bd" number picks a pair of blend factors. This test pins 8 here, 3 on the next frame, 5
    // on an arm frame, and the destination factor used when the attribute is absent.
    EXPECT_EQ(f0->blendFunc.src, BlendFactor::SRC_ALPHA);
    EXPECT_EQ(f0->blendFunc.dst, BlendFactor::ONE);
    EXPECT_TRUE(f0->colorEnabled);
    EXPECT_EQ(f0->a, static_cast<int>(ref.at("alpha")));
    // The literal guards the reference formula itself: 50 * 2.55 + 100 is 227.5 and is cut, not
    // rounded. Red, green and blue have neither base nor percentage in this frame and stay at 100.
    EXPECT_EQ(f0->a, 227);
    EXPECT_EQ(f0->r, 100);
    EXPECT_EQ(f0->g, 100);
    EXPECT_EQ(f0->b, 100);

    EXPECT_EQ(f1->tweenEasing, 5);
    EXPECT_EQ(f1->blendFunc.src, BlendFactor::DST_COLOR);
    EXPECT_EQ(f1->blendFunc.dst, BlendFactor::ONE_MINUS_SRC_ALPHA);
    // Alpha is 10 * 2.55 + 20 = 45.5, cut to 45. Green has a base but no percentage and stays 50;
    // blue has a percentage but no base, so -30 * 2.55 + 100 = 23.5 becomes 23.
    EXPECT_EQ(f1->a, static_cast<int>(ref.at("a2")));
    EXPECT_EQ(f1->r, static_cast<int>(ref.at("r2")));
    EXPECT_EQ(f1->g, static_cast<int>(ref.at("g2")));
    EXPECT_EQ(f1->b, static_cast<int>(ref.at("b2")));

    MovementBoneData* armTrack = walk->getMovementBoneData("arm");
    ASSERT_NE(armTrack, nullptr);
    EXPECT_FLOAT_EQ(armTrack->delay, -0.5f) << "a delay of 0.5 is stored minus 1";
    ASSERT_EQ(armTrack->keyFrames.size(), 4u);
    EXPECT_EQ(armTrack->getFrameData(1)->blendFunc.src, BlendFactor::ONE);
    EXPECT_EQ(armTrack->getFrameData(1)->blendFunc.dst, BlendFactor::ONE_MINUS_SRC_COLOR);
    EXPECT_EQ(armTrack->getFrameData(2)->tweenEasing, 0) << "an empty easing keeps the default";
    // The colour flag comes from a colorTransform element, which this frame does not have.
    EXPECT_FALSE(armTrack->getFrameData(0)->colorEnabled);
    EXPECT_EQ(armTrack->getFrameData(0)->blendFunc.dst, BlendFactor::ONE_MINUS_SRC_ALPHA) << "no \"bd\"";
    // Negative delays are kept as they are. With 3 stored as 2 and 0.5 stored as -0.5, this shows
    // that the subtraction depends on the sign and not on the size.
    EXPECT_FLOAT_EQ(walk->getMovementBoneData("after")->delay, -1.0f);

    // Rotations unwrap whatever the version: 170 degrees then -170 becomes 170 - 360 then -170.
    MovementBoneData* spinBody = spin->getMovementBoneData("body");
    ASSERT_EQ(spinBody->keyFrames.size(), 3u);
    // The first frame becomes -190 degrees, which leaves a step of 20 degrees to the second.
    // Without unwrapping, a tween would turn 340 degrees the other way.
    EXPECT_NEAR(spinBody->getFrameData(0)->skewX, ref.at("spin0"), kXmlTolerance);
    EXPECT_NEAR(spinBody->getFrameData(1)->skewX, ref.at("spin1"), kXmlTolerance);

    axstudio::TextureData* texture = manager->getTextureData("body");
    ASSERT_NE(texture, nullptr);
    EXPECT_FLOAT_EQ(texture->width, 100.0f);
    EXPECT_FLOAT_EQ(texture->height, 50.0f);
    // Pivots are stored as fractions of the size, with y measured from the opposite edge: 25 / 100
    // = 0.25 and (50 - 10) / 50 = 0.8.
    EXPECT_NEAR(texture->pivotX, ref.at("pivotX"), kXmlTolerance);
    EXPECT_NEAR(texture->pivotY, ref.at("pivotY"), kXmlTolerance);
    ASSERT_EQ(texture->contours.size(), 2u);
    EXPECT_EQ(texture->getContourData(0)->vertices, (std::vector<ax::Vec2>{{1, -2}, {3, 4}}))
        << "y changes sign";
    // This vertex has no y attribute in the file and reads as 0.
    EXPECT_EQ(texture->getContourData(1)->vertices, (std::vector<ax::Vec2>{{5, 0}}));
}

// Each frame of a child bone is re-expressed against the parent frame covering its start, with the
// parent's y and skew y negated.
TEST_F(ArmatureXmlTest, ChildFramesAreRelativeToTheCoveringParentFrame)
{
    manager->addArmatureFileInfo(dir.write("hero.xml", kHeroXml));
    // The last number of an arm row is the index of the body frame that covers its start. Arm
    // frames start at 0, 1 and 3, while body frames cover 0 to 2 and 2 to 5, which gives 0, 0 and
    // 1. The reference matrix uses a scale of 1 although the first body frame is scaled by 2 and
    // 0.5, so the parent's scale must not reach the child.
    const auto ref = python(R"(
r = math.pi / 180
def matrix(x, y, kx, ky, sx, sy):
    return (math.cos(ky) * sx, math.sin(ky) * sx, math.sin(kx) * sy, math.cos(kx) * sy, x, y)
def concat(t1, t2):
    a1, b1, c1, d1, x1, y1 = t1
    a2, b2, c2, d2, x2, y2 = t2
    return (a1 * a2 + b1 * c2, a1 * b2 + b1 * d2, c1 * a2 + d1 * c2, c1 * b2 + d1 * d2,
            x1 * a2 + y1 * c2 + x2, x1 * b2 + y1 * d2 + y2)
def invert(t):
    a, b, c, d, x, y = t
    k = 1 / (a * d - b * c)
    return (k * d, -k * b, -k * c, k * a, k * (c * y - d * x), k * (b * x - a * y))
def node(m):
    a, b, c, d, tx, ty = m
    return (tx, ty, -(math.atan2(d, c) - math.pi / 2), math.atan2(b, a), math.hypot(a, b), math.hypot(c, d))
body = [(10, 20, 90, -45), (30, 5, 10, 20)]
arm = [(15, 25, 30, 30, 0), (16, -4, -20, 45, 0), (-3, 8, 5, -5, 1)]
out = []
for x, y, kx, ky, parent in arm:
    px, py, pkx, pky = body[parent]
    reference = matrix(px, -py, pkx * r, -pky * r, 1, 1)
    out.append(node(concat(matrix(x, y, kx * r, ky * r, 1, 1), invert(reference))))
# The frames as unwrapped: from the last down, a step past half a turn moves the earlier skew.
for i in range(len(out) - 1, 0, -1):
    prev, cur = list(out[i - 1]), out[i]
    for k in (2, 3):
        if cur[k] - prev[k] < -math.pi:
            prev[k] -= 2 * math.pi
        elif cur[k] - prev[k] > math.pi:
            prev[k] += 2 * math.pi
    out[i - 1] = tuple(prev)
for i, n in enumerate(out):
    for k, v in enumerate(n):
        print('f%d_%d' % (i, k), v)
)");
    MovementBoneData* track =
        manager->getAnimationData("hero")->getMovement("walk")->getMovementBoneData("arm");
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(track->keyFrames.size(), 4u);
    // The fourth frame is the closing copy; its position is checked further down.
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE("frame " + std::to_string(i));
        const FrameData* f = track->getFrameData(i);
        // The order must match the tuple that node() returns in the script, since the key is built
        // from the position: "f1_2" is the skewX of frame 1.
        const float got[6] = {f->x, f->y, f->skewX, f->skewY, f->scaleX, f->scaleY};
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(got[k], ref.at("f" + std::to_string(i) + "_" + std::to_string(k)), 1e-3)
                << "field " << k;
    }
    // The arm's durations are 1, 2 and 2, so its frames start at 0, 1 and 3 and the copy closes
    // the track at 5.
    EXPECT_EQ(track->getFrameData(0)->frameIndex, 0);
    EXPECT_EQ(track->getFrameData(1)->frameIndex, 1);
    EXPECT_EQ(track->getFrameData(2)->frameIndex, 3);
    EXPECT_EQ(track->getFrameData(3)->frameIndex, 5);
}

// The file carries both sets of attributes with different values, so reading the wrong set cannot
// pass. No armature is loaded here, hence the frame is not re-expressed against a parent.
TEST_F(ArmatureXmlTest, FormatTwoReadsTheEnginesOwnAttributes)
{
    manager->addArmatureFileInfo(dir.write("v2.xml", R"(<skeleton version="2.0">
  <animations><animation name="v2"><mov name="m"><b name="b">
    <f x="1" y="2" axon_x="7" axon_y="-8" dr="1"/>
  </b></mov></animation></animations>
  <TextureAtlas><SubTexture name="t" width="10" height="20" pX="1" pY="1" axon_pX="5" axon_pY="15"/></TextureAtlas>
</skeleton>)"));
    const FrameData* f =
        manager->getAnimationData("v2")->getMovement("m")->getMovementBoneData("b")->getFrameData(0);
    EXPECT_FLOAT_EQ(f->x, 7.0f);
    EXPECT_FLOAT_EQ(f->y, -8.0f);
    const axstudio::TextureData* t = manager->getTextureData("t");
    // 5 / 10 gives 0.5 and (20 - 15) / 20 gives 0.25. The plain pX and pY of 1 would give 0.1 and
    // 0.95.
    EXPECT_FLOAT_EQ(t->pivotX, 0.5f);
    EXPECT_FLOAT_EQ(t->pivotY, 0.25f);
}

// Three bad inputs go into the same data manager one after another. The armature map is checked
// before the later loads, while the log is searched for the message of the file in question.
TEST_F(ArmatureXmlTest, BadInputDecodesWhatTheRulesGive)
{
    // Unparsable: nothing, one line naming the file.
    const std::string broken = dir.write("broken.xml", "<skeleton><armatures><armature name=\"x\">");
    manager->addArmatureFileInfo(broken);
    // The armature's opening tag is complete, yet nothing of it may be kept, because the document
    // as a whole does not parse.
    EXPECT_TRUE(manager->getArmatureDatas().empty());
    EXPECT_TRUE(log.contains("DataReaderHelper::decodeFromXml: can't parse \"" + broken + "\""))
        << log.text();
    // A file that does not exist is reported with the same message as one that does not parse, so
    // the path is what tells the two apart.
    manager->addArmatureFileInfo(dir.file("missing.xml"));
    EXPECT_TRUE(
        log.contains("DataReaderHelper::decodeFromXml: can't parse \"" + dir.file("missing.xml") + "\""))
        << log.text();

    // Attributes that do not parse read 0; sizes of 0 keep the centre pivot; an animation whose
    // armature is not loaded has no parent frames, so its frames stay as read.
    manager->addArmatureFileInfo(dir.write("odd.xml", R"(<skeleton version="x">
  <animations><animation name="ghost"><mov name="m" dr="many" lp="no"><b name="child" dl="soon">
    <f x="abc" y="5" kX="ninety" dr="2"/><f x="1" y="2" dr="z"/>
  </b><b name="parent"><f x="100" y="100" kX="45" dr="9"/></b></mov></animation></animations>
  <TextureAtlas>
    <SubTexture name="flat" width="0" height="0" pX="3" pY="4"/>
    <SubTexture name="wide" width="8" pX="2" pY="4"/>
    <SubTexture name="tall" height="4" pX="2" pY="1"/>
  </TextureAtlas>
</skeleton>)"));
    axstudio::MovementData* m = manager->getAnimationData("ghost")->getMovement("m");
    EXPECT_EQ(m->duration, 0);
    EXPECT_FALSE(m->loop);
    MovementBoneData* child = m->getMovementBoneData("child");
    // The unreadable delay becomes 0, and 0 is not positive, so nothing is subtracted from it.
    EXPECT_FLOAT_EQ(child->delay, 0.0f);
    ASSERT_EQ(child->keyFrames.size(), 3u);
    // One unreadable attribute does not affect its neighbours: x falls back to 0 while y keeps its
    // 5.
    EXPECT_FLOAT_EQ(child->getFrameData(0)->x, 0.0f);
    EXPECT_FLOAT_EQ(child->getFrameData(0)->y, 5.0f);
    EXPECT_FLOAT_EQ(child->getFrameData(0)->skewX, 0.0f);
    EXPECT_EQ(child->getFrameData(1)->duration, 0);
    // The second frame starts at 2 and has a duration of 0, so the closing copy lands on the same
    // position.
    EXPECT_EQ(child->getFrameData(2)->frameIndex, 2);

    const axstudio::TextureData* flat = manager->getTextureData("flat");
    EXPECT_FLOAT_EQ(flat->pivotX, 0.5f);
    EXPECT_FLOAT_EQ(flat->pivotY, 0.5f);
    const axstudio::TextureData* wide = manager->getTextureData("wide");
    // The axes are treated separately: 2 / 8 gives 0.25 for x, while y has no height to be divided
    // by and stays at the centre. "tall" is the reverse case, with (4 - 1) / 4 = 0.75.
    EXPECT_FLOAT_EQ(wide->pivotX, 0.25f);
    EXPECT_FLOAT_EQ(wide->pivotY, 0.5f) << "no height";
    const axstudio::TextureData* tall = manager->getTextureData("tall");
    EXPECT_FLOAT_EQ(tall->pivotX, 0.5f) << "no width";
    EXPECT_FLOAT_EQ(tall->pivotY, 0.75f);
}

// Numbers past the int range hold at its ends: a colour percentage that scales past it, and an
// easing past it (an undefined conversion each, which the sanitizers report).
TEST_F(ArmatureXmlTest, NumbersPastTheIntRangeHoldAtItsEnds)
{
    // Alpha and red leave the range through the multiplication, about 5.5 billion on either side.
    // Green leaves it through the sum, since its base is already the largest int and 100 * 2.55 is
    // added. Blue stays inside and shows that ordinary values are not disturbed.
    manager->addArmatureFileInfo(dir.write("range.xml", R"(<skeleton version="1.8">
  <animations><animation name="range"><mov name="m" twE="99999999999"><b name="b">
    <f dr="1" twE="-99999999999"><colorTransform aM="2147483647" rM="-2147483648" g="2147483647" gM="100" bM="40" b="3"/></f>
  </b></mov></animation></animations>
</skeleton>)"));
    axstudio::MovementData* m = manager->getAnimationData("range")->getMovement("m");
    EXPECT_EQ(m->tweenEasing, INT32_MAX);
    const FrameData* frame = m->getMovementBoneData("b")->getFrameData(0);
    EXPECT_EQ(frame->tweenEasing, INT32_MIN);
    // The channel's name goes into the failure message, because the values alone would not tell
    // which row failed.
    struct Row
    {
        const char* channel;
        int32_t value;
        int32_t expected;
    };
    const Row rows[] = {
        {"a", frame->a, INT32_MAX},
        {"r", frame->r, INT32_MIN},
        {"g", frame->g, INT32_MAX},
        {"b", frame->b, 105}, // 40 * 2.55 + 3, truncated
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.value, row.expected) << row.channel;
}

// The armature of the same file is found before the data manager's: a second file may hold
// another "hero" whose bones have no parents.
TEST_F(ArmatureXmlTest, AnimationsUseTheArmatureLoadedLast)
{
    // Order is the point of this test: the first file makes "arm" a child of "body", and the
    // second then brings an armature of the same name without parents.
    manager->addArmatureFileInfo(dir.write("hero.xml", kHeroXml));
    manager->addArmatureFileInfo(dir.write("flat.xml", R"(<skeleton>
  <armatures><armature name="hero"><b name="arm"/><b name="body"/></armature></armatures>
  <animations><animation name="hero"><mov name="walk">
    <b name="body"><f x="10" y="20" dr="2"/></b><b name="arm"><f x="15" y="25" dr="1"/></b>
  </mov></animation></animations>
</skeleton>)"));
    // The arm's first frame is at 15, 25 in both files, so the values would change only if the
    // parent link of the first armature were still applied.
    const FrameData* f =
        manager->getAnimationData("hero")->getMovement("walk")->getMovementBoneData("arm")->getFrameData(0);
    EXPECT_FLOAT_EQ(f->x, 15.0f) << "no parent in the armature loaded last";
    EXPECT_FLOAT_EQ(f->y, 25.0f);
}

} // namespace
