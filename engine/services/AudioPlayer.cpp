#include "engine/services/AudioPlayer.h"

#include "engine/base/JobSystem.h"
#include "engine/base/Log.h"
#include "engine/services/AudioCache.h"
#include "engine/services/AudioDecoder.h"
#include "engine/services/AudioDecoderFactory.h"

#include <AL/al.h>
#include <AL/alext.h>

#include <chrono>
#include <system_error>
#include <vector>

namespace ax
{

namespace
{

std::atomic<uint32_t> gAudioPlayerIds{0};

} // namespace

AudioPlayer::AudioPlayer() : _id(++gAudioPlayerIds) {}

AudioPlayer::~AudioPlayer()
{
    destroy();
    if (_streaming)
    {
        ALuint buffers[3] = {_streamBufferIds[0], _streamBufferIds[1], _streamBufferIds[2]};
        alDeleteBuffers(3, buffers);
    }
    _finishCallback = nullptr;
}

bool AudioPlayer::play2d()
{
    std::lock_guard<std::mutex> startLock(_startMutex);
    if (_destroyed)
        return false;
    if (!_cache || _cache->getState() != AudioCache::State::READY)
    {
        AXLOGE("{}alBuffer isn't ready for play!\n");
        _reapSilently = true;
        return false;
    }
    alGetError();
    alSourcei(_source, AL_BUFFER, 0);
    alSourcef(_source, AL_PITCH, _pitch);
    alSourcef(_source, AL_GAIN, _volume);
    alSourcei(_source, AL_LOOPING, AL_FALSE);

    const uint32_t queBufferFrames = _cache->getQueBufferFrames();
    if (queBufferFrames == 0)
    {
        if (_loop)
            alSourcei(_source, AL_LOOPING, AL_TRUE);
    }
    else
    {
        ALuint buffers[3] = {};
        alGenBuffers(3, buffers);
        const ALenum error = alGetError();
        if (error != AL_NO_ERROR)
        {
            AXLOGE("{}{}:alGenBuffers error code: {:#x}\n", "ax::AudioPlayer::play2d", error);
            _reapSilently = true;
            return false;
        }
        for (int i = 0; i < 3; ++i)
        {
            _streamBufferIds[i] = buffers[i];
            alBufferData(buffers[i], _cache->getFormat(), _cache->getStreamBuffer(i),
                         static_cast<ALsizei>(_cache->getStreamBufferSize(i)), _cache->getSampleRate());
        }
        _streaming = true;
    }

    {
        std::unique_lock<std::mutex> wakeLock(_wakeMutex);
        if (_destroyed)
        {
            _reapSilently = true;
            return false;
        }
        if (_streaming)
        {
            ALuint buffers[3] = {_streamBufferIds[0], _streamBufferIds[1], _streamBufferIds[2]};
            alSourceQueueBuffers(_source, 3, buffers);
            StreamSource source{_cache->getFullPath(), queBufferFrames, _cache->getDuration(),
                                _cache->getFormat()};
            try
            {
                _streamThread = std::make_unique<std::thread>(&AudioPlayer::streamLoop, this,
                                                              queBufferFrames * 3 + 1, std::move(source));
            }
            catch (const std::system_error& error)
            {
                AXLOGE("{}ax::AudioPlayer::play2d: can't start the stream thread for \"{}\": {}\n",
                       _cache->getFullPath(), error.what());
                _reapSilently = true;
                return false;
            }
        }
        else
        {
            alSourcei(_source, AL_BUFFER, static_cast<ALint>(_cache->getWholeBuffer()));
        }
        alSourcePlay(_source);
    }
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR)
    {
        AXLOGE("{}{}:alSourcePlay error code:{:#x}\n", "ax::AudioPlayer::play2d", error);
        _reapSilently = true;
        return false;
    }
    ALint state = 0;
    alGetSourcei(_source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING)
        AXLOGE("{}state isn't playing, {}, {}, cache id={}, player id={}\n", state, _cache->getFullPath(),
               _cache->getId(), _id);
    if (!_streaming && _seekTime >= 0.0f)
        alSourcef(_source, AL_SEC_OFFSET, _seekTime);
    _ready = true;
    return true;
}

void AudioPlayer::streamLoop(uint32_t startOffset, StreamSource source)
{
    setThreadName("axon-audio");
    AudioDecoder* decoder = AudioDecoderFactory::makeDecoder(source.fullPath);
    if (decoder && decoder->open(source.fullPath))
    {
        const uint32_t frames = source.queBufferFrames;
        std::vector<char> buffer(decoder->bytesForFrames(frames));
        const SampleLayout layout = decoder->getSampleLayout();
        const bool blocks = layout == SampleLayout::MS_ADPCM || layout == SampleLayout::IMA_ADPCM;
        if (startOffset != 0)
            decoder->seek(startOffset);
        bool exit = false;
        while (!_destroyed)
        {
            ALint state = 0;
            alGetSourcei(_source, AL_SOURCE_STATE, &state);
            if (state == AL_PLAYING)
            {
                ALint processed = 0;
                alGetSourcei(_source, AL_BUFFERS_PROCESSED, &processed);
                for (ALint i = 0; i < processed; ++i)
                {
                    if (_seekPending.exchange(false))
                    {
                        // Decoders seek in frames, whatever the channel count.
                        decoder->seek(static_cast<uint32_t>(_seekTime * decoder->getSampleRate()));
                    }
                    else
                    {
                        float time = _seekTime + AudioCache::STREAM_BUFFER_SECONDS;
                        if (time > source.duration)
                            time = _loop ? 0.0f : source.duration;
                        _seekTime = time;
                    }
                    uint32_t got = decoder->readExactFrames(frames, buffer.data());
                    if (got == 0)
                    {
                        if (!_loop)
                        {
                            exit = true;
                            break;
                        }
                        decoder->seek(0);
                        got = decoder->readExactFrames(frames, buffer.data());
                    }
                    ALuint unqueued = 0;
                    alSourceUnqueueBuffers(_source, 1, &unqueued);
                    if (blocks)
                        alBufferi(unqueued, AL_UNPACK_BLOCK_ALIGNMENT_SOFT,
                                  static_cast<ALint>(decoder->getBlockSamples()));
                    alBufferData(unqueued, source.format, buffer.data(),
                                 static_cast<ALsizei>(decoder->bytesForFrames(got)),
                                 static_cast<ALsizei>(decoder->getSampleRate()));
                    alSourceQueueBuffers(_source, 1, &unqueued);
                }
            }
            else if (state != AL_PAUSED)
            {
                // Stopped or initial: the queue ran dry (an underrun) or playback ended.
                ALint queued = 0;
                alGetSourcei(_source, AL_BUFFERS_QUEUED, &queued);
                if (queued > 0)
                {
                    alGetError();
                    alSourcePlay(_source);
                    if (alGetError() != AL_NO_ERROR)
                    {
                        AXLOGE("{}Error restarting playback!\n");
                        exit = true;
                    }
                }
                else
                {
                    exit = true;
                }
            }
            std::unique_lock<std::mutex> wakeLock(_wakeMutex);
            if (_destroyed || exit)
                break;
            _wakeCondition.wait_for(wakeLock, std::chrono::milliseconds(25),
                                    [this] { return _destroyed.load(); });
        }
    }
    AudioDecoderFactory::disposeDecoder(decoder);
    _streamThreadDone = true;
}

void AudioPlayer::destroy()
{
    std::lock_guard<std::mutex> startLock(_startMutex);
    if (_destroyDone)
        return;
    _destroyDone = true;
    {
        std::lock_guard<std::mutex> wakeLock(_wakeMutex);
        _destroyed = true;
    }
    if (_cache && _cache->getState() != AudioCache::State::INITIAL)
        _cache->waitForLoad();
    if (_streamThread)
    {
        _wakeCondition.notify_all();
        _streamThread->join();
        _streamThread.reset();
    }
    alSourceStop(_source);
    alSourcei(_source, AL_BUFFER, 0);
    _reapSilently = true;
    _ready = false;
}

bool AudioPlayer::isFinished() const
{
    if (_streaming)
        return _streamThreadDone;
    ALint state = 0;
    alGetSourcei(_source, AL_SOURCE_STATE, &state);
    return state == AL_STOPPED;
}

bool AudioPlayer::setTime(float seconds)
{
    if (_destroyed || !(seconds >= 0.0f) || !_cache || !(seconds < _cache->getDuration()))
        return false;
    _seekTime = seconds;
    _seekPending = true;
    return true;
}

bool AudioPlayer::setLoop(bool loop)
{
    if (_destroyed)
        return false;
    _loop = loop;
    return true;
}

} // namespace ax
