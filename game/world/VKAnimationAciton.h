#pragma once

#include "engine/2d/Sprite.h"
#include "game/world/IVKAnimationWaiter.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ax
{
class Action;
class Animation;
} // namespace ax

// The sprite of one animated game object: it asks the animation manager for the animation
// of its (kind, id, variant, action, direction), plays a fallback while the sheets are on
// their way and replays itself with the real frames when the manager wakes it.
//
// - Main thread only; scripts create and drive it.
// - Actions below 0 or of 99 or more are refused with a log line: nothing is requested and
//   the sprite keeps what it shows.
// - Until the manager has once told it an action is ready, Stop only clears the wish to play.
// - Destruction releases what the sprite acquired (unless setPathIsRelease) and leaves every
//   waiting list; it reaches the manager only while one exists.
// - The live count is shown in the Director's statistics text.
class VKAnimationAciton : public ax::Sprite, public IVKAnimationWaiter
{
public:
    static constexpr int32_t kMaxActions = 99;

    using FinishCallback = std::function<void(const std::string& name, ax::Node* node)>;
    // Milliseconds; tests set their own.
    using Clock = std::function<int64_t()>;
    static void SetClock(Clock clock);
    static int32_t getLiveCount();

    VKAnimationAciton();
    ~VKAnimationAciton() override;

    static VKAnimationAciton* create(int32_t kind, int32_t id, int32_t sheetCount, int32_t variant = 0,
                                     int32_t action = 0);
    virtual bool InitAnimation(int32_t kind, int32_t id, int32_t sheetCount, int32_t variant, int32_t action);
    virtual void SetFinishHandler(int32_t handler) { _finishHandler = handler; }

    // Always false.
    bool InitAction(int32_t id, int32_t sheetCount, int32_t variant = 0, int32_t action = 0);
    // The timed form; true.
    bool Play(float delayPerUnit, int32_t loopMode = -1, float timeLimit = -1.0f);
    // The full form; true.
    bool Play(int32_t action, int32_t direction, float delayPerUnit, int32_t loopMode, double elapsed,
              bool lastFrameOnly);
    // True when no action was reported ready yet (the sprite then plays on).
    bool Stop();
    void OnAsyncImageReady() override;
    // True when the current action is loaded.
    bool CheckRes();
    void SetAnimationFinishCall(FinishCallback callback) { _finishCallback = std::move(callback); }
    // Releases once per acquired action and leaves every waiting list; empties the local cache.
    void ReleaseAll();
    // False while the sprite shows no picture of its own (only the engine's white stand-in,
    // whatever the texture cache has done since).
    bool isClick(float x, float y) const;
    // Notes whether the texture is one given to the sprite or the stand-in for none.
    void setTexture(ax::Texture2D* texture) override;
    using ax::Sprite::setTexture;

    void setGray(bool gray) { _grayLook = gray; }
    void setAgainstPlay(bool against) { _againstPlay = against; }
    void setFirstType(int32_t firstType) { _firstType = firstType; }
    void setFirstFly(int32_t value);
    void setIsPauseLastFrame(bool pause) { _pauseLastFrame = pause; }
    bool GetIsPauseLastFrame() const { return _pauseLastFrame; }
    void setPathIsRelease(bool keep) { _keepUsage = keep; }
    void setSpriteFrameBlend(bool blend) { _frameBlend = blend; }

    int32_t getObjectKind() const { return _kind; }
    int32_t getObjectId() const { return _id; }
    int32_t getVariant() const { return _variant; }
    int32_t getAction() const { return _action; }
    int32_t getDirection() const { return _direction; }
    bool isImageReady() const { return _imageReady; }
    bool isWantPlay() const { return _wantPlay; }
    double getElapsed() const { return _elapsed; }
    float getDelayPerUnit() const { return _delayPerUnit; }
    ax::Action* getCurrentSequence() const { return _currentSequence; }
    int32_t getUseCount(int32_t action) const;
    int32_t getWaitCount(int32_t action) const;

private:
    // The Play shared by both forms; false when only the last frame is shown.
    bool playCurrent();
    void finishStep();
    void resetForNewObject();
    void useAlphaCutProgram();
    static bool actionAccepted(std::string_view operation, int32_t action);

    int32_t _id = 0;
    int32_t _kind = 0;
    int32_t _sheetCount = 0;
    int32_t _variant = 0;
    int32_t _action = 0;
    int32_t _direction = -1;
    int32_t _firstType = 1;
    int32_t _firstFly = -1;
    int32_t _loopMode = -1;
    float _delayPerUnit = 0.0f;
    bool _imageReady = false;
    bool _showsOwnPicture = false;
    bool _againstPlay = false;
    bool _wantPlay = false;
    bool _pauseLastFrame = false;
    double _elapsed = 0.0;
    bool _keepUsage = false;
    bool _lastFrameOnly = false;
    bool _grayLook = false;
    int32_t _finishHandler = -1;
    float _timeLimit = -1.0f;
    int64_t _startTime = 0;
    ax::Action* _currentSequence = nullptr;
    FinishCallback _finishCallback;
    std::unordered_map<std::string, ax::Animation*> _localCache;
    std::array<int32_t, kMaxActions> _useCounts{};
    std::array<int32_t, kMaxActions> _waitCounts{};
    bool _frameBlend = false;
};
