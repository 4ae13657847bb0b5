#pragma once

#include "engine/base/Color.h"
#include "engine/base/Geometry.h"
#include "engine/base/Mat4.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ax
{

class ActionManager;
class EventCustom;
class EventDispatcher;
class GLView;
class JobSystem;
class LabelAtlas;
class Node;
class Console;
class Renderer;
class Scene;
class Scheduler;
class TextureCache;

enum class MatrixStackType : int
{
    MATRIX_STACK_MODELVIEW = 0,
    MATRIX_STACK_PROJECTION = 1,
    MATRIX_STACK_TEXTURE = 2,
};

// The frame driver: owns the per-frame services, holds the running scene and the scene
// stack, and turns one mainLoop call into one frame.
//
// - Main thread only, except queueOperation, which any thread may call; queued functions
//   run at the very start of the next mainLoop.
// - end and restart take effect in the next mainLoop: end tears the engine down and ends
//   the view, restart tears it down and rebuilds the services without a scene.
// - Scenes on the stack and the running scene are each held with one reference; the
//   pending next scene is held by the stack.
// - The clock that measures delta time is replaceable so that tests step time by hand.
class Director final
{
public:
    static constexpr int kProjection2D = 0;
    static constexpr int kProjection3D = 1;
    static constexpr int kProjectionCustom = 2;

    // The lowest priority: the system's own per-frame updates run before all others.
    static constexpr int kSchedulerPrioritySystem = INT32_MIN;

    // Event names, each dispatched with the Director as its user data.
    static const char* const EVENT_BEFORE_SET_NEXT_SCENE;
    static const char* const EVENT_AFTER_SET_NEXT_SCENE;
    static const char* const EVENT_PROJECTION_CHANGED;
    static const char* const EVENT_BEFORE_DRAW;
    static const char* const EVENT_AFTER_DRAW;
    static const char* const EVENT_AFTER_VISIT;
    static const char* const EVENT_BEFORE_UPDATE;
    static const char* const EVENT_AFTER_UPDATE;
    static const char* const EVENT_RESET;

    // The plain (not reference-counted) singletons that restart's purge deletes, by class
    // name; a script engine drops what it holds of them on the restart event. Keep in step
    // with purgeDirector.
    static constexpr std::string_view kPurgedSingletons[] = {"FileUtils", "UserDefault"};

    // Monotonic nanoseconds.
    using Clock = std::function<int64_t()>;

    // Creates and initialises the singleton on first use.
    static Director* getInstance();
    static void destroyInstance();

    Director();
    ~Director();
    Director(const Director&) = delete;
    Director& operator=(const Director&) = delete;
    bool init();

    // Frame

    void mainLoop();
    // Uses this delta time for this and every later frame.
    void mainLoop(float dt);
    void drawScene();
    // Any thread: runs function(argument) on the main thread at the start of the next frame.
    void queueOperation(void (*function)(void*), void* argument);

    // Animation and run state

    // Restarts animation when it is running.
    virtual void setAnimationInterval(float interval, int reason);
    void setAnimationInterval(float interval) { setAnimationInterval(interval, 0); }
    virtual void startAnimation(int reason);
    void startAnimation() { startAnimation(1); }
    void stopAnimation();
    void pause();
    void resume();
    void end();
    void restart();
    void setNextDeltaTimeZero(bool nextDeltaTimeZero) { _nextDeltaTimeZero = nextDeltaTimeZero; }

    uint32_t getAxonThreadId() const { return _axonThreadId; }
    bool isValid() const { return !_invalid; }
    bool isPaused() const { return _paused; }
    float getDeltaTime() const { return _deltaTime; }
    float getFrameRate() const { return _frameRate; }
    uint32_t getTotalFrames() const { return _totalFrames; }
    float getSecondsPerFrame() const { return _secondsPerFrame; }
    float getAnimationInterval() const { return _animationInterval; }
    bool isNextDeltaTimeZero() const { return _nextDeltaTimeZero; }
    bool isSendCleanupToScene() const { return _sendCleanupToScene; }
    // Whole milliseconds of the last scheduler update and of the last frame's drawing.
    int64_t getUpdateTime() const { return _updateTime; }
    int64_t getRenderTime() const { return _renderTime; }

    // Scenes
    //
    // - runWithScene and pushScene keep the scenes below; replaceScene swaps the top;
    //   the switch itself happens in the next drawn frame.
    // - popScene of the last scene and popToSceneStackLevel(0) request end.
    // - A null scene is refused with a log line.

    void runWithScene(Scene* scene);
    void pushScene(Scene* scene);
    void replaceScene(Scene* scene);
    void popScene();
    void popToRootScene();
    void popToSceneStackLevel(int level);

    Scene* getRunningScene() const { return _runningScene; }
    Scene* getNextScene() const { return _nextScene; }
    const std::vector<Scene*>& getSceneStack() const { return _scenesStack; }

    Node* getNotificationNode() const { return _notificationNode; }
    void setNotificationNode(Node* node);

    // Services and settings

    Scheduler* getScheduler() const { return _scheduler; }
    void setScheduler(Scheduler* scheduler);
    ActionManager* getActionManager() const { return _actionManager; }
    // Takes a reference on the new manager and drops the old one; nothing is rescheduled.
    void setActionManager(ActionManager* actionManager);
    EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }
    void setEventDispatcher(EventDispatcher* dispatcher);
    JobSystem* getJobSystem() const { return _jobSystem; }
    // Made by init, so null only before it and after a purge; the view and the nodes draw
    // through it.
    Renderer* getRenderer() const { return _renderer; }
    TextureCache* getTextureCache() const { return _textureCache; }
    // The debug console made by init; it never listens.
    Console* getConsole() const { return _console; }

    GLView* getGLView() const { return _glView; }
    void setGLView(GLView* glView);
    // The view's design resolution changed: the window size follows it and the current
    // projection is applied again.
    void updateWinSizeInPoints(const Size& designSize);
    void setGLDefaultValues();

    const Color4F& getClearColor() const { return _clearColor; }
    void setClearColor(const Color4F& clearColor) { _clearColor = clearColor; }

    // Drops the file utilities' cached lookups.
    void purgeCachedData();

    void setChildrenIndexerEnabled(bool enabled) { _childrenIndexerEnabled = enabled; }
    bool isChildrenIndexerEnabled() const { return _childrenIndexerEnabled; }

    // The statistics overlay: seven character-grid labels drawn over the scene every frame
    // while the switch is on. The labels belong to the Director and never join a scene.
    void setStatsDisplay(bool displayStats) { _displayStats = displayStats; }
    bool isStatsDisplay() const { return _displayStats; }
    // Updates the labels from this frame's counters and queues them for drawing.
    void showStats();
    // Places the labels at one of nine spots of the safe area (0 bottom left ... 8 top right).
    void setStatsAnchor(int preset = 0);
    // The label of a line (0 rate, 1 draw calls, 2 vertices, 3 Lua heap, 4 update time,
    // 5 render time, 6 free text); null outside 0..6 or while there are none.
    LabelAtlas* getStatsLabel(int line) const;
    void setStatsText(std::string_view text) { _statsText = text; }
    const std::string& getStatsText() const { return _statsText; }
    void setLuaVMMemory(int32_t bytes) { _luaVMMemory = bytes; }
    int32_t getLuaVMMemory() const { return _luaVMMemory; }

    // Null restores the steady clock.
    void setClock(Clock clock);

    // Teardown of services built outside this library (the HTTP client, ...). Each registers
    // under its own name; registering a name again replaces its hook. The hooks run once, in
    // registration order, as the destructor's first step, while the scheduler, the dispatcher
    // and the job system still exist.
    void addShutdownHook(std::string_view name, std::function<void()> hook);
    // Services built outside this library that the reset ends (the audio engine), by name as
    // above. The hooks stay registered and run in registration order at every reset, end and
    // restart alike, right after "director_reset" is dispatched.
    void addResetHook(std::string_view name, std::function<void()> hook);

    // Projection, matrix stacks and sizes

    // Reads the start settings from the configuration.
    void setDefaultValues();
    int getProjection() const { return _projection; }
    // A zero window size logs and changes nothing.
    void setProjection(int projection);
    float getZEye() const;

    void pushMatrix(MatrixStackType type);
    // pushMatrix then loadMatrix in one step, for a node's visit: the new level refers to
    // the caller's matrix instead of copying it, so the matrix must stay alive and
    // unchanged until the matching popMatrix. getMatrix reads it through the reference;
    // loadMatrix and multiplyMatrix give the level its own copy first.
    void pushMatrixReference(MatrixStackType type, const Mat4& matrix)
    {
        if (MatrixStack* stack = stackFor(type))
        {
            stack->levels.push_back(&matrix);
            if (type == MatrixStackType::MATRIX_STACK_PROJECTION)
                updateProjectionStamp();
        }
    }
    void popMatrix(MatrixStackType type)
    {
        MatrixStack* stack = stackFor(type);
        if (stack && stack->levels.size() > 1)
        {
            stack->levels.pop_back();
            if (type == MatrixStackType::MATRIX_STACK_PROJECTION)
                updateProjectionStamp();
        }
        else
            refusePopMatrix(type);
    }
    void loadIdentityMatrix(MatrixStackType type);
    void loadMatrix(MatrixStackType type, const Mat4& matrix);
    void multiplyMatrix(MatrixStackType type, const Mat4& matrix);
    const Mat4& getMatrix(MatrixStackType type) const;
    void resetMatrixStack();
    size_t getMatrixStackDepth(MatrixStackType type) const;
    // Names the value on top of the projection stack: a stamp stands for one matrix only
    // (stamps never repeat within a process), and a matrix that comes back within the last
    // few gets its stamp again. Whoever copied the projection can tell with it whether the
    // copy is still current.
    uint64_t getProjectionStamp() const { return _projectionStamp; }

    // Window point (origin top-left) to GL point (origin bottom-left) and back; both need
    // a view and give the zero point without one.
    Vec2 convertToGL(const Vec2& uiPoint) const;
    Vec2 convertToUI(const Vec2& glPoint) const;

    const Size& getWinSize() const { return _winSizeInPoints; }
    Size getWinSizeInPixels() const;
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    Rect getSafeAreaRect() const;
    void setViewport();

    float getContentScaleFactor() const { return _contentScaleFactor; }
    void setContentScaleFactor(float scaleFactor);

private:
    struct OperationQueue;

    int64_t now() const;
    void drainOperations();
    void setNextScene();
    void reset();
    void purgeDirector();
    void createStatsLabel();
    void releaseStatsLabels();
    // The action manager's per-frame update at the system priority, not paused.
    void scheduleActionManager();
    // Runs the queued jobs and joins the workers, dropping their completions.
    void stopJobSystem();
    void dispatchDirectorEvent(EventCustom* event);
    void gatherGPUInfoForView(GLView* glView);
    // One matrix stack. A level refers either to a matrix its pusher keeps alive
    // (pushMatrixReference) or, when null, to its own matrix at the same depth in `own`,
    // which only grows, so a deep visit that loads nothing copies no matrix.
    struct MatrixStack
    {
        std::vector<const Mat4*> levels;
        std::vector<Mat4> own;

        const Mat4& top() const
        {
            const Mat4* level = levels.back();
            return level ? *level : own[levels.size() - 1];
        }
        // The top level's own matrix, set to `matrix` and in use from now on.
        void setTop(const Mat4& matrix);
    };

    MatrixStack* stackFor(MatrixStackType type)
    {
        const auto index = static_cast<unsigned>(type);
        return index < 3 ? &_matrixStacks[index] : nullptr;
    }
    const MatrixStack* stackFor(MatrixStackType type) const
    {
        const auto index = static_cast<unsigned>(type);
        return index < 3 ? &_matrixStacks[index] : nullptr;
    }
    // Logs the refused pop of a stack's last level; unknown types do nothing.
    void refusePopMatrix(MatrixStackType type) const;

    bool _purgeDirectorInNextLoop = false;
    bool _restartDirectorInNextLoop = false;

    // Indexed by MatrixStackType: model-view, projection, texture.
    MatrixStack _matrixStacks[3];
    // The projections seen last and their stamps (stamp 0: an empty slot).
    struct KnownProjection
    {
        Mat4 matrix;
        uint64_t stamp = 0;
    };
    KnownProjection _knownProjections[4];
    size_t _nextKnownProjection = 0;
    uint64_t _projectionStamp = 0;
    void updateProjectionStamp();

    Scheduler* _scheduler = nullptr;
    ActionManager* _actionManager = nullptr;
    EventDispatcher* _eventDispatcher = nullptr;

    EventCustom* _eventProjectionChanged = nullptr;
    EventCustom* _eventBeforeDraw = nullptr;
    EventCustom* _eventAfterDraw = nullptr;
    EventCustom* _eventAfterVisit = nullptr;
    EventCustom* _eventBeforeUpdate = nullptr;
    EventCustom* _eventAfterUpdate = nullptr;
    EventCustom* _eventResetDirector = nullptr;
    EventCustom* _beforeSetNextScene = nullptr;
    EventCustom* _afterSetNextScene = nullptr;

    float _deltaTime = 0.0f;
    bool _deltaTimePassedByCaller = false;

    GLView* _glView = nullptr;
    // Owned; a raw pointer so that jobs finishing while it is destroyed still reach it.
    JobSystem* _jobSystem = nullptr;
    int _jobWorkerCount = -1;
    TextureCache* _textureCache = nullptr;
    Console* _console = nullptr;

    float _animationInterval = 0.0f;
    float _oldAnimationInterval = 0.0f;

    bool _displayStats = false;
    float _frameRate = 0.0f;
    int64_t _updateTime = 0;
    int64_t _renderTime = 0;
    int32_t _luaVMMemory = 0;
    std::string _statsText;
    float _secondsPerFrame = 1.0f;

    bool _paused = false;
    uint32_t _totalFrames = 0;

    Scene* _runningScene = nullptr;
    Scene* _nextScene = nullptr;
    bool _sendCleanupToScene = false;
    std::vector<Scene*> _scenesStack;

    int64_t _lastUpdate = 0;
    bool _nextDeltaTimeZero = false;
    int _projection = kProjection3D;
    Size _winSizeInPoints;
    float _contentScaleFactor = 1.0f;
    Node* _notificationNode = nullptr;
    Renderer* _renderer = nullptr;
    Color4F _clearColor{0.0f, 0.0f, 0.0f, 1.0f};
    bool _statsLabelsNeedRebuild = true;
    static constexpr int kStatsLines = 7;
    LabelAtlas* _statsLabels[kStatsLines] = {};
    float _accumDt = 0.0f;
    unsigned int _frames = 0;
    unsigned int _statsDrawnBatches = 0;
    unsigned int _statsDrawnVertices = 0;
    // What the overlay showed last: rebuilt labels of lines 3 to 6 stay empty until their value
    // next changes. Kept by the Director, so that a new one writes every line at its first refresh.
    unsigned int _statsPrevDrawnBatches = 0;
    unsigned int _statsPrevDrawnVertices = 0;
    int32_t _statsPrevLuaVMMemory = 0;
    float _statsPrevLogicTime = -1.0f;
    float _statsPrevRenderTime = -1.0f;
    std::string _statsPrevText;
    bool _invalid = false;
    bool _childrenIndexerEnabled = false;
    uint32_t _axonThreadId = 0;
    std::unique_ptr<OperationQueue> _operationQueue;
    Clock _clock;
    std::vector<std::pair<std::string, std::function<void()>>> _shutdownHooks;
    std::vector<std::pair<std::string, std::function<void()>>> _resetHooks;
};

} // namespace ax
