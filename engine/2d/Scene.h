#pragma once

#include "engine/2d/Node.h"

#include <string>
#include <vector>

namespace ax
{

class BaseLight;
class Camera;
class EventCustom;
class EventListenerCustom;
class Mat4;
class Renderer;
class Size;

// The root node of what the Director shows.
//
// - Cameras add themselves to the scene's list when they enter it and remove themselves
//   when they leave; the list does not retain them.
// - The default camera is an ordinary child made by init; removeAllChildren keeps it,
//   removeAllChildrenWithCleanup does not.
// - render draws the tree once per visible camera in render order; the visiting camera
//   is null again afterwards.
class Scene : public Node
{
public:
    static Scene* create();
    static Scene* createWithSize(const Size& size);

    Scene();
    ~Scene() override;

    std::string getDescription() const override;
    void removeAllChildren() override;

    using Node::visit;
    // Visits the tree once per visible camera without asking the renderer to draw.
    void visit() override;
    bool init() override;

    virtual void render(Renderer* renderer, const Mat4& eyeTransform, const Mat4* eyeProjection);

    bool initWithSize(const Size& size);

    Camera* getDefaultCamera() const { return _defaultCamera; }
    // The cameras in ascending render order, re-sorted first when a camera joined or
    // changed depth.
    const std::vector<Camera*>& getCameras();
    void setCameraOrderDirty() { _cameraOrderDirty = true; }
    bool isCameraOrderDirty() const { return _cameraOrderDirty; }

    void onProjectionChanged(EventCustom* event);

    // The lights in this scene's running graph, in the order they entered; not retained.
    const std::vector<BaseLight*>& getLights() const { return _lights; }

protected:
    friend class BaseLight;
    friend class Camera;

    void addDefaultCamera();

    std::vector<Camera*> _cameras;
    std::vector<BaseLight*> _lights;
    Camera* _defaultCamera = nullptr;
    bool _cameraOrderDirty = true;
    EventListenerCustom* _projectionListener = nullptr;
};

} // namespace ax
