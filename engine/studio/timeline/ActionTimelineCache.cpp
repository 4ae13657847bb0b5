/*
 * Builds timeline actions from binary layouts, editor XML and JSON text, and keeps one master
 * action per file name. createAction picks the route by extension; the load calls return the
 * master itself, while the create calls that go through the map return a clone, so playing one
 * copy does not disturb another. The unnamed data call and the simulator call bypass the map and
 * return a fresh action. Binary and converted layouts share actionFromBuffer, which verifies the
 * bytes before it builds clips and tracks. A master stays until removeAction or destroyInstance,
 * so a changed file is not seen before then.
 */
#include "engine/studio/timeline/ActionTimelineCache.h"

#include "engine/base/Data.h"
#include "engine/base/FileUtils.h"
#include "engine/base/JsonReader.h"
#include "engine/base/Log.h"
#include "engine/base/Utils.h"
#include "engine/studio/XmlLayoutSerializer.h"
#include "engine/studio/schema/LayoutFile_generated.h"
#include "engine/studio/timeline/ActionTimeline.h"
#include "engine/studio/timeline/Frame.h"
#include "engine/studio/timeline/Timeline.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <map>
#include <vector>

namespace axstudio::timeline
{

namespace
{

ActionTimelineCache* actionTimelineCacheInstance = nullptr;

// The layout loader's bounds: a buffer the loader accepts gives its action too.
constexpr uint32_t kActionCacheMaxDepth = 160;
constexpr uint32_t kActionCacheMaxTables = 100000;

// "ui/main.csb" gives "csb". A name without a dot comes back whole, so a file called just "csb"
// counts as binary too. createAction compares the result case by case, so "CSB" matches nothing.
std::string_view actionCacheExtension(std::string_view fileName)
{
    const size_t dot = fileName.rfind('.');
    return dot == std::string_view::npos ? fileName : fileName.substr(dot + 1);
}

// FlatBuffers returns null for a string the record leaves out; it reads as empty text here. The
// view points into the buffer and must not outlive it.
std::string_view actionCacheText(const flatbuffers::String* text)
{
    return text == nullptr ? std::string_view() : text->string_view();
}

// The sub-tables are separate generated types that share these accessors by name only, hence the
// templates.
template <class Record>
void actionCacheCommon(Frame* frame, const Record* record)
{
    frame->setFrameIndex(static_cast<uint32_t>(record->frameIndex()));
    frame->setTween(record->tween());
}

template <class Record>
void actionCacheEasing(Frame* frame, const Record* record)
{
    const fbs::EasingRecord* easing = record->easingData();
    // Without easing data the frame keeps the tween type it was created with.
    if (easing == nullptr)
        return;
    frame->setTweenType(easing->type());
    if (const auto* points = easing->points())
    {
        std::vector<float> params;
        // Points are flattened to x0, y0, x1, y1 and so on: four points give eight floats.
        params.reserve(size_t{points->size()} * 2);
        for (const fbs::FloatPair* point : *points)
        {
            params.push_back(point->x());
            params.push_back(point->y());
        }
        frame->setEasingParams(params);
    }
}

template <class Record>
Frame* actionCacheFinish(Frame* frame, const Record* record, bool easing)
{
    // `easing` is false for "Alpha" and "BlendFunc", whose frames take the index and tween flag
    // but no easing from the file.
    actionCacheCommon(frame, record);
    if (easing)
        actionCacheEasing(frame, record);
    return frame;
}

// The keyframe a track of `property` makes of one frame record; null when the record lacks
// the sub-table the property reads, or the property is unknown.
Frame* actionCacheFrame(std::string_view property, const fbs::FrameRecord* record)
{
    if (record == nullptr)
        return nullptr;
    if (property == "VisibleForFrame")
    {
        const auto* sub = record->boolFrame();
        if (sub == nullptr)
            return nullptr;
        VisibleFrame* frame = VisibleFrame::create();
        frame->setVisible(sub->value());
        return actionCacheFinish(frame, sub, true);
    }
    if (property == "Position")
    {
        const auto* sub = record->pointFrame();
        if (sub == nullptr)
            return nullptr;
        PositionFrame* frame = PositionFrame::create();
        // A record without a position still makes a keyframe, which keeps the frame's own default.
        if (const fbs::FloatPair* position = sub->position())
            frame->setPosition(ax::Vec2(position->x(), position->y()));
        return actionCacheFinish(frame, sub, true);
    }
    if (property == "Scale" || property == "RotationSkew" || property == "AnchorPoint")
    {
        const auto* sub = record->scaleFrame();
        if (sub == nullptr)
            return nullptr;
        // Scale, skew and anchor point all travel in the same sub-table, so only the track's
        // property tells them apart. A missing pair reads as (0, 0) for all three.
        const fbs::FloatPair* pair = sub->scale();
        const float x = pair != nullptr ? pair->x() : 0.0f;
        const float y = pair != nullptr ? pair->y() : 0.0f;
        Frame* frame = nullptr;
        if (property == "Scale")
        {
            ScaleFrame* scale = ScaleFrame::create();
            scale->setScaleX(x);
            scale->setScaleY(y);
            frame = scale;
        }
        else if (property == "RotationSkew")
        {
            RotationSkewFrame* skew = RotationSkewFrame::create();
            skew->setSkewX(x);
            skew->setSkewY(y);
            frame = skew;
        }
        else
        {
            AnchorPointFrame* anchor = AnchorPointFrame::create();
            anchor->setAnchorPoint(ax::Vec2(x, y));
            frame = anchor;
        }
        return actionCacheFinish(frame, sub, true);
    }
    if (property == "CColor")
    {
        const auto* sub = record->colorFrame();
        if (sub == nullptr)
            return nullptr;
        ColorFrame* frame = ColorFrame::create();
        // Takes red, green and blue only; opacity has its own "Alpha" tracks.
        if (const fbs::ArgbColor* color = sub->color())
            frame->setColor(ax::Color3B(color->r(), color->g(), color->b()));
        return actionCacheFinish(frame, sub, true);
    }
    if (property == "FileData")
    {
        const auto* sub = record->textureFrame();
        if (sub == nullptr)
            return nullptr;
        TextureFrame* frame = TextureFrame::create();
        if (const fbs::FileReference* file = sub->textureFile())
        {
            const std::string_view path = actionCacheText(file->path());
            // Type 0 takes the path as it is. Type 1 takes it only when the record names a plist
            // that exists. In the remaining cases the keyframe is still added, with no texture
            // name set, so the track keeps its timing.
            if (file->resourceType() == 0)
                frame->setTextureName(path);
            else if (file->resourceType() == 1)
            {
                const std::string_view plist = actionCacheText(file->plistFile());
                if (!plist.empty() && ax::FileUtils::getInstance()->isFileExist(plist))
                    frame->setTextureName(path);
            }
        }
        return actionCacheFinish(frame, sub, true);
    }
    if (property == "FrameEvent")
    {
        const auto* sub = record->eventFrame();
        if (sub == nullptr)
            return nullptr;
        EventFrame* frame = EventFrame::create();
        const std::string_view event = actionCacheText(sub->value());
        if (!event.empty())
            frame->setEvent(event);
        return actionCacheFinish(frame, sub, true);
    }
    if (property == "Alpha")
    {
        const auto* sub = record->intFrame();
        if (sub == nullptr)
            return nullptr;
        AlphaFrame* frame = AlphaFrame::create();
        // Keeps the low byte: 255 stays 255, 256 becomes 0 and -1 becomes 255.
        frame->setAlpha(static_cast<uint8_t>(static_cast<uint32_t>(sub->value()) & 0xFFu));
        return actionCacheFinish(frame, sub, false);
    }
    if (property == "ZOrder")
    {
        const auto* sub = record->intFrame();
        if (sub == nullptr)
            return nullptr;
        ZOrderFrame* frame = ZOrderFrame::create();
        frame->setZOrder(sub->value());
        return actionCacheFinish(frame, sub, true);
    }
    if (property == "ActionValue")
    {
        const auto* sub = record->innerActionFrame();
        if (sub == nullptr)
            return nullptr;
        InnerActionFrame* frame = InnerActionFrame::create();
        frame->setInnerActionType(sub->innerActionType());
        frame->setSingleFrameIndex(sub->singleFrameIndex());
        frame->setEnterWithName(true);
        frame->setAnimationName(actionCacheText(sub->currentAnimationName()));
        return actionCacheFinish(frame, sub, true);
    }
    if (property == "BlendFunc")
    {
        const auto* sub = record->blendFrame();
        if (sub == nullptr)
            return nullptr;
        BlendFuncFrame* frame = BlendFuncFrame::create();
        // The stored factors are mapped to the backend's before use; a record without them leaves
        // the frame's default.
        if (const fbs::BlendFuncRecord* blend = sub->blendFunc())
            frame->setBlendFunc(ax::BlendFunc{ax::utils::toBackendBlendFactor(blend->src()),
                                              ax::utils::toBackendBlendFactor(blend->dst())});
        return actionCacheFinish(frame, sub, false);
    }
    return nullptr;
}

// Records that make no keyframe are skipped one by one. A track with an unknown property therefore
// comes back without frames rather than as null, and callers need no check.
Timeline* actionCacheTimeline(const fbs::TimelineRecord* record)
{
    Timeline* timeline = Timeline::create();
    timeline->setActionTag(record->actionTag());
    const std::string_view property = actionCacheText(record->property());
    std::vector<Frame*> frames;
    if (const auto* records = record->frames())
    {
        frames.reserve(records->size());
        for (const fbs::FrameRecord* frameRecord : *records)
            if (Frame* frame = actionCacheFrame(property, frameRecord))
                frames.push_back(frame);
    }
    // The tracks' searches need ascending frame indices; files keep their order for ties.
    std::stable_sort(frames.begin(), frames.end(),
                     [](const Frame* a, const Frame* b) { return a->getFrameIndex() < b->getFrameIndex(); });
    // Added only after sorting: indices 20, 5, 20 go in as 5, 20, 20, the two 20s as the file had
    // them.
    for (Frame* frame : frames)
        timeline->addFrame(frame);
    return timeline;
}

} // namespace

ActionTimelineCache* ActionTimelineCache::getInstance()
{
    if (actionTimelineCacheInstance == nullptr)
        actionTimelineCacheInstance = new ActionTimelineCache();
    return actionTimelineCacheInstance;
}

void ActionTimelineCache::destroyInstance()
{
    // Deleting null does nothing, so this may be called without an instance. A later getInstance
    // starts with an empty cache.
    delete actionTimelineCacheInstance;
    actionTimelineCacheInstance = nullptr;
}

ActionTimelineCache::ActionTimelineCache() = default;

ActionTimelineCache::~ActionTimelineCache()
{
    // Drops the map's references only; clones already handed out are objects of their own and live
    // on.
    for (auto& [name, action] : _animationActions)
        action->release();
}

ActionTimeline* ActionTimelineCache::createAction(std::string_view fileName)
{
    ActionTimelineCache* cache = getInstance();
    const std::string_view extension = actionCacheExtension(fileName);
    if (extension == "csb")
        return cache->createActionWithFlatBuffersFile(fileName);
    if (extension == "json" || extension == "ExportJson")
        return cache->createActionFromJson(fileName);
    AXLOGW("{}ActionTimelineCache::createAction: \"{}\" is neither a csb nor a json file\n", fileName);
    return nullptr;
}

ActionTimeline* ActionTimelineCache::cached(std::string_view fileName) const
{
    const auto found = _animationActions.find(std::string(fileName));
    // Hands out the master without a new reference, so it is valid only as long as the map or the
    // caller holds it.
    return found == _animationActions.end() ? nullptr : found->second;
}

void ActionTimelineCache::store(std::string_view fileName, ActionTimeline* action)
{
    // ActionTimeline::create left the action autoreleased, and this reference keeps it beyond
    // that. Retaining before the old entry is released also means that storing the action already
    // in the slot cannot free it.
    action->retain();
    ActionTimeline*& slot = _animationActions[std::string(fileName)];
    if (slot != nullptr)
        slot->release();
    slot = action;
}

ActionTimeline* ActionTimelineCache::actionFromBuffer(const uint8_t* bytes, size_t size,
                                                      std::string_view source) const
{
    // Hot updates replace these files: nothing is read before the buffer is known sound.
    bool sound =
        bytes != nullptr && size >= sizeof(flatbuffers::uoffset_t) && size < FLATBUFFERS_MAX_BUFFER_SIZE;
    // The verifier is built only for a size within FlatBuffers' own limits, which its constructor
    // takes for granted.
    if (sound)
    {
        flatbuffers::Verifier verifier(bytes, size, kActionCacheMaxDepth, kActionCacheMaxTables);
        sound = fbs::VerifyLayoutFileRootBuffer(verifier);
    }
    if (!sound)
    {
        AXLOGE("{}ActionTimelineCache: {} is not a sound layout file: it fails verification\n", source);
        return nullptr;
    }
    // The root points into `bytes`, which callers free once this returns, so nothing the action
    // keeps may refer to the buffer.
    const fbs::LayoutFileRoot* root = fbs::GetLayoutFileRoot(bytes);
    ActionTimeline* action = ActionTimeline::create();
    const fbs::NodeAction* table = root->action();
    // A file without an action table gives duration 0, on which ActionTimeline::step returns at
    // once.
    action->setDuration(table != nullptr ? table->duration() : 0);
    action->setTimeSpeed(table != nullptr ? table->speed() : 0.0f);
    // Clips from a file carry no end callback. When a name occurs twice, addAnimationInfo keeps
    // the first.
    if (const auto* clips = root->animationList())
        for (const fbs::AnimationInfo* clip : *clips)
            action->addAnimationInfo(
                AnimationInfo(actionCacheText(clip->name()), clip->startIndex(), clip->endIndex()));
    // Comes after the clips, so a file without tracks still offers its clip names.
    if (table == nullptr || table->timelines() == nullptr)
        return action;

    // Added by property name in byte order, equal names in file order: the order in which
    // the tracks later drive their nodes.
    std::multimap<std::string, Timeline*> byProperty;
    for (const fbs::TimelineRecord* record : *table->timelines())
    {
        const std::string_view property = actionCacheText(record->property());
        if (!property.empty())
            byProperty.emplace(std::string(property), actionCacheTimeline(record));
    }
    // "AnchorPoint" tracks go before "Position" and those before "Scale", wherever they stand in
    // the file. Cloning regroups tracks by tag but keeps this order within each tag, so a node
    // sees it in the copy as well.
    for (const auto& [property, timeline] : byProperty)
        action->addTimeline(timeline);
    return action;
}

ActionTimeline* ActionTimelineCache::loadAnimationActionWithFlatBuffersFile(std::string_view fileName)
{
    // The key is the name as passed, not the full path, so two spellings of one file hold two
    // masters.
    if (ActionTimeline* master = cached(fileName))
        return master;
    ax::FileUtils* files = ax::FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(fileName);
    // A name that resolves to no path is not read at all; it ends in the same log line as an
    // unreadable file.
    const ax::Data data = fullPath.empty() ? ax::Data() : files->getDataFromFile(fullPath);
    if (data.isNull())
    {
        AXLOGE("{}ActionTimelineCache: can't read the layout file \"{}\"\n", fileName);
        return nullptr;
    }
    ActionTimeline* action = actionFromBuffer(data.getBytes(), data.getSize(), "\"" + fullPath + "\"");
    // A failure is not stored, so the next call tries the file again.
    if (action != nullptr)
        store(fileName, action);
    return action;
}

ActionTimeline* ActionTimelineCache::createActionWithFlatBuffersFile(std::string_view fileName)
{
    ActionTimeline* master = loadAnimationActionWithFlatBuffersFile(fileName);
    return master != nullptr ? master->clone() : nullptr;
}

ActionTimeline* ActionTimelineCache::createActionFromData(const ax::Data& data, std::string_view fileName)
{
    // Data calls and file loads share one map. If the name is already there, `data` is not looked
    // at, so new bytes under an old name take effect only after removeAction.
    ActionTimeline* master = cached(fileName);
    if (master == nullptr)
    {
        master = actionFromBuffer(data.getBytes(), data.getSize(),
                                  "the data of \"" + std::string(fileName) + "\"");
        if (master == nullptr)
            return nullptr;
        store(fileName, master);
    }
    return master->clone();
}

ActionTimeline* ActionTimelineCache::createActionFromData(const ax::Data& data)
{
    // With no name there is nothing to cache: the caller gets the one autoreleased action, not a
    // clone, and must retain or run it to keep it.
    return actionFromBuffer(data.getBytes(), data.getSize(), "layout data");
}

ActionTimeline* ActionTimelineCache::createActionWithFlatBuffersForSimulator(std::string_view fileName)
{
    XmlLayoutSerializer* serializer = XmlLayoutSerializer::getInstance();
    serializer->_isSimulator = true;
    // The builder stays the serializer's own, so it is given back through releaseBuilder and not
    // deleted here.
    flatbuffers::FlatBufferBuilder* builder = serializer->buildLayoutFromXmlFile(fileName);
    if (builder == nullptr)
    {
        AXLOGE("{}ActionTimelineCache::createActionWithFlatBuffersForSimulator: \"{}\" gives no layout\n",
               fileName);
        return nullptr;
    }
    ActionTimeline* action = actionFromBuffer(builder->GetBufferPointer(), builder->GetSize(),
                                              "the conversion of \"" + std::string(fileName) + "\"");
    // Must follow actionFromBuffer, which reads the bytes inside the builder. It also runs when
    // verification failed and `action` is null.
    serializer->releaseBuilder();
    return action;
}

// Gives an action whatever the text holds, and stores it under the name even when only the
// defaults below were used. Later calls get that same master, whatever content they pass, until
// removeAction drops it.
ActionTimeline* ActionTimelineCache::loadAnimationActionWithContent(std::string_view fileName,
                                                                    std::string_view content)
{
    if (ActionTimeline* master = cached(fileName))
        return master;
    ActionTimeline* action = ActionTimeline::create();
    // These stand for each member that is absent or of the wrong type.
    int32_t duration = 0;
    float speed = 1.0f;
    // Content that does not parse gives an empty action; only a refused size or a parse that ran
    // out of memory says so, as text that is no JSON always read quietly as empty.
    ax::JsonDocument document;
    const ax::JsonReadResult read = ax::readJson(document, content);
    if (!read.ok() && read.failure != ax::JsonReadResult::Failure::Syntax)
        AXLOGW("{}ActionTimelineCache::loadAnimationActionWithContent: \"{}\" is not read: {}\n", fileName,
               read.reason());
    // Text such as "[1, 2]" is valid JSON but no object, and so leaves the defaults in place.
    if (document.IsObject())
    {
        const auto found = document.FindMember("action");
        if (found != document.MemberEnd() && found->value.IsObject())
        {
            const ax::JsonValue& table = found->value;
            const auto durationMember = table.FindMember("duration");
            // Only a whole number within the int range counts: 60 is taken, while 60.0 is a double
            // to RapidJSON and leaves 0. The speed below accepts either form.
            if (durationMember != table.MemberEnd() && durationMember->value.IsInt())
                duration = durationMember->value.GetInt();
            const auto speedMember = table.FindMember("speed");
            if (speedMember != table.MemberEnd() && speedMember->value.IsNumber())
                speed = speedMember->value.GetFloat();
            // Its "timelines" need keyframe builders by "frameType"; there are none, so
            // every track is skipped.
        }
    }
    action->setDuration(duration);
    action->setTimeSpeed(speed);
    store(fileName, action);
    return action;
}

ActionTimeline* ActionTimelineCache::loadAnimationActionWithFile(std::string_view fileName)
{
    if (ActionTimeline* master = cached(fileName))
        return master;
    ax::FileUtils* files = ax::FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(fileName);
    const std::string content = fullPath.empty() ? std::string() : files->getStringFromFile(fullPath);
    // Goes on with the empty text, unlike the binary route, which returns null. The empty action
    // is then cached, so the warning is not repeated for this name while the entry stays.
    if (content.empty())
        AXLOGW("{}ActionTimelineCache: can't read the JSON file \"{}\": its action is empty\n", fileName);
    return loadAnimationActionWithContent(fileName, content);
}

ActionTimeline* ActionTimelineCache::createActionFromJson(std::string_view fileName)
{
    // Cloned without a null check because the load call gives an action even for a missing file.
    return loadAnimationActionWithFile(fileName)->clone();
}

ActionTimeline* ActionTimelineCache::createActionFromContent(std::string_view fileName,
                                                             std::string_view content)
{
    // As with the file route, the master stays in the map and the caller plays a copy.
    return loadAnimationActionWithContent(fileName, content)->clone();
}

void ActionTimelineCache::removeAction(std::string_view fileName)
{
    const auto found = _animationActions.find(std::string(fileName));
    if (found == _animationActions.end())
        return;
    // Only the map's reference goes: clones play on, but a master obtained from a load call may be
    // deleted here unless the caller retained it. The next load under this name reads its source
    // again.
    found->second->release();
    _animationActions.erase(found);
}

} // namespace axstudio::timeline
