#pragma once

#include "engine/base/Object.h"
#include "game/resources/AssetsManager.h"

// The Lua delegate of a package updater: progress, success and error go to the functions
// registered on the delegate (kinds 31, 32 and 33), which receive the percent, nothing and
// the error code.
//
// - Owned by the manager as its user object, and held by the Lua engine as well until the
//   manager leaves Lua, so a script replacing the user object leaves the manager reporting
//   to a live delegate.
// - Never pushed to Lua: its destructor removes its handler pairs, releasing their ids, so
//   a later object at its address inherits none.
// - Main thread only; it reaches Lua only while the Lua engine exists.
class LuaAssetsManagerDelegateProtocol : public ax::Object,
                                         public ax::extension::AssetsManagerDelegateProtocol
{
public:
    ~LuaAssetsManagerDelegateProtocol() override;

    void reportError(int code) override;
    void reportProgress(int percent) override;
    void reportSuccess() override;
};
