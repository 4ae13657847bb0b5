#pragma once

#include "engine/2d/Scene.h"
#include "engine/base/RefPtr.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace ax
{

class Action;
class ActionInterval;
class CallFunc;
class Mat4;
class NodeGrid;
class RenderTexture;
class Renderer;

// The tag of the colour and snapshot layers of the fade transitions.
constexpr int kSceneFade = static_cast<int>(0xFADEFADEu);

// A temporary scene that the Director runs in place of the outgoing scene while an animation
// hands the screen over to the incoming one.
//
// - create / initWithDuration take the incoming scene (one reference held) and the Director's
//   running scene as the outgoing one (a fresh entered scene when there is none). A null
//   incoming scene, the running scene itself, or a scene that would contain this transition
//   is refused with one log line: create gives null.
// - While it holds its scenes, the tree's edits refuse, with one line, any link that would
//   make the transition reachable from either scene (the transition or an ancestor of it put
//   under them as a child, a stencil, a grid's target...); a transition met again inside its
//   own visit, whatever its kind draws, is not drawn again.
// - The Director drives it: the enter step mutes the event dispatcher and enters the incoming
//   scene; the last expected finish resets both scenes and schedules the hand-over for a later
//   frame, which asks the Director to replace the transition by the incoming scene; the exit
//   step turns input back on and tells both scenes the transition is over.
// - A transition leaving the Director before its hand-over (replaced mid-way) stops the
//   actions it started, and the actions' calls never reach a destroyed transition.
// - One run per object; extra finish calls change nothing. Main thread only.
class TransitionScene : public Scene
{
public:
    static TransitionScene* create(float t, Scene* scene);

    TransitionScene();
    ~TransitionScene() override;

    bool initWithDuration(float t, Scene* scene);

    // Counts one completed animation; the last expected call hands over.
    void finish();
    void hideOutShowIn();

    Scene* getInScene() const { return _inScene; }
    float getDuration() const { return _duration; }

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    using Scene::draw;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    using Scene::visit;
    void onEnter() override;
    void onExit() override;
    void cleanup() override;

    virtual void chooseDrawOrder();

protected:
    void completeHandOver(float dt);

    // Runs an action of the animation on one of the transition's nodes; the transition keeps
    // track of it so that leaving before the hand-over stops it.
    void runTransitionAction(Node* node, Action* action);
    // Instant actions that call back into this transition while it lives.
    CallFunc* finishAction();
    CallFunc* hideOutShowInAction();
    // A member of a subclass comes cast to this type; it is called only while this lives.
    using Callback = void (TransitionScene::*)();
    CallFunc* callbackAction(Callback member);
    // For an animation that cannot be built: one line, then the hand-over as if it had ended.
    void handOverAtOnce(const char* what);
    // The grid transitions: points the proxy at the scene and enters it; then runs the grid
    // action, finish and the grid's removal on it, or hands over at once without an action.
    void enterGridProxy(NodeGrid* proxy, Scene* target);
    void runGridAnimation(NodeGrid* proxy, ActionInterval* action, const char* what);
    // The proxy lets go of its scene and leaves.
    static void exitGridProxy(NodeGrid* proxy);
    // A window-sized render texture of its own, centred in the window, for a snapshot; null
    // when it cannot be made.
    RenderTexture* createSnapshotTexture() const;

    Scene* _inScene = nullptr;
    Scene* _outScene = nullptr;
    float _duration = 0.0f;
    bool _incomingOnTop = false;
    bool _cleanupOutScene = false;
    int32_t _pendingFinishes = 1;

private:
    // Cleared by the destructor: calls queued in actions see that the transition is gone.
    std::shared_ptr<TransitionScene*> _alive;
    std::vector<std::pair<RefPtr<Node>, RefPtr<Action>>> _ownActions;
    bool _handedOver = false;
};

// A transition with an orientation whose meaning its subclass gives (0 or 1; taken unchecked).
class TransitionSceneOriented : public TransitionScene
{
public:
    static TransitionSceneOriented* create(float t, Scene* scene, uint32_t orientation);

    TransitionSceneOriented() = default;

    bool initWithDuration(float t, Scene* scene, uint32_t orientation);
    using TransitionScene::initWithDuration;

protected:
    // The enter step of the flips (engine/2d/TransitionFlipX.cpp): camera orbits of half the
    // duration each, turning forwards when the orientation is the forward one.
    struct FlipSteps
    {
        uint32_t forwardOrientation;
        float inAngleX;
        float outAngleX;
        bool zoom;
        // The zoom angular flip shows the incoming scene once more before its finish.
        bool extraShow;
    };
    void runFlip(const FlipSteps& steps);

    uint32_t _orientation = 0;
};

// Mixed into the transitions whose animation can be eased: returns the action to run for A.
class TransitionEaseScene
{
public:
    virtual ~TransitionEaseScene() = default;
    virtual ActionInterval* easeActionWithAction(ActionInterval* action) = 0;
};

// The shared body of the transitions' create functions: allocates, initialises with the
// arguments and autoreleases; null when initialisation refused them.
template <class T, class... Args>
T* createTransition(Args... args)
{
    auto* transition = new T();
    if (transition->initWithDuration(args...))
    {
        transition->autorelease();
        return transition;
    }
    delete transition;
    return nullptr;
}

} // namespace ax
