// The library's exports and its load and unload. Only this file belongs to libQzNet.so
// itself; everything it calls is sdk_core, which the tests link directly.

#include "sdk/QzNetApi.h"
#include "sdk/SdkAttach.h"
#include "sdk/SdkEnvironment.h"
#include "sdk/SdkState.h"

#include <dlfcn.h>

#include <string>

namespace
{

// The folder of the library's own file, ending with '/'; empty when it cannot be told.
std::string qzNetLibraryFolder()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&RegisterCallback), &info) == 0 || !info.dli_fname)
        return {};
    std::string path(info.dli_fname);
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    path.resize(slash + 1);
    return path;
}

// There are no thread attach notifications here to turn off.
__attribute__((constructor)) void qzNetAttach()
{
    qznet::attachSdk(qzNetLibraryFolder(), qznet::executableFolder());
}

__attribute__((destructor)) void qzNetUnload()
{
    qznet::releaseSdkState();
    qznet::detachSdk();
}

} // namespace

extern "C"
{

    void RegisterCallback(QzCallback callback)
    {
        qznet::sCallback = callback;
    }
}
