#pragma once

// The payment window library (libLORIMPay.so) as every SDK caller binds it: from the
// executable's folder by absolute path through the module loader, never through the library
// search path, so no library planted elsewhere runs inside the client.
//
// - Caller's thread (the client's main thread); the handle is kept once bound.
// - A missing library or export gives null; the caller skips its call.

#include "paywindow/LORIMPayApi.h"

#include <string>

namespace qznet
{

inline constexpr const char* kPayWindowFile = "libLORIMPay.so";

// The library, bound now when it is not yet; null when it cannot be loaded.
void* loadPayWindowLibrary();
// The SDK's unload: the handle is forgotten, so a later use binds the library again; the module
// stays in the process (its popups may still be up).
void forgetPayWindowLibrary();
// The library only when it is in the process already (RTLD_NOLOAD); it is never loaded here.
// A handle it returns is given back with releaseLoadedPayWindowLibrary.
void* findLoadedPayWindowLibrary();
void releaseLoadedPayWindowLibrary(void* module);
// The file a handle was loaded from; the executable's own path for null.
std::string payWindowModulePath(void* module);
ShowDuiLibWindowFunction payShowFunction(void* module);
CloseAllWindowFunction payCloseFunction(void* module);

} // namespace qznet
