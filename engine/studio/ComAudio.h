#pragma once

#include "engine/2d/Component.h"
#include "engine/2d/PlayableProtocol.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace axstudio
{

// A sound described by a studio file: its file and loop flag. The component only holds
// them; none of its playback operations reaches the audio engine.
class ComAudio : public ax::Component, public ax::PlayableProtocol
{
public:
    static constexpr const char* kComponentName = "AXComAudio";

    static ComAudio* create();
    // The object factory's creator.
    static ax::Object* createInstance();

    ComAudio();

    bool serialize(void* data) override;

    // Playable: start forgets the started sound; stop does nothing.
    void start() override;
    void stop() override;

    void setFile(std::string_view file) { _file = file; }
    const std::string& getFile() const { return _file; }
    void setLoop(bool loop) { _loop = loop; }
    bool isLoop() const { return _loop; }

    void preloadBackgroundMusic(std::string_view path);
    void preloadEffect(std::string_view path);

    // No effect: the component plays nothing.
    void end() {}
    void playBackgroundMusic() {}
    void playBackgroundMusic(std::string_view, bool = false) {}
    void stopBackgroundMusic(bool = false) {}
    void pauseBackgroundMusic() {}
    void resumeBackgroundMusic() {}
    void rewindBackgroundMusic() {}
    bool willPlayBackgroundMusic() const { return false; }
    bool isBackgroundMusicPlaying() const { return false; }
    float getBackgroundMusicVolume() const { return 0.0f; }
    void setBackgroundMusicVolume(float) {}
    float getEffectsVolume() const { return 0.0f; }
    void setEffectsVolume(float) {}
    uint32_t playEffect() { return 0; }
    uint32_t playEffect(std::string_view, bool = false) { return 0; }
    void pauseEffect(uint32_t) {}
    void pauseAllEffects() {}
    void resumeEffect(uint32_t) {}
    void resumeAllEffects() {}
    void stopEffect(uint32_t) {}
    void stopAllEffects() {}
    void unloadEffect(std::string_view) {}

    uint32_t getStartedSoundId() const { return _startedSoundId; }

private:
    std::string _file;
    bool _loop = false;
    uint32_t _startedSoundId = 0;
};

} // namespace axstudio
