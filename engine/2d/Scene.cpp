/*
 * Draws a node tree once for each visible camera and keeps the camera list and a default camera
 * for it. Cameras register in a shared list that getCameras sorts on demand; render and visit then
 * walk a retained copy of it, so the list may change under them. For each camera the visiting
 * camera is set first, then its matrices are loaded on the projection stack, and then the tree is
 * visited. A projection event from the Director resets the default camera.
 */
#include "engine/2d/Scene.h"

#include "engine/2d/Camera.h"
#include "engine/base/Director.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerCustom.h"

#include "engine/renderer/Renderer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace ax
{

namespace
{

// The cameras of one pass, copied and retained: cameras may join, leave or be released
// while the tree is visited. A scene has few cameras; they are copied to the stack so that a
// frame allocates nothing, and to the heap only when there are more.
struct SceneCameraPass
{
    static constexpr std::size_t kInlineCameras = 8;

    // The pointers are copied first and retained afterwards through begin and end, so both storage
    // kinds share one path. With 8 cameras the inline array is just full; the ninth sends all of
    // them to the vector.
    explicit SceneCameraPass(const std::vector<Camera*>& cameras) : count(cameras.size())
    {
        if (count > kInlineCameras)
        {
            spilled.assign(cameras.begin(), cameras.end());
            data = spilled.data();
        }
        else
        {
            std::copy(cameras.begin(), cameras.end(), inlineCameras);
            data = inlineCameras;
        }
        for (Camera* camera : *this)
            camera->retain();
    }
    ~SceneCameraPass()
    {
        for (Camera* camera : *this)
            camera->release();
    }
    // A copy would release the cameras a second time, and its data pointer would still aim at the
    // inline array of the source.
    SceneCameraPass(const SceneCameraPass&) = delete;
    SceneCameraPass& operator=(const SceneCameraPass&) = delete;

    Camera* const* begin() const { return data; }
    Camera* const* end() const { return data + count; }

    Camera* inlineCameras[kInlineCameras] = {};
    std::vector<Camera*> spilled;
    Camera** data = nullptr;
    std::size_t count = 0;
};

} // namespace

Scene* Scene::create()
{
    auto* scene = new Scene();
    if (!scene->init())
    {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

Scene* Scene::createWithSize(const Size& size)
{
    // Skips init, so the window size is not read and an override of init does not run.
    auto* scene = new Scene();
    scene->addDefaultCamera();
    scene->setContentSize(size);
    scene->autorelease();
    return scene;
}

Scene::Scene()
{
    if (EventDispatcher* dispatcher = _director->getEventDispatcher())
    {
        // The callback captures this, so the destructor has to take the listener out of the
        // dispatcher. The extra reference keeps the pointer usable until then, even if the
        // dispatcher drops the listener earlier.
        _projectionListener = dispatcher->addCustomEventListener(
            Director::EVENT_PROJECTION_CHANGED, [this](EventCustom* event) { onProjectionChanged(event); });
        if (_projectionListener != nullptr)
            _projectionListener->retain();
    }
    _ignoreAnchorPointForPosition = true;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    Camera::_visitingCamera = nullptr;
}

Scene::~Scene()
{
    if (_projectionListener != nullptr)
    {
        if (EventDispatcher* dispatcher = _director->getEventDispatcher())
            dispatcher->removeEventListener(_projectionListener);
        _projectionListener->release();
        _projectionListener = nullptr;
    }
    // Cameras placed here by setScene alone outlive the scene; they must not point back.
    for (Camera* camera : _cameras)
        camera->_scene = nullptr;
    // The back pointers are cleared while the cameras are still alive; the default camera,
    // released next, may be one of them.
    _cameras.clear();
    if (_defaultCamera != nullptr)
    {
        _defaultCamera->release();
        _defaultCamera = nullptr;
    }
}

std::string Scene::getDescription() const
{
    return fmt::format("<Scene | tag = {}>", _tag);
}

bool Scene::init()
{
    addDefaultCamera();
    setContentSize(_director->getWinSize());
    return true;
}

bool Scene::initWithSize(const Size& size)
{
    addDefaultCamera();
    setContentSize(size);
    return true;
}

void Scene::addDefaultCamera()
{
    // A second call, such as init followed by initWithSize, keeps the first camera.
    if (_defaultCamera != nullptr)
        return;
    Camera* camera = Camera::create();
    if (camera == nullptr)
        return;
    // Held by the scene as well as by its child list, so that a removal of every child
    // never leaves the pointer dangling.
    camera->retain();
    _defaultCamera = camera;
    addChild(camera);
}

const std::vector<Camera*>& Scene::getCameras()
{
    if (_cameraOrderDirty)
    {
        // The stable sort keeps cameras of equal render order in the order they joined. The result
        // is the live list, not a copy, so a caller that runs other code while walking it needs
        // its own copy.
        std::stable_sort(_cameras.begin(), _cameras.end(),
                         [](const Camera* a, const Camera* b)
                         { return a->getRenderOrder() < b->getRenderOrder(); });
        _cameraOrderDirty = false;
    }
    return _cameras;
}

void Scene::onProjectionChanged(EventCustom* /*event*/)
{
    if (_defaultCamera != nullptr)
        _defaultCamera->initDefault();
}

void Scene::removeAllChildren()
{
    Camera* camera = _defaultCamera;
    // A default camera that was removed or moved to another parent is not pulled back in. The
    // reference taken here carries it through the removal until it is a child again.
    const bool wasChild = camera != nullptr && camera->getParent() == this;
    if (camera != nullptr)
        camera->retain();
    Node::removeAllChildrenWithCleanup(true);
    if (wasChild)
        addChild(camera);
    if (camera != nullptr)
        camera->release();
}

void Scene::render(Renderer* renderer, const Mat4& eyeTransform, const Mat4* eyeProjection)
{
    const Mat4 transform = getNodeToParentTransform();
    // Computed once, as the eye is the same for every camera of the pass.
    const Mat4 inverseEye = eyeTransform.getInversed();
    const SceneCameraPass cameras(getCameras());
    for (Camera* camera : cameras)
    {
        if (!camera->isVisible())
            continue;
        Camera::_visitingCamera = camera;
        if (eyeProjection != nullptr)
        {
            Mat4 additional;
            // The eye's projection times the inverse of the camera's own: multiplying this by the
            // camera's projection gives the eye's projection back.
            Mat4::multiply(*eyeProjection, camera->getProjectionMatrix().getInversed(), &additional);
            camera->setAdditionalProjection(additional);
        }
        // Set before getViewProjectionMatrix is read below, so that the loaded matrix can take it
        // into account.
        camera->setAdditionalTransform(inverseEye);
        _director->pushMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);
        _director->loadMatrix(MatrixStackType::MATRIX_STACK_PROJECTION, camera->getViewProjectionMatrix());
        camera->apply();
        camera->clearBackground();
        visit(renderer, transform, 0);
        // Each camera's commands are drawn before the next camera loads its matrix; otherwise the
        // passes would mix.
        if (renderer != nullptr)
            renderer->render();
        _director->popMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);
    }
    Camera::_visitingCamera = nullptr;
}

void Scene::visit()
{
    const SceneCameraPass cameras(getCameras());
    const Mat4 identity;
    for (Camera* camera : cameras)
    {
        if (!camera->isVisible())
            continue;
        Camera::_visitingCamera = camera;
        // Replaces the eye transform that an earlier render may have left on the camera.
        camera->setAdditionalTransform(identity);
        _director->pushMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);
        _director->loadMatrix(MatrixStackType::MATRIX_STACK_PROJECTION, camera->getViewProjectionMatrix());
        camera->apply();
        camera->clearBackground();
        // The qualified call is needed: a plain visit() would enter this method again.
        Node::visit();
        _director->popMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);
    }
    Camera::_visitingCamera = nullptr;
}

} // namespace ax
