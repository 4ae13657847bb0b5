#include "sdk/PayWindowLibrary.h"

#include "platform/libloader/LibraryLoader.h"
#include "platform/regularfile/RegularFile.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace qznet
{

namespace
{
void* s_payWindowModule = nullptr;
}

void* loadPayWindowLibrary()
{
    if (!s_payWindowModule)
        s_payWindowModule = ax::LibraryLoader::bind(kPayWindowFile);
    return s_payWindowModule;
}

void forgetPayWindowLibrary()
{
    s_payWindowModule = nullptr;
}

void* findLoadedPayWindowLibrary()
{
    const std::string path = ax::LibraryLoader::moduleFolder() + kPayWindowFile;
    // Even a look-up opens the path: a FIFO under the library's name would hold it.
    if (!vorn::platform::isRegularFile(path))
        return nullptr;
    return ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
}

void releaseLoadedPayWindowLibrary(void* module)
{
    if (module)
        ::dlclose(module);
}

std::string payWindowModulePath(void* module)
{
    if (module)
        return ax::LibraryLoader::moduleFolder() + kPayWindowFile;
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

ShowDuiLibWindowFunction payShowFunction(void* module)
{
    return module ? reinterpret_cast<ShowDuiLibWindowFunction>(
                        ax::LibraryLoader::findExport(module, "ShowDuiLibWindow"))
                  : nullptr;
}

CloseAllWindowFunction payCloseFunction(void* module)
{
    return module ? reinterpret_cast<CloseAllWindowFunction>(
                        ax::LibraryLoader::findExport(module, "CloseAllWindow"))
                  : nullptr;
}

} // namespace qznet
