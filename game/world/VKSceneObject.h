#pragma once

#include "engine/2d/Node.h"
#include "game/resources/IVKListener.h"

#include <cstdint>
#include <functional>
#include <string>

// A node that stands for one resource file: it asks the resource manager for the file,
// listens on the hub for the messages of exactly that file, and tells its owner through a
// (ready, error) callback pair.
//
// - Main thread only. The callbacks run inside LoadResource or inside the hub's dispatch, and
//   may release the object: it holds itself for the length of both calls.
// - SetResource registers the object with the hub for ids 1 to 6 on every call; destruction
//   removes all of its registrations.
// - Messages are taken in every state; the state is written before the callbacks run.
// - The Lua handler ids are released through the script engine when the object goes.
class VKSceneObject : public ax::Node, public IVKListener
{
public:
    enum SceneObjectState : int32_t
    {
        Idle = 0,
        Downloading = 1,
        DownloadError = 2,
        Loading = 3,
        LoadError = 4,
        Ready = 5,
    };

    using Callback = std::function<void(ax::Object* object, const std::string& name)>;

    VKSceneObject() = default;
    ~VKSceneObject() override;

    virtual bool SetResource(const std::string& name, int32_t kind);
    virtual bool onDownloadStart(const std::string& name) = 0;
    virtual bool onDownloadProgress(const std::string& name, int32_t a0, int32_t a1, int32_t a2, int32_t a3,
                                    int32_t a4, int32_t a5) = 0;
    virtual bool onDownloaded(const std::string& name) = 0;
    virtual bool onDownloadFailed(const std::string& name, int32_t code, const std::string& text) = 0;
    virtual bool onLoaded(const std::string& name) = 0;
    virtual bool onLoadFailed(const std::string& name) = 0;
    virtual bool onReady(const std::string& name) = 0;

    // Always true.
    bool LoadResource();
    bool IsReady() const { return _state == Ready; }
    void SetReadyCall(Callback callback) { _readyCall = std::move(callback); }
    void SetErrorCall(Callback callback) { _errorCall = std::move(callback); }
    void SetLuaReadyHandler(int32_t handler) { _luaReadyHandler = handler; }
    void SetLuaErrorHandler(int32_t handler) { _luaErrorHandler = handler; }

    bool OnMessage(int32_t id, const void* data, int32_t length) override;

    const std::string& getResourceName() const { return _resourceName; }
    int32_t getState() const { return _state; }
    int32_t getKind() const { return _kind; }

protected:
    // The factories' shared steps: null for an empty name.
    template <typename T>
    static T* makeSceneObject(const std::string& name, int32_t kind, bool readyAtOnce)
    {
        T* object = new T();
        if (readyAtOnce)
            object->_state = Ready;
        if (!object->SetResource(name, kind))
        {
            delete object;
            return nullptr;
        }
        object->autorelease();
        return object;
    }
    // The texture cache's test of the texture-backed kinds.
    static bool textureIsCached(const std::string& name);

    std::string _resourceName;
    int32_t _state = Idle;
    int32_t _kind = 0;
    Callback _readyCall;
    Callback _errorCall;
    int32_t _luaReadyHandler = -1;
    int32_t _luaErrorHandler = -1;
};

// The overrides every scene object class shares: failures reach the error callback, readiness
// the ready callback; the error's code and text reach no one.
class VKStandardSceneObject : public VKSceneObject
{
public:
    bool onDownloadStart(const std::string& name) override;
    bool onDownloadProgress(const std::string& name, int32_t a0, int32_t a1, int32_t a2, int32_t a3,
                            int32_t a4, int32_t a5) override;
    bool onDownloaded(const std::string& name) override;
    bool onDownloadFailed(const std::string& name, int32_t code, const std::string& text) override;
    bool onLoaded(const std::string& name) override;
    bool onLoadFailed(const std::string& name) override;
    bool onReady(const std::string& name) override;
};
