#include "engine/2d/Camera.h"

#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/Geometry.h"
#include "engine/base/Log.h"
#include "engine/base/Quaternion.h"
#include "engine/base/Vec4.h"
#include "engine/renderer/CameraBackgroundBrush.h"
#include "engine/renderer/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace ax
{

Camera* Camera::_visitingCamera = nullptr;
Viewport Camera::_defaultViewport;

namespace
{

enum class CameraProjectionMode
{
    TwoD,
    ThreeD,
    Other,
};

CameraProjectionMode cameraProjectionModeOf(Director* director)
{
    switch (director->getProjection())
    {
    case Director::kProjection2D:
        return CameraProjectionMode::TwoD;
    case Director::kProjection3D:
        return CameraProjectionMode::ThreeD;
    default:
        return CameraProjectionMode::Other;
    }
}

void cameraRemoveFromList(std::vector<Camera*>& cameras, Camera* camera)
{
    auto it = std::find(cameras.begin(), cameras.end(), camera);
    if (it != cameras.end())
        cameras.erase(it);
}

} // namespace

Camera* Camera::create()
{
    auto* camera = new Camera();
    camera->initDefault();
    camera->autorelease();
    return camera;
}

Camera* Camera::createPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane)
{
    auto* camera = new Camera();
    camera->initPerspective(fieldOfView, aspectRatio, nearPlane, farPlane);
    camera->autorelease();
    return camera;
}

Camera* Camera::createOrthographic(float zoomX, float zoomY, float nearPlane, float farPlane)
{
    auto* camera = new Camera();
    camera->initOrthographic(zoomX, zoomY, nearPlane, farPlane);
    camera->autorelease();
    return camera;
}

Camera* Camera::getDefaultCamera()
{
    Scene* scene = Director::getInstance()->getRunningScene();
    if (scene == nullptr)
    {
        AXLOGE("{}Camera::getDefaultCamera: no running scene\n");
        return nullptr;
    }
    return scene->getDefaultCamera();
}

Camera::Camera() = default;

Camera::~Camera()
{
    // A camera that leaves without onExit (one placed with setScene) must not stay listed.
    if (_scene != nullptr)
        cameraRemoveFromList(_scene->_cameras, this);
    if (_visitingCamera == this)
        _visitingCamera = nullptr;
    if (_clearBrush)
        _clearBrush->release();
}

bool Camera::initDefault()
{
    const Size size = _director->getWinSize();
    switch (cameraProjectionModeOf(_director))
    {
    case CameraProjectionMode::TwoD:
        _fieldOfView = 60.0f;
        _nearPlane = -1024.0f;
        _farPlane = 1024.0f;
        initOrthographic(size.width, size.height, -1024.0f, 1024.0f);
        setPosition3D(Vec3(size.width / 2.0f, size.height / 2.0f, 0.0f));
        setRotation3D(Vec3(0.0f, 0.0f, 0.0f));
        break;
    case CameraProjectionMode::ThreeD:
    {
        const float zeye = _director->getZEye();
        const float farPlane = 0.5f * size.height + zeye;
        initPerspective(60.0f, size.width / size.height, 0.5f, farPlane);
        setPosition3D(Vec3(size.width / 2.0f, size.height / 2.0f, zeye));
        lookAt(Vec3(size.width / 2.0f, size.height / 2.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f));
        _eyeZdistance = zeye;
        break;
    }
    case CameraProjectionMode::Other:
        break;
    }
    if (_depth != 0)
    {
        _depth = 0;
        if (_scene != nullptr)
            _scene->setCameraOrderDirty();
    }
    if (_zoomFactor != 1.0f)
        applyZoom();
    return true;
}

bool Camera::initPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane)
{
    _fieldOfView = fieldOfView;
    _nearPlane = nearPlane;
    _farPlane = farPlane;
    if (_zoomFactorFarPlane == 1024.0f)
        _zoomFactorFarPlane = farPlane;
    if (_zoomFactorNearPlane == 10.0f)
        _zoomFactorNearPlane = nearPlane;
    Mat4::createPerspective(_fieldOfView, aspectRatio, _nearPlane, _farPlane, &_projection);
    _viewProjectionDirty = true;
    _type = Type::PERSPECTIVE;
    return true;
}

bool Camera::initOrthographic(float zoomX, float zoomY, float nearPlane, float farPlane)
{
    _zoom[0] = zoomX;
    _zoom[1] = zoomY;
    _nearPlane = nearPlane;
    _farPlane = farPlane;
    Mat4::createOrthographic(_zoomFactor * _zoom[0], _zoomFactor * _zoom[1], _nearPlane, _farPlane,
                             &_projection);
    _viewProjectionDirty = true;
    _type = Type::ORTHOGRAPHIC;
    return true;
}

void Camera::onEnter()
{
    if (_scene == nullptr)
        setScene(getScene());
    Node::onEnter();
}

void Camera::onExit()
{
    if (_scene != nullptr)
    {
        cameraRemoveFromList(_scene->_cameras, this);
        _scene = nullptr;
    }
    Node::onExit();
}

void Camera::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    _viewProjectionUpdated = _transformUpdated;
    Node::visit(renderer, parentTransform, parentFlags);
}

void Camera::updateTransform()
{
    const Size size = _director->getWinSize();
    switch (cameraProjectionModeOf(_director))
    {
    case CameraProjectionMode::TwoD:
        initOrthographic(size.width, size.height, _nearPlane, _farPlane);
        break;
    case CameraProjectionMode::ThreeD:
        initPerspective(_fieldOfView, size.width / size.height, _nearPlane, _farPlane);
        _eyeZdistance = _director->getZEye();
        break;
    case CameraProjectionMode::Other:
        break;
    }
}

void Camera::lookAt(const Vec3& target, const Vec3& up)
{
    Vec3 upAxis = up;
    upAxis.normalize();
    Vec3 zAxis = getPosition3D() - target;
    zAxis.normalize();
    Vec3 xAxis;
    Vec3::cross(upAxis, zAxis, &xAxis);
    xAxis.normalize();
    Vec3 yAxis;
    Vec3::cross(zAxis, xAxis, &yAxis);
    yAxis.normalize();

    Mat4 rotation;
    rotation.m[0] = xAxis.x;
    rotation.m[1] = xAxis.y;
    rotation.m[2] = xAxis.z;
    rotation.m[4] = yAxis.x;
    rotation.m[5] = yAxis.y;
    rotation.m[6] = yAxis.z;
    rotation.m[8] = zAxis.x;
    rotation.m[9] = zAxis.y;
    rotation.m[10] = zAxis.z;

    Quaternion quat(rotation);
    quat.normalize();
    setRotationQuat(quat);
}

void Camera::refreshView() const
{
    // Culling asks for the view once per sprite: while no node anywhere changed its transform
    // or parent, the world transform taken last is still the camera's.
    const uint64_t generation = Node::getTransformGeneration();
    if (_cachedWorldValid && _cachedWorldGeneration == generation)
        return;
    _cachedWorldValid = true;
    _cachedWorldGeneration = generation;
    const Mat4 world = getNodeToWorldTransform();
    if (std::memcmp(world.m, _cachedWorldTransform.m, sizeof(world.m)) != 0)
    {
        _cachedWorldTransform = world;
        _view = world.getInversed();
        _viewProjectionDirty = true;
    }
}

const Mat4& Camera::getViewMatrix() const
{
    refreshView();
    return _view;
}

const Mat4& Camera::getViewProjectionMatrix() const
{
    refreshView();
    if (_viewProjectionDirty)
    {
        Mat4::multiply(_projection, _view, &_viewProjection);
        _viewProjectionDirty = false;
        ++_viewProjectionVersion;
    }
    return _viewProjection;
}

void Camera::setAdditionalProjection(const Mat4& matrix)
{
    Mat4::multiply(matrix, _projection, &_projection);
    _viewProjectionDirty = true;
    getViewProjectionMatrix();
}

namespace
{

// The culling test projects with float arithmetic: each of its results lies within a few
// units in the last place of the magnitudes that went into it, about 70 of them in all at
// the worst. A decision is taken here only when the margin to the edge exceeds 256 (64 times
// four times the magnitudes), so that both ways of computing agree.
constexpr double kCameraCullSlack = 64.0 / 16777216.0;
// Beyond this the float test may overflow; such content is left to it.
constexpr double kCameraCullLimit = 1.0e30;

// Stamps are unique across cameras, so that a node culled by one camera never takes another
// camera's answer, nor that of a camera since freed at the same address.
uint64_t cameraCullStampCounter = 0;

bool cameraCullFinite(double value)
{
    return std::isfinite(value) && std::fabs(value) < kCameraCullLimit;
}

} // namespace

bool Camera::refreshCullMap(Director* director) const
{
    // The view-projection is current while no node moved since the view was last taken;
    // only then can the calls that would refresh it be skipped.
    const bool viewCurrent = _cachedWorldValid && _cachedWorldGeneration == Node::getTransformGeneration() &&
                             !_viewProjectionDirty;
    const Mat4& viewProjection = viewCurrent ? _viewProjection : getViewProjectionMatrix();
    // Projecting takes the window size from this camera's Director; the rest comes from the
    // one the renderer's test asks.
    const Size& win = _director->getWinSize();
    const Size visible = director->getVisibleSize();
    const Vec2 origin = director->getVisibleOrigin();
    const float running = director->getRunningScene() ? 1.0f : 0.0f;
    // Compared as numbers: the test treats +0 and -0 alike, and a NaN (never equal) makes
    // the map unusable anyway.
    float* sizes = _cullMapSizes;
    if (_cullStamp != 0 && _cullMapVersion == _viewProjectionVersion && sizes[0] == win.width &&
        sizes[1] == win.height && sizes[2] == visible.width && sizes[3] == visible.height &&
        sizes[4] == origin.x && sizes[5] == origin.y && sizes[6] == running)
        return _cullMapUsable;
    _cullStamp = ++cameraCullStampCounter;
    _cullMapVersion = _viewProjectionVersion;
    sizes[0] = win.width;
    sizes[1] = win.height;
    sizes[2] = visible.width;
    sizes[3] = visible.height;
    sizes[4] = origin.x;
    sizes[5] = origin.y;
    sizes[6] = running;
    _cullMapUsable = false;

    const float* m = viewProjection.m;
    for (int i = 0; i < 16; ++i)
        if (!cameraCullFinite(m[i]))
            return false;
    // The clip w of a point must not depend on x and y (no tilt), and must be safely away
    // from 0, so that the window position is an affine function of the world position.
    const double w = m[15];
    if (m[3] != 0.0f || m[7] != 0.0f || std::fabs(w) < 1.0e-3 || std::fabs(w) > 1.0e6)
        return false;
    if (!(win.width >= 1.0f && win.height >= 1.0f) || !cameraCullFinite(visible.width) ||
        !cameraCullFinite(visible.height) || !cameraCullFinite(origin.x) || !cameraCullFinite(origin.y))
        return false;
    const double half[2] = {0.5 * win.width, 0.5 * win.height};
    const double origins[2] = {origin.x, origin.y};
    const double extents[2] = {visible.width, visible.height};
    for (int a = 0; a < 2; ++a)
    {
        CullAxis& axis = _cullAxes[a];
        axis.scale[0] = m[a] / w * half[a];
        axis.scale[1] = m[4 + a] / w * half[a];
        axis.offset = (m[12 + a] / w + 1.0) * half[a];
        axis.bound = std::fabs(m[12 + a] / w) * half[a] + half[a];
        axis.scaleSize[0] = std::fabs(axis.scale[0]);
        axis.scaleSize[1] = std::fabs(axis.scale[1]);
        axis.origin = origins[a];
        axis.extent = extents[a];
        axis.edgeSize = std::fabs(origins[a]) + extents[a];
        if (!cameraCullFinite(axis.scale[0]) || !cameraCullFinite(axis.scale[1]) ||
            !cameraCullFinite(axis.offset) || !cameraCullFinite(axis.bound))
            return false;
    }
    _cullMapUsable = true;
    return true;
}

uint64_t Camera::getCullStamp() const
{
    refreshCullMap(Director::getInstance());
    return _cullStamp;
}

int Camera::classifyVisibility(const Mat4& transform, const Size& size) const
{
    // The renderer's test draws everything while no scene runs.
    Director* director = Director::getInstance();
    if (!director->getRunningScene())
        return 1;
    if (!refreshCullMap(director))
        return -1;

    const float* m = transform.m;
    // Content in the plane z = 0: the projecting test then finds the centre at z = 0 exactly
    // and the transformed origin at (m[12], m[13], 0). The third column only multiplies a zero
    // there, which needs it finite.
    if (m[2] != 0.0f || m[6] != 0.0f || m[14] != 0.0f ||
        !std::isfinite(static_cast<double>(m[8]) + m[9] + m[10]))
        return -1;

    // The centre (hx, hy) through the transform, without rounding; the projecting test
    // rounds each coordinate by up to 3 units in the last place of these terms' magnitudes.
    const float hx = size.width * 0.5f;
    const float hy = size.height * 0.5f;
    const double x0 = static_cast<double>(m[0]) * hx, x1 = static_cast<double>(m[4]) * hy;
    const double y0 = static_cast<double>(m[1]) * hx, y1 = static_cast<double>(m[5]) * hy;
    const double toCentre[2] = {x0 + x1, y0 + y1}; // from the transformed origin
    const double centre[2] = {toCentre[0] + m[12], toCentre[1] + m[13]};
    const double sizes[2] = {std::fabs(x0) + std::fabs(x1), std::fabs(y0) + std::fabs(y1)};
    const double magnitudes[2] = {sizes[0] + std::fabs(m[12]), sizes[1] + std::fabs(m[13])};
    const bool perspective = _type == Type::PERSPECTIVE;
    int result = 1;
    for (const CullAxis& axis : _cullAxes)
    {
        const double at = axis.scale[0] * centre[0] + axis.scale[1] * centre[1] + axis.offset;
        const double scale =
            axis.bound + axis.scaleSize[0] * magnitudes[0] + axis.scaleSize[1] * magnitudes[1];
        // Perspective: the projected distance from the centre to the transformed origin.
        // Otherwise max(|hx m0 - hy m4|, |hx m0 + hy m4|) for x, with m1 and m5 for y.
        const double halfExtent = perspective
                                      ? std::fabs(axis.scale[0] * toCentre[0] + axis.scale[1] * toCentre[1])
                                      : sizes[&axis - _cullAxes];
        // NaN and infinities end here too.
        const double magnitude = 4.0 * (scale + halfExtent) + axis.edgeSize;
        if (!(magnitude < kCameraCullLimit))
            return -1;
        const double margin = kCameraCullSlack * magnitude;
        const double low = at - (axis.origin - halfExtent);
        const double high = axis.origin + axis.extent + halfExtent - at;
        if (low < -margin || high < -margin)
            return 0;
        if (!(low > margin && high > margin))
            result = -1;
    }
    return result;
}

float Camera::getDepthInView(const Mat4& transform) const
{
    const Mat4 view = getNodeToWorldTransform().getInversed();
    const float* v = view.m;
    const float* t = transform.m;
    return -(v[2] * t[12] + v[6] * t[13] + v[10] * t[14] + v[14]);
}

Vec2 Camera::project(const Vec3& src) const
{
    const Size size = _director->getWinSize();
    Vec4 clip;
    getViewProjectionMatrix().transformVector(Vec4(src.x, src.y, src.z, 1.0f), &clip);
    const float x = (clip.x / clip.w + 1.0f) * 0.5f * size.width;
    const float y = (1.0f - (clip.y / clip.w + 1.0f) * 0.5f) * size.height;
    return Vec2(x, y);
}

Vec2 Camera::projectGL(const Vec3& src) const
{
    const Size size = _director->getWinSize();
    Vec4 clip;
    getViewProjectionMatrix().transformVector(Vec4(src.x, src.y, src.z, 1.0f), &clip);
    if (clip.w == 0.0f)
        AXLOGW("{}WARNING: Camera's clip position w is 0.0! a black screen should be expected.\n");
    const float x = (clip.x / clip.w + 1.0f) * 0.5f * size.width;
    const float y = (clip.y / clip.w + 1.0f) * 0.5f * size.height;
    return Vec2(x, y);
}

Vec3 Camera::unproject(const Vec3& src) const
{
    Vec3 dst;
    unproject(_director->getWinSize(), &src, &dst);
    return dst;
}

void Camera::unproject(const Size& viewport, const Vec3* src, Vec3* dst) const
{
    if (src == nullptr || dst == nullptr)
    {
        AXLOGE("{}Camera::unproject: null {} point\n", src == nullptr ? "source" : "destination");
        return;
    }
    Vec4 screen(src->x / viewport.width * 2.0f - 1.0f,
                (viewport.height - src->y) / viewport.height * 2.0f - 1.0f, src->z * 2.0f - 1.0f, 1.0f);
    Vec4 world;
    getViewProjectionMatrix().getInversed().transformVector(screen, &world);
    if (world.w != 0.0f)
    {
        world.x /= world.w;
        world.y /= world.w;
        world.z /= world.w;
    }
    *dst = Vec3(world.x, world.y, world.z);
}

Vec3 Camera::unprojectGL(const Vec3& src) const
{
    const Size size = _director->getWinSize();
    Vec4 screen(src.x / size.width * 2.0f - 1.0f, src.y / size.height * 2.0f - 1.0f, src.z * 2.0f - 1.0f,
                1.0f);
    Vec4 world;
    getViewProjectionMatrix().getInversed().transformVector(screen, &world);
    if (world.w != 0.0f)
    {
        world.x /= world.w;
        world.y /= world.w;
        world.z /= world.w;
    }
    return Vec3(world.x, world.y, world.z);
}

void Camera::setFOV(float fieldOfView)
{
    _fieldOfView = fieldOfView;
    updateTransform();
}

void Camera::setNearPlane(float nearPlane)
{
    _nearPlane = nearPlane;
    updateTransform();
}

void Camera::setFarPlane(float farPlane)
{
    _farPlane = farPlane;
    updateTransform();
}

void Camera::setZoom(float zoom)
{
    _zoomFactor = zoom;
    applyZoom();
}

void Camera::applyZoom()
{
    switch (cameraProjectionModeOf(_director))
    {
    case CameraProjectionMode::TwoD:
        Mat4::createOrthographic(_zoomFactor * _zoom[0], _zoomFactor * _zoom[1], _nearPlane, _farPlane,
                                 &_projection);
        _viewProjectionDirty = true;
        break;
    case CameraProjectionMode::ThreeD:
        if (_zoomFactorFarPlane * _zoomFactor > _farPlane)
        {
            _farPlane = _zoomFactorFarPlane * _zoomFactor;
            updateTransform();
        }
        if (_nearPlane > _zoomFactorNearPlane * _zoomFactor)
        {
            _nearPlane = _zoomFactorNearPlane * _zoomFactor;
            updateTransform();
        }
        setPositionZ(_eyeZdistance * _zoomFactor);
        break;
    case CameraProjectionMode::Other:
        break;
    }
}

void Camera::setDepth(int8_t depth)
{
    if (_depth == depth)
        return;
    _depth = depth;
    if (_scene != nullptr)
        _scene->setCameraOrderDirty();
}

int Camera::getRenderOrder() const
{
    return 127 * 256 + _depth;
}

void Camera::clearBackground()
{
    if (_clearBrush)
        _clearBrush->drawBackground(this);
}

void Camera::setBackgroundBrush(CameraBackgroundBrush* brush)
{
    if (brush)
        brush->retain();
    if (_clearBrush)
        _clearBrush->release();
    _clearBrush = brush;
}

bool Camera::isBrushValid() const
{
    return _clearBrush != nullptr && _clearBrush->isValid();
}

void Camera::apply()
{
    _viewProjectionUpdated = _transformUpdated;
    applyViewport();
}

void Camera::applyViewport()
{
    if (Renderer* renderer = Director::getInstance()->getRenderer())
        renderer->setViewPort(_defaultViewport.x, _defaultViewport.y,
                              static_cast<int>(_defaultViewport.width),
                              static_cast<int>(_defaultViewport.height));
}

void Camera::setScene(Scene* scene)
{
    if (_scene == scene)
        return;
    if (_scene != nullptr)
    {
        cameraRemoveFromList(_scene->_cameras, this);
        _scene = nullptr;
    }
    if (scene != nullptr)
    {
        _scene = scene;
        auto& cameras = scene->_cameras;
        if (std::find(cameras.begin(), cameras.end(), this) == cameras.end())
        {
            cameras.push_back(this);
            scene->setCameraOrderDirty();
        }
    }
}

namespace
{

void cameraWalkGray(Camera* camera, Node* node)
{
    // Retained so that a node greyed (or a callback it runs) cannot free its siblings mid-walk.
    std::vector<Node*> children = node->getChildren();
    for (Node* child : children)
        if (child != nullptr)
            child->retain();
    for (Node* child : children)
    {
        if (child != nullptr && child->getCameraMask() == camera->getCameraMask())
        {
            camera->applyGray(child);
            cameraWalkGray(camera, child);
        }
    }
    for (Node* child : children)
        if (child != nullptr)
            child->release();
}

} // namespace

void Camera::setGray(bool gray)
{
    Scene* scene = _director->getRunningScene();
    if (scene == nullptr)
        return;
    _gray = gray;
    cameraWalkGray(this, scene);
}

void Camera::applyGray(Node* node)
{
    // Only sprites turn grey; other nodes are left alone.
    if (auto* sprite = dynamic_cast<Sprite*>(node))
        sprite->setGray(_gray);
}

} // namespace ax
