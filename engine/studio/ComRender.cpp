/*
 * Turns a scene-file entry into a render node and hangs that node under the component's owner.
 * serialize reads the entry through ComponentEntry, then picks a factory by resource type, class
 * name and file extension, and hands the result to setNode, which holds the reference. Attaching
 * happens later, when the component is entered or added, so serialize needs no owner. Armatures
 * take a longer path: their configuration is loaded first and then searched for the name to build.
 */
#include "engine/studio/ComRender.h"

#include "engine/2d/FastTMXTiledMap.h"
#include "engine/2d/Node.h"
#include "engine/2d/ParticleSystemQuad.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/FileUtils.h"
#include "engine/base/JsonReader.h"
#include "engine/base/Log.h"
#include "engine/studio/Armature.h"
#include "engine/studio/ArmatureAnimation.h"
#include "engine/studio/ArmatureDataManager.h"
#include "engine/studio/AxonLoader.h"
#include "engine/studio/ComponentEntry.h"
#include "engine/studio/ComponentSource.h"
#include "engine/studio/DictionaryHelper.h"
#include "engine/studio/DisplayFactory.h"
#include "engine/studio/GUIReader.h"
#include "engine/ui/Widget.h"

#include <rapidjson/document.h>

#include <optional>
#include <string>

namespace axstudio
{

namespace
{

// The armature of that name from the configuration just loaded, playing the entry's action; none
// once the scene load under way has built all the armatures it may.
ax::Node* comRenderArmature(const std::string& filePath, const char* armatureName,
                            const std::optional<std::string>& actionName, std::string_view componentName)
{
    // The configuration is registered first because the armature is then created by name alone.
    // This happens even when the charge below is refused.
    ArmatureDataManager::getInstance()->addArmatureFileInfo(filePath);
    const std::string_view name = armatureName != nullptr ? armatureName : "";
    // Charged before anything is built, so a refused armature is never created.
    if (!DisplayFactory::chargeLoadArmature(name, componentName))
        return nullptr;
    Armature* armature = Armature::create(name);
    if (armature == nullptr)
        return nullptr;
    // Without an action name the armature is still returned, with no action started here.
    if (actionName && armature->getAnimation() != nullptr)
        armature->getAnimation()->play(*actionName, -1, -1);
    return armature;
}

} // namespace

ComRender* ComRender::create()
{
    auto* component = new ComRender();
    if (component->init())
    {
        component->autorelease();
        return component;
    }
    delete component;
    return nullptr;
}

ComRender* ComRender::create(ax::Node* node, std::string_view name)
{
    auto* component = new ComRender();
    if (component->init())
    {
        component->setNode(node);
        // Replaces the default name set by the constructor.
        component->_name = name;
        component->autorelease();
        return component;
    }
    delete component;
    return nullptr;
}

ax::Object* ComRender::createInstance()
{
    return create();
}

ComRender::ComRender()
{
    _name = kComponentName;
}

ComRender::~ComRender()
{
    if (_render != nullptr)
        _render->release();
}

void ComRender::setNode(ax::Node* node)
{
    // The new node is retained before the old one is released, so setting the same node again is
    // harmless: a count of 1 goes to 2 and back to 1, where the other order would reach 0 and
    // destroy it.
    if (node != nullptr)
        node->retain();
    if (_render != nullptr)
        _render->release();
    _render = node;
}

void ComRender::attachToOwner()
{
    // Both enter and add lead here. Whichever comes second finds the parent already set and does
    // not add the node again.
    if (_owner != nullptr && _render != nullptr && _render->getParent() == nullptr)
        _owner->addChild(_render);
}

void ComRender::onEnter()
{
    attachToOwner();
}

void ComRender::onAdd()
{
    attachToOwner();
}

bool ComRender::serialize(void* data)
{
    const auto* source = static_cast<const ComponentSource*>(data);
    // In a binary entry the file data is the member at position 4; a JSON entry is read by key and
    // ignores the number.
    const auto entry = ComponentEntry::read(source, 4);
    if (!entry || (!entry->path && !entry->plistFile))
        return false;
    // The name is taken before a node is made, so a false return further down leaves the component
    // renamed but still holding its earlier render node.
    setName(entry->componentName());
    ax::FileUtils* files = ax::FileUtils::getInstance();
    const std::string& className = entry->className;
    ax::Node* made = nullptr;

    if (entry->resourceType == 0)
    {
        // An entry without a path gives an empty string here; it matches none of the extensions
        // below, so no node is made.
        const std::string filePath = entry->path ? files->fullPathForFilename(*entry->path) : std::string();
        if (className == "AXSprite")
        {
            if (filePath.find(".png") != std::string::npos || filePath.find(".pvr.ccz") != std::string::npos)
                made = ax::Sprite::create(filePath);
        }
        else if (className == "AXTMXTiledMap")
        {
            if (filePath.find(".tmx") != std::string::npos)
                made = ax::FastTMXTiledMap::create(filePath);
        }
        else if (className == "AXParticleSystemQuad")
        {
            if (filePath.find(".plist") != std::string::npos)
            {
                made = ax::ParticleSystemQuad::create(filePath);
                if (made != nullptr)
                    made->setPosition(0.0f, 0.0f);
            }
        }
        else if (className == "AXArmature")
        {
            const std::string extension = ax::FileUtils::getPathExtension(filePath);
            std::optional<std::string> actionName;
            // The binary form keeps the action name at position 6, and an entry too short for that
            // yields none. An entry not marked binary was read from jsonValue, so that pointer is
            // set in the other branch.
            if (entry->binary)
                actionName = ComponentEntry::binaryText(*source, 6);
            else if (const char* action = DictionaryHelper::getInstance()->getStringValue(
                         *source->jsonValue, "selectedactionname"))
                actionName = std::string(action);
            if (extension == ".json" || extension == ".exportjson")
            {
                const std::string text = files->getStringFromFile(filePath);
                ax::JsonDocument doc;
                if (const ax::JsonReadResult read = ax::readJson(doc, text); !read.ok())
                {
                    AXLOGW("{}read json file[{}] error!\n\n", filePath);
                    return false;
                }
                // Only element 0 of armature_data supplies the name to build, however many
                // armatures the file holds.
                const ax::JsonValue& first =
                    DictionaryHelper::getInstance()->getSubDictionary(doc, "armature_data", 0);
                made = comRenderArmature(filePath,
                                         DictionaryHelper::getInstance()->getStringValue(first, "name"),
                                         actionName, _name);
            }
            else if (extension == ".csb")
            {
                const ax::Data bytes = files->getDataFromFile(files->fullPathForFilename(filePath));
                if (bytes.isNull())
                    return false;
                // The bytes and the loader both stay in scope until the armature is built, because
                // the name passed on is a pointer obtained through them.
                AxonLoader loader;
                stExpAxonNode* root = nullptr;
                if (loader.attachBuffer(bytes.getBytes(), bytes.getSize()))
                    root = loader.getRootNode();
                // The node kinds use rapidjson's type numbers, so an object here is kObjectType. A
                // refused buffer leaves root null and ends in false through the check on made.
                if (root != nullptr && root->getType(&loader) == rapidjson::kObjectType)
                {
                    stExpAxonNode* members = root->getChildArray(&loader);
                    for (int i = 0; i < root->getChildCount(); ++i)
                    {
                        stExpAxonNode& member = members[i];
                        // The child count is tested before element 0 is touched, so an empty
                        // armature_data is passed over.
                        if (std::string_view(member.getName(&loader)) != "armature_data" ||
                            member.getChildCount() < 1)
                            continue;
                        stExpAxonNode& element = member.getChildArray(&loader)[0];
                        stExpAxonNode* fields = element.getChildArray(&loader);
                        for (int j = 0; j < element.getChildCount(); ++j)
                        {
                            if (std::string_view(fields[j].getName(&loader)) != "name")
                                continue;
                            // A later success replaces an earlier one, while a null result, such
                            // as a refused charge, keeps the armature already made.
                            if (ax::Node* armature = comRenderArmature(filePath, fields[j].getValue(&loader),
                                                                       actionName, _name))
                                made = armature;
                        }
                    }
                }
            }
            else
            {
                return false;
            }
        }
        else if (className == "GUIComponent")
        {
            const std::string extension = ax::FileUtils::getPathExtension(filePath);
            if (extension == ".json" || extension == ".exportjson")
                made = GUIReader::getInstance()->widgetFromJsonFile(filePath);
            else if (extension == ".csb")
                made = GUIReader::getInstance()->widgetFromBinaryFile(filePath);
        }
        else
        {
            return false;
        }
    }
    else if (entry->resourceType == 1)
    {
        // A sheet frame can only become a sprite, and it needs the sheet's plist; other classes
        // are refused.
        if (className != "AXSprite" || !entry->plistFile)
            return false;
        const std::string plistPath = files->fullPathForFilename(*entry->plistFile);
        const size_t at = plistPath.find(".plist");
        if (at == std::string::npos)
            return false;
        // The texture is expected beside the plist under the same stem: "ui/hero.plist" is cut to
        // "ui/hero" and gives "ui/hero.png".
        const std::string texturePath = plistPath.substr(0, at) + ".png";
        // The frames must be in the cache before the sprite is created, because it is looked up
        // there by frame name.
        ax::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(plistPath, texturePath);
        // The path names a frame of the sheet, not a file: it is used as read.
        made = ax::Sprite::createWithSpriteFrameName(entry->path ? *entry->path : std::string());
    }
    else
    {
        return false;
    }

    // Reached by the class branches that found no fitting file or whose factory returned null; the
    // previous render node is left alone.
    if (made == nullptr)
        return false;
    setNode(made);
    return true;
}

} // namespace axstudio
