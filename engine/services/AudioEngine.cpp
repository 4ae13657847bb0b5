/*
 * Keeps the books for playing sounds, while an AudioEngineImpl created on first use does the
 * playing. play2d checks the limits, gets an id from the implementation and enters it in three
 * places: the instance map, the id list of its path and the live list of its profile slot.
 * Whatever ends an instance here has to clear it from all three. An instance begins as STARTING,
 * and onInstanceStarted moves it to PLAYING. The shared state is file-wide and has no lock, so
 * calls must not overlap between threads.
 */
#include "engine/services/AudioEngine.h"

#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/JobSystem.h"
#include "engine/base/Log.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/base/ScriptEngineProtocol.h"
#include "engine/base/Utils.h"
#include "engine/services/AudioEngineImpl.h"

#include <algorithm>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

namespace ax
{

namespace
{

// A profile's settings together with its running state. Instance records point straight at slots,
// which works because unordered_map keeps its elements in place when it grows.
struct ProfileSlot
{
    AudioProfile profile;
    std::list<int> liveIds;
    // Time of the last successful start, by audioNow; 0 means that none has happened yet.
    double lastStart = 0.0;
};

struct InstanceRecord
{
    std::string filePath;
    // Null if the sound was started without a profile before a default one existed.
    ProfileSlot* slot = nullptr;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
    // Fetched from the implementation on demand and kept by getDuration.
    float duration = AudioEngine::DURATION_PENDING;
    AudioEngine::InstanceState state = AudioEngine::InstanceState::STARTING;
};

std::unordered_map<int, InstanceRecord> gAudioInstances;
// remove takes out the id but leaves the path's entry, so an empty list is a normal state.
std::unordered_map<std::string, std::vector<int>> gAudioIdsByPath;
std::unordered_map<std::string, ProfileSlot> gAudioProfileSlots;
// Created by getDefaultProfile. Until then, sounds played without a profile have only the global
// instance limit.
std::unique_ptr<ProfileSlot> gAudioDefaultSlot;
AudioEngineImpl* gAudioImpl = nullptr;
int gAudioInstanceLimit = AudioEngine::INSTANCE_LIMIT_MAX;
bool gAudioEnabled = true;
AudioEngine::Clock gAudioClock;

double audioNow()
{
    return gAudioClock ? gAudioClock() : utils::gettime();
}

// A record found here also means that gAudioImpl exists: play2d adds records after lazyInit has
// succeeded, and end clears them before deleting the implementation. Callers rely on this and skip
// the null test.
InstanceRecord* audioRecord(int audioId)
{
    auto found = gAudioInstances.find(audioId);
    return found == gAudioInstances.end() ? nullptr : &found->second;
}

void audioDropFromSlot(ProfileSlot* slot, int audioId)
{
    if (slot)
        slot->liveIds.remove(audioId);
}

// The Director's reset (end and restart) ends the engine. The profile records go with it,
// so scripts let go of the ones they fetched first, as the scripts' own end does.
void audioEndOnReset()
{
    static char profileClass[] = "AudioProfile";
    ScriptEvent event{ScriptEventType::DropPlainObjects, profileClass};
    ScriptEngineManager::sendEventToScript(event);
    AudioEngine::end();
}

} // namespace

// A failed init leaves gAudioImpl null, so the next call tries again. The reset hook is added each
// time an implementation comes up, including after end.
bool AudioEngine::lazyInit()
{
    if (gAudioImpl)
        return true;
    gAudioImpl = new AudioEngineImpl();
    if (!gAudioImpl->init())
    {
        delete gAudioImpl;
        gAudioImpl = nullptr;
        return false;
    }
    Director::getInstance()->addResetHook("AudioEngine", &audioEndOnReset);
    return true;
}

// The order matters: uncacheAll needs the implementation, and it drops the instance records, which
// may point into the default slot, before that slot is freed. The enabled flag, the instance limit
// and the clock survive.
void AudioEngine::end()
{
    if (gAudioImpl)
    {
        uncacheAll();
        delete gAudioImpl;
        gAudioImpl = nullptr;
    }
    gAudioDefaultSlot.reset();
}

AudioEngineImpl* AudioEngine::getImpl()
{
    return gAudioImpl;
}

// An empty clock brings back utils::gettime. Start times already stored in the slots are not
// converted, so delays are measured across the change.
void AudioEngine::setClock(Clock clock)
{
    gAudioClock = std::move(clock);
}

// The pointer holds until end. Once this slot exists, sounds played without a profile are counted
// in it and obey its limits.
AudioProfile* AudioEngine::getDefaultProfile()
{
    if (!gAudioDefaultSlot)
        gAudioDefaultSlot = std::make_unique<ProfileSlot>();
    return &gAudioDefaultSlot->profile;
}

// The cheap refusals come first, so a disabled engine never creates the implementation. Nothing is
// recorded until the implementation has returned a valid id, which means that a refused or failed
// play neither uses up an instance nor restarts the minimum delay.
int AudioEngine::play2d(std::string_view filePath, const PlayOptions& options, const AudioProfile* profile)
{
    if (!gAudioEnabled || !lazyInit())
        return NO_AUDIO_ID;
    if (!FileUtils::getInstance()->isFileExist(filePath))
        return NO_AUDIO_ID;

    ProfileSlot* slot = gAudioDefaultSlot.get();
    // Any profile other than the default is matched by name, and its settings are copied into the
    // slot at each play. Two profile objects of the same name therefore share one count and one
    // delay, under the settings passed last.
    if (profile && !(gAudioDefaultSlot && profile == &gAudioDefaultSlot->profile))
    {
        slot = &gAudioProfileSlots[profile->name];
        slot->profile.name = profile->name;
        slot->profile.maxInstances = profile->maxInstances;
        slot->profile.minDelay = profile->minDelay;
    }
    if (static_cast<int>(gAudioInstances.size()) >= gAudioInstanceLimit)
    {
        AXLOGE("{}Fail to play {} cause by limited max instance of AudioEngine\n", filePath);
        return NO_AUDIO_ID;
    }
    if (slot)
    {
        // A maximum of 0 means no limit.
        if (slot->profile.maxInstances != 0 && slot->liveIds.size() >= slot->profile.maxInstances)
        {
            AXLOGE("{}Fail to play {} cause by limited max instance of AudioProfile\n", filePath);
            return NO_AUDIO_ID;
        }
        if (slot->profile.minDelay > DELAY_EPSILON)
        {
            const double now = audioNow();
            // The first start is exempt, as lastStart is still 0. With a delay of 0.5 and a last
            // start at 10.0, a play at 10.5 is refused and one at 10.6 goes through.
            if (slot->lastStart > DELAY_EPSILON && now - slot->lastStart <= slot->profile.minDelay)
            {
                AXLOGE("{}Fail to play {} cause by limited minimum delay\n", filePath);
                return NO_AUDIO_ID;
            }
        }
    }
    const float volume = std::clamp(options.volume, 0.0f, 1.0f);
    const int audioId = gAudioImpl->play2d(filePath, options.loop, volume, options.time);
    if (audioId == NO_AUDIO_ID)
        return NO_AUDIO_ID;

    const std::string path(filePath);
    gAudioIdsByPath[path].push_back(audioId);
    InstanceRecord& record = gAudioInstances[audioId];
    // Starts from a fresh record, so nothing of an earlier instance remains if an id comes round
    // again.
    record = InstanceRecord{};
    record.volume = volume;
    record.loop = options.loop;
    record.filePath = path;
    if (slot)
    {
        slot->lastStart = audioNow();
        slot->liveIds.push_back(audioId);
    }
    record.slot = slot;
    return audioId;
}

int AudioEngine::play2d(std::string_view filePath, bool loop, float volume, const AudioProfile* profile)
{
    PlayOptions options;
    options.loop = loop;
    options.volume = volume;
    options.time = 0.0f;
    return play2d(filePath, options, profile);
}

// Each refusal here answers the callback with false before returning; otherwise the callback
// passes to the implementation. The enabled test precedes lazyInit, so a disabled engine does not
// open a device.
void AudioEngine::preload(std::string_view filePath, std::function<void(bool)> callback)
{
    if (!gAudioEnabled)
    {
        if (callback)
            callback(false);
        return;
    }
    // Without a device nothing will ever load: the waiter hears so at once.
    if (!lazyInit())
    {
        if (callback)
            callback(false);
        return;
    }
    if (!FileUtils::getInstance()->isFileExist(filePath))
    {
        if (callback)
            callback(false);
        return;
    }
    gAudioImpl->preload(filePath, std::move(callback));
}

void AudioEngine::stop(int audioId)
{
    if (!audioRecord(audioId))
        return;
    gAudioImpl->stop(audioId);
    remove(audioId);
}

// Slots outlive the instances, so each id has to leave its slot before the map is cleared;
// otherwise it would count against maxInstances for good.
void AudioEngine::stopAll()
{
    if (!gAudioImpl)
        return;
    gAudioImpl->stopAll();
    for (auto& [id, record] : gAudioInstances)
        audioDropFromSlot(record.slot, id);
    gAudioIdsByPath.clear();
    gAudioInstances.clear();
}

// Only a PLAYING instance can be paused; for one still STARTING the call has no effect.
void AudioEngine::pause(int audioId)
{
    InstanceRecord* record = audioRecord(audioId);
    if (!record || record->state != InstanceState::PLAYING)
        return;
    gAudioImpl->pause(audioId);
    record->state = InstanceState::PAUSED;
}

void AudioEngine::pauseAll()
{
    // The ids are collected first, so no map iterator is held while the implementation is called.
    std::vector<int> ids;
    for (auto& [id, record] : gAudioInstances)
    {
        if (record.state == InstanceState::PLAYING)
            ids.push_back(id);
    }
    for (int id : ids)
        pause(id);
}

void AudioEngine::resume(int audioId)
{
    InstanceRecord* record = audioRecord(audioId);
    if (!record || record->state != InstanceState::PAUSED)
        return;
    gAudioImpl->resume(audioId);
    record->state = InstanceState::PLAYING;
}

void AudioEngine::resumeAll()
{
    std::vector<int> ids;
    for (auto& [id, record] : gAudioInstances)
    {
        if (record.state == InstanceState::PAUSED)
            ids.push_back(id);
    }
    for (int id : ids)
        resume(id);
}

// The record mirrors the last value sent, so an unchanged setting does not reach the
// implementation.
void AudioEngine::setLoop(int audioId, bool loop)
{
    InstanceRecord* record = audioRecord(audioId);
    if (!record || record->loop == loop)
        return;
    gAudioImpl->setLoop(audioId, loop);
    record->loop = loop;
}

bool AudioEngine::isLoop(int audioId)
{
    InstanceRecord* record = audioRecord(audioId);
    if (!record)
    {
        AXLOGW("{}AudioEngine::isLoop-->The audio instance {} is non-existent\n", audioId);
        return false;
    }
    return record->loop;
}

void AudioEngine::setVolume(int audioId, float volume)
{
    InstanceRecord* record = audioRecord(audioId);
    if (!record)
        return;
    // Negative values become 0; no upper bound is applied here, whereas play2d clamps the starting
    // volume to 1.
    if (volume < 0.0f)
        volume = 0.0f;
    if (record->volume != volume)
    {
        gAudioImpl->setVolume(audioId, volume);
        record->volume = volume;
    }
}

float AudioEngine::getVolume(int audioId)
{
    InstanceRecord* record = audioRecord(audioId);
    if (!record)
    {
        AXLOGW("{}AudioEngine::getVolume-->The audio instance {} is non-existent\n", audioId);
        return 0.0f;
    }
    return record->volume;
}

void AudioEngine::setPitch(int audioId, float pitch)
{
    InstanceRecord* record = audioRecord(audioId);
    if (!record)
        return;
    // Clamped before the comparison: asking for 3.0 when the pitch is already 2.0 changes nothing.
    pitch = std::clamp(pitch, 0.5f, 2.0f);
    if (record->pitch != pitch)
    {
        gAudioImpl->setPitch(audioId, pitch);
        record->pitch = pitch;
    }
}

float AudioEngine::getPitch(int audioId)
{
    InstanceRecord* record = audioRecord(audioId);
    if (!record)
    {
        AXLOGW("{}AudioEngine::getPitch-->The audio instance {} is non-existent\n", audioId);
        return 0.0f;
    }
    return record->pitch;
}

// Refused with false while the instance is STARTING, so a caller has to wait for PLAYING and try
// again.
bool AudioEngine::setCurrentTime(int audioId, float seconds)
{
    InstanceRecord* record = audioRecord(audioId);
    if (!record || record->state == InstanceState::STARTING)
        return false;
    return gAudioImpl->setCurrentTime(audioId, seconds);
}

float AudioEngine::getCurrentTime(int audioId)
{
    InstanceRecord* record = audioRecord(audioId);
    if (!record || record->state == InstanceState::STARTING)
        return 0.0f;
    return gAudioImpl->getCurrentTime(audioId);
}

float AudioEngine::getDuration(int audioId)
{
    InstanceRecord* record = audioRecord(audioId);
    if (!record || record->state == InstanceState::STARTING)
        return DURATION_PENDING;
    // Asks again on each call until the implementation gives a real duration, which is then kept
    // for the life of the instance.
    if (record->duration == DURATION_PENDING)
        record->duration = gAudioImpl->getDuration(audioId);
    return record->duration;
}

AudioEngine::InstanceState AudioEngine::getState(int audioId)
{
    InstanceRecord* record = audioRecord(audioId);
    return record ? record->state : InstanceState::NOT_LIVE;
}

void AudioEngine::setFinishCallback(int audioId, FinishCallback callback)
{
    if (audioRecord(audioId))
        gAudioImpl->setFinishCallback(audioId, std::move(callback));
}

// A lower limit does not stop sounds that are already live; play2d refuses new ones until the
// count has dropped below it.
bool AudioEngine::setMaxAudioInstance(int maxInstances)
{
    if (maxInstances < 1 || maxInstances > INSTANCE_LIMIT_MAX)
        return false;
    gAudioInstanceLimit = maxInstances;
    return true;
}

int AudioEngine::getMaxAudioInstance()
{
    return gAudioInstanceLimit;
}

// Counts each live record, so STARTING and PAUSED instances are included.
int AudioEngine::getPlayingAudioCount()
{
    return static_cast<int>(gAudioInstances.size());
}

// Disabling stops and forgets the live sounds but keeps the implementation and its cache. Enabling
// again does not bring them back.
void AudioEngine::setEnabled(bool enabled)
{
    if (gAudioEnabled == enabled)
        return;
    gAudioEnabled = enabled;
    if (!enabled)
        stopAll();
}

bool AudioEngine::isEnabled()
{
    return gAudioEnabled;
}

// Null for an unknown id as well as for an instance without a slot. The result is the slot's own
// copy, which the next play2d with a profile of that name overwrites.
AudioProfile* AudioEngine::getProfile(int audioId)
{
    InstanceRecord* record = audioRecord(audioId);
    return record && record->slot ? &record->slot->profile : nullptr;
}

// Finds a profile once a play2d has used it; the default slot is held apart from this map.
AudioProfile* AudioEngine::getProfile(std::string_view profileName)
{
    auto found = gAudioProfileSlots.find(std::string(profileName));
    return found == gAudioProfileSlots.end() ? nullptr : &found->second.profile;
}

void AudioEngine::uncache(std::string_view filePath)
{
    if (!gAudioImpl)
        return;
    const std::string path(filePath);
    auto found = gAudioIdsByPath.find(path);
    if (found != gAudioIdsByPath.end())
    {
        // Works on a copy, so the loop doesn't depend on the list staying unchanged while
        // instances are stopped.
        const std::vector<int> ids = found->second;
        for (int id : ids)
        {
            gAudioImpl->stop(id);
            auto record = gAudioInstances.find(id);
            if (record != gAudioInstances.end())
            {
                audioDropFromSlot(record->second.slot, id);
                gAudioInstances.erase(record);
            }
        }
        gAudioIdsByPath.erase(path);
    }
    // Runs after the path's instances have been stopped, and also when there were none, as after a
    // mere preload.
    gAudioImpl->uncache(filePath);
}

void AudioEngine::uncacheAll()
{
    if (!gAudioImpl)
        return;
    stopAll();
    gAudioImpl->uncacheAll();
}

// False means the task was not taken: audio could not start, there is no job system, or the queue
// refused it.
bool AudioEngine::addTask(std::function<void()> task)
{
    if (!lazyInit())
        return false;
    JobSystem* jobs = Director::getInstance()->getJobSystem();
    return jobs && jobs->enqueue(std::move(task));
}

// Clears the records only; stop silences the sound first. The instance is erased last because its
// slot and path are still needed to find the other two entries.
void AudioEngine::remove(int audioId)
{
    auto found = gAudioInstances.find(audioId);
    if (found == gAudioInstances.end())
        return;
    audioDropFromSlot(found->second.slot, audioId);
    auto ids = gAudioIdsByPath.find(found->second.filePath);
    if (ids != gAudioIdsByPath.end())
        ids->second.erase(std::remove(ids->second.begin(), ids->second.end(), audioId), ids->second.end());
    gAudioInstances.erase(found);
}

// An id without a record is ignored, so this takes effect only after play2d has stored the
// instance. A state other than STARTING is left alone, which keeps a late call from undoing a
// pause.
void AudioEngine::onInstanceStarted(int audioId)
{
    InstanceRecord* record = audioRecord(audioId);
    if (record && record->state == InstanceState::STARTING)
        record->state = InstanceState::PLAYING;
}

// Returns a copy, which stays valid after the instance is gone; an unknown id gives an empty
// string.
std::string AudioEngine::getInstancePath(int audioId)
{
    InstanceRecord* record = audioRecord(audioId);
    return record ? record->filePath : std::string();
}

} // namespace ax
