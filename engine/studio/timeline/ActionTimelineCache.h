#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ax
{
class Data;
} // namespace ax

namespace axstudio::timeline
{

class ActionTimeline;

// Builds timeline actions from layout files and keeps one master per file name; callers get
// clones, so every tree runs its own clock.
//
// - Keys are the file names as given. A master is never played; removeAction and
//   destroyInstance let go of it.
// - Layout buffers ("csb") pass the layout file's verifier before anything is read; a file
//   that cannot be read or fails gives null with one log line and nothing cached. A buffer
//   without an action table gives an empty action (cached).
// - Each track's keyframes are added in frame order (stably), so a damaged file cannot break
//   the tracks' searches.
// - The JSON form carries duration and speed only: no keyframe builders exist for it.
// - Main thread only. Actions come back autoreleased.
class ActionTimelineCache
{
public:
    static ActionTimelineCache* getInstance();
    static void destroyInstance();

    ActionTimelineCache();
    ~ActionTimelineCache();
    ActionTimelineCache(const ActionTimelineCache&) = delete;
    ActionTimelineCache& operator=(const ActionTimelineCache&) = delete;

    void init() {}

    // By the text after the last '.', compared exactly: "csb", "json" or "ExportJson".
    static ActionTimeline* createAction(std::string_view fileName);

    ActionTimeline* createActionWithFlatBuffersFile(std::string_view fileName);
    // The cached master itself.
    ActionTimeline* loadAnimationActionWithFlatBuffersFile(std::string_view fileName);
    // Cached under fileName.
    ActionTimeline* createActionFromData(const ax::Data& data, std::string_view fileName);
    // Nothing cached.
    ActionTimeline* createActionFromData(const ax::Data& data);

    // The action of an editor XML file, converted in memory and read as a layout buffer;
    // nothing cached. Null (logged) when the file converts to nothing.
    ActionTimeline* createActionWithFlatBuffersForSimulator(std::string_view fileName);

    ActionTimeline* createActionFromJson(std::string_view fileName);
    ActionTimeline* createActionFromContent(std::string_view fileName, std::string_view content);
    ActionTimeline* loadAnimationActionWithFile(std::string_view fileName);
    ActionTimeline* loadAnimationActionWithContent(std::string_view fileName, std::string_view content);

    void removeAction(std::string_view fileName);

private:
    ActionTimeline* cached(std::string_view fileName) const;
    void store(std::string_view fileName, ActionTimeline* action);
    // A new autoreleased action, or null (logged) for a buffer that fails verification.
    ActionTimeline* actionFromBuffer(const uint8_t* bytes, size_t size, std::string_view source) const;

    std::unordered_map<std::string, ActionTimeline*> _animationActions;
};

} // namespace axstudio::timeline
