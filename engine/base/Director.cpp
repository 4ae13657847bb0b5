#include "engine/base/Director.h"

#include "engine/2d/ActionManager.h"
#include "engine/2d/AnimationCache.h"
#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/2d/TransitionScene.h"
#include "engine/base/Application.h"
#include "engine/base/AstcDecompressJobManager.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Configuration.h"
#include "engine/base/DirectorInstance.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/FileLogger.h"
#include "engine/base/FileUtils.h"
#include "engine/base/GLView.h"
#include "engine/base/JobSystem.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/base/ScriptEngineProtocol.h"
#include "engine/base/UserDefault.h"
#include "engine/base/Value.h"
#include "engine/base/Vec3.h"
#include "engine/base/Vec4.h"
#include "engine/fonts/FontAtlasCache.h"
#include "engine/fonts/FontFNT.h"
#include "engine/fonts/FontFreeType.h"
#include "engine/fonts/LabelTextureBudget.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/backend/DriverBase.h"
#include "engine/renderer/backend/PixelFormat.h"
#include "engine/renderer/backend/ProgramManager.h"
#include "engine/renderer/backend/ProgramStateRegistry.h"
#include "engine/services/Console.h"

#include <concurrentqueue/concurrentqueue.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>

#include <unistd.h>

namespace ax
{

namespace
{

Director* directorInstance = nullptr;
// The smoothed seconds per frame of the previous drawn frame.
float directorPreviousSecondsPerFrame = 0.0f;

using DirectorHooks = std::vector<std::pair<std::string, std::function<void()>>>;

// A name registered again keeps its place and takes the new hook.
void directorSetNamedHook(DirectorHooks& hooks, std::string_view name, std::function<void()> hook)
{
    for (auto& entry : hooks)
    {
        if (entry.first == name)
        {
            entry.second = std::move(hook);
            return;
        }
    }
    hooks.emplace_back(std::string(name), std::move(hook));
}

// The font caches hold atlases, whose pages are textures of the context that goes, and fonts of
// the FreeType library: they end with the Director, by end or by its destruction.
void directorEndFonts()
{
    FontFNT::purgeCachedData();
    FontAtlasCache::purgeCachedData();
    FontFreeType::shutdownFreeType();
}

} // namespace

const char* const Director::EVENT_BEFORE_SET_NEXT_SCENE = "director_before_set_next_scene";
const char* const Director::EVENT_AFTER_SET_NEXT_SCENE = "director_after_set_next_scene";
const char* const Director::EVENT_PROJECTION_CHANGED = "director_projection_changed";
const char* const Director::EVENT_BEFORE_DRAW = "director_before_draw";
const char* const Director::EVENT_AFTER_DRAW = "director_after_draw";
const char* const Director::EVENT_AFTER_VISIT = "director_after_visit";
const char* const Director::EVENT_BEFORE_UPDATE = "director_before_update";
const char* const Director::EVENT_AFTER_UPDATE = "director_after_update";
const char* const Director::EVENT_RESET = "director_reset";

struct Director::OperationQueue
{
    moodycamel::ConcurrentQueue<std::function<void()>> queue{1024};
};

Director* Director::getInstance()
{
    if (!directorInstance)
    {
        directorInstance = new Director();
        directorInstance->init();
    }
    return directorInstance;
}

void Director::destroyInstance()
{
    delete directorInstance;
    directorInstance = nullptr;
}

Director* getExistingDirector()
{
    return directorInstance;
}

Director::Director() : _operationQueue(std::make_unique<OperationQueue>())
{
    Configuration* configuration = Configuration::getInstance();
    const Value& logDir = configuration->getValue("logdir");
    const std::string logFolder = logDir.isNull() ? std::string() : logDir.asString();
    int32_t logSizeLimit = 10 * 1024 * 1024;
    const Value& logSize = configuration->getValue("logsize");
    if (!logSize.isNull())
    {
        // Megabytes; what does not fit a signed 32-bit byte count keeps the default.
        int64_t megabytes = logSize.asInt64();
        if (megabytes > 0 && megabytes < 2048)
            logSizeLimit = static_cast<int32_t>(megabytes << 20);
        else
            AXLOGE("{}Director: ignored \"logsize\" {}: expected 1 to 2047 megabytes\n", logSize.asString());
    }
    auto* fileLogger = new FileLogger("zumo", logFolder, logSizeLimit);
    fileLogger->setLevelMask(FileLogger::LevelDebug | FileLogger::LevelInfo | FileLogger::LevelWarn |
                             FileLogger::LevelError);
    fileLogger->setSynchronous(true);

    FileUtils::getInstance()->setPopupNotify(false);
}

bool Director::init()
{
    setDefaultValues();

    _scenesStack.reserve(15);
    _lastUpdate = now();

    _jobWorkerCount = Configuration::getInstance()->getValue("axon.concurrency", Value(-1)).asInt(-1);
    _jobSystem = new JobSystem(_jobWorkerCount, nullptr);
    astc_decompress_job_manager::get_instance()->setJobSystem(_jobSystem);

    _scheduler = new Scheduler();
    _jobSystem->setCompletionScheduler(_scheduler);

    _actionManager = new ActionManager();
    scheduleActionManager();

    _eventDispatcher = new EventDispatcher();

    // The backend objects come later, with a view and its context (setGLView).
    _renderer = new Renderer();

    auto makeEvent = [this](const char* name)
    {
        auto* event = new EventCustom(name);
        event->setUserData(this);
        return event;
    };
    _beforeSetNextScene = makeEvent(EVENT_BEFORE_SET_NEXT_SCENE);
    _afterSetNextScene = makeEvent(EVENT_AFTER_SET_NEXT_SCENE);
    _eventAfterDraw = makeEvent(EVENT_AFTER_DRAW);
    _eventBeforeDraw = makeEvent(EVENT_BEFORE_DRAW);
    _eventAfterVisit = makeEvent(EVENT_AFTER_VISIT);
    _eventBeforeUpdate = makeEvent(EVENT_BEFORE_UPDATE);
    _eventAfterUpdate = makeEvent(EVENT_AFTER_UPDATE);
    _eventProjectionChanged = makeEvent(EVENT_PROJECTION_CHANGED);
    _eventResetDirector = makeEvent(EVENT_RESET);

    _textureCache = new TextureCache();

    _console = new Console();

    resetMatrixStack();
    return true;
}

Director::~Director()
{
    // Without a shutdown pass (end) the running scene is still on the stage: it leaves it as
    // reset has it do, while everything its exit handlers reach is still here, so that no node
    // that outlives the Director reads as running (or counts as attached).
    for (Node* node : {static_cast<Node*>(_runningScene), _notificationNode})
    {
        if (node && node->isRunning())
        {
            node->onExit();
            node->cleanup();
        }
    }

    // Services of other libraries go first, while everything they use is still here.
    std::vector<std::pair<std::string, std::function<void()>>> hooks;
    hooks.swap(_shutdownHooks);
    for (auto& [name, hook] : hooks)
    {
        if (hook)
            hook();
    }

    // Workers may still be reading files or handing results to the scheduler: they all
    // finish before anything they use goes away.
    stopJobSystem();

    // Without a shutdown pass (end) the Director still holds scenes and its view: let go
    // of them so that nothing it held outlives it unreachable.
    if (_runningScene)
        _runningScene->release();
    _runningScene = nullptr;
    _nextScene = nullptr;
    for (Scene* scene : _scenesStack)
        scene->release();
    _scenesStack.clear();
    if (_notificationNode)
        _notificationNode->release();
    _notificationNode = nullptr;
    releaseStatsLabels();
    // Without end the font caches are still full: they go now, as end has them go.
    directorEndFonts();
    // Without end the renderer is still here: its backend objects go while the view's
    // context is still current.
    delete _renderer;
    _renderer = nullptr;
    // Without end the cache is still here; its textures go while the context is current.
    if (_textureCache)
    {
        _textureCache->waitForQuit();
        _textureCache->release();
        _textureCache = nullptr;
    }
    // Without end the programs and the driver of this view's context are still here: they
    // go as end's purge has them go, or a Director made next, on a new context, would draw
    // with the old one's objects.
    backend::ProgramStateRegistry::destroyInstance();
    backend::ProgramManager::destroyInstance();
    backend::DriverBase::destroyInstance();
    if (_glView)
        _glView->release();
    _glView = nullptr;

    // Nodes that still run actions and the manager hold each other: emptying the manager
    // lets both go.
    if (_actionManager)
        _actionManager->removeAllActions();

    if (_scheduler)
    {
        // Nodes may keep the scheduler alive; it must not call back into this Director.
        _scheduler->unscheduleUpdate(this);
        _scheduler->release();
    }
    _scheduler = nullptr;
    if (_actionManager)
        _actionManager->release();
    _actionManager = nullptr;
    for (EventCustom* event :
         {_eventProjectionChanged, _eventBeforeDraw, _eventAfterDraw, _eventAfterVisit, _eventBeforeUpdate,
          _eventAfterUpdate, _eventResetDirector, _beforeSetNextScene, _afterSetNextScene})
    {
        if (event)
            event->release();
    }
    if (_eventDispatcher)
        _eventDispatcher->release();

    // Last of the Director's own objects: work the console queued has gone with the scheduler.
    if (_console)
        _console->release();
    _console = nullptr;

    Configuration::destroyInstance();
    ScriptEngineManager::destroyInstance();
    PoolManager::destroyInstance();

    if (directorInstance == this)
        directorInstance = nullptr;
    FileLogger::destroyGlobal();
}

int64_t Director::now() const
{
    if (_clock)
        return _clock();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Director::setClock(Clock clock)
{
    _clock = std::move(clock);
}

// Frame

void Director::queueOperation(void (*function)(void*), void* argument)
{
    if (!function)
    {
        AXLOGE("{}Director::queueOperation: refused a null function\n");
        return;
    }
    _operationQueue->queue.enqueue([function, argument] { function(argument); });
}

void Director::drainOperations()
{
    std::function<void()> operation;
    while (_operationQueue->queue.try_dequeue(operation))
    {
        operation();
        operation = nullptr;
    }
}

void Director::mainLoop(float dt)
{
    _deltaTime = dt;
    _deltaTimePassedByCaller = true;
    mainLoop();
}

void Director::mainLoop()
{
    drainOperations();

    if (_purgeDirectorInNextLoop)
    {
        _purgeDirectorInNextLoop = false;
        purgeDirector();
        delete _renderer;
        _renderer = nullptr;
        backend::DriverBase::destroyInstance();
        if (_glView)
        {
            // The view ends its own life here, the Director's reference with it.
            _glView->end();
            _glView = nullptr;
        }
        return;
    }
    if (_restartDirectorInNextLoop)
    {
        _restartDirectorInNextLoop = false;
        purgeDirector();
        _textureCache = new TextureCache();
        scheduleActionManager();
        PoolManager::getInstance()->getCurrentPool()->clear();
        startAnimation(1);
        ScriptEvent event{ScriptEventType::Restart, nullptr};
        ScriptEngineManager::sendEventToScript(event);
        if (_renderer)
        {
            _renderer->setDepthTest(false);
            _renderer->setDepthCompareFunction(backend::CompareFunction::LESS_EQUAL);
        }
        setProjection(_projection);
        return;
    }
    if (_invalid)
        return;

    drawScene();
    PoolManager::getInstance()->getCurrentPool()->clear();
    // The labels drawn least recently let their textures go past the labels' budget; then
    // atlases that no label uses since this frame's releases go, past the few kept.
    LabelTextureBudget::endFrame();
}

void Director::dispatchDirectorEvent(EventCustom* event)
{
    if (_eventDispatcher && event)
        _eventDispatcher->dispatchEvent(event);
}

void Director::drawScene()
{
    if (_renderer)
        _renderer->beginFrame();

    if (_nextDeltaTimeZero)
    {
        _deltaTime = 0.0f;
        _nextDeltaTimeZero = false;
        _lastUpdate = now();
    }
    else
    {
        if (!_deltaTimePassedByCaller)
        {
            int64_t current = now();
            _deltaTime = static_cast<float>((current - _lastUpdate) / 1000) / 1000000.0f;
            _lastUpdate = current;
        }
        _deltaTime = std::max(0.0f, _deltaTime);
    }

    if (_glView)
        _glView->pollEvents();

    if (!_paused)
    {
        int64_t updateStart = now();
        dispatchDirectorEvent(_eventBeforeUpdate);
        _scheduler->update(_deltaTime);
        dispatchDirectorEvent(_eventAfterUpdate);
        _updateTime = (now() - updateStart) / 1000000;
    }

    if (_renderer)
        _renderer->clear(backend::TargetBufferFlags::ALL, _clearColor, 1.0f, 0,
                         Renderer::DEFAULT_CLEAR_GLOBAL_Z);

    dispatchDirectorEvent(_eventBeforeDraw);

    if (_nextScene)
    {
        dispatchDirectorEvent(_beforeSetNextScene);
        setNextScene();
        dispatchDirectorEvent(_afterSetNextScene);
    }

    pushMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);

    int64_t renderStart = now();
    if (_runningScene)
    {
        if (_renderer)
            _renderer->clearDrawStats();
        if (_glView)
            _glView->renderScene(_runningScene, _renderer);
        dispatchDirectorEvent(_eventAfterVisit);
    }
    if (_notificationNode)
        _notificationNode->visit(_renderer, Mat4(), 0);

    _frameRate = 1.0f / _deltaTime;

    if (_displayStats)
        showStats();

    if (_renderer)
    {
        _renderer->render();
        // The counters fill while rendering: the overlay shows them on the next frame.
        _statsDrawnBatches = _renderer->getDrawnBatches();
        _statsDrawnVertices = _renderer->getDrawnVertices();
    }

    dispatchDirectorEvent(_eventAfterDraw);
    popMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);

    ++_totalFrames;
    if (_glView)
        _glView->swapBuffers();

    if (_renderer)
        _renderer->endFrame();

    _renderTime = (now() - renderStart) / 1000000;

    if (_displayStats)
    {
        _secondsPerFrame = _deltaTime * 0.1f + directorPreviousSecondsPerFrame * 0.9f;
        directorPreviousSecondsPerFrame = _secondsPerFrame;
    }
}

void Director::setNextScene()
{
    const bool runningIsTransition = dynamic_cast<TransitionScene*>(_runningScene) != nullptr;
    const bool newIsTransition = dynamic_cast<TransitionScene*>(_nextScene) != nullptr;

    if (!newIsTransition && _runningScene)
    {
        _runningScene->onExitTransitionDidStart();
        _runningScene->onExit();
        if (_sendCleanupToScene)
            _runningScene->cleanup();
    }

    Scene* previous = _runningScene;
    _runningScene = _nextScene;
    if (_runningScene)
        _runningScene->retain();
    _nextScene = nullptr;
    if (previous)
        previous->release();

    // A transition's incoming scene is entered already when it takes over; a scene that
    // replaces a transition before its hand-over is not.
    if (_runningScene && (!runningIsTransition || !_runningScene->isRunning()))
    {
        _runningScene->onEnter();
        _runningScene->onEnterTransitionDidFinish();
    }
}

// Animation and run state

void Director::setAnimationInterval(float interval, int reason)
{
    _animationInterval = interval;
    if (!_invalid)
    {
        stopAnimation();
        startAnimation(reason);
    }
}

void Director::startAnimation(int /*reason*/)
{
    _lastUpdate = now();
    _invalid = false;
    _axonThreadId = static_cast<uint32_t>(::gettid());
    if (Application* application = Application::getInstance())
        application->setAnimationInterval(_animationInterval);
    _nextDeltaTimeZero = true;
}

void Director::stopAnimation()
{
    _invalid = true;
}

void Director::pause()
{
    if (_paused)
        return;
    _oldAnimationInterval = _animationInterval;
    _paused = true;
}

void Director::resume()
{
    if (!_paused)
        return;
    _paused = false;
    _deltaTime = 0.0f;
    setNextDeltaTimeZero(true);
}

void Director::end()
{
    _purgeDirectorInNextLoop = true;
}

void Director::restart()
{
    _restartDirectorInNextLoop = true;
}

// Scenes

namespace
{

// A transition made by new and never initialised has no incoming scene to hand over to.
bool directorRefusesUninitialisedTransition(Scene* scene, const char* operation)
{
    auto* transition = dynamic_cast<TransitionScene*>(scene);
    if (!transition || transition->getInScene())
        return false;
    AXLOGE("{}Director::{}: refused a transition without an incoming scene\n", operation);
    return true;
}

} // namespace

void Director::runWithScene(Scene* scene)
{
    if (!scene)
    {
        AXLOGE("{}Director::runWithScene: refused a null scene\n");
        return;
    }
    if (directorRefusesUninitialisedTransition(scene, "runWithScene"))
        return;
    pushScene(scene);
    startAnimation(1);
}

void Director::pushScene(Scene* scene)
{
    if (!scene)
    {
        AXLOGE("{}Director::pushScene: refused a null scene\n");
        return;
    }
    if (directorRefusesUninitialisedTransition(scene, "pushScene"))
        return;
    _sendCleanupToScene = false;
    scene->retain();
    _scenesStack.push_back(scene);
    _nextScene = scene;
}

void Director::replaceScene(Scene* scene)
{
    if (!scene)
    {
        AXLOGE("{}Director::replaceScene: refused a null scene\n");
        return;
    }
    if (directorRefusesUninitialisedTransition(scene, "replaceScene"))
        return;
    if (!_runningScene)
    {
        runWithScene(scene);
        return;
    }
    if (scene == _nextScene)
        return;

    if (_nextScene)
    {
        if (_nextScene->isRunning())
            _nextScene->onExit();
        _nextScene->cleanup();
        _nextScene = nullptr;
    }

    _sendCleanupToScene = true;
    scene->retain();
    if (_scenesStack.empty())
    {
        // The last scene was popped and end is pending: the new scene becomes the stack.
        _scenesStack.push_back(scene);
    }
    else
    {
        Scene* previous = _scenesStack.back();
        _scenesStack.back() = scene;
        previous->release();
    }
    _nextScene = scene;
}

void Director::popScene()
{
    if (_scenesStack.empty())
    {
        AXLOGE("{}Director::popScene: the scene stack is empty\n");
        return;
    }
    Scene* top = _scenesStack.back();
    _scenesStack.pop_back();
    if (top == _nextScene)
        _nextScene = nullptr;
    top->release();

    if (_scenesStack.empty())
    {
        end();
        return;
    }
    _sendCleanupToScene = true;
    _nextScene = _scenesStack.back();
}

void Director::popToRootScene()
{
    popToSceneStackLevel(1);
}

void Director::popToSceneStackLevel(int level)
{
    if (level < 0)
    {
        AXLOGE("{}Director::popToSceneStackLevel: refused level {}: a level is 0 or more\n", level);
        return;
    }
    if (level == 0)
    {
        end();
        return;
    }
    if (static_cast<size_t>(level) >= _scenesStack.size())
        return;

    Scene* top = _scenesStack.back();
    if (top == _runningScene)
    {
        _scenesStack.pop_back();
        top->release();
    }
    while (_scenesStack.size() > static_cast<size_t>(level))
    {
        Scene* current = _scenesStack.back();
        if (current->isRunning())
            current->onExit();
        current->cleanup();
        _scenesStack.pop_back();
        if (current == _nextScene)
            _nextScene = nullptr;
        current->release();
    }
    _nextScene = _scenesStack.back();
    _sendCleanupToScene = true;
}

void Director::setNotificationNode(Node* node)
{
    if (node == _notificationNode)
        return;
    if (_notificationNode)
    {
        _notificationNode->onExitTransitionDidStart();
        _notificationNode->onExit();
        _notificationNode->cleanup();
        _notificationNode->release();
    }
    _notificationNode = node;
    if (node)
    {
        node->onEnter();
        node->onEnterTransitionDidFinish();
        node->retain();
    }
}

// Services and settings

void Director::setScheduler(Scheduler* scheduler)
{
    if (!scheduler)
    {
        AXLOGE("{}Director::setScheduler: refused a null scheduler\n");
        return;
    }
    if (scheduler == _scheduler)
        return;
    scheduler->retain();
    if (_scheduler)
        _scheduler->release();
    _scheduler = scheduler;
    if (_jobSystem)
        _jobSystem->setCompletionScheduler(_scheduler);
}

void Director::setActionManager(ActionManager* actionManager)
{
    if (!actionManager)
    {
        AXLOGE("{}Director::setActionManager: refused a null action manager\n");
        return;
    }
    if (actionManager == _actionManager)
        return;
    actionManager->retain();
    if (_actionManager)
        _actionManager->release();
    _actionManager = actionManager;
}

void Director::scheduleActionManager()
{
    // Keyed by the Director and calling whichever manager it holds at the time, so that
    // replacing the manager never leaves the scheduler with a released one.
    _scheduler->registerUpdate(
        [this](float dt)
        {
            if (_actionManager)
                _actionManager->update(dt);
        },
        this, kSchedulerPrioritySystem, false);
}

void Director::setEventDispatcher(EventDispatcher* dispatcher)
{
    if (!dispatcher)
    {
        AXLOGE("{}Director::setEventDispatcher: refused a null event dispatcher\n");
        return;
    }
    if (dispatcher == _eventDispatcher)
        return;
    dispatcher->retain();
    if (_eventDispatcher)
        _eventDispatcher->release();
    _eventDispatcher = dispatcher;
}

void Director::setGLView(GLView* glView)
{
    if (glView == _glView)
        return;

    gatherGPUInfoForView(glView);
    std::string info = Configuration::getInstance()->getInfo();
    while (!info.empty() && info.back() == '\n')
        info.pop_back();
    AXLOGI("{}{}\n", info);

    if (glView)
        glView->retain();
    if (_glView)
        _glView->release();
    _glView = glView;
    if (!_glView)
        return;

    _winSizeInPoints = _glView->getDesignResolutionSize();
    _statsLabelsNeedRebuild = true;
    // A view without a current context gives the renderer no backend.
    if (_renderer && !_glView->isHeadless())
        _renderer->init();
    setGLDefaultValues();
    if (_eventDispatcher)
        _eventDispatcher->setEnabled(true);
}

void Director::gatherGPUInfoForView(GLView* glView)
{
    // The driver reads its facts from the current context; a headless view has none to give.
    if (glView && !glView->isHeadless())
        Configuration::getInstance()->gatherGPUInfo();
}

void Director::updateWinSizeInPoints(const Size& designSize)
{
    _winSizeInPoints = designSize;
    _statsLabelsNeedRebuild = true;
    setProjection(_projection);
}

void Director::setGLDefaultValues()
{
    if (_renderer)
    {
        _renderer->setDepthTest(false);
        _renderer->setDepthCompareFunction(backend::CompareFunction::LESS_EQUAL);
    }
    setProjection(_projection);
}

void Director::purgeCachedData()
{
    FontFNT::purgeCachedData();
    FontAtlasCache::purgeCachedData();
    if (_glView && _textureCache)
        _textureCache->removeUnusedTextures();
    FileUtils::getInstance()->purgeCachedEntries();
}

void Director::stopJobSystem()
{
    if (!_jobSystem)
        return;
    _jobSystem->setCompletionScheduler(nullptr);
    astc_decompress_job_manager::get_instance()->setJobSystem(nullptr);
    // The pointer stays valid while the pool drains, so a finishing job that asks the
    // Director for its job system reaches the one that is shutting down.
    delete _jobSystem;
    _jobSystem = nullptr;
}

void Director::addShutdownHook(std::string_view name, std::function<void()> hook)
{
    directorSetNamedHook(_shutdownHooks, name, std::move(hook));
}

void Director::addResetHook(std::string_view name, std::function<void()> hook)
{
    directorSetNamedHook(_resetHooks, name, std::move(hook));
}

void Director::reset()
{
    if (_runningScene)
    {
        _runningScene->onExit();
        _runningScene->cleanup();
        _runningScene->release();
    }
    _runningScene = nullptr;
    _nextScene = nullptr;

    if (_eventDispatcher)
        _eventDispatcher->dispatchEvent(_eventResetDirector);

    // A copy: an ended service may register its hook again.
    const auto resetHooks = _resetHooks;
    for (const auto& [name, hook] : resetHooks)
    {
        if (hook)
            hook();
    }

    _scheduler->unscheduleAll();

    if (_eventDispatcher)
        _eventDispatcher->removeAllEventListeners();

    if (_notificationNode)
    {
        _notificationNode->onExit();
        _notificationNode->cleanup();
        _notificationNode->release();
        _notificationNode = nullptr;
    }

    while (!_scenesStack.empty())
    {
        Scene* scene = _scenesStack.back();
        _scenesStack.pop_back();
        scene->release();
    }
}

void Director::purgeDirector()
{
    // Jobs read files and hand results to the scheduler: they finish first, and what
    // they would hand over is dropped with the rest of the engine's state.
    stopJobSystem();

    reset();
    stopAnimation();

    releaseStatsLabels();
    _luaVMMemory = 0;
    _statsText.clear();

    directorEndFonts();

    // The loader thread resolves and reads files: it is joined before the file utilities go.
    if (_textureCache)
        _textureCache->waitForQuit();
    AnimationCache::destroyInstance();
    SpriteFrameCache::destroyInstance();
    FileUtils::destroyInstance();
    // The programs (and, with the manager, the shader cache) belong to the context that goes.
    backend::ProgramStateRegistry::destroyInstance();
    backend::ProgramManager::destroyInstance();
    UserDefault::destroyInstance();
    resetMatrixStack();

    if (_textureCache)
    {
        _textureCache->release();
        _textureCache = nullptr;
    }

    _jobSystem = new JobSystem(_jobWorkerCount, _scheduler);
    astc_decompress_job_manager::get_instance()->setJobSystem(_jobSystem);
}

// Projection, matrix stacks and sizes

void Director::setDefaultValues()
{
    Configuration* configuration = Configuration::getInstance();

    float fps = configuration->getValue("axon.fps", Value(60)).asFloat(60.0f);
    if (!(fps > 0.0f))
    {
        AXLOGE("{}Director::setDefaultValues: ignored \"axon.fps\" {}: a frame rate is above 0\n", fps);
        fps = 60.0f;
    }
    _animationInterval = 1.0f / fps;
    _oldAnimationInterval = _animationInterval;

    _displayStats = configuration->getValue("axon.display_fps", Value(false)).asBool(false);

    std::string projection = configuration->getValue("axon.gl.projection", Value("3d")).asString();
    if (projection == "3d")
        _projection = kProjection3D;
    else if (projection == "2d")
        _projection = kProjection2D;
    else if (projection == "custom")
        _projection = kProjectionCustom;

    const std::string pngFormat =
        configuration->getValue("axon.texture.pixel_format_for_png", Value("rgba8888")).asString();
    if (pngFormat == "rgba8888")
        Texture2D::setDefaultAlphaPixelFormat(backend::PixelFormat::RGBA8);
    else if (pngFormat == "rgba4444")
        Texture2D::setDefaultAlphaPixelFormat(backend::PixelFormat::RGBA4);
    else if (pngFormat == "rgba5551")
        Texture2D::setDefaultAlphaPixelFormat(backend::PixelFormat::RGB5A1);
    Image::setCompressedImagesHavePMA(
        Image::PVRV2_PMA,
        configuration->getValue("axon.texture.pvrv2_has_alpha_premultiplied", Value(false)).asBool(false));
    Image::setCompressedImagesHavePMA(
        Image::ASTC_PMA, configuration->getValue("axon.texture.astc_has_pma", Value(true)).asBool(true));
    Image::setCompressedImagesHavePMA(
        Image::ETC2_PMA, configuration->getValue("axon.texture.etc2_has_pma", Value(false)).asBool(false));
}

void Director::setProjection(int projection)
{
    const Size size = _winSizeInPoints;
    if (size.width == 0.0f || size.height == 0.0f)
    {
        AXLOGE("{}warning, Director::setProjection() failed because size is 0\n");
        return;
    }

    setViewport();

    switch (projection)
    {
    case kProjection2D:
    {
        Mat4 orthographic;
        Mat4::createOrthographicOffCenter(0.0f, size.width, 0.0f, size.height, -1024.0f, 1024.0f,
                                          &orthographic);
        loadMatrix(MatrixStackType::MATRIX_STACK_PROJECTION, orthographic);
        break;
    }
    case kProjection3D:
    {
        float zeye = getZEye();
        Mat4 perspective;
        Mat4 lookAt;
        Mat4::createPerspective(60.0f, size.width / size.height, 10.0f, zeye + size.height / 2.0f,
                                &perspective);
        Vec3 eye(size.width / 2.0f, size.height / 2.0f, zeye);
        Vec3 center(size.width / 2.0f, size.height / 2.0f, 0.0f);
        Vec3 up(0.0f, 1.0f, 0.0f);
        Mat4::createLookAt(eye, center, up, &lookAt);
        perspective.multiply(lookAt);
        loadMatrix(MatrixStackType::MATRIX_STACK_PROJECTION, perspective);
        break;
    }
    default:
        // The owner of a custom projection sets the matrices itself.
        _projection = projection;
        dispatchDirectorEvent(_eventProjectionChanged);
        return;
    }

    loadIdentityMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
    _projection = projection;
    dispatchDirectorEvent(_eventProjectionChanged);
}

float Director::getZEye() const
{
    return _winSizeInPoints.height / 1.1547005f;
}

void Director::MatrixStack::setTop(const Mat4& matrix)
{
    // Copied first: the matrix may live in `own`, which the resize below can move.
    const Mat4 value = matrix;
    const size_t depth = levels.size();
    if (own.size() < depth)
        own.resize(depth);
    own[depth - 1] = value;
    levels.back() = nullptr;
}

namespace
{
// Shared by every Director of the process, so that a stamp never repeats.
uint64_t directorProjectionStamps = 0;
} // namespace

void Director::pushMatrix(MatrixStackType type)
{
    MatrixStack* stack = stackFor(type);
    if (!stack)
        return;
    // A level that refers to a matrix is shared as it is; an own matrix is copied up.
    const Mat4* top = stack->levels.back();
    stack->levels.push_back(top);
    if (!top)
        stack->setTop(stack->own[stack->levels.size() - 2]);
}

void Director::refusePopMatrix(MatrixStackType type) const
{
    if (stackFor(type))
        AXLOGE("{}Director::popMatrix: refused to pop the last matrix of stack {}\n", static_cast<int>(type));
}

void Director::loadIdentityMatrix(MatrixStackType type)
{
    if (MatrixStack* stack = stackFor(type))
    {
        stack->setTop(Mat4());
        if (type == MatrixStackType::MATRIX_STACK_PROJECTION)
            updateProjectionStamp();
    }
}

void Director::loadMatrix(MatrixStackType type, const Mat4& matrix)
{
    if (MatrixStack* stack = stackFor(type))
    {
        stack->setTop(matrix);
        if (type == MatrixStackType::MATRIX_STACK_PROJECTION)
            updateProjectionStamp();
    }
}

void Director::multiplyMatrix(MatrixStackType type, const Mat4& matrix)
{
    if (MatrixStack* stack = stackFor(type))
    {
        stack->setTop(stack->top() * matrix);
        if (type == MatrixStackType::MATRIX_STACK_PROJECTION)
            updateProjectionStamp();
    }
}

const Mat4& Director::getMatrix(MatrixStackType type) const
{
    // Unknown types read the model-view top.
    const MatrixStack* stack = stackFor(type);
    return (stack ? stack : &_matrixStacks[0])->top();
}

size_t Director::getMatrixStackDepth(MatrixStackType type) const
{
    const MatrixStack* stack = stackFor(type);
    return stack ? stack->levels.size() : 0;
}

void Director::resetMatrixStack()
{
    for (MatrixStack& stack : _matrixStacks)
    {
        stack.levels.assign(1, nullptr);
        stack.own.assign(1, Mat4());
    }
    updateProjectionStamp();
}

void Director::updateProjectionStamp()
{
    const Mat4& top = getMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);
    for (const KnownProjection& known : _knownProjections)
    {
        if (known.stamp != 0 && std::memcmp(known.matrix.m, top.m, sizeof(top.m)) == 0)
        {
            _projectionStamp = known.stamp;
            return;
        }
    }
    KnownProjection& slot = _knownProjections[_nextKnownProjection];
    _nextKnownProjection = (_nextKnownProjection + 1) % std::size(_knownProjections);
    slot.matrix = top;
    slot.stamp = ++directorProjectionStamps;
    _projectionStamp = slot.stamp;
}

Vec2 Director::convertToGL(const Vec2& uiPoint) const
{
    if (!_glView)
    {
        AXLOGE("{}Director::convertToGL: no GL view to convert ({}, {}) with\n", uiPoint.x, uiPoint.y);
        return Vec2();
    }
    Mat4 transform;
    Mat4::multiply(getMatrix(MatrixStackType::MATRIX_STACK_PROJECTION),
                   getMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW), &transform);
    Mat4 inverse = transform.getInversed();
    float zClip = transform.m[14] / transform.m[15];

    Size glSize = _glView->getDesignResolutionSize();
    Vec4 clip(2.0f * uiPoint.x / glSize.width - 1.0f, 1.0f - 2.0f * uiPoint.y / glSize.height, zClip, 1.0f);
    Vec4 glCoord;
    inverse.transformVector(clip, &glCoord);
    return Vec2(glCoord.x / glCoord.w, glCoord.y / glCoord.w);
}

Vec2 Director::convertToUI(const Vec2& glPoint) const
{
    if (!_glView)
    {
        AXLOGE("{}Director::convertToUI: no GL view to convert ({}, {}) with\n", glPoint.x, glPoint.y);
        return Vec2();
    }
    Mat4 transform;
    Mat4::multiply(getMatrix(MatrixStackType::MATRIX_STACK_PROJECTION),
                   getMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW), &transform);
    Vec4 clip(glPoint.x, glPoint.y, 0.0f, 1.0f);
    transform.transformVector(&clip);
    clip.x /= clip.w;
    clip.y /= clip.w;
    clip.z /= clip.w;

    Size glSize = _glView->getDesignResolutionSize();
    return Vec2(glSize.width * (clip.x * 0.5f + 0.5f), glSize.height * (0.5f - clip.y * 0.5f));
}

Size Director::getWinSizeInPixels() const
{
    return Size(_winSizeInPoints.width * _contentScaleFactor, _winSizeInPoints.height * _contentScaleFactor);
}

Size Director::getVisibleSize() const
{
    return _glView ? _glView->getVisibleSize() : Size();
}

Vec2 Director::getVisibleOrigin() const
{
    return _glView ? _glView->getVisibleOrigin() : Vec2();
}

Rect Director::getSafeAreaRect() const
{
    return _glView ? _glView->getSafeAreaRect() : Rect();
}

void Director::setViewport()
{
    if (_glView)
        _glView->setViewPortInPoints(0.0f, 0.0f, _winSizeInPoints.width, _winSizeInPoints.height);
}

void Director::setContentScaleFactor(float scaleFactor)
{
    if (scaleFactor != _contentScaleFactor)
    {
        _contentScaleFactor = scaleFactor;
        _statsLabelsNeedRebuild = true;
    }
}

} // namespace ax
