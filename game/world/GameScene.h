#pragma once

#include "engine/2d/Scene.h"
#include "engine/base/Geometry.h"
#include "engine/base/Vec2.h"

#include <cstdint>
#include <functional>

namespace ax
{

class Camera;
class RenderGroup;

// The one scene the game world is shown in: its children are render groups ordered by
// number; groups below 6000 are seen through a scene camera attached to a node the scripts
// choose (the bound node), groups from 6000 up through the scene's default camera, the UI
// camera.
//
// - One scene at a time: create refuses a second one while the first is current
//   (GetGameScene). Destruction calls the destroy callback first.
// - bindSceneCamera makes the camera once; refreshSceneCamera replaces it when the window
//   size moved by 0.5 or more; resetSceneCamera forgets it. While bound, the scene holds the
//   bound node and its camera, so a node the scripts drop cannot leave the scene pointing at
//   freed memory.
// - The conversions need a scene camera: without one UIToScenePos answers (0, 0),
//   getWorldScale (1, 1), and SceneToUIPos (0, 0) with a log line.
// - Main thread only.
class GameScene : public Scene
{
public:
    static constexpr int32_t kUIGroup = 6000;
    static constexpr int32_t kSceneCameraMask = 2;
    static constexpr int32_t kUICameraMask = 1;

    // Autoreleased; null when a game scene is current already.
    static GameScene* create();
    static GameScene* GetGameScene();

    GameScene() = default;
    ~GameScene() override;

    bool init() override;
    void update(float delta) override;
    // Removes the current game scene's children as a plain scene does.
    void removeAllChildren() override;

    // Null for a negative number.
    RenderGroup* ensureRenderGroup(int32_t group);
    RenderGroup* getRenderGroup(int32_t group) const;
    void addChildToRenderGroup(Node* child, int32_t group);
    void setCameraMaskRecursively(Node* node, uint16_t mask);
    // A null node counts from the scene.
    int32_t countNodes(Node* node);
    bool isMapNodeIsRelease() const;
    // Writes "scene_nodes.txt" in the writable folder.
    int32_t printSceneNodes();

    void bindSceneCamera(Node* node);
    void refreshSceneCamera();
    void resetSceneCamera(bool remove = false);
    Camera* getUICamera();
    Camera* getSceneCamera() const { return _sceneCamera; }
    void setCameraHeight(float height);
    void sceneGray(bool gray);
    Vec2 getWorldScale();

    Vec2 SceneToUIPos(const Vec2& point);
    Vec2 UIToScenePos(const Vec2& point);
    Vec2 worldToScreen(const Vec2& point) { return SceneToUIPos(point); }
    Vec2 screenToWorld(const Vec2& point) { return UIToScenePos(point); }
    void SceneToUI(Node* node);
    void UIToScene(Node* node);

    void setWorldSize(const Size& size) { _worldSize = size; }
    const Size& getWorldSize() const { return _worldSize; }
    const Size& getWorldActualSize() const { return _worldActualSize; }
    void SetViewRect(const Rect& rect);
    const Rect& GetViewRect() const { return _viewRect; }
    void SetGameSceneWorldPos(const Vec2& point) { _worldPos = point; }
    const Vec2& GetGameSceneWorldPos() const { return _worldPos; }
    void setMapIsGray(bool gray) { _mapGray = gray ? 1 : 0; }
    bool isGray() const { return _gray != 0; }
    bool isPerspective() const { return _perspective != 0; }
    double getBaseCameraHeight() const { return _baseCameraHeight; }
    const Size& getCameraSize() const { return _cameraSize; }
    Node* getBoundNode() const { return _boundNode; }

    void setUpdateCall(std::function<void(float)> callback) { _updateCall = std::move(callback); }
    void setDestroyCall(std::function<void()> callback) { _destroyCall = std::move(callback); }
    void setMainDesignResolutionSize() {}
    void setNormalDesignResolutionSize() {}

private:
    // The scene camera for the game-platform flag, added to the bound node with flag 2.
    void makePerspectiveCamera(const Size& window, const Size& visible);
    void makeOrthographicCamera(const Size& size, float nearPlane, float farPlane);
    void attachSceneCamera(Camera* camera);
    void detachCamera(Camera* camera);
    void setBoundNode(Node* node);

    Size _worldSize;
    Size _worldActualSize;
    Rect _viewRect;
    Vec2 _worldPos;
    uint8_t _mapGray = 0;
    Camera* _sceneCamera = nullptr;
    Camera* _uiCamera = nullptr;
    double _baseCameraHeight = 0.0;
    Node* _boundNode = nullptr;
    uint8_t _gray = 0;
    uint8_t _perspective = 0;
    Size _cameraSize;
    std::function<void(float)> _updateCall;
    std::function<void()> _destroyCall;
};

} // namespace ax
