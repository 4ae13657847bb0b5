/*
 * Supports the armature loading tests with input files, a clean engine state and a comparable
 * picture of what was loaded. A test builds on the fixture, which gives it a temp folder as
 * resource root and a newly made data manager, writes its input there and loads it. The recorder
 * stands in as the target of loads that report progress. Once loading is done, the data manager's
 * records can be turned into one text, so that two loads are compared as strings. The engine
 * singletons are shared by the whole process, so the fixture's set-up and tear-down order matters.
 */
#pragma once

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Object.h"
#include "engine/studio/ArmatureData.h"
#include "engine/studio/ArmatureDataManager.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace vorn::test
{

// Writes `pythonValue` (a Python expression) as a JSON file with Python's json module and
// returns the file's path; `prefix` goes before the JSON text (a byte-order mark, say).
inline std::string writeArmatureJson(const TempDir& dir, const std::string& name,
                                     const std::string& pythonValue, const std::string& prefix = "")
{
    // The prefix lands inside a Python bytes literal, so it must be written with Python escapes
    // and hold no single quote. The value is evaluated by Python before json.dumps sees it, which
    // is why True and None are right here and true and null are not.
    const std::string script = dir.write(name + ".py", "import json, sys\n"
                                                       "with open(sys.argv[1], 'wb') as out:\n"
                                                       "    out.write(" +
                                                           ("b'" + prefix + "'") +
                                                           ")\n"
                                                           "    out.write(json.dumps(" +
                                                           pythonValue + ").encode())\n");
    // This only names the target; the script creates the file. The script itself is saved as the
    // name plus ".py", so the two never collide.
    const std::string path = dir.file(name);
    const CommandResult result =
        runCommand("python3 " + shellQuote(script) + " " + shellQuote(path) + " 2>&1");
    // An EXPECT is used because ASSERT needs a function returning void. After a failure the path
    // is still returned, and Python's traceback is in the message through the 2>&1 above.
    EXPECT_EQ(result.status, 0) << result.output;
    return path;
}

// The target of asynchronous loads: records every progress value it is given.
class ArmatureProgressRecorder : public ax::Object
{
public:
    void onProgress(float progress) { values.push_back(progress); }
    std::vector<float> values;
};

// Loads from a fresh temp folder, the file system's root, into a fresh data manager, with the
// engine log captured.
class ArmatureLoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The old instance goes first, so that no root path or other state from an earlier test
        // survives into the one created on the next line. The root is set before the manager is
        // fetched.
        ax::FileUtils::destroyInstance();
        ax::FileUtils::getInstance()->setDefaultResourceRootPath(dir.path());
        manager = axstudio::ArmatureDataManager::getInstance();
    }
    void TearDown() override
    {
        // The data manager goes before the pool is cleared, so that objects it drops and objects
        // waiting in the pool are both released while Director and FileUtils still exist.
        axstudio::ArmatureDataManager::destroyInstance();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::Director::destroyInstance();
        ax::FileUtils::destroyInstance();
    }

    LogCapture log;
    TempDir dir;
    // Not owned: it points at the singleton and is valid from SetUp until TearDown destroys the
    // instance.
    axstudio::ArmatureDataManager* manager = nullptr;
};

// Every field of every record the data manager holds, one line a record, sorted by name, so
// that two loads compare field by field (floats to nine digits).
class ArmatureRecordsText
{
public:
    static std::string of(const axstudio::ArmatureDataManager& manager)
    {
        ArmatureRecordsText text;
        for (const std::string& name : sortedKeys(manager.getArmatureDatas()))
            text.armature(*manager.getArmatureDatas().at(name));
        for (const std::string& name : sortedKeys(manager.getAnimationDatas()))
            text.animation(*manager.getAnimationDatas().at(name));
        for (const std::string& name : sortedKeys(manager.getTextureDatas()))
            text.texture(*manager.getTextureDatas().at(name));
        return text._out;
    }

private:
    template <typename Map>
    static std::vector<std::string> sortedKeys(const Map& map)
    {
        // Sorting takes the map's iteration order out of the text, so two maps filled in a
        // different order still give equal output.
        std::vector<std::string> keys;
        for (const auto& entry : map)
            keys.push_back(entry.first);
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    void number(double value)
    {
        // Nine significant digits tell any two different floats apart. The longest text is a
        // space, a sign, nine digits, a point and an exponent, well within 32 characters.
        char buffer[32];
        std::snprintf(buffer, sizeof(buffer), " %.9g", value);
        _out += buffer;
    }
    void node(const axstudio::BaseData& n)
    {
        // The casts give the list a single element type; integers and flags are widened, so a flag
        // prints as 0 or 1.
        for (double v : {double(n.x), double(n.y), double(n.zOrder), double(n.skewX), double(n.skewY),
                         double(n.scaleX), double(n.scaleY), double(n.extraTurns), double(n.colorEnabled),
                         double(n.a), double(n.r), double(n.g), double(n.b)})
            number(v);
    }
    void armature(const axstudio::ArmatureData& a)
    {
        _out += "armature " + a.name;
        number(a.version);
        _out += "\n";
        for (const std::string& name : sortedKeys(a.bones))
        {
            const axstudio::BoneData& bone = *a.bones.at(name);
            _out += "  bone " + bone.name + " parent " + bone.parentName;
            node(bone);
            _out += "\n";
            // Displays keep their stored order, unlike the bones, because frames refer to them by
            // index.
            for (const axstudio::DisplayData* display : bone.displays)
            {
                _out += "    display " + display->displayName;
                number(static_cast<int>(display->displayType));
                // The transform belongs to sprite displays, so other kinds print just their name
                // and kind number.
                if (const auto* sprite = dynamic_cast<const axstudio::SpriteDisplayData*>(display))
                    node(sprite->imageTransform);
                _out += "\n";
            }
        }
    }
    void animation(const axstudio::AnimationData& a)
    {
        _out += "animation " + a.name + "\n";
        // Movements follow the recorded order instead of being sorted, so a load that changes that
        // order shows up as a difference.
        for (const std::string& name : a.movementOrder)
        {
            const axstudio::MovementData& m = *a.getMovement(name);
            _out += "  movement " + m.name;
            for (double v : {double(m.duration), double(m.scale), double(m.transitionFrames),
                             double(m.passFrames), double(m.loop), double(m.tweenEasing)})
                number(v);
            _out += "\n";
            for (const std::string& boneName : sortedKeys(m.boneTracks))
            {
                const axstudio::MovementBoneData& b = *m.boneTracks.at(boneName);
                _out += "    track " + b.name;
                for (double v : {double(b.delay), double(b.scale), double(b.duration)})
                    number(v);
                _out += "\n";
                for (const axstudio::FrameData* f : b.keyFrames)
                {
                    _out += "      frame";
                    node(*f);
                    for (double v : {double(f->frameIndex), double(f->duration), double(f->tweenEasing),
                                     double(f->interpolated), double(f->displayIndex),
                                     double(static_cast<int>(f->blendFunc.src)),
                                     double(static_cast<int>(f->blendFunc.dst))})
                        number(v);
                    _out += " easing";
                    for (int i = 0; i < f->easingParamCount; ++i)
                        number(f->easingParams[i]);
                    // The separators keep empty names in place: a frame with just a sound prints
                    // "[||step.wav|]".
                    _out += " [" + f->eventName + "|" + f->movementName + "|" + f->soundName + "|" +
                            f->soundEffectName + "]\n";
                }
            }
        }
    }
    void texture(const axstudio::TextureData& t)
    {
        _out += "texture " + t.name;
        for (double v : {double(t.width), double(t.height), double(t.pivotX), double(t.pivotY)})
            number(v);
        _out += "\n";
        for (const axstudio::ContourData* contour : t.contours)
        {
            // The label starts a line per contour, so two contours of one vertex differ from one
            // contour of two.
            _out += "  contour";
            for (const ax::Vec2& vertex : contour->vertices)
            {
                number(vertex.x);
                number(vertex.y);
            }
            _out += "\n";
        }
    }

    std::string _out;
};

} // namespace vorn::test
