/*
 * Turns a resource name into requests to VKResourceMgr, and the hub's messages back into state
 * changes and handler calls. SetResource comes first: it stores the name and kind that
 * LoadResource sends and OnMessage matches against. A file that must be fetched goes from
 * Downloading through the Downloaded message to Loading, and the Loaded message makes it Ready.
 * The standard handlers at the end pass readiness and failures on to the owner's callbacks.
 */
#include "game/world/VKSceneObject.h"

#include "engine/base/Director.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/base/ScriptEngineProtocol.h"
#include "engine/renderer/TextureCache.h"
#include "game/resources/VKListenerHub.h"
#include "game/resources/VKResourceMgr.h"

#include <cstddef>
#include <cstring>

namespace
{

constexpr int32_t kSceneObjectLocalOnlyKind = 106;
constexpr size_t kSceneObjectNameField = 256;

// Keeps the object alive while its callbacks may release it.
class SceneObjectHold
{
public:
    explicit SceneObjectHold(ax::Object* object) : _object(object) { _object->retain(); }
    ~SceneObjectHold() { _object->release(); }
    // A copy would release the object a second time without having retained it.
    SceneObjectHold(const SceneObjectHold&) = delete;
    SceneObjectHold& operator=(const SceneObjectHold&) = delete;

private:
    ax::Object* _object;
};

void sceneObjectRemoveHandler(int32_t& handler)
{
    if (handler == -1)
        return;
    if (ax::ScriptEngineProtocol* engine = ax::ScriptEngineManager::getInstance()->getScriptEngine())
        engine->removeScriptHandler(handler);
    // Taken by reference so that the id is forgotten here and a second call does nothing.
    handler = -1;
}

template <typename Payload>
bool sceneObjectReadPayload(const void* data, int32_t length, Payload& out)
{
    // The sign is tested before the cast, because -1 as a size_t would be huge and pass the size
    // test. A longer payload is accepted and its tail ignored.
    if (!data || length < 0 || static_cast<size_t>(length) < sizeof(Payload))
        return false;
    // Copied out rather than read through a cast pointer, as data carries no promise of alignment.
    std::memcpy(&out, data, sizeof(Payload));
    return true;
}

// The payload's name up to its NUL, never past its field.
std::string sceneObjectFieldText(const char (&field)[kSceneObjectNameField])
{
    // A field without a NUL gives all 256 characters.
    return std::string(field, strnlen(field, kSceneObjectNameField));
}

} // namespace

VKSceneObject::~VKSceneObject()
{
    // Every registration goes: a second SetResource registered the object twice.
    VKListenerHub* hub = VKListenerHub::GetInstance();
    for (int32_t id = DownloadStarted; id <= LoadFailed; ++id)
        while (hub->RemoveListener(this, id))
        {
        }
    sceneObjectRemoveHandler(_luaReadyHandler);
    sceneObjectRemoveHandler(_luaErrorHandler);
}

bool VKSceneObject::textureIsCached(const std::string& name)
{
    ax::TextureCache* textures = ax::Director::getInstance()->getTextureCache();
    return textures && textures->getTextureForKey(name) != nullptr;
}

bool VKSceneObject::SetResource(const std::string& name, int32_t kind)
{
    // An empty name is refused before anything is stored or registered; makeSceneObject then
    // deletes the object.
    if (name.empty())
        return false;
    _resourceName = name;
    _kind = kind;
    VKListenerHub* hub = VKListenerHub::GetInstance();
    for (int32_t id = DownloadStarted; id <= LoadFailed; ++id)
        hub->AddListener(this, id);
    return true;
}

bool VKSceneObject::LoadResource()
{
    SceneObjectHold hold(this);
    if (_state == Ready)
    {
        // The handler gets a copy of the name, since a callback that calls SetResource would
        // change the member under its reference.
        onReady(std::string(_resourceName));
        return true;
    }
    VKResourceMgr* resources = VKResourceMgr::GetInstance();
    // This kind is never downloaded from here: when the file is missing, the state stays as it was
    // and no callback runs.
    if (_kind == kSceneObjectLocalOnlyKind)
    {
        if (resources->CheckFileExist(_resourceName))
        {
            _state = Loading;
            resources->LoadSceneObject(_resourceName, _kind);
        }
        return true;
    }
    if (resources->QuickChek(_resourceName))
    {
        _state = Loading;
        resources->LoadSceneObject(_resourceName, _kind);
        return true;
    }
    // Written before the request, so that a message arriving inside the call is not overwritten by
    // an older state.
    _state = Downloading;
    if (!resources->DownloadSceneObject(_resourceName, _kind))
        onDownloadFailed(std::string(_resourceName), -1, "not found resource");
    return true;
}

bool VKSceneObject::OnMessage(int32_t id, const void* data, int32_t length)
{
    // The range test, like the registration loops, relies on the ids being consecutive.
    if (id < DownloadStarted || id > LoadFailed)
        return false;
    int32_t kind = 0;
    std::string name;
    ResourceProgressMessage progress{};
    ResourceErrorMessage error{};
    if (id == DownloadProgress)
    {
        if (!sceneObjectReadPayload(data, length, progress))
            return false;
        kind = progress.kind;
        name = sceneObjectFieldText(progress.name);
    }
    else if (id == DownloadFailed || id == LoadFailed)
    {
        if (!sceneObjectReadPayload(data, length, error))
            return false;
        kind = error.kind;
        name = sceneObjectFieldText(error.name);
    }
    else
    {
        ResourceNameMessage plain{};
        if (!sceneObjectReadPayload(data, length, plain))
            return false;
        kind = plain.kind;
        name = sceneObjectFieldText(plain.name);
    }
    // Name and kind must both match: the same image name may be in use by objects of kinds 102 and
    // 104 at once.
    if (kind != _kind || name != _resourceName)
        return false;

    SceneObjectHold hold(this);
    switch (id)
    {
    case DownloadStarted:
        return onDownloadStart(name);
    case DownloadProgress:
    {
        // Each 64-bit count is passed as two 32-bit halves, low first: 5000000000 becomes
        // 705032704 and 1. The low half can come out negative, as 3000000000 does, so a handler
        // must read it as unsigned before joining the two.
        const auto low = [](int64_t value) { return static_cast<int32_t>(static_cast<uint64_t>(value)); };
        const auto high = [](int64_t value)
        { return static_cast<int32_t>(static_cast<uint64_t>(value) >> 32); };
        return onDownloadProgress(name, low(progress.receivedSinceReport), high(progress.receivedSinceReport),
                                  low(progress.receivedTotal), high(progress.receivedTotal),
                                  low(progress.expectedTotal), high(progress.expectedTotal));
    }
    case Downloaded:
        _state = Loading;
        // The load is requested before onDownloaded is called, so that handler cannot hold it
        // back.
        VKResourceMgr::GetInstance()->LoadSceneObject(_resourceName, _kind);
        return onDownloaded(name);
    case DownloadFailed:
        _state = DownloadError;
        // The text is handed on as a C string, so a completely filled field needs an end; its last
        // character is given up for it.
        error.text[sizeof(error.text) - 1] = '\0';
        return onDownloadFailed(name, error.code, error.text);
    case Loaded:
        _state = Ready;
        onLoaded(name);
        // The result of onLoaded is dropped; the answer to the hub is the one onReady gives.
        return onReady(std::string(name));
    // After the range test and the cases above, only LoadFailed is left to arrive here.
    default:
        _state = LoadError;
        return onLoadFailed(name);
    }
}

bool VKStandardSceneObject::onDownloadStart(const std::string&)
{
    return false;
}

bool VKStandardSceneObject::onDownloadProgress(const std::string&, int32_t, int32_t, int32_t, int32_t,
                                               int32_t, int32_t)
{
    return false;
}

bool VKStandardSceneObject::onDownloaded(const std::string&)
{
    return true;
}

bool VKStandardSceneObject::onDownloadFailed(const std::string& name, int32_t, const std::string&)
{
    // A copy: the callback may replace itself.
    if (Callback call = _errorCall)
        call(this, name);
    return false;
}

bool VKStandardSceneObject::onLoaded(const std::string&)
{
    return true;
}

bool VKStandardSceneObject::onLoadFailed(const std::string& name)
{
    // Calling a copy matters here too: plistGroupDrop clears _errorCall while the callback is
    // running, which would otherwise destroy the closure in use.
    if (Callback call = _errorCall)
        call(this, name);
    return true;
}

bool VKStandardSceneObject::onReady(const std::string& name)
{
    if (Callback call = _readyCall)
        call(this, name);
    return false;
}
