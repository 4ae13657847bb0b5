/*
 * Plays sheet animations that VKAnimationManager provides for a kind, id, variant, action and
 * direction. CheckRes counts a use of the action and, when its sheets are not in memory, registers
 * the sprite as waiting for them. Both Play methods only record the request and pass it to
 * playCurrent, which finds the animation and runs it. If the sheets come later, OnAsyncImageReady
 * repeats the recorded request. ReleaseAll hands uses and waits back under the current key, so it
 * has to run before the id or variant changes and before the sprite is destroyed.
 */
#include "game/world/VKAnimationAciton.h"

#include "engine/2d/ActionComposite.h"
#include "engine/2d/ActionInstant.h"
#include "engine/2d/Animate.h"
#include "engine/2d/Animation.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/Log.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/base/ScriptEngineProtocol.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramManager.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/shaders/BuiltinShaders.h"
#include "game/world/VKAnimationManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <string_view>

namespace
{

// Raised by the constructor and lowered by the destructor, and written to the Director's stats
// text each time, so sprites that are never freed show up on screen.
int32_t animationSpriteLiveCount = 0;
VKAnimationAciton::Clock animationSpriteClock;

// For this kind the variant passed in is ignored and 3 is used, and the main steps are logged.
constexpr int32_t kAnimationSpriteEffectKind = 4;

// Milliseconds, from the replacement clock if one is set. A replacement must use the same unit,
// because playCurrent divides the difference by 1000 to get seconds.
int64_t animationSpriteNow()
{
    if (animationSpriteClock)
        return animationSpriteClock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void animationSpriteShowCount()
{
    ax::Director::getInstance()->setStatsText(fmt::format("VKAnimationAciton:{}", animationSpriteLiveCount));
}

// Draws a texel only where its alpha exceeds 0.01, so additive frames leave no dark fringe; the
// sprites' own vertex stage goes with it.
constexpr std::string_view kAlphaCutFragment = R"(#version 300 es
precision mediump float;
in vec4 v_color;
in vec2 v_texCoord;
uniform sampler2D u_tex0;
out vec4 FragColor;
void main()
{
    vec4 color = v_color * texture(u_tex0, v_texCoord);
    FragColor = color.a > 0.01 ? color : vec4(0.0, 0.0, 0.0, 0.0);
}
)";

} // namespace

// An empty clock brings back the system clock.
void VKAnimationAciton::SetClock(Clock clock)
{
    animationSpriteClock = std::move(clock);
}

int32_t VKAnimationAciton::getLiveCount()
{
    return animationSpriteLiveCount;
}

VKAnimationAciton::VKAnimationAciton()
{
    ++animationSpriteLiveCount;
    animationSpriteShowCount();
}

VKAnimationAciton::~VKAnimationAciton()
{
    // A handler of -1 means none is registered. The script engine may already be gone at this
    // point, hence the check.
    if (_finishHandler != -1)
    {
        if (ax::ScriptEngineProtocol* engine = ax::ScriptEngineManager::getInstance()->getScriptEngine())
            engine->removeScriptHandler(_finishHandler);
        _finishHandler = -1;
    }
    // Also takes this sprite off the manager's waiting lists, which would otherwise keep a pointer
    // to a destroyed sprite.
    ReleaseAll();
    if (_eventDispatcher)
        _eventDispatcher->removeEventListenersForTarget(this, false);
    --animationSpriteLiveCount;
    animationSpriteShowCount();
}

// Returns null only when init fails. An action out of range still yields a sprite, but one that
// has requested no sheets until a later call names a valid action.
VKAnimationAciton* VKAnimationAciton::create(int32_t kind, int32_t id, int32_t sheetCount, int32_t variant,
                                             int32_t action)
{
    auto* sprite = new VKAnimationAciton();
    if (!sprite->init())
    {
        delete sprite;
        return nullptr;
    }
    sprite->InitAnimation(kind, id, sheetCount, variant, action);
    if (kind == kAnimationSpriteEffectKind)
        AXLOGI("{}VKAnimationAciton::create------------- anim_{}_{}\n", kind, id);
    sprite->autorelease();
    return sprite;
}

// The counters are arrays indexed by action, so this check has to come before any use of an action
// as an index.
bool VKAnimationAciton::actionAccepted(std::string_view operation, int32_t action)
{
    if (action >= 0 && action < kMaxActions)
        return true;
    AXLOGW("{}VKAnimationAciton::{}: action {} is outside 0 to 98\n", operation, action);
    return false;
}

int32_t VKAnimationAciton::getUseCount(int32_t action) const
{
    return action >= 0 && action < kMaxActions ? _useCounts[static_cast<size_t>(action)] : 0;
}

int32_t VKAnimationAciton::getWaitCount(int32_t action) const
{
    return action >= 0 && action < kMaxActions ? _waitCounts[static_cast<size_t>(action)] : 0;
}

// Overwrites the key without handing anything back, so it is meant for a sprite that holds no uses
// yet; InitAction is the way to change one that does. It returns true even when the action is
// rejected.
bool VKAnimationAciton::InitAnimation(int32_t kind, int32_t id, int32_t sheetCount, int32_t variant,
                                      int32_t action)
{
    setCascadeOpacityEnabled(true);
    setAnchorPoint(ax::Vec2(0.5f, 0.5f));
    _kind = kind;
    _id = id;
    _sheetCount = sheetCount;
    _variant = kind == kAnimationSpriteEffectKind ? 3 : variant;
    // Sheets that arrive before the first Play are noted but start nothing.
    _wantPlay = false;
    if (!actionAccepted("InitAnimation", action))
        return true;
    _action = action;
    CheckRes();
    return true;
}

// Points an existing sprite at another object or action. The return value is false on every path,
// so it says nothing about success.
bool VKAnimationAciton::InitAction(int32_t id, int32_t sheetCount, int32_t variant, int32_t action)
{
    if (!actionAccepted("InitAction", action))
        return false;
    // Replaced before the comparison below: an effect passed with variant 0 would otherwise differ
    // from the stored 3 and be reset on every call.
    if (_kind == kAnimationSpriteEffectKind)
        variant = 3;
    if (id != _id || variant != _variant)
    {
        // Has to precede the new id and variant, because ReleaseAll reports to the manager under
        // the old ones.
        resetForNewObject();
        _id = id;
        _variant = variant;
    }
    _sheetCount = sheetCount;
    _action = action;
    // Naming an action that is already in use adds no second use.
    if (_useCounts[static_cast<size_t>(action)] == 0)
        CheckRes();
    return false;
}

void VKAnimationAciton::resetForNewObject()
{
    ReleaseAll();
    stopAllActions();
    setAnchorPoint(ax::Vec2(0.5f, 0.5f));
    _currentSequence = nullptr;
    _wantPlay = false;
}

// Works on _action, which callers must set first. The use is counted whether or not the sheets are
// there; true means they can be played now, false that the sprite waits for OnAsyncImageReady.
bool VKAnimationAciton::CheckRes()
{
    if (!actionAccepted("CheckRes", _action))
        return false;
    const auto slot = static_cast<size_t>(_action);
    ++_useCounts[slot];
    VKAnimationManager* manager = VKAnimationManager::GetInstance();
    const bool ready = manager->AcquireAction(_kind, _id, _variant, _action);
    if (_kind == kAnimationSpriteEffectKind)
        AXLOGI("{}VKAnimationAciton::CheckRes ----------- {}_{}\n", 4, _id);
    if (ready)
        return true;
    manager->RequestAction(_kind, _id, _variant, _action, _sheetCount, this);
    if (_kind == kAnimationSpriteEffectKind)
        AXLOGI("{}VKAnimationAciton::CheckRes == false ----------- {}_{}\n", 4, _id);
    ++_waitCounts[slot];
    return false;
}

bool VKAnimationAciton::Play(int32_t action, int32_t direction, float delayPerUnit, int32_t loopMode,
                             double elapsed, bool lastFrameOnly)
{
    if (!actionAccepted("Play", action))
        return true;
    _action = action;
    _direction = direction;
    _delayPerUnit = delayPerUnit;
    _loopMode = loopMode;
    _elapsed = elapsed;
    _lastFrameOnly = lastFrameOnly;
    // Stays set while the sheets are loading, and that is what lets OnAsyncImageReady start this
    // request later.
    _wantPlay = true;
    if (_useCounts[static_cast<size_t>(action)] == 0)
        CheckRes();
    // Runs even when the sheets were only just requested, so that a fallback animation can be
    // shown in the meantime.
    playCurrent();
    return true;
}

// Plays the current action in direction 0. A limit other than -1 is the total length in seconds,
// measured from this call and not from the moment the sheets arrive.
bool VKAnimationAciton::Play(float delayPerUnit, int32_t loopMode, float timeLimit)
{
    if (timeLimit != -1.0f)
        _startTime = animationSpriteNow();
    _timeLimit = timeLimit;
    _direction = 0;
    _wantPlay = true;
    _delayPerUnit = delayPerUnit;
    _loopMode = loopMode;
    playCurrent();
    return true;
}

// Looks in the sprite's own cache, then in the manager, then for a fallback. When none of them has
// frames it changes nothing on screen and leaves the request standing.
bool VKAnimationAciton::playCurrent()
{
    if (_direction < 0 || _direction >= 8)
    {
        AXLOGW("{}VKAnimationAciton::Play: direction {} is outside 0 to 7\n", _direction);
        return true;
    }
    VKAnimationManager* manager = VKAnimationManager::GetInstance();
    const std::string name = VKAnimationManager::CacheName(_kind, _id, _action, _variant, _direction);
    ax::Animation* animation = nullptr;
    const auto local = _localCache.find(name);
    if (local != _localCache.end() && local->second)
        animation = local->second;
    if (!animation)
    {
        animation = manager->GetAnimation(_kind, _id, _variant, _action, _direction);
        if (animation)
        {
            // The sprite's own reference keeps the animation alive until ReleaseAll, whatever the
            // manager does with its copy.
            animation->retain();
            ax::Animation*& slot = _localCache[name];
            if (slot)
                slot->release();
            slot = animation;
        }
        else
        {
            if (manager->NeedsReload(_kind, _id, _variant, _action))
            {
                if (_kind == kAnimationSpriteEffectKind)
                    AXLOGI("{}VKAnimationAciton::Play reload(self-heal) ----------- {}_{}_{}\n", 4, _id,
                           _action);
                CheckRes();
            }
            // A fallback is not put into _localCache, so the next attempt asks the manager for the
            // real animation again.
            animation = manager->GetFallbackAnimation(_kind, _variant, _action, _direction);
        }
    }
    if (!animation || animation->getFrames().empty())
        return true;
    const auto& frames = animation->getFrames();
    if (_timeLimit != -1.0f)
    {
        // Time spent loading is skipped, not added: with a limit of 2 seconds and 8 frames each
        // frame lasts 0.25 seconds, and sheets arriving after 0.5 seconds start the animation two
        // frames in. Once the limit has passed, nothing is played.
        _elapsed = static_cast<double>(animationSpriteNow() - _startTime) / 1000.0;
        _delayPerUnit = _timeLimit / static_cast<float>(frames.size());
        AXLOGI("{}VKAnimationAciton::Play time ----------- {:f}\n", _elapsed);
        if (static_cast<double>(_timeLimit) <= _elapsed)
            return true;
    }
    if (_againstPlay)
    {
        // Reversal builds a new animation and leaves the cached frame order alone. The index is
        // unsigned, so it is tested before being lowered: three frames are visited as 2, 1, 0.
        ax::Vector<ax::AnimationFrame*> reversed;
        for (size_t i = frames.size(); i-- > 0;)
            reversed.pushBack(
                ax::AnimationFrame::create(frames.at(i)->getSpriteFrame(), 1.0f, ax::ValueMap()));
        animation = ax::Animation::create(reversed, _delayPerUnit, 1);
    }
    // A single pass, because repetition comes from RepeatForever below and the finish step must
    // follow the first pass.
    animation->setLoops(1);
    animation->setDelayPerUnit(_delayPerUnit);
    ax::Animate* animate = ax::Animate::create(animation);
    const auto& shown = animation->getFrames();
    // Shown at once, so the sprite does not keep its previous picture until the action's first
    // step. It also makes getTexture below return the new sheet.
    if (ax::SpriteFrame* first = shown.front()->getSpriteFrame())
        setSpriteFrame(first);
    if (ax::Texture2D* texture = getTexture())
        texture->setAliasTexParameters();
    if (_frameBlend)
    {
        // Black in the frame leaves the background as it is and bright parts lighten it without
        // exceeding full brightness: 0.5 over 0.5 gives 0.75.
        setBlendFunc(
            ax::BlendFunc{ax::backend::BlendFactor::ONE, ax::backend::BlendFactor::ONE_MINUS_SRC_COLOR});
        useAlphaCutProgram();
    }
    setVisible(true);
    ax::Sprite::setGray(_grayLook);
    stopAllActions();
    // Shows a still picture: no action runs, so the finish callback is not called. This is the one
    // case that returns false.
    if (_lastFrameOnly)
    {
        if (ax::SpriteFrame* last = shown.back()->getSpriteFrame())
            setSpriteFrame(last);
        return false;
    }
    // Repeats until the actions are stopped; the finish callback is not called and the elapsed
    // time is not applied. Any other mode plays once.
    if (_loopMode == -1)
    {
        runAction(ax::RepeatForever::create(animate));
        return true;
    }
    ax::Sequence* sequence =
        ax::Sequence::createWithTwoActions(animate, ax::CallFunc::create([this] { finishStep(); }));
    _currentSequence = sequence;
    runAction(sequence);
    // The sequence's first step would start it from 0 again: it is taken here, and the seconds
    // already played are set after it.
    sequence->step(0.0f);
    sequence->setElapsed(static_cast<float>(_elapsed));
    return true;
}

void VKAnimationAciton::useAlphaCutProgram()
{
    // The program is loaded once and shared, while each sprite gets a program state of its own. If
    // loading fails, the sprite keeps its present program and the next call tries again.
    static ax::backend::Program* alphaCut = nullptr;
    if (!alphaCut)
        alphaCut = ax::backend::ProgramManager::getInstance()->loadProgram(
            ax::shaders::positionTextureColor_vert, kAlphaCutFragment,
            ax::backend::VertexLayoutType::POS3_COLOR_TEX);
    if (!alphaCut)
        return;
    setProgramState(new ax::backend::ProgramState(alphaCut), true);
    if (ax::Texture2D* texture = getTexture())
        texture->setAliasTexParameters();
}

void VKAnimationAciton::finishStep()
{
    // The callback is copied first, so it can replace or clear _finishCallback while it runs. It
    // is called while the last frame is still visible.
    if (FinishCallback call = _finishCallback)
        call("", this);
    if (!_pauseLastFrame)
        setVisible(false);
    _currentSequence = nullptr;
}

void VKAnimationAciton::OnAsyncImageReady()
{
    _imageReady = true;
    if (_kind == kAnimationSpriteEffectKind)
        AXLOGI("{}VKAnimationAciton::OnAsyncImageReady ----------- {}_{}\n", 4, _id);
    if (_wantPlay)
        playCurrent();
}

bool VKAnimationAciton::Stop()
{
    // Cleared before anything else, so sheets that arrive after the stop do not start the
    // animation.
    _wantPlay = false;
    if (!_imageReady)
        return true;
    setVisible(false);
    stopAllActions();
    _currentSequence = nullptr;
    return false;
}

void VKAnimationAciton::ReleaseAll()
{
    // Asks only for an existing manager, so a sprite destroyed during shutdown does not create a
    // new one. Without a manager the counters are still cleared.
    VKAnimationManager* manager = VKAnimationManager::GetExistingInstance();
    for (int32_t action = 0; action < kMaxActions; ++action)
    {
        const auto slot = static_cast<size_t>(action);
        // _keepUsage leaves the uses registered with the manager, but waits are removed
        // regardless, since they refer to this sprite.
        if (manager && _useCounts[slot] > 0 && !_keepUsage)
            manager->ReleaseAction(_kind, _id, _variant, action, _firstType);
        if (manager && _waitCounts[slot] > 0)
            manager->RemoveWaiting(_kind, _id, _variant, action, this);
        _useCounts[slot] = 0;
        _waitCounts[slot] = 0;
    }
    // Gives back the references that playCurrent took for its cached animations.
    for (const auto& [name, animation] : _localCache)
        if (animation)
            animation->release();
    _localCache.clear();
}

void VKAnimationAciton::setFirstFly(int32_t value)
{
    _firstFly = value;
    VKAnimationManager::GetInstance()->SetFirstFly(_kind, _id, _variant, value);
}

void VKAnimationAciton::setTexture(ax::Texture2D* texture)
{
    // A null texture gets the white stand-in: comparing with the cache's white texture later
    // fails once a purge of the cache made a new one.
    _showsOwnPicture = texture != nullptr;
    ax::Sprite::setTexture(texture);
}

bool VKAnimationAciton::isClick(float x, float y) const
{
    // Before its sheets arrive the sprite holds the engine's white stand-in, which is no
    // picture of its own to click.
    if (!_showsOwnPicture || !getTexture())
        return false;
    // The area depends on the scale and not on the frame's size. At scale 1 it runs from -40 to 40
    // across and from 0 to 80 up, edges included; a scale of 0.5 counts as 1, so small sprites
    // stay easy to hit.
    const float width = std::max(getScaleX(), 1.0f) * 80.0f;
    const float height = std::max(getScaleY(), 1.0f) * 80.0f;
    return x >= -40.0f && x <= width - 40.0f && y >= 0.0f && y <= height;
}
