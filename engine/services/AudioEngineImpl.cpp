/*
 * Plays sounds through OpenAL with a fixed pool of sources, one cache per file path and one player
 * per live id. play2d takes a source, finds or loads the cache and registers the player; once the
 * cache can start, _play2d looks the id up again and starts it. A periodic update removes finished
 * players, returns their sources to the pool and runs their finish callbacks. The engine mutex
 * guards the player table because starts may come from a loading thread, while the cache table is
 * used without it. init has to succeed before sounds can play, and the destructor undoes it in
 * reverse order.
 */
#include "engine/services/AudioEngineImpl.h"

#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/services/AudioCache.h"
#include "engine/services/AudioDecoderFactory.h"
#include "engine/services/AudioEngine.h"
#include "engine/services/AudioPlayer.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

namespace ax
{

namespace
{

// The device-event and reopen extensions of newer OpenAL Soft releases; looked up at run
// time, so a library without them leaves both paths inert.
constexpr ALCenum kAudioEventDefaultDeviceChanged = 0x19D6;
constexpr ALenum kAudioStopSourcesOnDisconnect = 0x19AB;
using AudioEventProc = void (*)(ALCenum eventType, ALCenum deviceType, ALCdevice* device, ALCsizei length,
                                const ALCchar* message, void* userParam);
using AudioEventControlProc = void (*)(ALCsizei count, const ALCenum* events, ALCboolean enable);
using AudioEventCallbackProc = void (*)(AudioEventProc callback, void* userParam);
using AudioReopenDeviceProc = ALCboolean (*)(ALCdevice* device, const ALCchar* deviceName,
                                             const ALCint* attributes);

// Shared by the whole process rather than held per object: the static reopenDevice needs the
// device without an instance, and a null device makes play2d refuse.
ALCdevice* gAudioDevice = nullptr;
ALCcontext* gAudioContext = nullptr;

void* audioDefaultProcLookup(const char* name)
{
    return alGetProcAddress(name);
}

void* audioDefaultDeviceProcLookup(void* device, const char* name)
{
    return alcGetProcAddress(static_cast<ALCdevice*>(device), name);
}

AudioEngineImpl::ProcLookup gAudioProcLookup = audioDefaultProcLookup;
AudioEngineImpl::DeviceProcLookup gAudioDeviceProcLookup = audioDefaultDeviceProcLookup;

} // namespace

// Null restores the default lookup. init asks the first lookup for the event functions once, so a
// replacement must be set before it; the device lookup is read again at each reopen.
void AudioEngineImpl::setProcLookups(ProcLookup alLookup, DeviceProcLookup alcLookup)
{
    gAudioProcLookup = alLookup ? alLookup : audioDefaultProcLookup;
    gAudioDeviceProcLookup = alcLookup ? alcLookup : audioDefaultDeviceProcLookup;
}

AudioEngineImpl::AudioEngineImpl() = default;

AudioEngineImpl::~AudioEngineImpl()
{
    // Unscheduled before anything is freed, so that update cannot run on a half-destroyed object.
    if (_updateScheduled && _scheduler)
        _scheduler->unscheduleSelector(static_cast<Selector>(&AudioEngineImpl::update), this);
    _updateScheduled = false;
    {
        // The facade stops every instance first; players left by a direct user go with us.
        std::lock_guard<std::recursive_mutex> lock(_engineMutex);
        for (auto& [id, player] : _playersById)
            delete player;
        _playersById.clear();
    }
    if (gAudioContext)
    {
        // Sources go before the caches, since OpenAL refuses to delete a buffer still attached to
        // a source. Both go while the context is current, because AL calls need one.
        alDeleteSources(MAX_AUDIOINSTANCES, _sourceNames);
        for (auto& [path, cache] : _cachesByPath)
            delete cache;
        _cachesByPath.clear();
        // The order is fixed by OpenAL: a context is released before it is destroyed, and a device
        // cannot be closed while it still has contexts.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(gAudioContext);
        gAudioContext = nullptr;
    }
    if (gAudioDevice)
    {
        alcCloseDevice(gAudioDevice);
        gAudioDevice = nullptr;
    }
    AudioDecoderFactory::destroy();
}

bool AudioEngineImpl::init()
{
    gAudioDevice = alcOpenDevice(nullptr);
    if (!gAudioDevice)
        return false;
    gAudioContext = alcCreateContext(gAudioDevice, nullptr);
    alcMakeContextCurrent(gAudioContext);
    // Clears any older error, so the check below reports only on alGenSources.
    alGetError();
    alGenSources(MAX_AUDIOINSTANCES, _sourceNames);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR)
    {
        AXLOGE("{}{}:generating sources failed! error = {:#x}\n", "ax::AudioEngineImpl::init", error);
        return false;
    }
    // From here on a source name is either in this queue or owned by one player. Names are taken
    // from the front and returned at the back, so the one free longest is reused first.
    for (uint32_t source : _sourceNames)
        _freeSources.push_back(source);
    _scheduler = Director::getInstance()->getScheduler();
    // This becomes the result of init, but a failure does not cut the setup short: device, context
    // and sources stay in place until the destructor.
    const bool ready = AudioDecoderFactory::init();

    const char* vendor = reinterpret_cast<const char*>(alGetString(AL_VENDOR));
    const char* version = reinterpret_cast<const char*>(alGetString(AL_VERSION));
    auto* eventControl = reinterpret_cast<AudioEventControlProc>(gAudioProcLookup("alcEventControlSOFT"));
    auto* eventCallback = reinterpret_cast<AudioEventCallbackProc>(gAudioProcLookup("alcEventCallbackSOFT"));
    // Both functions are required; with either one missing, no device events are requested and
    // playback stays on the device opened above.
    if (eventControl && eventCallback)
    {
        const ALCenum events[] = {kAudioEventDefaultDeviceChanged};
        eventControl(1, events, ALC_TRUE);
        // OpenAL calls back through its own callback type: a function of exactly that type,
        // never a cast of one with other parameter types.
        AudioEventProc onEvent = [](ALCenum eventType, ALCenum deviceType, ALCdevice* device, ALCsizei length,
                                    const ALCchar* message, void* userParam)
        { onDeviceEvent(eventType, deviceType, device, length, message, userParam); };
        eventCallback(onEvent, this);
    }
    // Libraries without the extension would leave an error pending for the next checked call.
    if (alIsExtensionPresent("AL_SOFT_hold_on_disconnect"))
        alDisable(kAudioStopSourcesOnDisconnect);
    AXLOGI("{}OpenAL was initialized successfully, vender:{}, version:{}\n", vendor ? vendor : "",
           version ? version : "");
    return ready;
}

void AudioEngineImpl::onDeviceEvent(int eventType, int /*deviceType*/, void* /*device*/, int /*length*/,
                                    const char* /*message*/, void* /*userParam*/)
{
    if (eventType != kAudioEventDefaultDeviceChanged)
        return;
    // Any thread: the reopen itself happens on the main thread.
    Director::getInstance()->queueOperation(&AudioEngineImpl::reopenDevice, nullptr);
}

void AudioEngineImpl::reopenDevice(void* /*unused*/)
{
    // The call was queued, so the engine may have been torn down between the event and now; the
    // device is null then.
    if (!gAudioDevice)
        return;
    auto* reopen =
        reinterpret_cast<AudioReopenDeviceProc>(gAudioDeviceProcLookup(gAudioDevice, "alcReopenDeviceSOFT"));
    // A null name asks for the current default device, and null attributes request no particular
    // context settings.
    if (reopen)
        reopen(gAudioDevice, nullptr, nullptr);
}

int AudioEngineImpl::play2d(std::string_view filePath, bool loop, float volume, float time)
{
    // Refused before anything is allocated: no id is used up and no load begins when all sources
    // are taken.
    if (!gAudioDevice || _freeSources.empty())
        return AudioEngine::NO_AUDIO_ID;
    const uint32_t source = _freeSources.front();
    if (source == static_cast<uint32_t>(-1))
        return AudioEngine::NO_AUDIO_ID;
    _freeSources.pop_front();

    auto* player = new AudioPlayer();
    player->_source = source;
    player->_loop = loop;
    player->_volume = volume;
    player->_pitch = 1.0f;
    // Zero or a negative time leaves no seek pending.
    if (time > 0.0f)
    {
        player->_seekTime = time;
        player->_seekPending = true;
    }
    AudioCache* cache = preload(filePath, nullptr);
    player->setCache(cache);
    int id = 0;
    {
        // The player must be in the table before whenReadyToStart is called, because _play2d finds
        // it by id and does nothing for an unknown one. The lock is released again before the
        // cache is asked.
        std::lock_guard<std::recursive_mutex> lock(_engineMutex);
        id = ++_lastId;
        _playersById.emplace(id, player);
    }
    cache->whenReadyToStart([this, cache, id] { _play2d(cache, id); });
    // One timer serves all players, running every 0.05 s, about 20 times a second. The flag
    // prevents a second registration and is cleared when update finds nothing left to do.
    if (!_updateScheduled)
    {
        _updateScheduled = true;
        _scheduler->scheduleSelectorForever(static_cast<Selector>(&AudioEngineImpl::update), this, 0.05f,
                                            false);
    }
    return id;
}

// Returns the cache for a path, creating it and posting its load on first use. The load may still
// be running, or have failed, when this returns, so callers go through whenReadyToStart or
// whenLoaded. The table owns the cache; uncache, uncacheAll and the destructor delete it.
AudioCache* AudioEngineImpl::preload(std::string_view filePath, std::function<void(bool)> callback)
{
    AudioCache* cache = nullptr;
    // The key is the path as given, not the resolved one: two spellings of the same file get two
    // caches, and uncache needs the same spelling as play2d.
    const std::string key(filePath);
    auto found = _cachesByPath.find(key);
    if (found != _cachesByPath.end())
    {
        cache = found->second;
    }
    else
    {
        cache = new AudioCache(_scheduler);
        _cachesByPath.emplace(key, cache);
        cache->setFullPath(FileUtils::getInstance()->fullPathForFilename(filePath));
        auto destroyed = cache->getDestroyedFlag();
        const uint32_t cacheId = cache->getId();
        // The flag is captured separately and decides between loading and skipping. Both branches
        // call into the cache, so it has to outlive the task.
        auto task = [cache, cacheId, destroyed]
        {
            if (destroyed->load())
                cache->skipLoadTask();
            else
                cache->runLoadTask(cacheId);
        };
        const bool posted =
            _taskPoster ? _taskPoster(std::move(task)) : AudioEngine::addTask(std::move(task));
        // Without a worker nobody would ever end the load: the cache fails at once.
        if (!posted)
            cache->failUnposted();
    }
    // Registered after the task was posted, so the load may already have ended by this point.
    if (callback)
        cache->whenLoaded(std::move(callback));
    return cache;
}

// Starts a waiting player once its cache is ready. It takes the id instead of a player pointer
// because the sound may have been stopped during the load; the lookup then fails and nothing
// happens.
void AudioEngineImpl::_play2d(AudioCache* cache, int audioId)
{
    std::lock_guard<std::recursive_mutex> lock(_engineMutex);
    auto found = _playersById.find(audioId);
    if (found == _playersById.end())
        return;
    AudioPlayer* player = found->second;
    // The sound cannot play. The player is only marked here, and the next sweep removes it without
    // running its finish callback.
    if (cache->getDestroyedFlag()->load() || cache->getState() != AudioCache::State::READY)
    {
        player->_reapSilently = true;
        return;
    }
    // The facade is told on the main thread, later than this call. Only the id travels with the
    // closure, since the player may be gone by then.
    if (player->play2d())
        _scheduler->runOnAxonThread([audioId] { AudioEngine::onInstanceStarted(audioId); });
}

void AudioEngineImpl::update(float /*dt*/)
{
    std::unique_lock<std::recursive_mutex> lock(_engineMutex);
    _updatePlayers(false);
    // The finish callbacks run without the engine mutex: one that stops or uncaches a sound
    // still loading waits for that load, whose start of the waiting players needs the mutex.
    // Closures that a callback's stop adds wait for the next update.
    auto finishes = std::move(_pendingFinishes);
    // A moved-from container has unspecified contents; clearing it ensures that closures added
    // during the callbacks start from an empty list.
    _pendingFinishes.clear();
    lock.unlock();
    for (auto& finish : finishes)
        finish();
    // Checked again after the callbacks, since they can change both containers. A callback that
    // plays a new sound leaves a player in the table, and one that stops a sound may leave a
    // closure pending; either keeps the timer alive.
    lock.lock();
    if (_playersById.empty() && _pendingFinishes.empty() && _updateScheduled)
    {
        _updateScheduled = false;
        _scheduler->unscheduleSelector(static_cast<Selector>(&AudioEngineImpl::update), this);
    }
}

// Removes players that are marked or finished, with the engine mutex held by the caller. The
// facade forgets the id first, then the player is deleted, and only then does its source go back
// to the pool, so no new sound can take a source that a player still holds.
void AudioEngineImpl::_updatePlayers(bool forStop)
{
    for (auto it = _playersById.begin(); it != _playersById.end();)
    {
        const int id = it->first;
        AudioPlayer* player = it->second;
        if (player->_reapSilently)
        {
            AudioEngine::remove(id);
            it = _playersById.erase(it);
            const uint32_t source = player->_source;
            delete player;
            _freeSources.push_back(source);
        }
        else if (player->_ready && player->isFinished())
        {
            // The path is fetched before remove, while the facade still knows the id. Path and
            // callback are moved into the closure because the player is deleted before it runs.
            std::string path;
            if (player->_finishCallback)
                path = AudioEngine::getInstancePath(id);
            AudioEngine::remove(id);
            it = _playersById.erase(it);
            if (player->_finishCallback)
            {
                _pendingFinishes.push_back([callback = std::move(player->_finishCallback), id,
                                            path = std::move(path)] { callback(id, path); });
            }
            player->setCache(nullptr);
            const uint32_t source = player->_source;
            delete player;
            _freeSources.push_back(source);
        }
        else
        {
            ++it;
        }
    }
    // The collected finish closures run from the periodic update (never from a stop).
    (void)forStop;
}

// The lock covers only the lookup. The pointer stays valid until a sweep or the destructor deletes
// the player, so it must not be kept across calls.
AudioPlayer* AudioEngineImpl::findPlayer(int audioId)
{
    std::lock_guard<std::recursive_mutex> lock(_engineMutex);
    auto found = _playersById.find(audioId);
    return found == _playersById.end() ? nullptr : found->second;
}

bool AudioEngineImpl::pause(int audioId)
{
    AudioPlayer* player = findPlayer(audioId);
    if (!player)
        return false;
    alGetError();
    alSourcePause(player->_source);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR)
    {
        AXLOGE("{}{}: audio id = {}, error = {:#x}\n", "ax::AudioEngineImpl::pause", audioId, error);
        return false;
    }
    return true;
}

bool AudioEngineImpl::resume(int audioId)
{
    AudioPlayer* player = findPlayer(audioId);
    if (!player)
        return false;
    alGetError();
    // OpenAL continues a paused source from its position but restarts a playing one from the
    // beginning, so the caller should pass only paused instances.
    alSourcePlay(player->_source);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR)
    {
        AXLOGE("{}{}: audio id = {}, error = {:#x}\n", "ax::AudioEngineImpl::resume", audioId, error);
        return false;
    }
    return true;
}

void AudioEngineImpl::stop(int audioId)
{
    std::lock_guard<std::recursive_mutex> lock(_engineMutex);
    auto found = _playersById.find(audioId);
    if (found == _playersById.end())
        return;
    found->second->destroy();
    // The sweep covers the whole table, so other sounds that happen to have ended are removed too.
    // Their finish callbacks are queued for the next update, not run inside stop.
    _updatePlayers(true);
}

void AudioEngineImpl::stopAll()
{
    std::lock_guard<std::recursive_mutex> lock(_engineMutex);
    // Destroying leaves the table unchanged, which keeps this loop valid; the single sweep
    // afterwards does the erasing.
    for (auto& [id, player] : _playersById)
        player->destroy();
    _updatePlayers(true);
}

void AudioEngineImpl::setVolume(int audioId, float volume)
{
    AudioPlayer* player = findPlayer(audioId);
    if (!player)
        return;
    player->_volume = volume;
    // Until the player is ready only the stored value changes and no AL call is made. setPitch
    // follows the same rule.
    if (player->_ready)
    {
        alGetError();
        alSourcef(player->_source, AL_GAIN, volume);
        const ALenum error = alGetError();
        if (error != AL_NO_ERROR)
            AXLOGE("{}{}: audio id = {}, error = {:#x}\n", "ax::AudioEngineImpl::setVolume", audioId, error);
    }
}

void AudioEngineImpl::setPitch(int audioId, float pitch)
{
    AudioPlayer* player = findPlayer(audioId);
    if (!player)
        return;
    player->_pitch = pitch;
    if (player->_ready)
    {
        alGetError();
        alSourcef(player->_source, AL_PITCH, pitch);
        const ALenum error = alGetError();
        if (error != AL_NO_ERROR)
            AXLOGE("{}{}: audio id = {}, error = {:#x}\n", "ax::AudioEngineImpl::setPitch", audioId, error);
    }
}

void AudioEngineImpl::setLoop(int audioId, bool loop)
{
    AudioPlayer* player = findPlayer(audioId);
    if (!player)
        return;
    if (!player->_ready)
    {
        player->_loop = loop;
        return;
    }
    // A streaming source plays from a queue of buffers, and AL_LOOPING would repeat that queue
    // instead of the whole sound, so the player handles the loop itself.
    if (player->_streaming)
    {
        player->setLoop(loop);
        return;
    }
    player->_loop = loop;
    alGetError();
    alSourcei(player->_source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        AXLOGE("{}{}: audio id = {}, error = {:#x}\n", "ax::AudioEngineImpl::setLoop", audioId, error);
}

bool AudioEngineImpl::setCurrentTime(int audioId, float time)
{
    std::lock_guard<std::recursive_mutex> lock(_engineMutex);
    auto found = _playersById.find(audioId);
    if (found == _playersById.end() || !found->second->_ready)
        return false;
    AudioPlayer* player = found->second;
    if (player->_streaming)
        return player->setTime(time);
    AudioCache* cache = player->getCache();
    // While the file is still being decoded, a seek may not pass the decoded part. With 44100 of
    // 441000 frames read at 44100 Hz, 0.5 s is frame 22050 and is accepted; 2 s is frame 88200 and
    // is refused. The double keeps large frame numbers exact where a float would round.
    if (cache && cache->getFramesRead() != cache->getTotalFrames() &&
        static_cast<double>(time) * cache->getSampleRate() > cache->getFramesRead())
    {
        AXLOGE("{}{}: audio id = {}\n", "ax::AudioEngineImpl::setCurrentTime", audioId);
        return false;
    }
    alGetError();
    alSourcef(player->_source, AL_SEC_OFFSET, time);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        AXLOGE("{}{}: audio id = {}, error = {:#x}\n", "ax::AudioEngineImpl::setCurrentTime", audioId, error);
    return true;
}

float AudioEngineImpl::getCurrentTime(int audioId)
{
    std::lock_guard<std::recursive_mutex> lock(_engineMutex);
    auto found = _playersById.find(audioId);
    if (found == _playersById.end() || !found->second->_ready)
        return 0.0f;
    AudioPlayer* player = found->second;
    float time = 0.0f;
    if (player->_streaming)
    {
        // The source's own offset covers only the buffers in its queue, so a streaming player's
        // position comes from its field.
        time = player->_seekTime;
    }
    else
    {
        alGetError();
        alGetSourcef(player->_source, AL_SEC_OFFSET, &time);
        const ALenum error = alGetError();
        if (error != AL_NO_ERROR)
            AXLOGE("{}{}, audio id:{},error code:{:#x}\n", "ax::AudioEngineImpl::getCurrentTime", audioId,
                   error);
    }
    // A source that has run to its end reports 0: the position is then the whole sound.
    if (time == 0.0f && player->isFinished() && player->getCache())
        time = player->getCache()->getDuration();
    return time;
}

float AudioEngineImpl::getDuration(int audioId)
{
    std::lock_guard<std::recursive_mutex> lock(_engineMutex);
    auto found = _playersById.find(audioId);
    // Also the answer for a playing sound whose cache was taken away by uncache, not just for one
    // still loading.
    if (found == _playersById.end() || !found->second->_ready || !found->second->getCache())
        return AudioEngine::DURATION_PENDING;
    return found->second->getCache()->getDuration();
}

// Replaces an earlier callback; an unknown id drops the new one. An empty callback means that
// nothing is queued when the sound ends.
void AudioEngineImpl::setFinishCallback(int audioId, FinishCallback callback)
{
    AudioPlayer* player = findPlayer(audioId);
    if (player)
        player->_finishCallback = std::move(callback);
}

void AudioEngineImpl::uncache(std::string_view filePath)
{
    auto found = _cachesByPath.find(std::string(filePath));
    if (found == _cachesByPath.end())
        return;
    AudioCache* cache = found->second;
    _cachesByPath.erase(found);
    {
        std::lock_guard<std::recursive_mutex> lock(_engineMutex);
        // Every player using the cache is detached before the delete, so none keeps a dangling
        // pointer.
        for (auto& [id, player] : _playersById)
        {
            if (player->getCache() == cache)
                player->setCache(nullptr);
        }
    }
    // Deleted after the mutex is released: the delete can wait for a running load, and that load
    // may need the mutex in _play2d to finish.
    delete cache;
}

void AudioEngineImpl::uncacheAll()
{
    {
        // The block ends the lock before the deletes below, for the same reason as in uncache.
        std::lock_guard<std::recursive_mutex> lock(_engineMutex);
        for (auto& [id, player] : _playersById)
            player->setCache(nullptr);
    }
    for (auto& [path, cache] : _cachesByPath)
        delete cache;
    _cachesByPath.clear();
}

} // namespace ax
