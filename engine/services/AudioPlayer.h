#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace ax
{

class AudioCache;

// One playing instance: a pooled OpenAL source bound to the cache of its file. A short sound
// plays the cache's buffer; a long one is streamed through three rotating buffers by an
// "axon-audio" thread with its own decoder.
//
// - Created and deleted by AudioEngineImpl; play2d runs under its engine mutex on the
//   loading worker or the main thread, destroy on the main thread.
// - A player that failed to start or was destroyed is marked to be reaped without its
//   finish callback.
class AudioPlayer
{
public:
    using FinishCallback = std::function<void(int, std::string_view)>;

    AudioPlayer();
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    void setCache(AudioCache* cache) { _cache = cache; }
    AudioCache* getCache() const { return _cache; }
    bool play2d();
    void destroy();
    bool isFinished() const;
    bool setTime(float seconds);
    bool setLoop(bool loop);

    // Set on the main thread, read by a start on the loading worker.
    std::atomic<float> _volume{1.0f};
    std::atomic<float> _pitch{1.0f};
    std::atomic<bool> _loop{false};
    FinishCallback _finishCallback;
    std::atomic<bool> _destroyed{false};
    std::atomic<bool> _reapSilently{false};
    std::atomic<bool> _ready{false};
    uint32_t _source = 0;
    std::atomic<float> _seekTime{0.0f};
    bool _streaming = false;
    // The start time given to the play; applied at the start (whole buffer) or at the first
    // refill (streamed).
    std::atomic<bool> _seekPending{false};

    uint32_t getId() const { return _id; }

private:
    struct StreamSource
    {
        std::string fullPath;
        uint32_t queBufferFrames;
        float duration;
        int format;
    };

    void streamLoop(uint32_t startOffset, StreamSource source);

    AudioCache* _cache = nullptr;
    uint32_t _streamBufferIds[3] = {};
    std::unique_ptr<std::thread> _streamThread;
    std::condition_variable _wakeCondition;
    std::mutex _wakeMutex;
    std::atomic<bool> _streamThreadDone{false};
    std::mutex _startMutex;
    bool _destroyDone = false;
    uint32_t _id;
};

} // namespace ax
