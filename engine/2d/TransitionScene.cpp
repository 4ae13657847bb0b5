#include "engine/2d/TransitionScene.h"

#include "engine/2d/Action.h"
#include "engine/2d/ActionComposite.h"
#include "engine/2d/ActionInstant.h"
#include "engine/2d/NodeGrid.h"
#include "engine/2d/StopGrid.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/Log.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/base/ScriptEngineProtocol.h"
#include "engine/renderer/RenderTexture.h"

#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ax
{

namespace
{

// The transitions that hold scenes, by each scene they hold. Made once and never freed: a
// transition may go after the statics at exit.
using TransitionsByScene = std::unordered_map<const Node*, std::unordered_set<const TransitionScene*>>;

TransitionsByScene& transitionsByScene()
{
    static auto* held = new TransitionsByScene();
    return *held;
}

void forgetTransitionOfScene(const Node* scene, const TransitionScene* transition)
{
    if (!scene)
        return;
    TransitionsByScene& held = transitionsByScene();
    auto found = held.find(scene);
    if (found == held.end())
        return;
    found->second.erase(transition);
    if (found->second.empty())
        held.erase(found);
}

void resetTransitionScenePose(Scene* scene, bool visible)
{
    if (!scene)
        return;
    scene->setVisible(visible);
    scene->setPosition(0.0f, 0.0f);
    scene->setScale(1.0f);
    scene->setRotation(0.0f);
    scene->setAdditionalTransform(nullptr);
}

} // namespace

TransitionScene* TransitionScene::create(float t, Scene* scene)
{
    return createTransition<TransitionScene>(t, scene);
}

TransitionScene::TransitionScene() : _alive(std::make_shared<TransitionScene*>(this)) {}

TransitionScene::~TransitionScene()
{
    *_alive = nullptr;
    forgetTransitionOfScene(_inScene, this);
    forgetTransitionOfScene(_outScene, this);
    _ownActions.clear();
    if (_inScene)
        _inScene->release();
    if (_outScene)
        _outScene->release();
}

bool TransitionScene::initWithDuration(float t, Scene* scene)
{
    if (!scene)
    {
        AXLOGE("{}TransitionScene::initWithDuration: refused a null incoming scene\n");
        return false;
    }
    if (_inScene)
    {
        AXLOGE("{}TransitionScene::initWithDuration: refused to initialise a transition twice\n");
        return false;
    }
    Scene* running = _director->getRunningScene();
    if (scene == running)
    {
        AXLOGE("{}TransitionScene::initWithDuration: refused the running scene as the incoming scene\n");
        return false;
    }
    // A transition drawn inside itself would never end its visit.
    if (drawReaches(scene, this) || drawReaches(running, this))
    {
        AXLOGE("{}TransitionScene::initWithDuration: refused a scene that contains this transition\n");
        return false;
    }
    if (!Scene::init())
        return false;

    _duration = t;
    _inScene = scene;
    _inScene->retain();
    _outScene = running;
    if (!_outScene)
    {
        // Actions need a running target; nothing else enters this scene.
        _outScene = Scene::create();
        _outScene->onEnter();
    }
    _outScene->retain();
    transitionsByScene()[_inScene].insert(this);
    transitionsByScene()[_outScene].insert(this);
    chooseDrawOrder();
    return true;
}

bool TransitionScene::drawReaches(const Node* from, const Node* node)
{
    if (!from || !node)
        return false;
    // Upwards from the node: its ancestors, and for each scene among them the transitions
    // that draw it, with their ancestors in turn. Each node is looked at once.
    const TransitionsByScene& held = transitionsByScene();
    // Most edits happen away from every held scene: one walk up the chain settles them without
    // allocating. A second cursor at twice the pace notices a chain that loops.
    bool nearHeldScene = false;
    const Node* fast = node;
    for (const Node* current = node; current; current = current->getParent())
    {
        if (current == from)
            return true;
        fast = fast ? fast->getParent() : nullptr;
        fast = fast ? fast->getParent() : nullptr;
        if (held.count(current) != 0 || (fast && fast == current->getParent()))
        {
            nearHeldScene = true;
            break;
        }
    }
    if (!nearHeldScene)
        return false;
    std::vector<const Node*> pending{node};
    std::unordered_set<const Node*> seen;
    while (!pending.empty())
    {
        const Node* start = pending.back();
        pending.pop_back();
        for (const Node* current = start; current && seen.insert(current).second;
             current = current->getParent())
        {
            if (current == from)
                return true;
            if (held.empty())
                continue;
            auto found = held.find(current);
            if (found != held.end())
                pending.insert(pending.end(), found->second.begin(), found->second.end());
        }
    }
    return false;
}

bool TransitionScene::anyHoldsScenes()
{
    return !transitionsByScene().empty();
}

void TransitionScene::chooseDrawOrder()
{
    _incomingOnTop = true;
}

void TransitionScene::onEnter()
{
    Scene::onEnter();
    // Made by new and never initialised: there is nothing to animate, so input stays on.
    if (!_inScene)
        return;
    if (EventDispatcher* dispatcher = _director->getEventDispatcher())
        dispatcher->setEnabled(false);
    if (_outScene)
        _outScene->onExitTransitionDidStart();
    if (_inScene)
        _inScene->onEnter();
}

void TransitionScene::onExit()
{
    Scene::onExit();
    if (!_inScene)
        return;
    if (!_handedOver)
    {
        // Replaced mid-way: a scene a script still holds must not play the rest of the
        // animation, nor call back into this transition, once it runs again.
        for (auto& [node, action] : _ownActions)
            node->stopAction(action.get());
        // Nor keep the pose the animation had reached: either scene may run next.
        resetTransitionScenePose(_inScene, true);
        resetTransitionScenePose(_outScene, true);
    }
    _ownActions.clear();
    if (EventDispatcher* dispatcher = _director->getEventDispatcher())
        dispatcher->setEnabled(true);
    if (_outScene)
        _outScene->onExit();
    // The incoming scene stays entered only when it takes over; replaced by another scene it
    // leaves the stage with this transition.
    if (_director->getNextScene() == _inScene)
        _inScene->onEnterTransitionDidFinish();
    else
        _inScene->onExit();
    if (ScriptEngineProtocol* engine = ScriptEngineManager::getInstance()->getScriptEngine())
        engine->onSceneTransitionEnd();
}

void TransitionScene::cleanup()
{
    Scene::cleanup();
    if (_cleanupOutScene && _outScene)
        _outScene->cleanup();
}

void TransitionScene::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    if (_drawing)
    {
        if (!_reportedSelfDraw)
            AXLOGE("{}TransitionScene::draw: transition tag {} is reached again from its own scenes; not "
                   "drawn inside itself\n",
                   getTag());
        _reportedSelfDraw = true;
        return;
    }
    _drawing = true;
    struct DrawingEnds
    {
        bool& drawing;
        ~DrawingEnds() { drawing = false; }
    } ends{_drawing};
    Scene::draw(renderer, transform, flags);
    Scene* first = _incomingOnTop ? _outScene : _inScene;
    Scene* second = _incomingOnTop ? _inScene : _outScene;
    if (first)
        first->visit(renderer, transform, flags);
    if (second)
        second->visit(renderer, transform, flags);
}

void TransitionScene::finish()
{
    if (--_pendingFinishes != 0)
    {
        // Only the call that reaches 0 acts; keep the count from wrapping round to it.
        if (_pendingFinishes < 0)
            _pendingFinishes = -1;
        return;
    }
    resetTransitionScenePose(_inScene, true);
    resetTransitionScenePose(_outScene, false);
    schedule(static_cast<Selector>(&TransitionScene::completeHandOver), 0.0f);
}

void TransitionScene::completeHandOver(float /*dt*/)
{
    unschedule(static_cast<Selector>(&TransitionScene::completeHandOver));
    _handedOver = true;
    _cleanupOutScene = _director->isSendCleanupToScene();
    if (_inScene)
        _director->replaceScene(_inScene);
    if (_outScene)
        _outScene->setVisible(true);
}

void TransitionScene::hideOutShowIn()
{
    if (_inScene)
        _inScene->setVisible(true);
    if (_outScene)
        _outScene->setVisible(false);
}

void TransitionScene::runTransitionAction(Node* node, Action* action)
{
    if (!node || !action)
        return;
    _ownActions.emplace_back(RefPtr<Node>(node), RefPtr<Action>(action));
    node->runAction(action);
}

CallFunc* TransitionScene::callbackAction(Callback member)
{
    return CallFunc::create(
        [alive = _alive, member]
        {
            if (TransitionScene* self = *alive)
                (self->*member)();
        });
}

CallFunc* TransitionScene::finishAction()
{
    return callbackAction(&TransitionScene::finish);
}

CallFunc* TransitionScene::hideOutShowInAction()
{
    return callbackAction(&TransitionScene::hideOutShowIn);
}

void TransitionScene::handOverAtOnce(const char* what)
{
    AXLOGE("{}{}: the animation cannot be built; handing over at once\n", what);
    _pendingFinishes = 1;
    finish();
}

void TransitionScene::enterGridProxy(NodeGrid* proxy, Scene* target)
{
    proxy->setTarget(target);
    proxy->onEnter();
}

void TransitionScene::runGridAnimation(NodeGrid* proxy, ActionInterval* action, const char* what)
{
    if (!action)
    {
        handOverAtOnce(what);
        return;
    }
    runTransitionAction(proxy, Sequence::create(action, finishAction(), StopGrid::create()));
}

void TransitionScene::exitGridProxy(NodeGrid* proxy)
{
    proxy->setTarget(nullptr);
    if (proxy->isRunning())
        proxy->onExit();
}

RenderTexture* TransitionScene::createSnapshotTexture() const
{
    const Size& size = _director->getWinSize();
    // Truncating a value outside int is undefined; such a window has no snapshot (the caller
    // logs that it hands over at once).
    auto fits = [](float value) { return std::isfinite(value) && std::fabs(value) < 1.0e9f; };
    if (!fits(size.width) || !fits(size.height))
        return nullptr;
    RenderTexture* texture =
        RenderTexture::create(static_cast<int>(size.width), static_cast<int>(size.height),
                              backend::PixelFormat::RGBA8, backend::PixelFormat::D24S8, false);
    if (!texture)
        return nullptr;
    texture->setPosition(size.width / 2, size.height / 2);
    texture->setAnchorPoint(Vec2(0.5f, 0.5f));
    return texture;
}

// TransitionSceneOriented

TransitionSceneOriented* TransitionSceneOriented::create(float t, Scene* scene, uint32_t orientation)
{
    return createTransition<TransitionSceneOriented>(t, scene, orientation);
}

bool TransitionSceneOriented::initWithDuration(float t, Scene* scene, uint32_t orientation)
{
    if (!TransitionScene::initWithDuration(t, scene))
        return false;
    _orientation = orientation;
    return true;
}

} // namespace ax
