#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ax
{

class Scheduler;

// The decoded sound of one file, shared by every instance that plays it.
//
// - readDataTask runs once on a job-system worker: sounds of at most 1 MiB decoded go into
//   one OpenAL buffer, longer ones get three prepared 0.05 s queue buffers and stream.
// - Start waiters run on the loading thread at the end of the load (or at once when it has
//   ended); load waiters run on the main thread with the result.
// - Destruction waits for a load in progress (or for the task to see it was dropped).
class AudioCache
{
public:
    enum class State : int32_t
    {
        INITIAL = 0,
        LOADING = 1,
        READY = 2,
        FAILED = 3,
    };

    static constexpr int STREAM_BUFFER_COUNT = 3;
    static constexpr float STREAM_BUFFER_SECONDS = 0.05f;
    static constexpr uint32_t WHOLE_BUFFER_LIMIT = 1048576;

    // Load callbacks go to this scheduler's main-thread list (the Director's when null).
    explicit AudioCache(Scheduler* scheduler = nullptr);
    ~AudioCache();
    AudioCache(const AudioCache&) = delete;
    AudioCache& operator=(const AudioCache&) = delete;

    void readDataTask(uint32_t selfId);
    // readDataTask as the engine posts it: a load that throws ends as failed, its waiters told,
    // before the exception goes on to the worker.
    void runLoadTask(uint32_t selfId);
    void whenReadyToStart(std::function<void()> callback);
    void whenLoaded(std::function<void(bool)> callback);
    void runStartWaiters();
    void invokingLoadCallbacks();
    void skipLoadTask();
    // The read task could not be posted: the cache fails at once, so that nothing waits for
    // a load that never comes.
    void failUnposted();
    // Blocks until the load has ended or its task was dropped.
    void waitForLoad();

    State getState() const { return _state.load(); }
    bool isLoadDone() const { return _loadDone.load(); }
    const std::string& getFullPath() const { return _fullPath; }
    void setFullPath(std::string fullPath) { _fullPath = std::move(fullPath); }
    uint32_t getId() const { return _id; }
    const std::shared_ptr<std::atomic<bool>>& getDestroyedFlag() const { return _destroyed; }

    int getFormat() const { return _alFormat; }
    int getSampleRate() const { return _sampleRate; }
    float getDuration() const { return _duration; }
    uint32_t getTotalFrames() const { return _totalFrames; }
    uint32_t getFramesRead() const { return _framesRead; }
    uint32_t getWholeBuffer() const { return _wholeBuffer; }
    uint32_t getQueBufferFrames() const { return _queBufferFrames; }
    const char* getStreamBuffer(int index) const { return _streamBuffers[index].data(); }
    uint32_t getStreamBufferSize(int index) const { return _streamBufferSizes[index]; }

private:
    void markLoadEnded();
    void endThrownLoad();
    // Ends a load under the task mutex: a load that did not finish fails and gives up its buffer;
    // start waiters and load callbacks are told.
    void endLoad();

    int _alFormat = -1;
    int _sampleRate = 0;
    float _duration = 0.0f;
    uint32_t _totalFrames = 0;
    uint32_t _framesRead = 0;
    uint32_t _wholeBuffer = static_cast<uint32_t>(-1);
    // As many bytes as the file held, up to _queBufferFrames frames each.
    std::vector<char> _streamBuffers[STREAM_BUFFER_COUNT];
    uint32_t _streamBufferSizes[STREAM_BUFFER_COUNT] = {};
    uint32_t _queBufferFrames = 0;
    std::mutex _startWaitersMutex;
    std::vector<std::function<void()>> _startWaiters;
    std::vector<std::function<void(bool)>> _loadWaiters;
    std::mutex _loadTaskMutex;
    // Held by runLoadTask until its last touch of the cache, which the destructor waits for.
    std::mutex _loadRunMutex;
    std::atomic<State> _state{State::INITIAL};
    std::shared_ptr<std::atomic<bool>> _destroyed;
    std::string _fullPath;
    uint32_t _id;
    std::atomic<bool> _loadDone{false};
    std::atomic<bool> _skipLoadTask{false};
    std::mutex _loadEndMutex;
    std::condition_variable _loadEndCondition;
    Scheduler* _scheduler;
};

} // namespace ax
