/*
 * Builds small skeletal armatures, draws them through the director and checks where and how their
 * parts appear. SetUp runs the embedded Python script, which writes the sheet, particle and
 * configuration files and prints the skin corners worked out independently of the engine; it then
 * parses those corners and loads the files into the shared data manager. The tests create
 * armatures by name from that manager, add them to the scene or a batch node, draw frames and then
 * read quads, window pixels, blend settings or the log. The manager and the sprite frame cache
 * outlive a single test, so TearDown empties both before the base fixture closes down.
 */
#include "engine/2d/ParticleSystemQuad.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Renderer.h"
#include "engine/studio/Armature.h"
#include "engine/studio/ArmatureAnimation.h"
#include "engine/studio/ArmatureDataManager.h"
#include "engine/studio/BatchNode.h"
#include "engine/studio/Bone.h"
#include "engine/studio/DisplayManager.h"
#include "engine/studio/Skin.h"
#include "tests/engine/studio/ArmatureTestData.h"
#include "tests/support/Command.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using axstudio::Armature;
using axstudio::ArmatureDataManager;
using axstudio::Bone;
using axstudio::Skin;

// An Adwaita icon with a large opaque area; the sheet cuts two frames from it.
constexpr const char* kSheetImage = "/usr/share/icons/Adwaita/48x48/legacy/address-book-new.png";

// Writes the sheet (plistlib), the configuration (json) and a particle file, and prints the
// skin quads that the bone and skin formulas give, before rounding: one line a skin,
// "armature bone" and the x, y of the bottom-left, bottom-right, top-left, top-right corners.
constexpr const char* kFixtureScript = R"PY(
import json, math, plistlib, shutil, sys
out = sys.argv[1]
shutil.copy(sys.argv[2], out + '/sheet.png')
sheet_frames = {'body.png': (0, 0, 48, 48), 'arm.png': (8, 4, 24, 40)}
plist = {'frames': {}, 'metadata': {'format': 2, 'textureFileName': 'sheet.png', 'size': '{48,48}'}}
for name, (x, y, w, h) in sheet_frames.items():
    plist['frames'][name] = {'frame': '{{%d,%d},{%d,%d}}' % (x, y, w, h), 'offset': '{0,0}',
                             'rotated': False, 'sourceColorRect': '{{0,0},{%d,%d}}' % (w, h),
                             'sourceSize': '{%d,%d}' % (w, h)}
with open(out + '/sheet.plist', 'wb') as f:
    plistlib.dump(plist, f)
particle = {'maxParticles': 4, 'duration': -1, 'emitterType': 0, 'particleLifespan': 1,
            'speed': 0, 'angle': 0, 'startParticleSize': 4, 'finishParticleSize': 4,
            'startColorAlpha': 1, 'startColorRed': 1, 'blendFuncSource': 770, 'blendFuncDestination': 1,
            'textureFileName': 'sheet.png'}
with open(out + '/spark.plist', 'wb') as f:
    plistlib.dump(particle, f)

def node(x=0, y=0, kx=0, ky=0, cx=1, cy=1):
    return {'x': x, 'y': y, 'kX': kx, 'kY': ky, 'cX': cx, 'cY': cy}
# Armature "two" (0.3): bone data, skin data and first key frames.
two_bones = {'body': (None, node(20, 16, 0, 0, 1, 1), 'body.png', node(2, 3, 0, 0, 1, 1)),
             'arm': ('body', node(6, 4, 0.2, -0.2, 1, 1), 'arm.png', node(1, -2, 0.3, 0.3, 0.8, 1.2))}
two_frames = {'body': node(2, 1, 0.1, -0.1, 0.9, 1.1), 'arm': node(3, 2, 0.4, 0.5, 0.75, 0.5)}
# Armature "three" (0.2): the skin takes the bone data; the world is the tween's.
three_bones = {'tip': ('mid', node(2, 1, 0.1, 0.1, 0.5, 0.5), 'arm.png', node()),
               'mid': ('root', node(-3, 2, -0.2, 0.3, 0.5, 0.75), 'body.png', node()),
               'root': (None, node(4, 5, 0, 0, 0.5, 0.5), 'arm.png', node())}
three_frames = {'root': node(30, 24, 0.2, -0.2, 1, 1), 'mid': node(6, -4, 0.1, 0.1, 1, 1),
                'tip': node(-2, 8, -0.3, 0.3, 1, 1)}

def armature(name, version, bones, frames):
    data = []
    for bone, (parent, rest, display, skin) in bones.items():
        entry = dict(rest, name=bone, z={'body': 0, 'arm': 1}.get(bone, 0),
                     display_data=[{'displayType': 0, 'name': display, 'skin_data': [skin]}])
        if parent:
            entry['parent'] = parent
        data.append(entry)
    tracks = [{'name': b, 'frame_data': [dict(f, dI=0, fi=0)]} for b, f in frames.items()]
    return ({'name': name, 'version': version, 'bone_data': data},
            {'name': name, 'mov_data': [{'name': 'stand', 'dr': 1, 'mov_bone_data': tracks}]})
rider = ({'name': 'rider', 'version': 0.3, 'bone_data': [
            dict(node(10, 5), name='seat', display_data=[{'displayType': 1, 'name': 'two'}]),
            dict(node(7, 9, 0.5, -0.5, 2, 2), name='fx', display_data=[
                {'displayType': 2, 'name': 'spark', 'plist': 'spark.plist'}])]},
         {'name': 'rider', 'mov_data': [{'name': 'ride', 'mov_bone_data': [
            {'name': 'seat', 'frame_data': [dict(node(), dI=0)]},
            {'name': 'fx', 'frame_data': [dict(node(), dI=0)]}]}]})
a2, m2 = armature('two', 0.3, two_bones, two_frames)
a3, m3 = armature('three', 0.2, three_bones, three_frames)
# Armature "walker" (0.3) plays "walk" once: key frames 0, 5 and 10 a bone, each span linear
# but the hip's second, which eases quad-out (type 5); 11 frames, a pass of 10.
walker_bones = {'hip': (None, node(24, 20, 0, 0, 1, 1), 'body.png', node(0, 0, 0, 0, 1, 1)),
                'leg': ('hip', node(4, -6, 0.1, -0.1, 1, 1), 'arm.png', node(1, 1, 0.2, 0.2, 0.9, 1.1))}
walker_keys = {'hip': [(0, node(), 0), (5, node(4, 2, 0.2, -0.2, 1.1, 0.9), 5), (10, node(8, 0), 0)],
               'leg': [(0, node(), 0), (5, node(-2, 3, 0.4, 0.3, 0.8, 1.2), 0), (10, node(1, 1, -0.2, -0.1), 0)]}
walker = ({'name': 'walker', 'version': 0.3, 'bone_data': [
              dict(rest, name=bone, z=z, display_data=[{'displayType': 0, 'name': display, 'skin_data': [skin]}],
                   **({'parent': parent} if parent else {}))
              for z, (bone, (parent, rest, display, skin)) in enumerate(walker_bones.items())]},
          {'name': 'walker', 'mov_data': [{'name': 'walk', 'dr': 11, 'drTW': 10, 'lp': False, 'to': 0,
              'mov_bone_data': [{'name': b, 'frame_data': [dict(v, dI=0, fi=i, twE=e) for i, v, e in keys]}
                                for b, keys in walker_keys.items()]}]})
with open(out + '/hero.json', 'w') as f:
    json.dump({'armature_data': [a2, a3, rider[0], walker[0]],
               'animation_data': [m2, m3, rider[1], walker[1]]}, f)
def tween_at(keys, played):  # the bone's tween values at a played frame of the pass
    if played >= keys[-1][0]:
        return dict(keys[-1][1])
    for (f0, v0, easing), (f1, v1, _) in zip(keys, keys[1:]):
        if f0 <= played < f1:
            t = (played - f0) / (f1 - f0)
            if easing == 5:
                t = -t * (t - 2)
            return {k: v0[k] + (v1[k] - v0[k]) * t for k in v0}

def matrix(n):  # the bone's node data to a, b, c, d, tx, ty
    if n['kX'] == -n['kY']:
        s, c = math.sin(n['kX']), math.cos(n['kX'])
        return [n['cX'] * c, -n['cX'] * s, n['cY'] * s, n['cY'] * c, n['x'], n['y']]
    return [math.cos(n['kY']) * n['cX'], math.sin(n['kY']) * n['cX'], math.sin(n['kX']) * n['cY'],
            math.cos(n['kX']) * n['cY'], n['x'], n['y']]
def product(p, q):  # p after q
    return [p[0] * q[0] + p[2] * q[1], p[1] * q[0] + p[3] * q[1], p[0] * q[2] + p[2] * q[3],
            p[1] * q[2] + p[3] * q[3], p[0] * q[4] + p[2] * q[5] + p[4], p[1] * q[4] + p[3] * q[5] + p[5]]
def skin_matrix(n, anchor):  # the node transform of the skin from its skin data
    rx, ry = n['kX'] * 57.29578, -n['kY'] * 57.29578
    cx, sx = math.cos(-math.radians(rx)), math.sin(-math.radians(rx))
    cy, sy = math.cos(-math.radians(ry)), math.sin(-math.radians(ry))
    m = [cy * n['cX'], sy * n['cX'], -sx * n['cY'], cx * n['cY']]
    return m + [n['x'] - anchor[0] * m[0] - anchor[1] * m[2], n['y'] - anchor[0] * m[1] - anchor[1] * m[3]]
def world(name, version, bones, frames):
    parent, rest, _, _ = bones[name]
    w = dict(frames[name])
    if version >= 0.3:
        for k in w:
            w[k] += rest[k]
        w['cX'] -= 1
        w['cY'] -= 1
    if parent:
        pw, pm = world(parent, version, bones, frames)
        x, y = w['x'], w['y']
        w['x'] = x * pm[0] + y * pm[2] + pw['x']
        w['y'] = x * pm[1] + y * pm[3] + pw['y']
        w['cX'] *= pw['cX']; w['cY'] *= pw['cY']; w['kX'] += pw['kX']; w['kY'] += pw['kY']
    return w, matrix(w)
for name, version, bones, frames in (('two', 0.3, two_bones, two_frames), ('three', 0.2, three_bones, three_frames)):
    for bone, (parent, rest, display, skin) in bones.items():
        _, m = world(bone, version, bones, frames)
        fx, fy, w, h = sheet_frames[display]
        t = product(m, skin_matrix(skin if version >= 0.3 else rest, (w * 0.5, h * 0.5)))
        corners = [(0, 0), (w, 0), (0, h), (w, h)]
        print(name, bone, ' '.join('%.6f %.6f' % (t[0] * x + t[2] * y + t[4], t[1] * x + t[3] * y + t[5])
                                   for x, y in corners))
for played in (0, 3, 5, 8, 10):
    frames = {b: tween_at(keys, played) for b, keys in walker_keys.items()}
    for bone, (parent, rest, display, skin) in walker_bones.items():
        _, m = world(bone, 0.3, walker_bones, frames)
        fx, fy, w, h = sheet_frames[display]
        t = product(m, skin_matrix(skin, (w * 0.5, h * 0.5)))
        corners = [(0, 0), (w, 0), (0, h), (w, h)]
        print('walker@%d' % played, bone, ' '.join('%.6f %.6f' % (t[0] * x + t[2] * y + t[4],
                                                                  t[1] * x + t[3] * y + t[5]) for x, y in corners))
)PY";

// The corners of one skin as the script printed them, before rounding; expectQuad applies the
// rounding when it compares.
struct ExpectedQuad
{
    // Pairs of x and y, so corner i has its x at i * 2 and its y at i * 2 + 1. The y of the
    // top-left corner, which is corner 2, is at index 5.
    float corners[8];
};

// Supplies the loaded armatures and the table of expected corners. Keys have the form "two/arm",
// or "walker@5/leg" for a pose taken during play.
class ArmatureDrawTest : public vorn::test::DirectorGLFixture
{
protected:
    void SetUp() override
    {
        // A failed ASSERT only leaves the function it stands in, so this wrapper is needed to stop
        // here when the base set-up fails.
        ASSERT_NO_FATAL_FAILURE(DirectorGLFixture::SetUp());
        // The configuration names spark.plist without a directory; with the temporary directory on
        // the search path such bare names can be found.
        ax::FileUtils::getInstance()->addSearchPath(_dir.path());
        const std::string script = _dir.write("fixture.py", kFixtureScript);
        // The script takes the output directory first and the source image second. Both are
        // quoted, so a space in a path does not split an argument.
        const vorn::test::CommandResult result = vorn::test::runCommand(
            "python3 " + vorn::test::shellQuote(script) + " " + vorn::test::shellQuote(_dir.path()) + " " +
            vorn::test::shellQuote(kSheetImage));
        ASSERT_EQ(result.status, 0) << result.output;
        // A line holds two names and eight numbers. A missing or malformed number puts the stream
        // into the failed state, which the check after the loop over the corners catches.
        for (const std::string& line : vorn::test::splitLines(result.output))
        {
            std::istringstream in(line);
            std::string armature, bone;
            ExpectedQuad quad{};
            in >> armature >> bone;
            for (float& v : quad.corners)
                in >> v;
            ASSERT_FALSE(in.fail()) << line;
            expected[armature + "/" + bone] = quad;
        }
        // Two skins of "two", three of "three" and two of "walker" in five poses: 2 + 3 + 2 * 5 =
        // 15. Adding a bone or a pose to the script changes this number.
        ASSERT_EQ(expected.size(), 15u) << result.output;
        // The unloading test passes the same hero.json path to removeArmatureFileInfo, so the two
        // calls have to agree on it.
        ArmatureDataManager::getInstance()->addArmatureFileInfo(
            _dir.file("sheet.png"), _dir.file("sheet.plist"), _dir.file("hero.json"));
    }
    void TearDown() override
    {
        // Armature data and sprite frames are held by singletons; left in place, they would be
        // found by name in the next test.
        ArmatureDataManager::destroyInstance();
        ax::SpriteFrameCache::getInstance()->removeSpriteFrames();
        DirectorGLFixture::TearDown();
    }

    // The quad's corners in the order of the expectation: bottom left, bottom right, top
    // left, top right.
    static std::vector<ax::Vec2> cornersOf(const Skin* skin)
    {
        // The quad stores its vertices as top left, bottom left, top right, bottom right, hence
        // the indices 1, 3, 0, 2 for the order the script prints.
        const auto& v = skin->getQuad().vertices;
        return {{v[1].position.x, v[1].position.y},
                {v[3].position.x, v[3].position.y},
                {v[0].position.x, v[0].position.y},
                {v[2].position.x, v[2].position.y}};
    }

    // `pose` names the expectation when it is not the armature's name.
    void expectQuad(const Armature* armature, const std::string& boneName,
                    ax::Vec2 shift = ax::Vec2(0.0f, 0.0f), const std::string& pose = "")
    {
        // With no pose the armature's own name is used, so a child armature built from "two" is
        // looked up as "two/body" even when it sits inside another armature.
        const std::string key = (pose.empty() ? armature->getName() : pose) + "/" + boneName;
        Bone* bone = armature->getBone(boneName);
        // A failed ASSERT here ends this helper only; the calling test goes on with its next bone.
        ASSERT_NE(bone, nullptr) << key;
        auto* skin = dynamic_cast<Skin*>(bone->getDisplayRenderNode());
        ASSERT_NE(skin, nullptr) << key;
        const std::vector<ax::Vec2> corners = cornersOf(skin);
        // at() throws for an unknown key, so a misspelt bone or pose fails the test instead of
        // adding a quad of zeros.
        const ExpectedQuad& quad = expected.at(key);
        for (int i = 0; i < 4; ++i)
        {
            for (int axis = 0; axis < 2; ++axis)
            {
                // The shift moves the unrounded corner, because the engine's rounding is applied
                // to the final position.
                const float raw = quad.corners[i * 2 + axis] + (axis == 0 ? shift.x : shift.y);
                const float actual = axis == 0 ? corners[i].x : corners[i].y;
                // Rounded up; a raw value within 1e-3 of a whole number may round either way
                // in single precision.
                const float nearest = std::round(raw);
                // A raw 12.3 must come out as 13. A raw 12.0004 would give 13 by ceil, but single
                // precision may land on or just under 12 and give 12, so both are accepted.
                if (std::fabs(raw - nearest) < 1e-3f)
                    EXPECT_TRUE(actual == nearest || actual == nearest + 1.0f) << key << " corner " << i;
                else
                    EXPECT_EQ(actual, std::ceil(raw)) << key << " corner " << i << " axis " << axis;
            }
        }
    }

    // Filled by SetUp and only read afterwards.
    std::map<std::string, ExpectedQuad> expected;
    // As a member it exists before SetUp runs, so it is already there while the files are being
    // loaded.
    vorn::test::LogCapture log;
};

// The two armatures cover the two rule sets of the script. For "two", version 0.3, the bone data
// is added to the key frame and the skin has data of its own. For "three", version 0.2, the key
// frame alone places the bone and the bone data serves as the skin data.
TEST_F(ArmatureDrawTest, SkinQuadsFollowTheBoneAndSkinFormulas)
{
    for (const char* name : {"two", "three"})
    {
        Armature* armature = Armature::create(name);
        ASSERT_NE(armature, nullptr) << name;
        _scene->addChild(armature);
        // An update of zero seconds applies the pose without moving time on; the quads are read
        // after the frame has been drawn.
        armature->update(0.0f);
        frame();
        // Picks the entries whose key begins with the armature's name. The slash is part of the
        // prefix, so a longer name with the same beginning would not match.
        for (const auto& entry : expected)
            if (entry.first.rfind(std::string(name) + "/", 0) == 0)
                expectQuad(armature, entry.first.substr(entry.first.find('/') + 1));
        armature->removeFromParent();
    }
}

TEST_F(ArmatureDrawTest, APlayedMovementPlacesEverySkinByTheTweenFormulas)
{
    frame();
    Armature* walker = Armature::create("walker");
    ASSERT_NE(walker, nullptr);
    _scene->addChild(walker);
    // Stepped by hand, one update a frame of play.
    walker->unscheduleUpdate();
    walker->getAnimation()->play("walk");
    // Counts updates over the whole test and is not reset between poses: the loop runs 0, 3, 2, 3
    // and 2 updates, ten in total.
    int played = 0;
    // Frames 0, 5 and 10 are key frames, 3 and 8 lie between them. At 3 the hip's t is 0.6, so its
    // x is 24 + 4 * 0.6 = 26.4. At 8 t is 0.6 again but eased to -0.6 * (0.6 - 2) = 0.84, so x is
    // 24 + 4 + 4 * 0.84 = 31.36.
    for (int at : {0, 3, 5, 8, 10})
    {
        for (; played < at; ++played)
            walker->update(1.0f / 60.0f);
        // Draws the pose just reached. With the armature's own update unscheduled, this does not
        // also advance the movement.
        frame();
        for (const char* bone : {"hip", "leg"})
            expectQuad(walker, bone, ax::Vec2(0.0f, 0.0f), "walker@" + std::to_string(at));
    }
    // The movement does not loop and a pass is ten frames long, so the tenth update ends it.
    EXPECT_TRUE(walker->getAnimation()->isComplete());
    walker->removeFromParent();
}

// Compares colours instead of coordinates: texels of the source image are mapped through the
// skin's corners to a window pixel, which has to show about the same colour. This catches wrong
// texture coordinates or a flipped image, which the corner checks cannot see.
TEST_F(ArmatureDrawTest, TheWindowShowsEachSkinWhereItsQuadIs)
{
    ax::Image sheet;
    ASSERT_TRUE(sheet.initWithImageFile(kSheetImage));
    Armature* armature = Armature::create("two");
    ASSERT_NE(armature, nullptr);
    _scene->addChild(armature);
    struct Frame
    {
        const char* bone;
        int x, y, w, h;
    };
    // These rectangles repeat sheet_frames in the script and have to be changed together with it.
    for (const Frame& f : {Frame{"body", 0, 0, 48, 48}, Frame{"arm", 8, 4, 24, 40}})
    {
        // One skin at a time, so that nothing covers it.
        for (const auto& entry : armature->getBoneDic())
            entry.second->getDisplayManager()->setVisible(entry.first == f.bone);
        frame();
        const std::vector<uint8_t> window = windowPixels();
        auto* skin = static_cast<Skin*>(armature->getBone(f.bone)->getDisplayRenderNode());
        const std::vector<ax::Vec2> q = cornersOf(skin);
        int checked = 0, wrong = 0;
        // Starting at 3 and stopping 3 short of the edge keeps the 5 by 5 neighbourhood below
        // within the frame: the lowest index it reads is 3 - 2 = 1. The step of 2 thins out the
        // samples.
        for (int v = 3; v < f.h - 3; v += 2)
            for (int u = 3; u < f.w - 3; u += 2)
            {
                // Sheet rows run top first; the frame's v grows upward on screen.
                const int sx = f.x + u, sy = f.y + (f.h - 1 - v);
                // For the arm, with y 4 and height 40, v = 3 reads sheet row 4 + (40 - 1 - 3) =
                // 40, which is near the bottom of the frame.
                const ax::Color4B c = vorn::test::pixelAt(sheet.pixelData(), 48, sx, sy);
                // Only opaque texels whose neighbours up to two away differ by 6 or less are used.
                // Near an edge in the picture, filtering and the rounded corners could mix in
                // another colour and say nothing about placement.
                bool flat = c.a == 255;
                for (int dy = -2; dy <= 2 && flat; ++dy)
                    for (int dx = -2; dx <= 2 && flat; ++dx)
                        flat = vorn::test::near(vorn::test::pixelAt(sheet.pixelData(), 48, sx + dx, sy + dy),
                                                c, 6);
                if (!flat)
                    continue;
                // Half a texel is added to aim at the centre: u = 3 in a frame 24 wide gives 3.5 /
                // 24, about 0.146 of the way along.
                const float s = (u + 0.5f) / f.w, t = (v + 0.5f) / f.h;
                // Starts at the bottom-left corner and goes along the bottom and left edges. Three
                // corners are enough, as a skin's transform keeps the quad a parallelogram apart
                // from the rounding.
                const ax::Vec2 p = q[0] + (q[1] - q[0]) * s + (q[2] - q[0]) * t;
                // floor is needed before the cast: a plain cast would turn -0.5 into 0 and let a
                // point outside the window through the next check.
                const int wx = static_cast<int>(std::floor(p.x)), wy = static_cast<int>(std::floor(p.y));
                // Parts of the skin outside the window are left out of both counters.
                if (wx < 0 || wy < 0 || wx >= kWindowSize || wy >= kWindowSize)
                    continue;
                ++checked;
                // A rotated, scaled skin samples between texels: a few steps either way.
                const ax::Color4B seen =
                    vorn::test::pixelAt(window.data(), kWindowSize, wx, kWindowSize - 1 - wy);
                // The window's alpha is replaced by 255, the alpha of the chosen texels, so that
                // only the colour decides.
                if (!vorn::test::near(ax::Color4B(seen.r, seen.g, seen.b, 255), c, 40))
                    ++wrong;
            }
        // Without this a skin that is entirely off the window, or has no flat texels, would pass
        // with nothing compared.
        EXPECT_GT(checked, 10) << f.bone;
        // Integer division rounds the allowance down: of 57 samples at most 5 may be wrong.
        EXPECT_LE(wrong, checked / 10) << f.bone << ": " << wrong << " of " << checked;
    }
    armature->removeFromParent();
}

TEST_F(ArmatureDrawTest, ChildArmaturesAndParticlesArePlacedByTheirBone)
{
    Armature* rider = Armature::create("rider");
    ASSERT_NE(rider, nullptr);
    _scene->addChild(rider);
    frame();
    // The seat's key frame has scale 1 and its bone data has scale 1, which under the 0.3 rule
    // makes 1 + 1 - 1 = 1. With no skew either, only the offset remains.
    Bone* seat = rider->getBone("seat");
    // The configuration gives the seat a display of type 1 named "two", so its render node is a
    // whole armature and not a skin.
    auto* child = dynamic_cast<Armature*>(seat->getDisplayRenderNode());
    ASSERT_NE(child, nullptr);
    // The link is held on both sides, from bone to child and from child to bone, and the two have
    // to agree.
    EXPECT_EQ(seat->getChildArmature(), child);
    EXPECT_EQ(child->getParentBone(), seat);
    // The seat is a translation by (10, 5): the child's skins move with it.
    expectQuad(child, "body", ax::Vec2(10.0f, 5.0f));
    expectQuad(child, "arm", ax::Vec2(10.0f, 5.0f));

    Bone* fx = rider->getBone("fx");
    auto* spark = dynamic_cast<ax::ParticleSystemQuad*>(fx->getDisplayRenderNode());
    // The log goes into the message because a particle file that cannot be loaded would show up
    // here as a missing node.
    ASSERT_NE(spark, nullptr) << log.text();
    // The particle system is a child of the armature, not of the bone, so its position below is in
    // the rider's space.
    EXPECT_EQ(spark->getParent(), rider);
    // The key frame adds nothing to the position, so the bone data's 7 and 9 remain.
    EXPECT_NEAR(spark->getPositionX(), 7.0f, 1e-4);
    EXPECT_NEAR(spark->getPositionY(), 9.0f, 1e-4);
    EXPECT_NEAR(spark->getScaleX(), 2.0f, 1e-5) << "0.3: the key frame's 1 and the bone's 2, less 1";
    for (int i = 0; i < 3; ++i)
        frame();
    // What a script still holds when the armature goes no longer points back at it.
    fx->retain();
    // The bone and the particle system are read after the rider has gone, so the test needs
    // references of its own to keep them alive.
    spark->retain();
    rider->removeFromParent();
    // Drops references still waiting in the autorelease pool, so that the rider does not outlive
    // the removal when the back pointers are checked.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(fx->getArmature(), nullptr);
    EXPECT_EQ(spark->getParent(), nullptr);
    spark->release();
    fx->release();
}

// The order of choice is the bone's own blend, then the armature's own, then the default that
// suits the texture. The premultiplied blend counts as "not set" on both levels.
TEST_F(ArmatureDrawTest, SkinsDrawWithTheBlendTheArmatureChooses)
{
    // The two frames differ in name and in the last argument alone, and with default blends that
    // is what sends "plain" to the straight blend and "ready" to the premultiplied one.
    vorn::test::addSolidFrame("plain.png", 4, 4, ax::Color4B(255, 255, 255, 255), false);
    vorn::test::addSolidFrame("ready.png", 4, 4, ax::Color4B(255, 255, 255, 255), true);
    vorn::test::registerArmature("blend", {{"plain", "", {"plain.png"}}, {"ready", "", {"ready.png"}}});
    Armature* armature = Armature::create("blend");
    ASSERT_NE(armature, nullptr);
    // No movement is played that would pick a display, and skinOf needs a render node, so display
    // 0 is chosen by hand for both bones.
    for (const auto& entry : armature->getBoneDic())
        entry.second->changeDisplayWithIndex(0, false);
    _scene->addChild(armature);
    const ax::BlendFunc straight{ax::backend::BlendFactor::SRC_ALPHA,
                                 ax::backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
    const ax::BlendFunc premultiplied{ax::backend::BlendFactor::ONE,
                                      ax::backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
    const ax::BlendFunc additive{ax::backend::BlendFactor::ONE, ax::backend::BlendFactor::ONE};
    // Casts without a check, so it may be used only for bones that show a sprite display.
    auto skinOf = [&](const char* bone)
    { return static_cast<Skin*>(armature->getBone(bone)->getDisplayRenderNode()); };
    struct Row
    {
        const char* what;
        ax::BlendFunc armatureBlend;
        ax::BlendFunc boneBlend;
        ax::BlendFunc plain;
        ax::BlendFunc ready;
    };
    // In the last row the bone's additive blend wins over the armature's premultiplied one. In the
    // second the bone has the default, so the armature's additive blend reaches both skins.
    const Row rows[] = {
        {"default blends", premultiplied, premultiplied, straight, premultiplied},
        {"the armature's own blend", additive, premultiplied, additive, additive},
        {"the bone's own blend wins", premultiplied, additive, additive, additive},
    };
    for (const Row& row : rows)
    {
        armature->setBlendFunc(row.armatureBlend);
        for (const auto& entry : armature->getBoneDic())
            entry.second->setBlendFunc(row.boneBlend);
        // The blend is settled while drawing, so the frame has to come after both setters and
        // before the checks.
        frame();
        EXPECT_EQ(skinOf("plain")->getBlendFunc(), row.plain) << row.what;
        EXPECT_EQ(skinOf("ready")->getBlendFunc(), row.ready) << row.what;
        // The queued draw command must carry the same blend as the skin, since the command is what
        // reaches the renderer.
        EXPECT_EQ(skinOf("plain")->getQuadCommand().getBlendType(), row.plain) << row.what;
    }
    armature->removeFromParent();
}

// Armatures and sprites are mixed because a switch between them, or an armature as the last child,
// is where a group could stay open.
TEST_F(ArmatureDrawTest, TheBatchNodeClosesEveryGroupItOpens)
{
    struct Row
    {
        const char* what;
        std::vector<char> children; // 'a' an armature, 's' a sprite
    };
    const Row rows[] = {
        {"armature, sprite, armature", {'a', 's', 'a'}},
        {"ending on an armature", {'s', 'a', 'a'}},
        {"sprites only", {'s', 's'}},
    };
    ax::Renderer* renderer = _director->getRenderer();
    for (const Row& row : rows)
    {
        axstudio::BatchNode* batch = axstudio::BatchNode::create();
        _scene->addChild(batch);
        for (char kind : row.children)
        {
            if (kind == 'a')
            {
                Armature* armature = Armature::create("two");
                batch->addChild(armature);
                // Adding an armature to the batch links it back to that batch; the end of the loop
                // checks that removal clears the link.
                EXPECT_EQ(armature->getBatchNode(), batch);
            }
            else
            {
                batch->addChild(vorn::test::solidSprite(4, 4, ax::Color4B(0, 255, 0, 255)));
            }
        }
        frame();
        // Visited alone: the group stack must be back at the main queue afterwards, so the
        // one pop beyond it is refused.
        log.clear();
        // Called outside the director's frame, so the commands are queued but not drawn.
        batch->visit(renderer, ax::Mat4(), 0);
        // This pop has no push of its own. A group left open by the visit would make it succeed
        // and the count would be 0; one pop too many inside the visit would make the count 2.
        renderer->popGroup();
        EXPECT_EQ(log.count("popGroup without a matching pushGroup"), 1u) << row.what;
        // Throws away what the lone visit queued, so the next frame does not draw it as well.
        renderer->clean();
        frame();
        // Despite its name this is the last child. In the row with only sprites the cast gives
        // null and the removal check is skipped.
        Armature* first = dynamic_cast<Armature*>(batch->getChildren().back());
        if (first)
        {
            // The batch may hold the only reference, so the armature is retained to be still
            // readable after removeChild.
            first->retain();
            batch->removeChild(first);
            EXPECT_EQ(first->getBatchNode(), nullptr);
            first->release();
        }
        batch->removeFromParent();
    }
}

// The rider is on screen with a child armature built from the same file, so both have to go on
// drawing from data that the manager has already dropped.
TEST_F(ArmatureDrawTest, UnloadingTheFileOfAShownArmature)
{
    Armature* armature = Armature::create("rider");
    ASSERT_NE(armature, nullptr);
    _scene->addChild(armature);
    frame();
    ArmatureDataManager::getInstance()->removeArmatureFileInfo(_dir.file("hero.json"));
    // Shows that the unloading took effect; otherwise the frames below would prove nothing.
    EXPECT_EQ(ArmatureDataManager::getInstance()->getArmatureData("two"), nullptr);
    for (int i = 0; i < 4; ++i)
    {
        // A new position each time changes the transform, so the frames do not simply repeat the
        // one drawn before the unloading.
        armature->setPosition(ax::Vec2(static_cast<float>(i), 0.0f));
        frame();
    }
    // The armature's data record stays readable after the manager has let go of it.
    EXPECT_EQ(armature->getArmatureData()->name, "rider");
    armature->removeFromParent();
    // Clears the pool while the test is still running, so that the armature's destruction happens
    // here, after its file was unloaded.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    // One more frame after the removal shows that drawing goes on without the armature.
    frame();
}

} // namespace
