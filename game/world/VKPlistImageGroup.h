#pragma once

#include "engine/2d/Node.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

class VKPlistImage;

// A set of atlas names that scripts want loaded together. CheckRes loads every one the
// texture cache lacks and reports once: (true, data) when all are there, (false, data) at
// the first failure, which drops every image still pending.
//
// - Main thread only. The report may come inside CheckRes (nothing missing, or a request
//   refused at once) or inside the hub's dispatch.
// - The group retains its pending images; an empty name is refused by AddPlistFile.
// - The Lua handler id is released through the script engine when the group goes.
class VKPlistImageGroup : public ax::Node
{
public:
    using Callback = std::function<void(bool ok, int32_t data)>;

    VKPlistImageGroup() = default;
    ~VKPlistImageGroup() override;

    static VKPlistImageGroup* create(Callback callback);
    // Replaces the completion callback; true.
    bool init(Callback callback);
    void SetAsyncLoadCall(Callback callback) { _callback = std::move(callback); }
    void SetData(int32_t value) { _data = value; }
    void SetLuaHandler(int32_t handler) { _luaHandler = handler; }

    // False for an empty name; a name already present is kept once.
    bool AddPlistFile(const std::string& name);
    // False while loading.
    bool Clear();
    std::set<std::string> GetPlistFileNames() const { return _names; }
    // True when nothing was missing.
    bool CheckRes();

    void onImageReady(ax::Object* object, const std::string& name);
    void onImageError(ax::Object* object, const std::string& name);

    bool isLoading() const { return _loading; }
    size_t getPendingCount() const { return _pending.size(); }

private:
    void finish(bool ok);

    std::vector<VKPlistImage*> _pending;
    std::set<std::string> _names;
    Callback _callback;
    bool _loading = false;
    int32_t _data = 0;
    int32_t _luaHandler = -1;
};
