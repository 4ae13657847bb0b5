#pragma once

#include "engine/2d/Camera.h"
#include "engine/2d/Node.h"

#include <memory>
#include <string>
#include <vector>

namespace vorn::test
{

// Holds the one reference of an object made with new; releases it at scope end.
struct ReleaseObject
{
    void operator()(ax::Object* object) const { object->release(); }
};
template <class T>
using Owned = std::unique_ptr<T, ReleaseObject>;

inline Owned<ax::Node> newNode()
{
    return Owned<ax::Node>(new ax::Node());
}

// A node that writes what happens to it into a shared journal, as "name:event".
class JournalNode : public ax::Node
{
public:
    static Owned<JournalNode> make(std::vector<std::string>* journal, const std::string& label)
    {
        return Owned<JournalNode>(new JournalNode(journal, label));
    }

    void draw(ax::Renderer*, const ax::Mat4& transform, uint32_t flags) override
    {
        lastDrawTransform = transform;
        lastDrawFlags = flags;
        ++drawCount;
        _journal->push_back(_label + ":draw");
    }
    void onEnter() override
    {
        _journal->push_back(_label + ":onEnter");
        Node::onEnter();
    }
    void onExit() override
    {
        _journal->push_back(_label + ":onExit");
        Node::onExit();
    }
    void onEnterTransitionDidFinish() override
    {
        _journal->push_back(_label + ":onEnterTransitionDidFinish");
        Node::onEnterTransitionDidFinish();
    }
    void onExitTransitionDidStart() override
    {
        _journal->push_back(_label + ":onExitTransitionDidStart");
        Node::onExitTransitionDidStart();
    }
    void cleanup() override
    {
        _journal->push_back(_label + ":cleanup");
        Node::cleanup();
    }
    void update(float delta) override
    {
        _journal->push_back(_label + ":update");
        Node::update(delta);
    }
    void updateColor() override { ++updateColorCount; }

    void timerTick(float) { _journal->push_back(_label + ":tick"); }

    // The flags the tests look at.
    using Node::_additionalTransformDirty;
    using Node::_contentSizeDirty;
    using Node::_inverseDirty;
    using Node::_transformDirty;
    using Node::_transformUpdated;

    ax::Mat4 lastDrawTransform;
    uint32_t lastDrawFlags = 0;
    int drawCount = 0;
    int updateColorCount = 0;

private:
    JournalNode(std::vector<std::string>* journal, const std::string& label)
        : _journal(journal), _label(label)
    {
        setName(label);
    }

    std::vector<std::string>* _journal;
    std::string _label;
};

// Reaches the camera's process-wide visiting slot; never instantiated.
struct VisitingCameraAccess : ax::Camera
{
    static void set(ax::Camera* camera) { _visitingCamera = camera; }
};

// Sets the visiting camera for its lifetime, as a scene's render pass does.
class VisitingCameraScope
{
public:
    explicit VisitingCameraScope(ax::Camera* camera) { VisitingCameraAccess::set(camera); }
    ~VisitingCameraScope() { VisitingCameraAccess::set(nullptr); }
    VisitingCameraScope(const VisitingCameraScope&) = delete;
    VisitingCameraScope& operator=(const VisitingCameraScope&) = delete;
};

} // namespace vorn::test
