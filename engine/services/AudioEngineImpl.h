#pragma once

#include "engine/base/Object.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ax
{

class AudioCache;
class AudioPlayer;
class Scheduler;

// The OpenAL side of AudioEngine: the device and context, a fixed pool of 128 sources, one
// cache per file path, one player per instance id, and the 0.05 s update that reaps
// finished players and runs their finish callbacks on the main thread.
//
// - Main thread only, except _play2d (also on the loading worker) and the device-event
//   callback (any thread; it only queues the reopen on the main thread).
// - Ids start at 1 and are never reused within one object's life.
// - Finish callbacks run on the main thread from update, outside the engine mutex, and may
//   play, stop or uncache sounds.
class AudioEngineImpl : public Object
{
public:
    static constexpr int MAX_AUDIOINSTANCES = 128;

    using FinishCallback = std::function<void(int, std::string_view)>;
    // Lookups of the OpenAL extension functions (alGetProcAddress and alcGetProcAddress);
    // replaceable so that the device-change path can be driven without a device that has it.
    using ProcLookup = void* (*)(const char* name);
    using DeviceProcLookup = void* (*)(void* device, const char* name);
    // Posts the read task of a cache; false when it could not be posted.
    using TaskPoster = std::function<bool(std::function<void()>)>;

    AudioEngineImpl();
    ~AudioEngineImpl() override;

    bool init();
    int play2d(std::string_view filePath, bool loop, float volume, float time);
    AudioCache* preload(std::string_view filePath, std::function<void(bool)> callback);
    void _play2d(AudioCache* cache, int audioId);
    void update(float dt);
    void _updatePlayers(bool forStop);

    bool pause(int audioId);
    bool resume(int audioId);
    void stop(int audioId);
    void stopAll();
    void setVolume(int audioId, float volume);
    void setPitch(int audioId, float pitch);
    void setLoop(int audioId, bool loop);
    bool setCurrentTime(int audioId, float time);
    float getCurrentTime(int audioId);
    float getDuration(int audioId);
    void setFinishCallback(int audioId, FinishCallback callback);
    void uncache(std::string_view filePath);
    void uncacheAll();

    // Test seams; null restores the default.
    static void setProcLookups(ProcLookup alLookup, DeviceProcLookup alcLookup);
    void setTaskPoster(TaskPoster poster) { _taskPoster = std::move(poster); }

    size_t getFreeSourceCount() const { return _freeSources.size(); }
    bool isUpdateScheduled() const { return _updateScheduled; }

private:
    AudioPlayer* findPlayer(int audioId);
    static void onDeviceEvent(int eventType, int deviceType, void* device, int length, const char* message,
                              void* userParam);
    static void reopenDevice(void* unused);

    uint32_t _sourceNames[MAX_AUDIOINSTANCES] = {};
    std::deque<uint32_t> _freeSources;
    std::unordered_map<std::string, AudioCache*> _cachesByPath;
    std::unordered_map<int, AudioPlayer*> _playersById;
    std::recursive_mutex _engineMutex;
    std::vector<std::function<void()>> _pendingFinishes;
    bool _updateScheduled = false;
    int _lastId = 0;
    Scheduler* _scheduler = nullptr;
    TaskPoster _taskPoster;
};

} // namespace ax
