/*
 * Requests an image for each atlas name the texture cache lacks and tells the callback how the
 * batch went. CheckRes fills _pending; onImageReady takes images out again, and the one that
 * empties the list leads to finish(true), while a failure empties it at once and leads to
 * finish(false). The names stay after the report, so a later CheckRes tests the same set again.
 */
#include "game/world/VKPlistImageGroup.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/base/ScriptEngineProtocol.h"
#include "engine/renderer/TextureCache.h"
#include "game/world/VKPlistImage.h"

#include <algorithm>

namespace
{

// An image the group lets go of may live on a while (autoreleased, or inside its own
// dispatch): it must not reach the group again.
void plistGroupDrop(VKPlistImage* image)
{
    image->SetReadyCall(nullptr);
    image->SetErrorCall(nullptr);
    // Gives back the reference CheckRes took with retain.
    image->release();
}

} // namespace

VKPlistImageGroup::~VKPlistImageGroup()
{
    if (_luaHandler != -1)
    {
        if (ax::ScriptEngineProtocol* engine = ax::ScriptEngineManager::getInstance()->getScriptEngine())
            engine->removeScriptHandler(_luaHandler);
        _luaHandler = -1;
    }
    std::vector<VKPlistImage*> pending;
    pending.swap(_pending);
    for (VKPlistImage* image : pending)
        plistGroupDrop(image);
}

VKPlistImageGroup* VKPlistImageGroup::create(Callback callback)
{
    auto* group = new VKPlistImageGroup();
    group->init(std::move(callback));
    // The pool now owns the creation reference, so a caller that keeps the group must retain it or
    // add it to a parent.
    group->autorelease();
    return group;
}

bool VKPlistImageGroup::init(Callback callback)
{
    _callback = std::move(callback);
    return true;
}

bool VKPlistImageGroup::AddPlistFile(const std::string& name)
{
    if (name.empty())
    {
        AXLOGW("{}VKPlistImageGroup::AddPlistFile: an empty atlas name is refused\n");
        return false;
    }
    _names.insert(name);
    return true;
}

bool VKPlistImageGroup::Clear()
{
    if (_loading)
        return false;
    _names.clear();
    return true;
}

bool VKPlistImageGroup::CheckRes()
{
    // The handlers may end this group's last reference from inside an image's LoadResource.
    retain();
    // A copy, because a callback run inside LoadResource may change _names while the loop is still
    // walking them.
    const std::set<std::string> names = _names;
    _loading = true;
    bool allPresent = true;
    ax::TextureCache* textures = ax::Director::getInstance()->getTextureCache();
    for (const std::string& name : names)
    {
        if (textures && textures->getTextureForKey(name))
            continue;
        VKPlistImage* image = VKPlistImage::create(name);
        if (!image)
            continue;
        image->retain();
        // Listed before LoadResource, since a request that fails inside that call must find the
        // image here to drop it.
        _pending.push_back(image);
        image->SetReadyCall([this](ax::Object* object, const std::string& objectName)
                            { onImageReady(object, objectName); });
        image->SetErrorCall([this](ax::Object* object, const std::string& objectName)
                            { onImageError(object, objectName); });
        image->LoadResource();
        allPresent = false;
    }
    if (allPresent)
        finish(true);
    release();
    return allPresent;
}

void VKPlistImageGroup::onImageReady(ax::Object* object, const std::string&)
{
    const auto found = std::find(_pending.begin(), _pending.end(), object);
    if (found != _pending.end())
    {
        VKPlistImage* image = *found;
        _pending.erase(found);
        plistGroupDrop(image);
    }
    // With two images pending, the first one ready leaves one and reports nothing; the second
    // leaves none and reports.
    if (_pending.empty())
        finish(true);
}

void VKPlistImageGroup::onImageError(ax::Object*, const std::string&)
{
    std::vector<VKPlistImage*> pending;
    pending.swap(_pending);
    for (VKPlistImage* image : pending)
        plistGroupDrop(image);
    finish(false);
}

void VKPlistImageGroup::finish(bool ok)
{
    // Cleared before the call, so that the callback can use Clear, which refuses while loading.
    // _data is read only now, so a SetData made during loading still counts.
    _loading = false;
    // A copy: the callback may replace itself.
    if (Callback call = _callback)
        call(ok, _data);
}
