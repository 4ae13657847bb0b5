/*
 * Reads one widget's key frames from JSON or binary data, sorts them by property into tracks, and
 * turns the tracks into actions on that widget. Data flows from the readers through `addFrame`
 * into `_tracks`, and `bindTarget` then finds the widget by its action tag. From there two paths
 * lead on: `buildAction` and `play` run the tracks as a timed action, while `updateToTime` applies
 * the state for one moment directly. Frames and target must be in place before `setUnitTime`,
 * because that call builds what `play` runs.
 */
#include "engine/studio/ActionNode.h"

#include "engine/2d/ActionComposite.h"
#include "engine/2d/Node.h"
#include "engine/base/Vector.h"
#include "engine/studio/ActionFrame.h"
#include "engine/studio/ActionManagerEx.h"
#include "engine/studio/AxonLoader.h"
#include "engine/studio/DictionaryHelper.h"
#include "engine/studio/XmlValues.h"
#include "engine/ui/Helper.h"
#include "engine/ui/Layout.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace axstudio
{

namespace
{

// Files older than this placed children relative to their parent's anchor.
constexpr int kActionNodeOffsetVersion = 1600;

// Turns a missing value into empty text, so callers can parse or copy the result without a null
// check.
std::string actionNodeText(AxonLoader* loader, stExpAxonNode* node)
{
    const char* value = node->getValue(loader);
    return value != nullptr ? value : "";
}

} // namespace

// Gives back the references taken by `play`, `buildAction`, `bindTarget` and `addFrame`. It does
// not call `stop`.
ActionNode::~ActionNode()
{
    if (_playSequence != nullptr)
        _playSequence->release();
    if (_action != nullptr)
        _action->release();
    if (_target != nullptr)
        _target->release();
    for (auto& track : _tracks)
    {
        for (ActionFrame* frame : track)
            frame->release();
        track.clear();
    }
}

// Appends in the order of reading and never sorts. `buildAction`, `updateToTime` and the first and
// last index getters all rely on frame indices rising within a track, so the file must list them
// that way. The track takes its own reference, which the destructor releases.
void ActionNode::addFrame(Track track, ActionFrame* frame)
{
    frame->retain();
    _tracks[track].push_back(frame);
}

void ActionNode::initWithJson(const ax::JsonValue& json, ax::Object* root)
{
    auto* rootWidget = dynamic_cast<ax::ui::Widget*>(root);
    if (rootWidget == nullptr)
        return;
    DictionaryHelper* dic = DictionaryHelper::getInstance();
    setActionTag(dic->getIntValue(json, "ActionTag"));

    // Old files stored positions relative to the parent's anchor, except for layouts.
    ax::Vec2 offset;
    // Needs `_actionTag`, so the tag is read first. The lookup here serves only the offset;
    // `bindTarget` repeats it at the end to set the target. With a 200 by 100 parent anchored at
    // its centre, the offset is (100, 50), and a stored position of (10, 20) becomes (110, 70).
    ax::ui::Widget* widget = ax::ui::Helper::seekActionWidgetByActionTag(rootWidget, _actionTag);
    if (widget != nullptr && dynamic_cast<ax::ui::Layout*>(widget) == nullptr &&
        widget->getParent() != nullptr &&
        ActionManagerEx::getInstance()->getStudioVersionNumber() < kActionNodeOffsetVersion)
        offset = widget->getParent()->getAnchorPointInPoints();

    // Each list is looked up once: a lookup per element costs the object's members each time.
    const int frameCount = dic->getArrayCount(json, "actionframelist");
    const ax::JsonValue& frameList = dic->getSubDictionary(json, "actionframelist");
    for (int i = 0; i < frameCount; ++i)
    {
        const ax::JsonValue& frameJson = dic->getSubDictionary(frameList, i);
        const int frameIndex = dic->getIntValue(frameJson, "frameid");
        const int tweenType = dic->getIntValue(frameJson, "tweenType");
        std::vector<float> parameters;
        const int parameterCount = dic->getArrayCount(frameJson, "tweenParameter");
        const ax::JsonValue& parameterList = dic->getSubDictionary(frameJson, "tweenParameter");
        parameters.reserve(static_cast<size_t>(parameterCount));
        for (int p = 0; p < parameterCount; ++p)
        {
            const ax::JsonValue& parameter = dic->getSubDictionary(parameterList, p);
            // An entry that is not a number becomes 0 instead of being skipped, so the parameters
            // after it keep their positions in the curve.
            parameters.push_back(parameter.IsNumber() ? static_cast<float>(parameter.GetDouble()) : 0.0f);
        }

        // One file entry may hold several properties and then yields one frame for each, up to
        // five. They all share the entry's index, easing type and parameters. `addFrame` retains
        // the frame, so the release at the end leaves the track as its owner.
        auto configure = [&](ActionFrame* frame, Track track)
        {
            frame->setFrameIndex(frameIndex);
            frame->setEasingType(tweenType);
            frame->setEasingParameter(parameters);
            addFrame(track, frame);
            frame->release();
        };
        // The presence of "positionx" alone decides whether there is a move frame. Scale and tint
        // work the same way with "scalex" and "colorr"; their companion keys are read without a
        // check.
        if (dic->checkObjectExist(frameJson, "positionx"))
        {
            auto* frame = new ActionMoveFrame();
            frame->setPosition(ax::Vec2(dic->getFloatValue(frameJson, "positionx"),
                                        dic->getFloatValue(frameJson, "positiony")) +
                               offset);
            configure(frame, kTrackMove);
        }
        if (dic->checkObjectExist(frameJson, "scalex"))
        {
            auto* frame = new ActionScaleFrame();
            frame->setScaleX(dic->getFloatValue(frameJson, "scalex"));
            frame->setScaleY(dic->getFloatValue(frameJson, "scaley"));
            configure(frame, kTrackScale);
        }
        if (dic->checkObjectExist(frameJson, "rotation"))
        {
            auto* frame = new ActionRotationFrame();
            frame->setRotation(dic->getFloatValue(frameJson, "rotation"));
            configure(frame, kTrackRotation);
        }
        if (dic->checkObjectExist(frameJson, "opacity"))
        {
            auto* frame = new ActionFadeFrame();
            frame->setOpacity(dic->getIntValue(frameJson, "opacity"));
            configure(frame, kTrackFade);
        }
        if (dic->checkObjectExist(frameJson, "colorr"))
        {
            auto* frame = new ActionTintFrame();
            // Each cast keeps the low 8 bits, so 256 becomes 0.
            frame->setColor(ax::Color3B(static_cast<uint8_t>(dic->getIntValue(frameJson, "colorr")),
                                        static_cast<uint8_t>(dic->getIntValue(frameJson, "colorg")),
                                        static_cast<uint8_t>(dic->getIntValue(frameJson, "colorb"))));
            configure(frame, kTrackTint);
        }
    }
    bindTarget(root);
}

// Reads the members in one pass, in the order they are stored, where the JSON reader looks keys up
// by name. Positions are used as stored, without the offset for the parent's anchor.
void ActionNode::initWithBinary(AxonLoader* loader, stExpAxonNode* node, ax::Object* root)
{
    if (loader == nullptr || node == nullptr)
        return;
    stExpAxonNode* members = node->getChildArray(loader);
    for (int i = 0; i < node->getChildCount(); ++i)
    {
        stExpAxonNode* member = members + i;
        const char* key = member->getName(loader);
        if (std::strcmp(key, "ActionTag") == 0)
        {
            setActionTag(xml::toInt(actionNodeText(loader, member).c_str()));
            continue;
        }
        if (std::strcmp(key, "actionframelist") != 0)
            continue;
        stExpAxonNode* frames = member->getChildArray(loader);
        for (int f = 0; f < member->getChildCount(); ++f)
        {
            stExpAxonNode* frameNode = frames + f;
            // Declared inside the loop, so each entry starts from these defaults and nothing
            // carries over from the entry before.
            int frameIndex = 0;
            int tweenType = 0;
            std::vector<float> parameters;
            float positionX = 0.0f;
            float scaleX = 1.0f;
            uint8_t green = 255;
            uint8_t blue = 255;
            // Captures by reference and uses the values as they stand at the moment of the call.
            // "frameid", "tweenType" and "tweenParameter" must therefore come before the property
            // keys of an entry to take effect on its frames. `autorelease` gives up the reference
            // from `new` later, after `addFrame` has taken the track's own.
            auto configure = [&](ActionFrame* frame, Track track)
            {
                frame->autorelease();
                frame->setFrameIndex(frameIndex);
                frame->setEasingType(tweenType);
                frame->setEasingParameter(parameters);
                addFrame(track, frame);
            };
            stExpAxonNode* keys = frameNode->getChildArray(loader);
            for (int k = 0; k < frameNode->getChildCount(); ++k)
            {
                stExpAxonNode* entry = keys + k;
                const char* name = entry->getName(loader);
                const std::string value = actionNodeText(loader, entry);
                auto is = [name](const char* wanted) { return std::strcmp(name, wanted) == 0; };
                if (is("frameid"))
                    frameIndex = xml::toInt(value.c_str());
                else if (is("tweenType"))
                    tweenType = xml::toInt(value.c_str());
                else if (is("tweenParameter"))
                {
                    stExpAxonNode* values = entry->getChildArray(loader);
                    for (int p = 0; p < entry->getChildCount(); ++p)
                        parameters.push_back(xml::toFloat(actionNodeText(loader, values + p).c_str()));
                }
                else if (is("positionx"))
                    positionX = xml::toFloat(value.c_str());
                else if (is("positiony"))
                {
                    // "positiony" completes the pair and creates the frame, so "positionx" must
                    // come before it; otherwise x is still 0. "scaley" likewise relies on an
                    // earlier "scalex", with 1 as the default.
                    auto* frame = new ActionMoveFrame();
                    frame->setPosition(ax::Vec2(positionX, xml::toFloat(value.c_str())));
                    configure(frame, kTrackMove);
                }
                else if (is("scalex"))
                    scaleX = xml::toFloat(value.c_str());
                else if (is("scaley"))
                {
                    auto* frame = new ActionScaleFrame();
                    frame->setScaleX(scaleX);
                    frame->setScaleY(xml::toFloat(value.c_str()));
                    configure(frame, kTrackScale);
                }
                else if (is("rotation"))
                {
                    auto* frame = new ActionRotationFrame();
                    frame->setRotation(xml::toFloat(value.c_str()));
                    configure(frame, kTrackRotation);
                }
                else if (is("opacity"))
                {
                    auto* frame = new ActionFadeFrame();
                    frame->setOpacity(xml::toInt(value.c_str()));
                    configure(frame, kTrackFade);
                }
                else if (is("colorg"))
                    green = static_cast<uint8_t>(xml::toInt(value.c_str()));
                else if (is("colorb"))
                    blue = static_cast<uint8_t>(xml::toInt(value.c_str()));
                else if (is("colorr"))
                {
                    // The red key creates the tint frame, so green and blue must already have been
                    // read; a channel not seen by then stays at 255.
                    auto* frame = new ActionTintFrame();
                    frame->setColor(
                        ax::Color3B(static_cast<uint8_t>(xml::toInt(value.c_str())), green, blue));
                    configure(frame, kTrackTint);
                }
            }
        }
    }
    bindTarget(root);
}

// Finds the widget for `_actionTag` below the root. If the root is not a widget or no widget has
// the tag, the previous target is kept.
void ActionNode::bindTarget(ax::Object* root)
{
    auto* rootWidget = dynamic_cast<ax::ui::Widget*>(root);
    if (rootWidget == nullptr)
        return;
    ax::ui::Widget* widget = ax::ui::Helper::seekActionWidgetByActionTag(rootWidget, _actionTag);
    if (widget == nullptr)
        return;
    // Retained before the old target is released, so binding the same widget again cannot destroy
    // it in between.
    widget->retain();
    if (_target != nullptr)
        _target->release();
    _target = widget;
}

ax::Node* ActionNode::getTargetNode()
{
    return dynamic_cast<ax::Node*>(_target);
}

// Durations are fixed when the action is built, so a new unit time takes effect only through a
// rebuild. Without a target the time is stored, but nothing is built.
void ActionNode::setUnitTime(float unitTime)
{
    _unitTime = unitTime;
    buildAction();
}

// Tweens run from one key frame to the next, lasting the index distance times the unit time:
// frames 0, 10 and 25 at 0.1 give tweens of 1.0 and 1.5 seconds. With two or more frames the first
// one only marks the start; its value is not applied, and the first tween begins from the widget's
// current state. All tracks start together, so a track whose first index is 20 does not wait for
// the others. The returned action belongs to the node.
ax::Spawn* ActionNode::buildAction()
{
    if (_target == nullptr)
        return nullptr;
    ax::Vector<ax::FiniteTimeAction*> spawnList;
    for (const auto& track : _tracks)
    {
        if (track.empty())
            continue;
        ax::Vector<ax::FiniteTimeAction*> sequenceList;
        if (track.size() == 1)
        {
            // A lone frame has no distance to measure, so its value is set by an action of zero
            // duration.
            if (ax::ActionInterval* action = track.front()->getAction(0.0f))
                sequenceList.pushBack(action);
        }
        else
        {
            for (size_t k = 1; k < track.size(); ++k)
            {
                // Frame indices come from the file: their distance may not fit an int.
                const int64_t distance =
                    int64_t(track[k]->getFrameIndex()) - int64_t(track[k - 1]->getFrameIndex());
                const float duration = static_cast<float>(distance) * _unitTime;
                // Uses the form without a source frame, so in playback rotation frames turn to
                // their absolute angle.
                if (ax::ActionInterval* action = track[k]->getAction(duration))
                    sequenceList.pushBack(action);
            }
        }
        if (ax::Sequence* sequence = ax::Sequence::create(sequenceList))
            spawnList.pushBack(sequence);
    }
    // The old play sequence wraps the action that is about to be replaced. Once it is dropped,
    // `isDone` gives true until the next `play`.
    if (_playSequence != nullptr)
    {
        _playSequence->release();
        _playSequence = nullptr;
    }
    if (_action != nullptr)
        _action->release();
    // `create` returns an autoreleased object, so it is retained to outlive the current pool. A
    // null result leaves `play` with nothing to run.
    _action = ax::Spawn::create(spawnList);
    if (_action != nullptr)
        _action->retain();
    return _action;
}

// Wraps the built action in a new sequence on each call and keeps a reference to it, because
// `stop` and `isDone` work on that sequence and not on `_action`. An earlier run is not stopped
// first.
void ActionNode::play()
{
    if (_target == nullptr || _action == nullptr)
        return;
    if (_playSequence != nullptr)
        _playSequence->release();
    // A single member is paired with an empty action.
    _playSequence = ax::Sequence::create(static_cast<ax::FiniteTimeAction*>(_action));
    if (_playSequence != nullptr)
        _playSequence->retain();
    runOnTarget();
}

void ActionNode::runOnTarget()
{
    ax::Node* node = getTargetNode();
    if (node != nullptr && _playSequence != nullptr)
        node->runAction(_playSequence);
}

// Leaves `_playSequence` set, so `isDone` keeps asking the stopped sequence until the next `play`
// or rebuild.
void ActionNode::stop()
{
    ax::Node* node = getTargetNode();
    if (node != nullptr && _playSequence != nullptr)
        node->stopAction(_playSequence);
}

bool ActionNode::isDone()
{
    return _playSequence == nullptr || _playSequence->isDone();
}

// Looks only at the front of each track, which is its earliest frame when the file is in order.
// Tracks that start at 5 and 12 give 5.
int ActionNode::getFirstFrameIndex() const
{
    int first = 99999;
    bool any = false;
    for (const auto& track : _tracks)
    {
        if (track.empty())
            continue;
        any = true;
        first = std::min(first, track.front()->getFrameIndex());
    }
    return any ? first : 0;
}

// The counterpart for the last frames: tracks that end at 30 and 45 give 45.
int ActionNode::getLastFrameIndex() const
{
    int last = -1;
    bool any = false;
    for (const auto& track : _tracks)
    {
        if (track.empty())
            continue;
        any = true;
        last = std::max(last, track.back()->getFrameIndex());
    }
    return any ? last : 0;
}

// Applies each track's state at the given time. With frames 10 and 20 at a unit time of 0.1, time
// 1.5 lies between 1.0 and 2.0, so frame 10 is applied in full and then frame 20 at half progress.
// A track that ends before the given time changes neither the widget nor the result. Otherwise
// each track overwrites the result of the one before, so the tracks' order matters.
bool ActionNode::updateToTime(float time)
{
    bool result = false;
    for (const auto& track : _tracks)
    {
        for (size_t k = 0; k < track.size(); ++k)
        {
            const float at = static_cast<float>(track[k]->getFrameIndex()) * _unitTime;
            if (at == time)
            {
                easeToFrame(1.0f, 1.0f, nullptr, track[k]);
                result = true;
                break;
            }
            if (at > time)
            {
                // Before the first key frame the widget already takes that frame's value, though
                // the result is false.
                if (k == 0)
                {
                    easeToFrame(1.0f, 1.0f, nullptr, track[0]);
                    result = false;
                }
                else
                {
                    const float before = static_cast<float>(track[k - 1]->getFrameIndex()) * _unitTime;
                    // Greater than zero: the loop got past the previous frame only because it lies
                    // before `time`, and this frame lies after it. The progress below is thus
                    // between 0 and 1.
                    const float span = at - before;
                    // A tween starts from the widget's current value, so the earlier frame is
                    // applied in full first. Without this, the result would depend on whatever
                    // state the widget was in, and a relative rotation would add to the wrong
                    // angle.
                    easeToFrame(span, 1.0f, nullptr, track[k - 1]);
                    easeToFrame(span, (time - before) / span, track[k - 1], track[k]);
                    result = true;
                }
                break;
            }
        }
    }
    return result;
}

// Applies a frame at once, without running an action on the node. `delay` is the tween's progress,
// not a time: 0 is the start and 1 the frame's full value. With a null `srcFrame`, rotation goes
// to the absolute angle.
void ActionNode::easeToFrame(float duration, float delay, ActionFrame* srcFrame, ActionFrame* destFrame)
{
    if (destFrame == nullptr)
        return;
    ax::ActionInterval* action = destFrame->getAction(duration, srcFrame);
    ax::Node* node = getTargetNode();
    if (action == nullptr || node == nullptr)
        return;
    // Must come before `update`: it sets the target and records the start value from which the
    // tween interpolates.
    action->startWithTarget(node);
    action->update(delay);
}

} // namespace axstudio
