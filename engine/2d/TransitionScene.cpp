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

namespace ax
{

namespace
{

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
    _ownActions.clear();
    if (_inScene)
    {
        unlinkWalked(this, _inScene);
        releaseHeld(_inScene);
    }
    if (_outScene)
    {
        unlinkWalked(this, _outScene);
        releaseHeld(_outScene);
    }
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
    if (walkReaches(scene, this) || walkReaches(running, this))
    {
        AXLOGE("{}TransitionScene::initWithDuration: refused a scene that contains this transition\n");
        return false;
    }
    // Transitions nested in transitions are walked as a tree is: as deep as a tree may be.
    if (refuseDepth(this, scene, "TransitionScene::initWithDuration") ||
        (running && refuseDepth(this, running, "TransitionScene::initWithDuration")))
        return false;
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
    linkWalked(this, _inScene);
    linkWalked(this, _outScene);
    chooseDrawOrder();
    return true;
}

void TransitionScene::chooseDrawOrder()
{
    _incomingOnTop = true;
}

// Every kind passes here, whatever its own draw does: a transition the edits could not keep
// out of its own scenes is met again here and passed over.
void TransitionScene::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    LinkedWalkScope walk(this, LinkedWalk::Visit, "TransitionScene::visit");
    if (!walk)
        return;
    Scene::visit(renderer, parentTransform, parentFlags);
}

void TransitionScene::onEnter()
{
    LinkedWalkScope walk(this, LinkedWalk::Enter, "TransitionScene::onEnter");
    if (!walk)
        return;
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
    LinkedWalkScope walk(this, LinkedWalk::Exit, "TransitionScene::onExit");
    if (!walk)
        return;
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
    LinkedWalkScope walk(this, LinkedWalk::Cleanup, "TransitionScene::cleanup");
    if (!walk)
        return;
    Scene::cleanup();
    if (_cleanupOutScene && _outScene)
        _outScene->cleanup();
}

void TransitionScene::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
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
