/*
 * Keeps one scene as the current game scene, sorts its nodes into numbered render groups and gives
 * the groups below kUIGroup to a scene camera of their own. init publishes the scene and builds
 * the two map groups. bindSceneCamera has to follow before points can be converted, because
 * SceneToUIPos and UIToScenePos work from that camera's matrices. refreshSceneCamera rebuilds the
 * camera after a change of window size, and resetSceneCamera lets it go. The camera mask decides
 * which camera draws a node, so SceneToUI and UIToScene change mask, position and, under
 * perspective, scale together.
 */
#include "game/world/GameScene.h"

#include "engine/2d/Camera.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/GLView.h"
#include "engine/base/Log.h"
#include "engine/base/Mat4.h"
#include "engine/base/Vec3.h"
#include "game/shell/WinConfig.h"
#include "game/world/RenderGroup.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace ax
{

namespace
{

// Not an owning pointer. init sets it only while it is null, and the destructor of that same scene
// clears it, so a second scene can neither replace it nor wipe it.
GameScene* s_currentGameScene = nullptr;

// Equal to the constants of the same names in GameMap, which takes over the nodes that init puts
// into these groups.
constexpr int32_t kSceneObjectGroup = 3000;
constexpr int32_t kMiniMapGroup = 100;
// A camera draws the nodes whose camera mask shares a bit with its flag. refreshSceneCamera also
// finds scene cameras still attached by this value.
constexpr uint32_t kSceneCameraFlag = 2;

// Both sides must be positive. A NaN side is refused too, since it compares false.
bool gameSceneSizeUsable(const Size& size)
{
    return size.width > 0.0f && size.height > 0.0f;
}

// The window the scene camera is made for: the first usable of the given order.
Size gameSceneFirstUsable(const Size& first, const Size& second)
{
    if (gameSceneSizeUsable(first))
        return first;
    if (gameSceneSizeUsable(second))
        return second;
    float width = 0.0f;
    float height = 0.0f;
    WinConfig::getWindowSize(width, height);
    return Size(width, height);
}

// Without a GL view the size is zero, which gameSceneFirstUsable passes over in favour of its next
// candidate.
Size gameSceneFrameSize()
{
    GLView* view = Director::getInstance()->getGLView();
    return view ? view->getFrameSize() : Size(0.0f, 0.0f);
}

// Each node on a line of its own, below its parent and indented four spaces a level. Past
// kGameScenePrintIndentLevels a line is indented no further and names its level instead: a
// chain as deep as a tree may be would otherwise write the indent of every level on every line.
constexpr size_t kGameScenePrintIndentLevels = 64;

// Walks the tree with its own stack instead of recursion, so a very deep tree can't exhaust the
// call stack. A node at depth 2 gets 8 spaces; one at depth 70 gets 256 spaces and "[level:70]".
// The root must not be null.
void gameScenePrintNodes(std::FILE* file, Node* root)
{
    std::vector<std::pair<Node*, size_t>> pending{{root, 0}};
    while (!pending.empty())
    {
        // Taken by value: a reference into the vector would dangle after the pop_back below.
        const auto [node, depth] = pending.back();
        pending.pop_back();
        const std::string indent(std::min(depth, kGameScenePrintIndentLevels) * 4, ' ');
        if (depth > kGameScenePrintIndentLevels)
            std::fprintf(file, "%s[level:%zu]", indent.c_str(), depth);
        else
            std::fputs(indent.c_str(), file);
        const std::string description = node->getDescription();
        std::fprintf(file, "%s%s", description.c_str(), node->getName().c_str());
        const std::vector<Node*>& children = node->getChildren();
        if (!children.empty())
            std::fprintf(file, "[child:%d]", static_cast<int>(children.size()));
        std::fprintf(file, "\n");
        // Pushed last to first, so that the first child is popped next and siblings print in their
        // tree order.
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.emplace_back(*child, depth + 1);
    }
}

// The conversions work in double: a float inverse of a perspective view-projection is off
// by more than a thousandth of a pixel across the window.
struct GameSceneMatrix
{
    double m[16];
};

// Projection times view: a point transformed by the result goes through the view first. The
// factors are widened before they are multiplied, so the products and sums lose no float
// precision.
GameSceneMatrix gameSceneViewProjection(const Camera& camera)
{
    const float* p = camera.getProjectionMatrix().m;
    const float* v = camera.getViewMatrix().m;
    GameSceneMatrix out{};
    // Column-major, as Mat4 stores it.
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
        {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += static_cast<double>(p[k * 4 + row]) * static_cast<double>(v[column * 4 + k]);
            out.m[column * 4 + row] = sum;
        }
    return out;
}

// Leaves the division by out[3] to the caller. The two arrays must be distinct, because in is
// still read after the first elements of out are written.
void gameSceneTransform(const GameSceneMatrix& a, const double (&in)[4], double (&out)[4])
{
    for (int row = 0; row < 4; ++row)
        out[row] = a.m[row] * in[0] + a.m[4 + row] * in[1] + a.m[8 + row] * in[2] + a.m[12 + row] * in[3];
}

// False for a singular matrix.
bool gameSceneInvert(const GameSceneMatrix& a, GameSceneMatrix& out)
{
    // The cofactors are divided by the determinant at the end. Transposing a matrix transposes its
    // inverse, so the same index formulas serve row-major and column-major storage. For a diagonal
    // of 2, 2, 2, 1, inv[0] is 4 and the determinant 8, which gives 0.5.
    const double* m = a.m;
    double inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    const double determinant = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // An infinite or NaN determinant is refused as well, so bad camera values don't spread into
    // the result. out is left untouched on failure.
    if (determinant == 0.0 || !std::isfinite(determinant))
        return false;
    for (int i = 0; i < 16; ++i)
        out.m[i] = inv[i] / determinant;
    return true;
}

} // namespace

GameScene* GameScene::create()
{
    auto* scene = new GameScene();
    if (!scene->init())
    {
        AXLOGW("{}GameScene::create: refused, a game scene is current already or the scene failed to init\n");
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

GameScene* GameScene::GetGameScene()
{
    return s_currentGameScene;
}

GameScene::~GameScene()
{
    // Runs first, while GetGameScene still returns this scene and the camera and bound node are
    // still held, so the handler can use them.
    if (_destroyCall)
        _destroyCall();
    if (s_currentGameScene == this)
        s_currentGameScene = nullptr;
    _updateCall = nullptr;
    _destroyCall = nullptr;
    setBoundNode(nullptr);
    if (_sceneCamera)
        _sceneCamera->release();
}

bool GameScene::init()
{
    // On this early return s_currentGameScene still names the other scene or nothing, so create
    // can delete the refused object without disturbing the current one.
    if (!Scene::init() || s_currentGameScene)
        return false;
    s_currentGameScene = this;
    const Size& window = Director::getInstance()->getWinSize();
    _viewRect.size = window;
    _cameraSize = window;
    // Comes before the groups are added: the mask spreads to children, and set later it would
    // overwrite the scene mask that ensureRenderGroup gives to groups below kUIGroup.
    setCameraMask(kUICameraMask, true);
    scheduleUpdate();

    Node* objects = Node::create();
    objects->setName("Scene_obj_node");
    addChildToRenderGroup(objects, kSceneObjectGroup);

    Sprite* miniMap = Sprite::create();
    miniMap->setName("Mini_obj_node");
    addChildToRenderGroup(miniMap, kMiniMapGroup);
    return true;
}

void GameScene::update(float delta)
{
    if (_updateCall)
        _updateCall(delta);
}

void GameScene::removeAllChildren()
{
    // The current scene's children go as a plain scene's do; calling this override again
    // would never return.
    if (s_currentGameScene)
        s_currentGameScene->Scene::removeAllChildren();
}

RenderGroup* GameScene::getRenderGroup(int32_t group) const
{
    // A child that merely shares the tag number doesn't count: it must be a RenderGroup and report
    // the same ID.
    auto* found = dynamic_cast<RenderGroup*>(getChildByTag(group));
    return found && found->getGroupID() == group ? found : nullptr;
}

// Returns the existing group or builds it on first use; null for a negative number or a failed
// creation. Callers need not create groups in any order.
RenderGroup* GameScene::ensureRenderGroup(int32_t group)
{
    if (group < 0)
        return nullptr;
    if (RenderGroup* found = getRenderGroup(group))
        return found;
    RenderGroup* created = RenderGroup::create(group);
    if (!created)
        return nullptr;
    if (group != kSceneObjectGroup)
        created->setNeedSort(false);
    if (group == 6000 || group == 7000)
        created->setCanMove(false);
    created->setName("RenderGroup_" + std::to_string(group));
    // The number serves as both z-order and tag: group 100 is drawn beneath group 3000 whichever
    // was made first, and getRenderGroup finds the group by the tag.
    addChild(created, group, group);
    if (group < kUIGroup)
    {
        created->applyMaskOnEnter(true);
        if (created->getCameraMask() != kSceneCameraMask)
            setCameraMaskRecursively(created, kSceneCameraMask);
    }
    return created;
}

void GameScene::addChildToRenderGroup(Node* child, int32_t group)
{
    if (!child)
        return;
    RenderGroup* target = ensureRenderGroup(group);
    if (!target)
    {
        AXLOGW("{}GameScene::addChildToRenderGroup: no group {}\n", group);
        return;
    }
    // Checked on each call because a group's mask may have changed since it was made. This walk
    // happens before the child is added, so it covers only nodes already in the group.
    if (group < kUIGroup && target->getCameraMask() != kSceneCameraMask)
        setCameraMaskRecursively(target, kSceneCameraMask);
    target->addChild(child);
}

void GameScene::setCameraMaskRecursively(Node* node, uint16_t mask)
{
    if (!node)
        return;
    // Passes false because the loop below visits the children itself.
    node->setCameraMask(mask, false);
    // A copy, each child held: a mask change may reach code that edits the tree.
    std::vector<Node*> children = node->getChildren();
    for (Node* child : children)
        child->retain();
    for (Node* child : children)
    {
        setCameraMaskRecursively(child, mask);
        child->release();
    }
}

// Counts the node itself along with its descendants, so a node with two leaf children gives 3.
// Null stands for this scene.
int32_t GameScene::countNodes(Node* node)
{
    Node* from = node ? node : this;
    int32_t count = 1;
    for (Node* child : from->getChildren())
        count += countNodes(child);
    return count;
}

// True when the group or its object node is absent as well as when the node has no children, so a
// caller need not tell these cases apart.
bool GameScene::isMapNodeIsRelease() const
{
    RenderGroup* group = getRenderGroup(kSceneObjectGroup);
    Node* objects = group ? group->getChildByName("Scene_obj_node") : nullptr;
    return !objects || objects->getChildrenCount() == 0;
}

int32_t GameScene::printSceneNodes()
{
    const std::string path = FileUtils::getInstance()->getWritablePath() + "scene_nodes.txt";
    // Printed to memory, then saved through the replacement writer: never through a link at the
    // name, never into a FIFO that would hold the main thread.
    char* text = nullptr;
    size_t size = 0;
    std::FILE* file = ::open_memstream(&text, &size);
    if (!file)
    {
        AXLOGW("{}GameScene::printSceneNodes: can't print for \"{}\"\n", path);
        return 0;
    }
    gameScenePrintNodes(file, this);
    // The stream must be closed before text and size are read: open_memstream only brings them up
    // to date on a flush or close. The buffer then belongs to this method, which frees it after
    // the save.
    std::fclose(file);
    // A failed save says so in the writer's one line.
    FileUtils::writeBinaryToFile(text, size, path);
    std::free(text);
    return 0;
}

void GameScene::setBoundNode(Node* node)
{
    // The new node is retained before the old one is released. Binding the same node again would
    // otherwise destroy it if this scene held the last reference.
    if (node)
        node->retain();
    if (_boundNode)
        _boundNode->release();
    _boundNode = node;
}

// Needs a bound node and an empty _sceneCamera, since the pointer is overwritten without a
// release. The reference taken here is given back by refreshSceneCamera, resetSceneCamera or the
// destructor.
void GameScene::attachSceneCamera(Camera* camera)
{
    camera->retain();
    _sceneCamera = camera;
    _boundNode->addChild(camera);
    camera->setCameraFlag(kSceneCameraFlag);
}

void GameScene::makeOrthographicCamera(const Size& size, float nearPlane, float farPlane)
{
    Camera* camera = Camera::createOrthographic(size.width, size.height, nearPlane, farPlane);
    if (!camera)
        return;
    // For a size of 1280 by 720 this gives (-616, -376): half the size back from the origin, then
    // 24 right and 16 down.
    camera->setPosition(24.0f - size.width / 2.0f, -size.height / 2.0f - 16.0f);
    _cameraSize = size;
    _viewRect.size = size;
    _perspective = 0;
    attachSceneCamera(camera);
}

void GameScene::makePerspectiveCamera(const Size& window, const Size& visible)
{
    const float zEye = Director::getInstance()->getZEye();
    // The far plane lies half a window height behind z = 0, at z = -360 for a height of 720.
    // Raising the camera through setCameraHeight moves that plane up with it, so more than 360
    // above the starting height clips z = 0 away.
    Camera* camera =
        Camera::createPerspective(60.0f, window.width / window.height, 10.0f, window.height / 2.0f + zEye);
    if (!camera)
        return;
    camera->setPosition3D(Vec3(window.width / 2.0f, window.height / 2.0f, zEye));
    // Aimed at the window centre before the sideways move below, so the camera keeps looking
    // straight down the z axis afterwards.
    camera->lookAt(Vec3(window.width / 2.0f, window.height / 2.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f));
    const Size& node = _boundNode->getContentSize();
    // With a 1280 by 720 window, an equal visible size and a bound node of zero size, this gives
    // (24, -16). Fractions are cut towards zero, which keeps the camera on whole units.
    camera->setPosition(
        std::trunc(camera->getPositionX() - visible.width / 2.0f + node.width / 2.0f + 24.0f),
        std::trunc(camera->getPositionY() - visible.height / 2.0f + node.height / 2.0f - 16.0f));
    // The reference height for scaling: SceneToUI and UIToScene compare the camera's current
    // height with it.
    _baseCameraHeight = camera->getPositionZ();
    _cameraSize = window;
    _viewRect.size = window;
    _perspective = 1;
    attachSceneCamera(camera);
}

void GameScene::bindSceneCamera(Node* node)
{
    // An existing camera wins, even when another node is passed. To bind elsewhere, call
    // resetSceneCamera first.
    if (_sceneCamera)
        return;
    if (!node)
    {
        AXLOGW("{}GameScene::bindSceneCamera: no node\n");
        return;
    }
    setBoundNode(node);
    Director* director = Director::getInstance();
    if (WinConfig::getGamePlatform())
        makeOrthographicCamera(gameSceneFirstUsable(gameSceneFrameSize(), director->getWinSize()), -1024.0f,
                               1024.0f);
    else
        makePerspectiveCamera(director->getWinSize(), director->getVisibleSize());
    // Called for its side effect of caching the default camera in _uiCamera.
    getUICamera();
}

void GameScene::detachCamera(Camera* camera)
{
    // Comes before the removal, which may drop the last reference and destroy the camera. A caller
    // that still needs the camera must hold its own reference.
    camera->setScene(nullptr);
    camera->removeFromParent();
}

void GameScene::refreshSceneCamera()
{
    if (!_boundNode)
        return;
    Director* director = Director::getInstance();
    const Size size = gameSceneFirstUsable(director->getWinSize(), gameSceneFrameSize());
    Size visible = director->getVisibleSize();
    if (!gameSceneSizeUsable(visible))
        visible = size;
    // Differences under half a unit keep the camera: 1280.4 against 1280 changes nothing, while
    // 1281 rebuilds it.
    if (std::fabs(size.width - _cameraSize.width) < 0.5f &&
        std::fabs(size.height - _cameraSize.height) < 0.5f)
        return;

    // A perspective camera is rebuilt as perspective whatever the platform setting says now.
    const bool wasPerspective = _perspective != 0;
    if (Camera* old = _sceneCamera)
    {
        _sceneCamera = nullptr;
        detachCamera(old);
        old->release();
    }
    // A copy, because detaching a camera changes the scene's own list during the loop.
    const std::vector<Camera*> cameras = getCameras();
    for (Camera* camera : cameras)
        if (camera->getCameraFlag() == kSceneCameraFlag)
            detachCamera(camera);

    if (wasPerspective || !WinConfig::getGamePlatform())
        makePerspectiveCamera(size, visible);
    else
        makeOrthographicCamera(size, -2048.0f, 2048.0f);
    // A new camera doesn't know the gray state, so it is passed on from _gray. The pointer is null
    // here if creation failed.
    if (_sceneCamera)
        _sceneCamera->setGray(_gray != 0);
}

// Without remove, the camera stays in the node tree and only this scene's hold on it ends. Either
// way bindSceneCamera can then make a new one.
void GameScene::resetSceneCamera(bool remove)
{
    if (Camera* camera = _sceneCamera)
    {
        _sceneCamera = nullptr;
        if (remove)
            camera->removeFromParent();
        camera->release();
    }
    setBoundNode(nullptr);
}

Camera* GameScene::getUICamera()
{
    if (!_uiCamera)
        _uiCamera = getDefaultCamera();
    return _uiCamera;
}

void GameScene::setCameraHeight(float height)
{
    // Ignored for an orthographic camera, where distance doesn't change the apparent size.
    if (_sceneCamera && _sceneCamera->getType() == Camera::Type::PERSPECTIVE)
        _sceneCamera->setPositionZ(height);
}

void GameScene::sceneGray(bool gray)
{
    _gray = gray ? 1 : 0;
    if (_sceneCamera)
        _sceneCamera->setGray(gray);
}

Vec2 GameScene::getWorldScale()
{
    if (!_sceneCamera)
        return Vec2(1.0f, 1.0f);
    const Size& window = Director::getInstance()->getWinSize();
    const Vec2 p1 = _sceneCamera->projectGL(Vec3(window.width, window.height, 0.0f));
    const Vec2 p0 = _sceneCamera->projectGL(Vec3(0.0f, 0.0f, 0.0f));
    // The window size divided by the screen span of a window-sized area at z = 0. If 1280 world
    // units cover 640 pixels, the result is 2, so it grows as the world looks smaller.
    return Vec2(window.width / (p1.x - p0.x), window.height / (p1.y - p0.y));
}

Vec2 GameScene::SceneToUIPos(const Vec2& point)
{
    if (!_sceneCamera)
    {
        AXLOGW("{}GameScene::SceneToUIPos: no scene camera for ({}, {})\n", point.x, point.y);
        return Vec2(0.0f, 0.0f);
    }
    const Size& window = Director::getInstance()->getWinSize();
    const GameSceneMatrix transform = gameSceneViewProjection(*_sceneCamera);
    double clip[4];
    gameSceneTransform(transform, {point.x, point.y, 0.0, 1.0}, clip);
    // Dividing by clip[3] gives -1 to 1 across the window, which is mapped to 0 to the window
    // size: 0.5 on a width of 1280 becomes 960.
    return Vec2(static_cast<float>((clip[0] / clip[3] + 1.0) * 0.5 * window.width),
                static_cast<float>((clip[1] / clip[3] + 1.0) * 0.5 * window.height));
}

Vec2 GameScene::UIToScenePos(const Vec2& point)
{
    if (!_sceneCamera)
        return Vec2(0.0f, 0.0f);
    const Size& window = Director::getInstance()->getWinSize();
    const GameSceneMatrix transform = gameSceneViewProjection(*_sceneCamera);
    GameSceneMatrix inverse{};
    if (!gameSceneInvert(transform, inverse))
        return Vec2(0.0f, 0.0f);
    // The depth of the world plane z = 0 at the origin.
    const double device[4] = {2.0 * point.x / window.width - 1.0, 2.0 * point.y / window.height - 1.0,
                              transform.m[14] / transform.m[15], 1.0};
    double world[4];
    gameSceneTransform(inverse, device, world);
    return Vec2(static_cast<float>(world[0] / world[3]), static_cast<float>(world[1] / world[3]));
}

// Moves a node from the scene camera to the UI camera while keeping its place and apparent size. A
// node that already has the UI mask is left alone, so a repeated call doesn't convert twice. The
// position is taken as a scene point, with no regard to the parent's transform.
void GameScene::SceneToUI(Node* node)
{
    if (!node || node == _boundNode || node->getCameraMask() == kUICameraMask || !_sceneCamera)
        return;
    // An ancestor of the bound node is refused: the recursive mask change would carry the bound
    // node and all below it into the UI.
    for (Node* above = _boundNode ? _boundNode->getParent() : nullptr; above; above = above->getParent())
        if (above == node)
            return;
    setCameraMaskRecursively(node, kUICameraMask);
    node->setPosition(SceneToUIPos(node->getPosition()));
    // With a base height of 600 and the camera at 1200, a node of scale 1 becomes 0.5, the size it
    // appeared at. UIToScene applies the inverse factor, 2. An orthographic camera needs no such
    // correction.
    if (_perspective)
        node->setScale(
            static_cast<float>(node->getScale() * _baseCameraHeight / _sceneCamera->getPositionZ()));
}

void GameScene::UIToScene(Node* node)
{
    if (!node || node == _boundNode || node->getCameraMask() == kSceneCameraMask || !_sceneCamera)
        return;
    setCameraMaskRecursively(node, kSceneCameraMask);
    node->setPosition(UIToScenePos(node->getPosition()));
    if (_perspective)
        node->setScale(
            static_cast<float>(node->getScale() * _sceneCamera->getPositionZ() / _baseCameraHeight));
}

void GameScene::SetViewRect(const Rect& rect)
{
    // For values of 1 and above, neighbouring floats are at least FLT_EPSILON apart, so there this
    // amounts to an exact comparison.
    const auto differs = [](float a, float b) { return std::fabs(a - b) >= FLT_EPSILON; };
    if (differs(rect.origin.x, _viewRect.origin.x) || differs(rect.origin.y, _viewRect.origin.y) ||
        differs(rect.size.width, _viewRect.size.width) || differs(rect.size.height, _viewRect.size.height))
        _viewRect = rect;
}

} // namespace ax
