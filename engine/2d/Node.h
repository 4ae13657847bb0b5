#pragma once

#include "engine/base/AffineTransform.h"
#include "engine/base/Color.h"
#include "engine/base/Geometry.h"
#include "engine/base/Mat4.h"
#include "engine/base/Object.h"
#include "engine/base/Quaternion.h"
#include "engine/base/Vec2.h"
#include "engine/base/Vec3.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ax
{

class Action;
class ActionManager;
class Camera;
class Component;
class ComponentContainer;
class Director;
class EventDispatcher;
class Renderer;
class Scene;
class Scheduler;
class Texture2D;
class Touch;

namespace backend
{
class ProgramState;
}

// The same alias as the scheduler's: a member function of an ax::Object taking the delta time.
using Selector = void (Object::*)(float);

// The base of everything placed in a scene: a child tree ordered by local z order and
// arrival, a transform relative to the parent, the per-frame visit, the lifecycle with
// its script events, and front-ends to the scheduler and the event dispatcher.
//
// - Main thread only. A parent retains its children; a child keeps a plain pointer to
//   its parent. A node retains the scheduler and event dispatcher it uses.
// - addChild refuses a null child, the node itself, a child that already has a parent
//   and an ancestor of the node, with one error line and no change.
// - Removal takes a cleanup flag: true also drops the child's timers and updates,
//   false keeps them paused so that the child can be added elsewhere.
// - Lifecycle calls run a parent's callbacks before its children's, and send its
//   script events after its children's; cleanup sends its script event first.
class alignas(64) Node : public Object
{
public:
    // Bits of the visit flags passed from a node to its children and render commands.
    enum : uint32_t
    {
        FLAGS_TRANSFORM_DIRTY = 1u << 0,
        FLAGS_CONTENT_SIZE_DIRTY = 1u << 1,
        FLAGS_RENDER_AS_3D = 1u << 3,
        FLAGS_DIRTY_MASK = FLAGS_TRANSFORM_DIRTY | FLAGS_CONTENT_SIZE_DIRTY,
    };

    // Action codes of the node events sent to the script engine.
    enum : int
    {
        kNodeOnEnter = 0,
        kNodeOnExit = 1,
        kNodeOnEnterTransitionDidFinish = 2,
        kNodeOnExitTransitionDidStart = 3,
        kNodeOnCleanup = 4,
    };

    static constexpr int INVALID_TAG = -1;
    static constexpr uint32_t INVALID_ID = 0xFFFFFFFFu;

    // An autoreleased node, or nullptr when init fails.
    static Node* create();
    // Nodes between onEnter and onExit.
    static int getAttachedNodeCount();
    // Advances whenever any node's transform or parent changes, so that a cached world
    // transform can tell it is still valid without walking its ancestors.
    static uint64_t getTransformGeneration() { return _transformGeneration; }

    Node();
    ~Node() override;

    virtual std::string getDescription() const;

    virtual void setLocalZOrder(int localZOrder);
    // Stores the local z order and nothing else.
    virtual void updateLocalZOrder(int localZOrder);
    virtual int getLocalZOrder() const { return _localZOrder; }
    virtual void setGlobalZOrder(float globalZOrder);
    virtual float getGlobalZOrder() const { return _globalZOrder; }

    virtual void setScaleX(float scaleX);
    virtual float getScaleX() const { return _scaleX; }
    virtual void setScaleY(float scaleY);
    virtual float getScaleY() const { return _scaleY; }
    virtual void setScaleZ(float scaleZ);
    virtual float getScaleZ() const { return _scaleZ; }
    virtual void setScale(float scaleX, float scaleY);
    virtual void setScale(float scale);
    virtual float getScale() const { return _scaleX; }

    virtual void setPosition(float x, float y);
    virtual void setPosition(const Vec2& position);
    virtual void setPositionNormalized(const Vec2& position);
    virtual void setNormalizedPosition(const Vec2& position) { setPositionNormalized(position); }
    virtual void getPosition(float* x, float* y) const;
    virtual const Vec2& getPosition() const { return _position; }
    virtual const Vec2& getPositionNormalized() const { return _normalizedPosition; }
    virtual const Vec2& getNormalizedPosition() const { return getPositionNormalized(); }
    virtual void setPositionX(float x);
    virtual float getPositionX() const { return _position.x; }
    virtual void setPositionY(float y);
    virtual float getPositionY() const { return _position.y; }
    virtual void setPosition3D(const Vec3& position);
    virtual Vec3 getPosition3D() const;
    virtual void setPositionZ(float positionZ);
    virtual float getPositionZ() const { return _positionZ; }

    virtual void setSkewX(float skewX);
    virtual float getSkewX() const { return _skewX; }
    virtual void setSkewY(float skewY);
    virtual float getSkewY() const { return _skewY; }

    virtual void setAnchorPoint(const Vec2& anchorPoint);
    virtual const Vec2& getAnchorPoint() const { return _anchorPoint; }
    virtual const Vec2& getAnchorPointInPoints() const { return _anchorPointInPoints; }
    virtual void setContentSize(const Size& contentSize);
    virtual const Size& getContentSize() const { return _contentSize; }
    virtual float getViewScaleX() const { return _viewScale; }
    // True when the world point lies inside the content rectangle, borders included.
    virtual bool hitTest(const Vec2& worldPoint) const;

    virtual void setVisible(bool visible);
    virtual bool isVisible() const { return _visible; }

    virtual void setRotation(float rotation);
    virtual float getRotation() const { return _rotationSkewX; }
    virtual void setRotation3D(const Vec3& rotation);
    virtual Vec3 getRotation3D() const;
    virtual void setRotationQuat(const Quaternion& quat);
    virtual Quaternion getRotationQuat() const { return _rotationQuat; }
    virtual void setRotationSkewX(float rotationX);
    virtual float getRotationSkewX() const { return _rotationSkewX; }
    virtual void setRotationSkewY(float rotationY);
    virtual float getRotationSkewY() const { return _rotationSkewY; }

    virtual void setIgnoreAnchorPointForPosition(bool ignore);
    virtual bool isIgnoreAnchorPointForPosition() const { return _ignoreAnchorPointForPosition; }

    virtual void addChild(Node* child, int localZOrder, std::string_view name);
    virtual void addChild(Node* child, int localZOrder, int tag);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child);
    virtual Node* getChildByTag(int tag) const;
    virtual Node* getChildByNodeId(uint32_t id) const;
    virtual Node* getChildByName(std::string_view name) const;
    // Calls the callback for every node the path selects until it returns true. A plain
    // name matches children of that name (a whole-string ECMAScript regular expression),
    // "a/b" grandchildren b under children a, a leading "//" any depth, a trailing "/.."
    // the siblings. An invalid expression ends the search with a log line.
    virtual void enumerateChildren(std::string_view name, const std::function<bool(Node*)>& callback) const;
    virtual std::vector<Node*>& getChildren() { return _children; }
    virtual const std::vector<Node*>& getChildren() const { return _children; }
    virtual size_t getChildrenCount() const { return _children.size(); }

    // A plain link: it neither adds nor removes a child, and it checks nothing.
    virtual void setParent(Node* parent);
    virtual Node* getParent() { return _parent; }
    virtual const Node* getParent() const { return _parent; }

    virtual void removeFromParent();
    virtual void removeFromParentAndCleanup(bool cleanup);
    virtual void removeChild(Node* child, bool cleanup = true);
    virtual void removeChildByTag(int tag, bool cleanup = true);
    virtual void removeChildByName(std::string_view name, bool cleanup = true);
    virtual void removeAllChildren();
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    virtual void reorderChild(Node* child, int localZOrder);
    // Sorts the children by (local z order, order of arrival) when their order is dirty.
    virtual void sortAllChildren();

    virtual int getTag() const { return _tag; }
    virtual void setTag(int tag);
    virtual void setId(uint32_t id) { _id = id; }
    virtual uint32_t getId() const { return _id; }
    virtual const std::string& getName() const { return _name; }
    virtual void setName(std::string_view name);

    virtual void* getUserData() { return _userData; }
    virtual const void* getUserData() const { return _userData; }
    virtual void setUserData(void* userData) { _userData = userData; }
    virtual Object* getUserObject() { return _userObject; }
    virtual const Object* getUserObject() const { return _userObject; }
    // Retains the new object, then releases the old one.
    virtual void setUserObject(Object* userObject);

    virtual bool isRunning() const { return _running; }
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExit();
    virtual void onExitTransitionDidStart();
    virtual void cleanup();

    // The base node draws nothing.
    virtual void draw();
    virtual void draw(Renderer* renderer, const Mat4& transform, uint32_t flags);
    virtual void visit();
    virtual void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);

    // The scene at the root of this node's tree, or nullptr (also when the parent chain
    // loops, with one error line).
    virtual Scene* getScene() const;

    // True, with one error line naming the operation and both nodes, when hanging `node` below
    // `below` (as a parent link, a grid target or a stencil) would close a loop that visits or
    // parent walks follow for ever: `node` is `below` or reaches it (below).
    static bool refuseLoop(const Node* below, const Node* node, std::string_view operation);

    // Links other than children that walks follow (a clipping node's stencil, a grid's target,
    // a transition's scenes, a progress timer's sprite):
    // - whoever sets such a link asks refuseLoop (below = the holder) first, then records it
    //   with linkWalked, and unlinkWalked before it lets the node go;
    // - refuseLoop and the child edits then refuse a link when its far end reaches its near end
    //   through links of any kind, so no order of edits closes a loop;
    // - the search is the parent-chain walk of a plain addChild, and branches only at a node
    //   some link holds; it stops when the smaller of its two sides is exhausted.
    // Whether a walk from `from` (children, protected children and the links above) meets
    // `node`; a parent chain that loops counts as meeting it.
    static bool walkReaches(const Node* from, const Node* node);

    // The most levels a tree may have (a root alone is one): every recursive walk of a tree
    // this deep (visit, enter and exit, cleanup, cascades, the camera mask, the event
    // dispatcher's walks) fits the default stack of the main thread and of a worker. An edit
    // that would make a deeper tree (a child, a protected child, a parent or a link that refuseLoop
    // checks) is refused with one line.
    static constexpr uint32_t MAX_TREE_DEPTH = 16384 + 1024;
    // Levels above and below this node (0 for a root and for a leaf).
    uint32_t getTreeDepth() const;
    uint32_t getTreeHeight() const;
    // The children a protected node keeps beside its plain ones, nullptr for other nodes.
    virtual const std::vector<Node*>* getWalkedProtectedChildren() const { return nullptr; }

    virtual Rect getBoundingBox() const;

    virtual void setEventDispatcher(EventDispatcher* dispatcher);
    virtual EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }

    virtual void setScheduler(Scheduler* scheduler);
    virtual Scheduler* getScheduler() { return _scheduler; }
    virtual const Scheduler* getScheduler() const { return _scheduler; }

    // Actions, forwarded to the action manager with this node as target.
    //
    // - runAction starts the action at once, paused while this node is not running, and
    //   returns it; the manager holds it until it is done or removed.
    // - cleanup and destruction remove every action of this node.
    virtual void setActionManager(ActionManager* actionManager);
    virtual ActionManager* getActionManager() { return _actionManager; }
    virtual const ActionManager* getActionManager() const { return _actionManager; }
    virtual Action* runAction(Action* action);
    virtual void stopAllActions();
    virtual void stopAction(Action* action);
    virtual void stopActionByTag(int tag);
    virtual void stopAllActionsByTag(int tag);
    // A zero mask does nothing.
    virtual void stopActionsByFlags(uint32_t flags);
    virtual Action* getActionByTag(int tag);
    virtual size_t getNumberOfRunningActions() const;
    virtual size_t getNumberOfRunningActionsByTag(int tag) const;

    // Timers, updates, actions and this node's own listeners (not its children's).
    virtual void resume();
    virtual void pause();
    virtual void update(float delta);
    virtual void updateTransform();

    virtual Mat4 getNodeToParentTransform(Node* ancestor) const;
    virtual const Mat4& getNodeToParentTransform() const;
    virtual AffineTransform getNodeToParentAffineTransform(Node* ancestor) const;
    virtual AffineTransform getNodeToParentAffineTransform() const;
    virtual void setNodeToParentTransform(const Mat4& transform);
    virtual const Mat4& getParentToNodeTransform() const;
    virtual AffineTransform getParentToNodeAffineTransform() const;
    virtual Mat4 getNodeToWorldTransform() const;
    virtual AffineTransform getNodeToWorldAffineTransform() const;
    virtual Mat4 getWorldToNodeTransform() const;
    virtual AffineTransform getWorldToNodeAffineTransform() const;

    // The first call creates the container; every call schedules this node's update.
    virtual bool addComponent(Component* component);
    virtual bool removeComponent(Component* component);
    virtual bool removeComponent(std::string_view name);
    virtual void removeAllComponents();

    virtual uint8_t getOpacity() const { return _realOpacity; }
    virtual uint8_t getDisplayedOpacity() const { return _displayedOpacity; }
    virtual void setOpacity(uint8_t opacity);
    virtual void updateDisplayedOpacity(uint8_t parentOpacity);
    virtual bool isCascadeOpacityEnabled() const { return _cascadeOpacityEnabled; }
    virtual void setCascadeOpacityEnabled(bool cascadeOpacityEnabled);
    virtual const Color3B& getColor() const { return _realColor; }
    virtual const Color3B& getDisplayedColor() const { return _displayedColor; }
    virtual void setColor(const Color3B& color);
    virtual void updateDisplayedColor(const Color3B& parentColor);
    virtual bool isCascadeColorEnabled() const { return _cascadeColorEnabled; }
    virtual void setCascadeColorEnabled(bool cascadeColorEnabled);
    // The base node ignores the value and answers false.
    virtual void setOpacityModifyRGB(bool value);
    virtual bool isOpacityModifyRGB() const { return false; }

    virtual void setCameraMask(unsigned short mask, bool applyChildren = true);

    // The program state the node's render commands use.
    //
    // - The node holds one reference. With ownPS the caller's reference is handed over,
    //   otherwise the node takes its own.
    // - The state already set returns false and changes no reference; nullptr releases the
    //   current state and returns false.
    // - The type form asks the program-state registry for a new state without a texture.
    virtual bool setProgramState(backend::ProgramState* programState, bool ownPS = false);
    virtual bool setProgramState(uint32_t programType);

    // The base returns true.
    virtual bool init();

    virtual void updateCascadeOpacity();
    virtual void disableCascadeOpacity();
    virtual void updateCascadeColor();
    virtual void disableCascadeColor();
    // Nodes with vertices push the displayed colour and opacity into them.
    virtual void updateColor() {}

    // Non-virtual operations.
    void resetChild(Node* child, bool cleanup);
    // The first steps of addChild: marks, appends and retains, stores the local z order.
    void insertChild(Node* child, int localZOrder);
    void reserveChildren();
    void updateOrderOfArrival();
    uint32_t getOrderOfArrival() const { return _orderOfArrival; }
    void applyMaskOnEnter(bool applyChildren) { _applyMaskOnEnterEnabled = applyChildren; }
    unsigned short getCameraMask() const { return _cameraMask; }
    Component* getComponent(std::string_view name) const;
    Director* getDirector() const { return _director; }

    // A new state from the program-state registry for the type and the texture's sampler
    // flags (0 without a texture), set with setProgramState. False when the registry has
    // no program for them.
    bool setProgramStateWithRegistry(uint32_t programType, Texture2D* texture, bool ownPS = true);
    // A new state of the program the manager loads for the id; nullptr when there is none.
    backend::ProgramState* setProgramStateByProgramId(uint64_t programId);
    // A state this node shares with other nodes becomes its own first, so that whoever
    // writes into the state returned changes this node alone.
    backend::ProgramState* getProgramState() const
    {
        if (_programStateShared)
            const_cast<Node*>(this)->ownProgramState();
        return _programState;
    }
    // Binds the texture's backend texture to the current state, when there are both.
    void updateProgramStateTexture(Texture2D* texture);

    void setAdditionalTransform(const Mat4* additionalTransform);
    void setAdditionalTransform(const Mat4& additionalTransform);
    void setAdditionalTransform(const AffineTransform& additionalTransform);
    bool initLayer();

    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpaceAR(const Vec2& nodePoint) const;
    Vec2 convertTouchToNodeSpace(Touch* touch) const;
    Vec2 convertTouchToNodeSpaceAR(Touch* touch) const;
    // Where the anchor point lies in the world.
    Vec2 getWorldPosition() const;
    void setWorldPosition(const Vec2& worldPosition);
    Mat4 computeModelViewTransform(const Mat4& parentTransform);

    // Returns the flags for the children; recomputes the model-view matrix only when the
    // parent's matrix or this node's transform changed.
    uint32_t processParentFlags(const Mat4& parentTransform, uint32_t parentFlags);
    bool isVisitableByVisitingCamera() const;
    const Mat4& getModelViewTransform() const { return _modelViewTransform; }

    // Updates and timers; each starts paused while the node is not running.
    void scheduleUpdate();
    void scheduleUpdateWithPriority(int priority);
    // Replaces the Lua update handler, releasing the previous one.
    void scheduleUpdateWithPriorityLua(int handler, int priority);
    void unscheduleUpdate();
    void schedule(Selector selector);
    void schedule(Selector selector, float interval);
    void scheduleOnce(const std::function<void(float)>& callback, float delay, std::string_view key);
    void unschedule(Selector selector);
    void unschedule(std::string_view key);
    bool isScheduled(std::string_view key) const;
    int getUpdateScriptHandler() const { return _updateScriptHandler; }

    void setOnEnterCallback(const std::function<void()>& callback);
    const std::function<void()>& getOnEnterCallback() const;
    void setOnExitCallback(const std::function<void()>& callback);
    const std::function<void()>& getOnExitCallback() const;
    void setOnEnterTransitionDidFinishCallback(const std::function<void()>& callback);
    const std::function<void()>& getOnEnterTransitionDidFinishCallback() const;
    void setOnExitTransitionDidStartCallback(const std::function<void()>& callback);
    const std::function<void()>& getOnExitTransitionDidStartCallback() const;

protected:
    using ChildrenIndexer = std::map<uint64_t, Node*>;

    static uint64_t _transformGeneration;

    // Replaces a shared program state with a copy of its own (see getProgramState).
    virtual void ownProgramState() { _programStateShared = false; }
    void updateRotationQuat();
    void updateRotation3D();
    void markGeometryDirty();
    // processParentFlags with the camera test already made.
    uint32_t computeVisitFlags(const Mat4& parentTransform, uint32_t parentFlags, bool visitableByCamera);
    static void linkWalked(Node* holder, Node* held);
    static void unlinkWalked(Node* holder, Node* held);
    // Drops the holder's reference to each node, in order. A node this frees is destroyed after
    // the destructor that frees it has returned, so a chain held through children, stencils,
    // targets or items is freed in one loop, however deep, never in a recursion as deep as it.
    static void releaseHeld(Node* const* nodes, size_t count);
    static void releaseHeld(Node* node) { releaseHeld(&node, 1); }
    // The same for any object a node holds (a user object): one that may hold a node is
    // released in the same loop.
    static void releaseHeld(Object* object);

    // The walks a node that follows a link other than a child takes part in. A loop the edits
    // did not see (a parent set by hand) ends at the second meeting.
    enum class LinkedWalk : uint16_t
    {
        Visit = 1u << 0,
        Enter = 1u << 1,
        EnterTransitionDidFinish = 1u << 2,
        Exit = 1u << 3,
        ExitTransitionDidStart = 1u << 4,
        Cleanup = 1u << 5,
        GlobalZOrder = 1u << 6,
        CameraMask = 1u << 7,
        Opacity = 1u << 8,
    };
    // Marks this node as inside the walk for the scope's life; when it already is, the scope is
    // false and the first such meeting writes one line naming the operation and the node.
    class LinkedWalkScope
    {
    public:
        LinkedWalkScope(Node* node, LinkedWalk walk, std::string_view operation);
        ~LinkedWalkScope();
        LinkedWalkScope(const LinkedWalkScope&) = delete;
        LinkedWalkScope& operator=(const LinkedWalkScope&) = delete;
        explicit operator bool() const { return _entered; }

    private:
        Node* _node;
        LinkedWalk _walk;
        bool _entered;
    };

    void followNormalizedPosition(uint32_t parentFlags);
    // The part of visit for a node with children: sort, the children below zero, draw,
    // then the others.
    void visitChildren(Renderer* renderer, uint32_t flags, bool visibleByCamera);
    void addChildHelper(Node* child, int localZOrder, int tag, std::string_view name, bool setTag);
    // How the parent chain from `from` (itself included) ends: at a root (stored in `root`
    // when given), at `target`, or in a loop. setParent links anything, so a chain may loop;
    // the walk notices that within the chain's length instead of spinning.
    enum class ParentChain
    {
        EndsAtRoot,
        ReachesTarget,
        Loops,
    };
    static ParentChain walkParentChain(const Node* from, const Node* target, const Node** root = nullptr,
                                       bool* heldOnTheWay = nullptr);
    bool isHeldByWalkedLink() const { return _rare && !_rare->walkedHolders.empty(); }
    // The search past the first node some link holds.
    static bool walkReachesThroughLinks(const Node* from, const Node* node);
    // True, with one error line naming the operation, when the child must not go under the
    // parent: null, the parent itself, a node that has a parent, an ancestor of the parent,
    // or any node when the parent's chain loops.
    static bool refuseChild(const Node* parent, const Node* child, std::string_view operation);
    // True, with one line, when `node` below `below` would make a tree deeper than MAX_TREE_DEPTH.
    static bool refuseDepth(const Node* below, const Node* node, std::string_view operation);
    // The depth and height caches: an edit marks what it may have changed as unknown (depths
    // downwards, heights upwards, each stopping where it is unknown already), and a check
    // recomputes only what is unknown. Building a chain from either end keeps both known.
    void relinkTreeCaches(Node* oldParent);
    // The same after a link other than a child (see linkWalked) was made or undone.
    static void relinkWalkedTreeCaches(Node* holder, Node* held);
    static void forgetTreeHeightsFrom(Node* node);
    static void forgetTreeDepthsBelow(Node* node);
    static constexpr uint32_t kTreeLevelUnknown = UINT32_MAX;
    // The parent's indexer when this node registers in it, created on demand.
    ChildrenIndexer* parentIndexerForRegistration();
    void registerTagInParent();
    void registerNameInParent();
    void detachChild(Node* child, bool cleanup);
    // Erases the child from the list as it is now (the exit calls may have reshaped it) and
    // drops the list's reference.
    static void eraseAndReleaseChild(std::vector<Node*>& list, Node* child);

    // The fields are grouped by the cache lines a visit reads (the node is aligned to a
    // line). The first line is what every visit reads, clean tree or not: a visit that
    // recomputes nothing touches only that line of each node.
    bool _visible = true;
    bool _transformUpdated = true;
    bool _contentSizeDirty = true;
    bool _usingNormalizedPosition = false;
    bool _normalizedPositionDirty = false;
    bool _reorderChildDirty = false;
    unsigned short _cameraMask = 1;
    int _localZOrder = 0;
    std::vector<Node*> _children;
    Director* _director = nullptr;
    // Second line: the matrix a visit hands down and recomputes when something moved.
    Mat4 _modelViewTransform;
    // Third and fourth lines: what the node-to-parent transform is computed from, then
    // the cached result. Caches are refreshed by the const getters.
    Quaternion _rotationQuat{0.0f, 0.0f, 0.0f, 1.0f};
    Vec2 _position;
    float _positionZ = 0.0f;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    float _scaleZ = 1.0f;
    float _rotationSkewX = 0.0f;
    float _rotationSkewY = 0.0f;
    float _skewX = 0.0f;
    float _skewY = 0.0f;
    Vec2 _anchorPointInPoints;
    mutable Mat4 _transform;
    // Fifth line: the rest of the transform state.
    // [0] the additional transform, [1] the node-to-parent transform without it.
    Mat4* _additionalTransform = nullptr;
    float _inverseViewScale = 1.0f;
    mutable bool _transformDirty = true;
    mutable bool _inverseDirty = true;
    mutable bool _additionalTransformDirty = false;
    bool _ignoreAnchorPointForPosition = false;
    // Labels render glyphs at the real pixel size and are drawn scaled down by the view.
    bool _scaleByViewZoom = false;
    float _viewScale = 1.0f;
    float _rotationX = 0.0f;
    float _rotationY = 0.0f;
    Vec2 _normalizedPosition;
    Vec2 _anchorPoint;
    Size _contentSize;

    uint32_t _orderOfArrival = 0;
    // Known or kTreeLevelUnknown; see relinkTreeCaches. A known depth has a known parent
    // depth; a known height has the known heights of all children.
    mutable uint32_t _treeDepth = 0;
    mutable uint32_t _treeHeight = 0;
    float _globalZOrder = 0.0f;
    ChildrenIndexer* _childrenIndexer = nullptr;
    Node* _parent = nullptr;
    int _tag = INVALID_TAG;
    uint32_t _id = INVALID_ID;
    std::string _name;
    uint64_t _hashOfName = 0;
    void* _userData = nullptr;
    Object* _userObject = nullptr;
    Scheduler* _scheduler = nullptr;
    ActionManager* _actionManager = nullptr;
    EventDispatcher* _eventDispatcher = nullptr;
    bool _running = false;
    bool _isTransitionFinished = false;
    bool _cascadeColorEnabled = false;
    bool _cascadeOpacityEnabled = false;
    bool _applyMaskOnEnterEnabled = false;
    // Set when some node below may have another camera mask than this one, or when a subclass
    // keeps masked nodes beside its children; setParent then walks the subtree for the mask.
    bool _cameraMaskMixedBelow = false;
    // _programState is shared with other nodes: nothing may write into it for this node.
    bool _programStateShared = false;
    int _updateScriptHandler = 0;
    ComponentContainer* _componentContainer = nullptr;
    Color3B _displayedColor{255, 255, 255};
    uint8_t _displayedOpacity = 255;
    Color3B _realColor{255, 255, 255};
    uint8_t _realOpacity = 255;
    // What most nodes never use lives out of line, made on first use: a field of sprites
    // pays for none of it.
    struct RareState
    {
        std::function<void()> onEnterCallback;
        std::function<void()> onExitCallback;
        std::function<void()> onEnterTransitionDidFinishCallback;
        std::function<void()> onExitTransitionDidStartCallback;
        Mat4 inverse;
        // The links other than children into and out of this node (one entry per link).
        std::vector<Node*> walkedHolders;
        std::vector<Node*> walkedHeld;
        uint16_t linkedWalks = 0;
        bool reportedWalkedAgain = false;
    };
    RareState& rareState() const;
    mutable std::unique_ptr<RareState> _rare;
    backend::ProgramState* _programState = nullptr;
};

// Hit test of a screen point against a rectangle in a node's local plane, seen through a
// 3D camera: the ray between the near and far unprojections meets the plane in hitPoint
// (when not null). False without a camera or for an empty rectangle.
bool isScreenPointInLocalRect(const Vec2& point, Camera* camera, const Mat4& worldToLocal, const Rect& rect,
                              Vec3* hitPoint);

} // namespace ax
