#pragma once

#include "engine/2d/Node.h"
#include "engine/base/Mat4.h"
#include "engine/base/Vec2.h"
#include "engine/base/Vec3.h"

#include <cstdint>

namespace ax
{

class CameraBackgroundBrush;
class Director;
class EventDispatcher;
class Renderer;
class Scene;
class Size;

// A viewport in window pixels.
struct Viewport
{
    int32_t x = 0;
    int32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// A node that defines how a scene is projected.
//
// - A node is drawn by a camera when its camera mask shares a bit with the low 16 bits of
//   the camera flag.
// - The view matrix follows the camera node's world transform; the view-projection is
//   recomputed only when the projection or that transform changed.
// - A camera in a scene sits in the scene's camera list (unretained) between onEnter and
//   onExit; the scene sorts the list by getRenderOrder.
// - While a scene renders, the camera of the current pass is the visiting camera.
class Camera : public Node
{
public:
    enum class Type : int32_t
    {
        PERSPECTIVE = 1,
        ORTHOGRAPHIC = 2,
    };

    static Camera* create();
    static Camera* createPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane);
    static Camera* createOrthographic(float zoomX, float zoomY, float nearPlane, float farPlane);

    static Camera* getVisitingCamera() { return _visitingCamera; }
    // The default camera of the Director's running scene; null, with a log line, when no
    // scene runs.
    static Camera* getDefaultCamera();
    static const Viewport& getDefaultViewport() { return _defaultViewport; }
    static void setDefaultViewport(const Viewport& viewport) { _defaultViewport = viewport; }

    Camera();
    ~Camera() override;

    bool initDefault();
    bool initPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane);
    bool initOrthographic(float zoomX, float zoomY, float nearPlane, float farPlane);

    void onEnter() override;
    void onExit() override;
    using Node::visit;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    // Rebuilds the projection from the window size and the Director's projection mode.
    void updateTransform() override;

    virtual void lookAt(const Vec3& target, const Vec3& up = Vec3(0.0f, 1.0f, 0.0f));
    // Retains the new brush and releases the old one; null removes the brush.
    virtual void setBackgroundBrush(CameraBackgroundBrush* brush);
    CameraBackgroundBrush* getBackgroundBrush() const { return _clearBrush; }
    // A brush is set and answers that it is valid.
    bool isBrushValid() const;

    Type getType() const { return _type; }

    const Mat4& getProjectionMatrix() const { return _projection; }
    const Mat4& getViewMatrix() const;
    const Mat4& getViewProjectionMatrix() const;
    // projection = matrix x projection.
    void setAdditionalProjection(const Mat4& matrix);
    bool isViewProjectionUpdated() const { return _viewProjectionUpdated; }

    // What the renderer's culling test (Renderer::checkVisibility, with this camera visiting)
    // answers for content of the given size under the given model-view transform, decided in
    // world space without projecting: 1 visible, 0 culled, -1 undecided. It decides where the
    // camera maps the plane z = 0 to the window by one affine map (2D cameras, the default
    // perspective camera) and the content lies in that plane; it leaves undecided what lies
    // within rounding distance of the visible edges, so that a decision is always the one the
    // projecting test takes.
    int classifyVisibility(const Mat4& transform, const Size& size) const;
    // Names the inputs of that culling test as they are now, apart from the content's own
    // transform and size: this camera's view-projection and type, the Director's window and
    // visible rectangles, and whether a scene runs. Never 0; equal stamps (of any cameras)
    // promise equal answers for equal content.
    uint64_t getCullStamp() const;

    // Distance of the transform's origin in front of the camera.
    float getDepthInView(const Mat4& transform) const;

    // Window point, origin top left.
    Vec2 project(const Vec3& src) const;
    // Window point, origin bottom left.
    Vec2 projectGL(const Vec3& src) const;
    // World point from a window point with the origin top left, over the window size.
    Vec3 unproject(const Vec3& src) const;
    void unproject(const Size& viewport, const Vec3* src, Vec3* dst) const;
    // World point from a window point with the origin bottom left.
    Vec3 unprojectGL(const Vec3& src) const;

    void setFOV(float fieldOfView);
    float getFOV() const { return _fieldOfView; }
    void setNearPlane(float nearPlane);
    float getNearPlane() const { return _nearPlane; }
    void setFarPlane(float farPlane);
    float getFarPlane() const { return _farPlane; }
    void setZoom(float zoom);
    float getZoom() const { return _zoomFactor; }
    void applyZoom();

    void setDepth(int8_t depth);
    int8_t getDepth() const { return _depth; }
    int getRenderOrder() const;

    uint32_t getCameraFlag() const { return _cameraFlag; }
    void setCameraFlag(uint32_t flag) { _cameraFlag = flag; }

    // Asks the background brush to draw this camera's background; a camera without one
    // leaves the background as it is.
    void clearBackground();
    // Records whether the node moved and hands the default viewport to the renderer.
    void apply();
    void applyViewport();

    void setScene(Scene* scene);

    // Greys every node of the running scene whose camera mask equals this camera's own.
    void setGray(bool gray);
    bool isGray() const { return _gray; }
    void applyGray(Node* node);

protected:
    friend class EventDispatcher;
    friend class Scene;

    // Recomputes the view when the node-to-world transform changed.
    void refreshView() const;

    // One window axis of the culling map: window coordinate = scale[0] * x + scale[1] * y +
    // offset for a world point (x, y, 0); bound is the part of the projection's rounding
    // scale that does not depend on the point; origin and extent are the visible rectangle's
    // along this axis.
    struct CullAxis
    {
        double scale[2] = {0.0, 0.0};
        double scaleSize[2] = {0.0, 0.0};
        double offset = 0.0;
        double bound = 0.0;
        double origin = 0.0;
        double extent = 0.0;
        double edgeSize = 0.0;
    };
    // Rebuilds the culling map when the view-projection or the Director's window or visible
    // rectangle changed since it was last built; true when the map is usable.
    bool refreshCullMap(Director* director) const;

    static Camera* _visitingCamera;
    static Viewport _defaultViewport;

    Scene* _scene = nullptr;
    CameraBackgroundBrush* _clearBrush = nullptr;
    Mat4 _projection;
    mutable Mat4 _view;
    mutable Mat4 _cachedWorldTransform;
    // The node transform generation at which _cachedWorldTransform was last taken.
    mutable uint64_t _cachedWorldGeneration = 0;
    mutable bool _cachedWorldValid = false;
    mutable Mat4 _viewProjection;
    Type _type = Type::ORTHOGRAPHIC;
    float _fieldOfView = 0.0f;
    float _zoom[2] = {0.0f, 0.0f};
    float _nearPlane = -1024.0f;
    float _farPlane = 1024.0f;
    mutable bool _viewProjectionDirty = true;
    // Counts the recomputations of _viewProjection; the culling map remembers the one it
    // was built from.
    mutable uint64_t _viewProjectionVersion = 1;
    mutable uint64_t _cullMapVersion = 0;
    mutable float _cullMapSizes[7] = {};
    mutable uint64_t _cullStamp = 0;
    mutable CullAxis _cullAxes[2];
    mutable bool _cullMapUsable = false;
    bool _viewProjectionUpdated = false;
    uint32_t _cameraFlag = 1;
    int8_t _depth = -1;
    float _eyeZdistance = 1.0f;
    float _zoomFactor = 1.0f;
    float _zoomFactorFarPlane = 1024.0f;
    float _zoomFactorNearPlane = 10.0f;
    bool _gray = false;
};

} // namespace ax
