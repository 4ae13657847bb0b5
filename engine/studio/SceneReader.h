#pragma once

#include "engine/base/RefPtr.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/base/JsonReader.h"

namespace ax
{
class Component;
class Node;
class Object;
} // namespace ax

namespace axstudio
{

class AxonLoader;
class ComRender;
struct stExpAxonNode;

// What a game object's node is when the object has a render component: a plain node that
// carries the component, or (any non-zero value) the render node itself.
enum AttachComponentType : int32_t
{
    ATTACH_EMPTY_NODE = 0,
    ATTACH_RENDER_NODE = 1,
};

// Turns a scene file of the scene editor (".json", or its binary twin ".csb") into a tree of
// nodes, the game objects, with their components, and hands the scene's triggers to the
// trigger manager.
//
// - One instance through `getInstance`; `destroyInstance` also destroys the JSON helper and
//   the trigger manager, in that order, before the reader.
// - The tree comes back autoreleased and belongs to whoever keeps it; the reader holds one
//   reference to its root for `getNodeByTag` until the next load or its own end, so a tree
//   that its caller dropped is never searched after it is freed. Trees of earlier loads are
//   independent of later ones.
// - The component callback, when set, hears every component element read, in file order.
// - Game objects nested deeper than `kMaxGameObjectDepth` are left out, with one log line.
// - Main thread only.
class SceneReader
{
public:
    using ComponentCallback = std::function<void(ax::Object*, void*)>;

    // Far deeper than an editor's scenes; keeps a hostile file from exhausting the stack.
    static constexpr int kMaxGameObjectDepth = 128;

    static SceneReader* getInstance();
    static void destroyInstance();
    static const char* sceneReaderVersion();

    virtual ~SceneReader();

    // Null on failure.
    ax::Node* createNodeWithSceneFile(std::string_view fileName,
                                      AttachComponentType attachComponent = ATTACH_EMPTY_NODE);
    // An empty callable clears the callback.
    void setTarget(const ComponentCallback& selector) { _componentCallback = selector; }
    // The root, else the first node of that tag in pre-order; null without a root or a match.
    ax::Node* getNodeByTag(int tag);
    AttachComponentType getAttachComponentType() const { return _attachComponentType; }

private:
    SceneReader();
    SceneReader(const SceneReader&) = delete;
    SceneReader& operator=(const SceneReader&) = delete;

    ax::Node* createGameObject(const ax::JsonValue& object, ax::Node* parent,
                               AttachComponentType attachComponent, int depth);
    ax::Node* createGameObject(AxonLoader* loader, stExpAxonNode* object, ax::Node* parent,
                               AttachComponentType attachComponent, int depth);
    // The game object's node under the parent: with a non-zero attach type the render
    // component's node (the component is dropped), else a new node that carries the render
    // component after the others.
    ax::Node* attachGameObject(ax::Node* parent, ComRender* render, AttachComponentType attachComponent,
                               std::vector<ax::Component*>& components);
    // The elements of a binary "components" array, in order, each heard by the callback; a
    // render component that read comes back in `render` (a later one replacing an earlier one).
    void readBinaryComponents(AxonLoader* loader, stExpAxonNode& array,
                              std::vector<ax::Component*>& components, ComRender*& render);
    void applyNodeProperties(const ax::JsonValue& object, ax::Node* node);
    void applyNodeProperties(AxonLoader* loader, stExpAxonNode* members, int count, ax::Node* node);
    bool readJsonFile(std::string_view fileName, ax::JsonDocument& doc);
    ax::Component* createComponentByName(std::string_view className);
    // The registry class of a legacy component class name; empty for a name it does not know.
    std::string_view mapComponentClassName(std::string_view name);
    ax::Node* findNodeByTag(ax::Node* parent, int tag);
    bool withinDepth(int depth);

    ComponentCallback _componentCallback;
    ax::RefPtr<ax::Node> _node;
    AttachComponentType _attachComponentType = ATTACH_EMPTY_NODE;
    // The file being read and whether its depth bound was already reported.
    std::string_view _fileName;
    bool _depthReported = false;
};

} // namespace axstudio
