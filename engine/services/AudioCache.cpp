/*
 * Decodes a sound file on a worker thread and tells those who wait for it. runLoadTask calls
 * readDataTask, which picks the whole-buffer or the streaming path by decoded size and sets READY
 * on success; endLoad then turns any other state into FAILED, wakes the destructor's wait, runs
 * the start waiters and posts the load callbacks. _state settles before anyone is told, so a late
 * caller gets an answer at once instead of being queued. The load is meant to run once per cache.
 */
#include "engine/services/AudioCache.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/services/AudioDecoder.h"
#include "engine/services/AudioDecoderFactory.h"

#include <AL/al.h>
#include <AL/alext.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace ax
{

namespace
{

// Incremented before use, so the first cache gets id 1.
std::atomic<uint32_t> gAudioCacheIds{0};

// A queue buffer is filled in steps of about this many bytes.
constexpr uint64_t kAudioCacheReadStepBytes = 262144;

// unique_ptr skips its deleter for a null pointer, so a factory that returns none needs no extra
// check.
struct AudioCacheDecoderDisposer
{
    void operator()(AudioDecoder* decoder) const { AudioDecoderFactory::disposeDecoder(decoder); }
};

// Returns -1 for a layout without an OpenAL format. In the whole-buffer path alBufferData then
// reports an error and the load fails.
int audioCacheFormatFor(SampleLayout layout, uint32_t channels)
{
    const bool stereo = channels > 1;
    switch (layout)
    {
    case SampleLayout::U8:
        return stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8;
    case SampleLayout::S16:
        return stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    case SampleLayout::F32:
        return stereo ? AL_FORMAT_STEREO_FLOAT32 : AL_FORMAT_MONO_FLOAT32;
    case SampleLayout::F64:
        return stereo ? AL_FORMAT_STEREO_DOUBLE_EXT : AL_FORMAT_MONO_DOUBLE_EXT;
    case SampleLayout::MU_LAW:
        return stereo ? AL_FORMAT_STEREO_MULAW_EXT : AL_FORMAT_MONO_MULAW_EXT;
    case SampleLayout::A_LAW:
        return stereo ? AL_FORMAT_STEREO_ALAW_EXT : AL_FORMAT_MONO_ALAW_EXT;
    case SampleLayout::MS_ADPCM:
        return stereo ? AL_FORMAT_STEREO_MSADPCM_SOFT : AL_FORMAT_MONO_MSADPCM_SOFT;
    case SampleLayout::IMA_ADPCM:
        return stereo ? AL_FORMAT_STEREO_IMA4 : AL_FORMAT_MONO_IMA4;
    default:
        return -1;
    }
}

} // namespace

AudioCache::AudioCache(Scheduler* scheduler)
    : _destroyed(std::make_shared<std::atomic<bool>>(false)), _id(++gAudioCacheIds), _scheduler(scheduler)
{
}

AudioCache::~AudioCache()
{
    // Set before the wait: a whole-buffer load checks it between reads and stops early, and load
    // callbacks already posted turn into no-ops.
    _destroyed->store(true);
    waitForLoad();
    // waitForLoad returns while the worker may still be running waiters. These locks hold the
    // destructor until it has left, and are taken in the same order as in runLoadTask.
    std::lock_guard<std::mutex> running(_loadRunMutex);
    std::lock_guard<std::mutex> lock(_loadTaskMutex);
    // A failed load has already given up its buffer in endLoad, and a streamed sound never had
    // one, which -1 marks. OpenAL refuses to delete a buffer still attached to a source, so
    // players must detach it first.
    if (_state == State::READY)
    {
        if (_wholeBuffer != static_cast<uint32_t>(-1))
        {
            ALuint buffer = _wholeBuffer;
            alDeleteBuffers(1, &buffer);
        }
    }
    else
    {
        AXLOGW("{}AudioCache ({}), id={}, buffer isn't ready, state={}\n", static_cast<const void*>(this),
               _id, static_cast<int>(_state.load()));
    }
}

void AudioCache::markLoadEnded()
{
    // Changing the flag under the mutex keeps the wakeup from falling between the waiter's check
    // and its sleep.
    std::lock_guard<std::mutex> lock(_loadEndMutex);
    _loadDone = true;
    _loadEndCondition.notify_all();
}

// Blocks for good if neither flag is ever set, so each cache needs a load that runs, skipLoadTask
// or failUnposted before it is destroyed.
void AudioCache::waitForLoad()
{
    std::unique_lock<std::mutex> lock(_loadEndMutex);
    _loadEndCondition.wait(lock, [this] { return _loadDone.load() || _skipLoadTask.load(); });
}

void AudioCache::skipLoadTask()
{
    // Notified under the mutex: once the waiting destructor sees the flag it may free the
    // condition at once.
    std::lock_guard<std::mutex> lock(_loadEndMutex);
    _skipLoadTask = true;
    _loadEndCondition.notify_all();
}

void AudioCache::failUnposted()
{
    // Set first, so that waiters run below, and callers arriving later, see a finished load.
    _state = State::FAILED;
    skipLoadTask();
    runStartWaiters();
    invokingLoadCallbacks();
}

void AudioCache::readDataTask(uint32_t /*selfId*/)
{
    std::lock_guard<std::mutex> taskLock(_loadTaskMutex);
    _state = State::LOADING;
    // Owned by the scope: an allocation that throws below (the decoder's, the sound's) frees
    // both on its way out to runLoadTask.
    std::unique_ptr<AudioDecoder, AudioCacheDecoderDisposer> decoder(
        AudioDecoderFactory::makeDecoder(_fullPath));
    std::unique_ptr<char[]> sound;
    // Runs once; a break from any depth of failure leads to the shared cleanup below, with _state
    // still LOADING.
    do
    {
        if (!decoder || !decoder->open(_fullPath))
            break;
        const uint32_t totalFrames = decoder->getTotalFrames();
        const uint32_t sampleRate = decoder->getSampleRate();
        const uint32_t channels = decoder->getChannelCount();
        const SampleLayout layout = decoder->getSampleLayout();
        // Kept in 64 bits: 2^31 frames of 4 bytes are 8 GiB.
        const uint64_t totalBytes = decoder->bytesForFrames(totalFrames);
        _alFormat = audioCacheFormatFor(layout, channels);
        _sampleRate = static_cast<int>(sampleRate);
        _totalFrames = totalFrames;
        _duration = static_cast<float>(totalFrames) / static_cast<float>(sampleRate);
        // Frames in one queue buffer: 44100 Hz * 0.05 s = 2205.
        const float step = static_cast<float>(sampleRate) * STREAM_BUFFER_SECONDS;

        // With 4-byte frames the limit is 262144 frames, about 5.9 s at 44100 Hz.
        if (totalBytes > WHOLE_BUFFER_LIMIT)
        {
            _queBufferFrames = static_cast<uint32_t>(step);
            // Rates below 20 Hz end here: 19 * 0.05 = 0.95 truncates to 0.
            if (_queBufferFrames == 0)
            {
                AXLOGE("{}(_queBufferFrames == 0) failed, message: _queBufferFrames == 0\n");
                break;
            }
            // Each buffer grows with the frames the file really holds: a header may announce far
            // more than follows it. A first buffer that comes back short holds the whole sound,
            // and its length becomes the queue length, so players size theirs by it too.
            const uint64_t stepFrames =
                std::max<uint64_t>(1, decoder->framesForBytes(kAudioCacheReadStepBytes));
            for (int i = 0; i < STREAM_BUFFER_COUNT; ++i)
            {
                std::vector<char>& buffer = _streamBuffers[i];
                uint32_t frames = 0;
                bool fileEnded = false;
                while (frames < _queBufferFrames)
                {
                    const auto wanted =
                        static_cast<uint32_t>(std::min<uint64_t>(stepFrames, _queBufferFrames - frames));
                    const uint64_t at = decoder->bytesForFrames(frames);
                    const uint64_t end = decoder->bytesForFrames(static_cast<uint64_t>(frames) + wanted);
                    buffer.resize(end);
                    const uint32_t got = decoder->read(wanted, buffer.data() + at);
                    if (got == 0)
                    {
                        // Block formats leave the part of a block the queue length cuts off.
                        fileEnded = end > at;
                        break;
                    }
                    frames += got;
                }
                buffer.resize(decoder->bytesForFrames(frames));
                _streamBufferSizes[i] = static_cast<uint32_t>(buffer.size());
                // If the header promises a long sound but only 1000 frames follow, the queue
                // length drops from 2205 to 1000 and the other two buffers stay empty. The minimum
                // of 1 keeps the length from becoming zero.
                if (i == 0 && fileEnded)
                    _queBufferFrames = std::max<uint32_t>(frames, 1);
            }
            _state = State::READY;
            break;
        }

        // Reads go in pieces of 0.15 s so that _destroyed is checked between them. At 44100 Hz a
        // piece is 6615 frames, so 100000 frames take 15 full pieces and one of 775.
        const uint32_t readSize = std::min(totalFrames, static_cast<uint32_t>(step * 3));
        // OpenAL keeps an error until it is read; this clears an older one that would be blamed on
        // alGenBuffers.
        alGetError();
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        ALenum error = alGetError();
        if (error != AL_NO_ERROR)
        {
            AXLOGE("{}{}: attaching audio to buffer fail: {:#x}\n", "ax::AudioCache::readDataTask", error);
            break;
        }
        // Stored at once, so that endLoad can delete it after any later break or exception.
        _wholeBuffer = buffer;
        // At most 1 MiB, as larger sounds took the streaming path.
        sound.reset(new char[totalBytes]());
        char* const data = sound.get();
        if (_destroyed->load())
            break;
        _framesRead += decoder->readExactFrames(readSize, data);
        if (_destroyed->load())
            break;
        while (_framesRead < totalFrames)
        {
            const uint32_t wanted = std::min(readSize, totalFrames - _framesRead);
            const uint32_t got = decoder->read(wanted, data + decoder->bytesForFrames(_framesRead));
            if (got == 0)
                break;
            _framesRead = std::min(totalFrames, _framesRead + got);
            if (_destroyed->load())
                break;
        }
        if (_destroyed->load())
            break;
        // What the decoder did not deliver plays as silence.
        const uint64_t decodedBytes = std::min(totalBytes, decoder->bytesForFrames(_framesRead));
        // With 900 of 1000 four-byte frames decoded, bytes 3600 to 3999 are cleared. The min above
        // keeps the length from wrapping below zero.
        std::memset(data + decodedBytes, 0, totalBytes - decodedBytes);
        // OpenAL reads the block size during alBufferData, so it has to be set before the upload.
        if (layout == SampleLayout::MS_ADPCM || layout == SampleLayout::IMA_ADPCM)
            alBufferi(_wholeBuffer, AL_UNPACK_BLOCK_ALIGNMENT_SOFT,
                      static_cast<ALint>(decoder->getBlockSamples()));
        alGetError();
        alBufferData(_wholeBuffer, _alFormat, data, static_cast<ALsizei>(totalBytes), _sampleRate);
        error = alGetError();
        if (error != AL_NO_ERROR)
            AXLOGE("{}{}:alBufferData error code:{:#x}\n", "ax::AudioCache::readDataTask", error);
        else
            _state = State::READY;
    } while (false);

    // alBufferData has copied the samples. Both are freed before endLoad, so they are not held
    // while start waiters run on this thread.
    sound.reset();
    decoder.reset();
    endLoad();
}

void AudioCache::runLoadTask(uint32_t selfId)
{
    std::lock_guard<std::mutex> running(_loadRunMutex);
    try
    {
        readDataTask(selfId);
    }
    catch (...)
    {
        // readDataTask's lock was released by unwinding, so endThrownLoad can take it again. If a
        // start waiter threw, this second pass runs the remaining ones and posts the load
        // callbacks the first pass never reached.
        endThrownLoad();
        throw;
    }
}

void AudioCache::endThrownLoad()
{
    std::lock_guard<std::mutex> taskLock(_loadTaskMutex);
    endLoad();
}

void AudioCache::endLoad()
{
    // A sound read whole stays playable (when a start waiter threw); a load cut short fails.
    if (_state != State::READY)
    {
        _state = State::FAILED;
        // Resetting to -1 keeps a second endLoad from deleting the same buffer twice.
        if (_wholeBuffer != static_cast<uint32_t>(-1))
        {
            ALuint buffer = _wholeBuffer;
            alDeleteBuffers(1, &buffer);
            _wholeBuffer = static_cast<uint32_t>(-1);
        }
    }
    markLoadEnded();
    runStartWaiters();
    if (!_destroyed->load())
        invokingLoadCallbacks();
}

void AudioCache::whenReadyToStart(std::function<void()> callback)
{
    // The state is read under the lock that runStartWaiters takes after the state has settled, so
    // a callback queued here is still found by that drain. Callbacks run with this lock held and
    // must not call whenReadyToStart on the same cache.
    std::lock_guard<std::mutex> lock(_startWaitersMutex);
    const State state = _state;
    if (state == State::INITIAL || state == State::LOADING)
        _startWaiters.push_back(std::move(callback));
    else
        callback();
}

// _loadWaiters has no lock: call this on the main thread, where the posted callback empties the
// list.
void AudioCache::whenLoaded(std::function<void(bool)> callback)
{
    const State state = _state;
    if (state == State::INITIAL || state == State::LOADING)
        _loadWaiters.push_back(std::move(callback));
    else
        callback(state == State::READY);
}

void AudioCache::runStartWaiters()
{
    std::lock_guard<std::mutex> lock(_startWaitersMutex);
    // Each leaves the list before it runs: after one that throws, only those not yet run remain.
    while (!_startWaiters.empty())
    {
        std::function<void()> callback = std::move(_startWaiters.front());
        _startWaiters.erase(_startWaiters.begin());
        callback();
    }
}

void AudioCache::invokingLoadCallbacks()
{
    Scheduler* scheduler = _scheduler ? _scheduler : Director::getInstance()->getScheduler();
    // The lambda shares ownership of the flag, so it can be read even after the cache is gone.
    auto destroyed = _destroyed;
    scheduler->runOnAxonThread(
        [destroyed, this]
        {
            if (destroyed->load())
                return;
            const bool loaded = _state == State::READY;
            // Moved to a local, so the loop touches no member and a callback may destroy the
            // cache.
            auto callbacks = std::move(_loadWaiters);
            _loadWaiters.clear();
            for (auto& callback : callbacks)
                callback(loaded);
        });
}

} // namespace ax
