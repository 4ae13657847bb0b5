/*
 * Loads a scene file into a node tree along one of two paths chosen by extension: a parsed JSON
 * document, or an `AxonLoader` over the bytes of the binary form. For a game object below the root
 * both keep one order: read the components, choose the node and put it under its parent, apply the
 * properties, add the remaining components, then recurse into the children one level deeper.
 * Triggers are parsed once the tree is complete. The root stays referenced in `_node`, which tag
 * searches use until the next load replaces it.
 */
#include "engine/studio/SceneReader.h"

#include "engine/2d/Component.h"
#include "engine/2d/Node.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Utils.h"
#include "engine/renderer/ImageLoadBudget.h"
#include "engine/studio/AxonLoader.h"
#include "engine/studio/ComAttribute.h"
#include "engine/studio/ComAudio.h"
#include "engine/studio/ComController.h"
#include "engine/studio/ComRender.h"
#include "engine/studio/ComponentSource.h"
#include "engine/studio/DataReaderHelper.h"
#include "engine/studio/DictionaryHelper.h"
#include "engine/studio/DisplayFactory.h"
#include "engine/studio/ObjectFactory.h"
#include "engine/studio/TriggerMng.h"

#include <rapidjson/document.h>

#include <string>
#include <vector>

namespace axstudio
{

namespace
{

SceneReader* sceneReaderInstance = nullptr;

// Member positions of the binary form.
constexpr int kRootGameObjects = 11;
// The root and a nested object keep their arrays at different positions: components are at 15 here
// but at 13 in an object, so the two sets of constants can't be exchanged.
constexpr int kRootComponents = 15;
constexpr int kObjectClassName = 1;
constexpr int kObjectGameObjects = 12;
constexpr int kObjectComponents = 13;
constexpr int kComponentClassName = 1;

// The bound is tested before the name, so a short member list is never indexed past its end: with
// 10 members, asking for position 13 is false without a read.
bool sceneMemberNamed(AxonLoader* loader, stExpAxonNode* members, int count, int position,
                      std::string_view name)
{
    return position < count && std::string_view(members[position].getName(loader)) == name;
}

} // namespace

// The first call also runs the constructor, which registers the component creators with the object
// factory.
SceneReader* SceneReader::getInstance()
{
    if (sceneReaderInstance == nullptr)
        sceneReaderInstance = new SceneReader();
    return sceneReaderInstance;
}

void SceneReader::destroyInstance()
{
    // The armature reader's worker decodes JSON through the dictionary helper.
    DataReaderHelper::joinLoadThread();
    DictionaryHelper::destroyInstance();
    TriggerMng::destroyInstance();
    // Drops the reader's reference to the last root as well; a tree that nobody else holds ends
    // here.
    delete sceneReaderInstance;
    sceneReaderInstance = nullptr;
}

const char* SceneReader::sceneReaderVersion()
{
    return "1.0.0.0";
}

SceneReader::SceneReader()
{
    // The factory keeps a name's first creator: these change nothing after the engine's list.
    ax::ObjectFactory::CreatorInfo("ComAttribute", &ComAttribute::createInstance);
    // The four registered names must stay equal to the ones `mapComponentClassName` returns for
    // components, since those are what the factory is asked for.
    ax::ObjectFactory::CreatorInfo("ComRender", &ComRender::createInstance);
    ax::ObjectFactory::CreatorInfo("ComAudio", &ComAudio::createInstance);
    ax::ObjectFactory::CreatorInfo("ComController", &ComController::createInstance);
}

SceneReader::~SceneReader() = default;

ax::Node* SceneReader::createNodeWithSceneFile(std::string_view fileName, AttachComponentType attachComponent)
{
    const std::string extension = ax::FileUtils::getPathExtension(fileName);
    // The previous root is released before anything is read, so after a failed load `getNodeByTag`
    // finds no root rather than the old scene.
    _node = nullptr;
    // A view, not a copy: the caller's characters must stay valid during the load, because
    // `withinDepth` logs the name from here.
    _fileName = fileName;
    _depthReported = false;
    ax::FileUtils* files = ax::FileUtils::getInstance();
    // The armatures of every render component of the scene share one budget, and so do the
    // images they decode.
    const DisplayFactory::LoadBudget armatures;
    // Neither budget object is named again; what counts is their lifetime, from here to the
    // return, which covers both file forms.
    const ax::ImageLoadBudget images;

    if (extension == ".json")
    {
        ax::JsonDocument doc;
        if (!readJsonFile(fileName, doc))
            return nullptr;
        // The root has no parent and depth 0. It comes back null when its class is not "AXNode";
        // the triggers are parsed even then.
        _node = ax::RefPtr<ax::Node>(createGameObject(doc, nullptr, attachComponent, 0));
        TriggerMng::getInstance()->parse(doc, fileName);
        return _node.get();
    }
    if (extension == ".csb")
    {
        // Declared before the loader and therefore destroyed after it, so the buffer outlives the
        // loader and the names and values read through it.
        const ax::Data bytes = files->getDataFromFile(files->fullPathForFilename(fileName));
        if (bytes.isNull())
        {
            AXLOGW("{}SceneReader::createNodeWithSceneFile: \"{}\" has no data\n", fileName);
            return nullptr;
        }
        AxonLoader loader;
        if (!loader.attachBuffer(bytes.getBytes(), bytes.getSize()))
            return nullptr;
        stExpAxonNode* root = loader.getRootNode();
        if (root == nullptr || root->getType(&loader) != rapidjson::kObjectType || root->getChildCount() < 1)
        {
            AXLOGW("{}SceneReader::createNodeWithSceneFile: the root of \"{}\" is no object with members\n",
                   fileName);
            return nullptr;
        }
        const int count = root->getChildCount();
        stExpAxonNode* members = root->getChildArray(&loader);
        ax::Node* node = ax::Node::create();

        std::vector<ax::Component*> components;
        // Position 15 needs at least 16 members; a shorter root, or another name at that place,
        // simply has no components.
        if (sceneMemberNamed(&loader, members, count, kRootComponents, "components"))
        {
            // A render component of the root is never attached.
            ComRender* render = nullptr;
            // The callback still hears such a component, because it is called from within this
            // reading.
            readBinaryComponents(&loader, members[kRootComponents], components, render);
        }
        applyNodeProperties(&loader, members, count, node);
        for (ax::Component* component : components)
            node->addComponent(component);
        if (kRootGameObjects < count)
        {
            stExpAxonNode& array = members[kRootGameObjects];
            stExpAxonNode* elements = array.getChildArray(&loader);
            // The root did not pass through `createGameObject`, so its children start at depth 1,
            // the same depth that the children of a JSON root get. The result can be ignored: a
            // node that is made is already under its parent.
            for (int i = 0; i < array.getChildCount(); ++i)
                createGameObject(&loader, &elements[i], node, attachComponent, 1);
        }
        _node = ax::RefPtr<ax::Node>(node);
        TriggerMng::getInstance()->parse(&loader, members, count, fileName);
        return _node.get();
    }
    AXLOGW("{}read file [{}] error!\n\n", fileName);
    return nullptr;
}

// Has no test of its own for an unreadable file: whatever text arrives goes to the parser, and a
// refusal is logged with the parser's reason.
bool SceneReader::readJsonFile(std::string_view fileName, ax::JsonDocument& doc)
{
    ax::FileUtils* files = ax::FileUtils::getInstance();
    const std::string text = files->getStringFromFile(files->fullPathForFilename(fileName));
    if (const ax::JsonReadResult read = ax::readJson(doc, text); !read.ok())
    {
        AXLOGW("{}SceneReader::createNodeWithSceneFile: \"{}\" is no JSON document ({})\n", fileName,
               read.reason());
        return false;
    }
    return true;
}

// Depth 128 passes and 129 is refused, which allows 129 levels counting a JSON root at 0. Refusing
// an object also drops everything below it, as its children are read only from its own call. The
// first refusal of a load is logged, later ones are silent.
bool SceneReader::withinDepth(int depth)
{
    if (depth <= kMaxGameObjectDepth)
        return true;
    if (!_depthReported)
    {
        _depthReported = true;
        AXLOGW("{}SceneReader::createNodeWithSceneFile: \"{}\" nests game objects deeper than {} levels; the "
               "deeper ones are left out\n",
               _fileName, kMaxGameObjectDepth);
    }
    return false;
}

// An object of another class or beyond the depth bound gives null before its components are read,
// so the parent is untouched and the callback hears nothing of it. The class is tested first, so a
// foreign object at depth 129 does not cause the depth warning.
ax::Node* SceneReader::createGameObject(const ax::JsonValue& object, ax::Node* parent,
                                        AttachComponentType attachComponent, int depth)
{
    DictionaryHelper* helper = DictionaryHelper::getInstance();
    const char* className = helper->getStringValue(object, "classname");
    if (className == nullptr || std::string_view(className) != "AXNode")
        return nullptr;
    if (!withinDepth(depth))
        return nullptr;

    // Only a root gets its node at once. For a child the render component may supply the node, so
    // the choice waits until the components are read.
    ax::Node* node = parent == nullptr ? ax::Node::create() : nullptr;
    std::vector<ax::Component*> components;
    ComRender* render = nullptr;
    const ax::JsonValue& componentArray = helper->getSubDictionary(object, "components");
    if (componentArray.IsArray())
    {
        for (const ax::JsonValue& element : componentArray.GetArray())
        {
            // A null element ends the list rather than being skipped: in [a, null, b] the last one
            // is never read.
            if (element.IsNull())
                break;
            const char* name = helper->getStringValue(element, "classname");
            ax::Component* component = name != nullptr ? createComponentByName(name) : nullptr;
            if (component != nullptr)
            {
                ComponentSource source;
                source.jsonValue = &element;
                if (component->serialize(&source))
                {
                    // Kept apart from the others because it may decide which node the game object
                    // gets; a later render component replaces an earlier one.
                    if (auto* asRender = dynamic_cast<ComRender*>(component))
                        render = asRender;
                    else
                        components.push_back(component);
                }
            }
            // Also called for elements that give nothing to attach: the component is null for an
            // unknown class name, while one whose `serialize` failed is still passed. The second
            // argument is null in this form; the binary form passes its source there.
            if (_componentCallback)
                _componentCallback(component, nullptr);
        }
    }

    // A root skips this step: its node exists already, and a render component it read stays
    // unattached, as in the binary form.
    if (parent != nullptr)
        node = attachGameObject(parent, render, attachComponent, components);

    applyNodeProperties(object, node);
    for (ax::Component* component : components)
        node->addComponent(component);

    const ax::JsonValue& children = helper->getSubDictionary(object, "gameobjects");
    if (children.IsArray())
    {
        for (const ax::JsonValue& child : children.GetArray())
        {
            if (child.IsNull())
                break;
            createGameObject(child, node, attachComponent, depth + 1);
        }
    }

    // Applied last, and only when present. A canvas of `_width` 960 and `_height` 640 gives a
    // content size of 960 by 640; a missing side counts as 0.
    const ax::JsonValue& canvas = helper->getSubDictionary(object, "CanvasSize");
    if (!canvas.IsNull())
        node->setContentSize(ax::Size(static_cast<float>(helper->getIntValue(canvas, "_width", 0)),
                                      static_cast<float>(helper->getIntValue(canvas, "_height", 0))));
    return node;
}

// The binary counterpart is called only for objects below the root, so `parent` must not be null.
ax::Node* SceneReader::createGameObject(AxonLoader* loader, stExpAxonNode* object, ax::Node* parent,
                                        AttachComponentType attachComponent, int depth)
{
    const int count = object->getChildCount();
    stExpAxonNode* members = object->getChildArray(loader);
    // The name check comes first because it also proves that position 1 exists before its value is
    // read.
    if (!sceneMemberNamed(loader, members, count, kObjectClassName, "classname") ||
        std::string_view(members[kObjectClassName].getValue(loader)) != "AXNode")
        return nullptr;
    if (!withinDepth(depth))
        return nullptr;

    std::vector<ax::Component*> components;
    ComRender* render = nullptr;
    if (sceneMemberNamed(loader, members, count, kObjectComponents, "components"))
        readBinaryComponents(loader, members[kObjectComponents], components, render);

    // May append the render component to `components`, so it has to run before the loop that adds
    // them to the node.
    ax::Node* node = attachGameObject(parent, render, attachComponent, components);

    applyNodeProperties(loader, members, count, node);
    for (ax::Component* component : components)
        node->addComponent(component);

    if (kObjectGameObjects < count)
    {
        stExpAxonNode& array = members[kObjectGameObjects];
        stExpAxonNode* elements = array.getChildArray(loader);
        for (int i = 0; i < array.getChildCount(); ++i)
            createGameObject(loader, &elements[i], node, attachComponent, depth + 1);
    }
    return node;
}

ax::Node* SceneReader::attachGameObject(ax::Node* parent, ComRender* render,
                                        AttachComponentType attachComponent,
                                        std::vector<ax::Component*>& components)
{
    ax::Node* node = nullptr;
    if (render != nullptr && attachComponent != ATTACH_EMPTY_NODE)
    {
        node = render->getNode();
        // Held across setNode: the render component's reference goes with it, the parent's stays.
        node->retain();
        render->setNode(nullptr);
        parent->addChild(node);
        // Balances the retain above; from here the parent's reference keeps the node alive.
        node->release();
    }
    else
    {
        node = ax::Node::create();
        if (render != nullptr)
            components.push_back(render);
        parent->addChild(node);
    }
    return node;
}

void SceneReader::readBinaryComponents(AxonLoader* loader, stExpAxonNode& array,
                                       std::vector<ax::Component*>& components, ComRender*& render)
{
    // One source is refilled for each element, so the pointer that the callback receives describes
    // its element only during that call.
    ComponentSource source;
    stExpAxonNode* elements = array.getChildArray(loader);
    for (int i = 0; i < array.getChildCount(); ++i)
    {
        // An element without fields is passed over without a callback, and reading goes on with
        // the next one, whereas a null element in JSON ends the list.
        const int fieldCount = elements[i].getChildCount();
        if (fieldCount == 0)
            continue;
        stExpAxonNode* fields = elements[i].getChildArray(loader);
        ax::Component* component = nullptr;
        if (sceneMemberNamed(loader, fields, fieldCount, kComponentClassName, "classname"))
            component = createComponentByName(fields[kComponentClassName].getValue(loader));
        // Filled before the component is tested, so the callback gets the element's fields even
        // when its class is unknown.
        source = {nullptr, fields, loader, fieldCount};
        if (component != nullptr)
        {
            // A component that fails to read is replaced by null, so here the callback sees the
            // same null as for an unknown class.
            if (!component->serialize(&source))
                component = nullptr;
            else if (auto* asRender = dynamic_cast<ComRender*>(component))
                render = asRender;
            else
                components.push_back(component);
        }
        if (_componentCallback)
            _componentCallback(component, &source);
    }
}

// Sets every property, using a default for a missing key: an object without "x" goes to 0 and one
// without "objecttag" gets tag -1. On a render node this overwrites the values it brought along.
void SceneReader::applyNodeProperties(const ax::JsonValue& object, ax::Node* node)
{
    DictionaryHelper* helper = DictionaryHelper::getInstance();
    node->setPosition(helper->getFloatValue(object, "x", 0.0f), helper->getFloatValue(object, "y", 0.0f));
    node->setVisible(helper->getIntValue(object, "visible", 1) != 0);
    node->setTag(helper->getIntValue(object, "objecttag", -1));
    node->setLocalZOrder(helper->getIntValue(object, "zorder", 0));
    node->setScaleX(helper->getFloatValue(object, "scalex", 1.0f));
    node->setScaleY(helper->getFloatValue(object, "scaley", 1.0f));
    node->setRotation(helper->getFloatValue(object, "rotation", 0.0f));
    node->setName(helper->getStringValue(object, "name", ""));
}

// Sets only the properties the file names, so a render node keeps its own value for the rest,
// unlike in the JSON form. Members are matched by name in file order: a repeated key leaves its
// last value, and other members, such as the component array, match no branch.
void SceneReader::applyNodeProperties(AxonLoader* loader, stExpAxonNode* members, int count, ax::Node* node)
{
    for (int i = 0; i < count; ++i)
    {
        const std::string_view key = members[i].getName(loader);
        const char* value = members[i].getValue(loader);
        if (key == "x")
            node->setPositionX(static_cast<float>(ax::utils::atof(value)));
        else if (key == "y")
            node->setPositionY(static_cast<float>(ax::utils::atof(value)));
        else if (key == "visible")
            node->setVisible(ax::utils::parseInteger(value) != 0);
        else if (key == "objecttag")
            node->setTag(ax::utils::parseInteger(value));
        else if (key == "zorder")
            node->setLocalZOrder(ax::utils::parseInteger(value));
        else if (key == "scalex")
            node->setScaleX(static_cast<float>(ax::utils::atof(value)));
        // Read with every digit, as the C library's atof reads it.
        else if (key == "scaley")
            node->setScaleY(static_cast<float>(ax::utils::strtod(value)));
        else if (key == "rotation")
            node->setRotation(static_cast<float>(ax::utils::atof(value)));
        else if (key == "name")
            node->setName(value);
    }
}

// Several legacy names share one class, so the result no longer tells a sprite from an armature;
// that difference remains only in the element handed to `serialize`.
std::string_view SceneReader::mapComponentClassName(std::string_view name)
{
    if (name == "AXSprite" || name == "AXTMXTiledMap" || name == "AXParticleSystemQuad" ||
        name == "AXArmature" || name == "GUIComponent")
        return "ComRender";
    if (name == "AXComAudio" || name == "AXBackgroundAudio")
        return "ComAudio";
    if (name == "AXComController")
        return "ComController";
    if (name == "AXComAttribute")
        return "ComAttribute";
    if (name == "AXScene")
        return "Scene";
    return {};
}

ax::Component* SceneReader::createComponentByName(std::string_view className)
{
    // Only legacy names pass: "AXComAudio" becomes "ComAudio", but "ComAudio" itself maps to
    // nothing and gives null without asking the factory.
    const std::string_view mapped = mapComponentClassName(className);
    if (mapped.empty())
        return nullptr;
    // The cast also turns a created object that is no component into null.
    return dynamic_cast<ax::Component*>(ax::ObjectFactory::getInstance()->createByName(mapped));
}

// Searches the tree as it is now, including nodes added since the load. When several nodes share a
// tag the first one wins, so -1 finds the first node that was left untagged.
ax::Node* SceneReader::getNodeByTag(int tag)
{
    if (!_node)
        return nullptr;
    if (_node->getTag() == tag)
        return _node.get();
    return findNodeByTag(_node.get(), tag);
}

// Pre-order with an explicit stack: render nodes bring subtrees of their own depth.
ax::Node* SceneReader::findNodeByTag(ax::Node* parent, int tag)
{
    // Children go in reversed so that the first one is at the back and is taken first. With
    // children A and B, and C under A, the stack runs B A, then B C, then B, which visits A, C, B.
    std::vector<ax::Node*> pending(parent->getChildren().rbegin(), parent->getChildren().rend());
    while (!pending.empty())
    {
        ax::Node* node = pending.back();
        pending.pop_back();
        if (node->getTag() == tag)
            return node;
        const auto& children = node->getChildren();
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return nullptr;
}

} // namespace axstudio
