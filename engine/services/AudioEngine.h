#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ax
{

class AudioEngineImpl;

// A named set of play limits that instances can share.
struct AudioProfile
{
    std::string name;
    // 0: no limit.
    uint32_t maxInstances = 0;
    // Seconds between two starts under this profile; 0: no rule.
    double minDelay = 0.0;
};

// The audio interface of the client: plays sounds, tracks the live instances by id and
// enforces the instance limits.
//
// - Main thread only. The OpenAL implementation is made on first play, preload or addTask
//   and torn down by end.
// - Ids come from the implementation: 1 first, never reused; a refused play returns
//   NO_AUDIO_ID and uses none.
// - An instance is STARTING until its source really starts; pause and resume act only on
//   PLAYING and PAUSED instances. Every state counts against the limits.
// - Operations on an id that is not live do nothing and return neutral values; the getters
//   of pitch, volume and loop also log a warning.
class AudioEngine
{
public:
    static constexpr int NO_AUDIO_ID = -1;
    static constexpr float DURATION_PENDING = -1.0f;
    static constexpr int INSTANCE_LIMIT_MAX = 128;
    static constexpr double DELAY_EPSILON = 0.0001;

    enum class InstanceState : int32_t
    {
        NOT_LIVE = -1,
        STARTING = 0,
        PLAYING = 1,
        PAUSED = 2,
    };

    struct PlayOptions
    {
        bool loop = false;
        float volume = 1.0f;
        float time = 0.0f;
    };

    using FinishCallback = std::function<void(int, std::string_view)>;
    // Seconds of a steady clock; the minimum-delay rule reads it.
    using Clock = std::function<double()>;

    static bool lazyInit();
    static void end();
    static AudioProfile* getDefaultProfile();

    static int play2d(std::string_view filePath, const PlayOptions& options, const AudioProfile* profile);
    static int play2d(std::string_view filePath, bool loop = false, float volume = 1.0f,
                      const AudioProfile* profile = nullptr);
    static void preload(std::string_view filePath, std::function<void(bool)> callback = nullptr);

    static void stop(int audioId);
    static void stopAll();
    static void pause(int audioId);
    static void pauseAll();
    static void resume(int audioId);
    static void resumeAll();

    static void setLoop(int audioId, bool loop);
    static bool isLoop(int audioId);
    static void setVolume(int audioId, float volume);
    static float getVolume(int audioId);
    static void setPitch(int audioId, float pitch);
    static float getPitch(int audioId);
    static bool setCurrentTime(int audioId, float seconds);
    static float getCurrentTime(int audioId);
    static float getDuration(int audioId);
    static InstanceState getState(int audioId);
    static void setFinishCallback(int audioId, FinishCallback callback);

    static bool setMaxAudioInstance(int maxInstances);
    static int getMaxAudioInstance();
    static int getPlayingAudioCount();
    static void setEnabled(bool enabled);
    static bool isEnabled();

    static AudioProfile* getProfile(int audioId);
    static AudioProfile* getProfile(std::string_view profileName);

    static void uncache(std::string_view filePath);
    static void uncacheAll();

    // Posts a task to the Director's job system; false when it could not be posted.
    static bool addTask(std::function<void()> task);

    // Called by the implementation on the main thread.
    static void remove(int audioId);
    static void onInstanceStarted(int audioId);
    static std::string getInstancePath(int audioId);

    // Null restores the engine clock.
    static void setClock(Clock clock);
    // The implementation, null before the first lazy initialisation and after end.
    static AudioEngineImpl* getImpl();
};

} // namespace ax
