/*
 * Loads shared libraries by bare file name from one folder and looks up their symbols. bind joins
 * the name to moduleFolder, refuses a path that isn't a regular file, then asks dlopen first for a
 * copy already in the process and only after that for a fresh load. The folder override is shared
 * by all threads under a mutex, while the last error text is kept per thread.
 */
#include "platform/libloader/LibraryLoader.h"

#include "platform/logsink/LogSink.h"
#include "platform/regularfile/RegularFile.h"

#include <dlfcn.h>
#include <mutex>
#include <unistd.h>

namespace ax
{

namespace
{
std::mutex s_libraryFolderMutex;
std::string s_libraryFolderOverride;
thread_local std::string s_lastLoadError;

} // namespace

std::string LibraryLoader::executableFolder()
{
    std::string path(4096, '\0');
    // readlink writes no terminator, so the count it returns is the only sign of where the path
    // ends; the resize below drops the rest.
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0)
        return "./";
    path.resize(static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    // The slash is kept: "/opt/app/client" gives "/opt/app/", so callers can append a file name
    // directly.
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string LibraryLoader::moduleFolder()
{
    {
        std::lock_guard lock(s_libraryFolderMutex);
        if (!s_libraryFolderOverride.empty())
            return s_libraryFolderOverride;
    }
    return executableFolder();
}

void LibraryLoader::setModuleFolder(std::string_view folder)
{
    std::lock_guard lock(s_libraryFolderMutex);
    s_libraryFolderOverride = std::string(folder);
    if (!s_libraryFolderOverride.empty() && s_libraryFolderOverride.back() != '/')
        s_libraryFolderOverride.push_back('/');
}

void* LibraryLoader::bind(std::string_view fileName)
{
    if (fileName.empty() || fileName.find('/') != std::string_view::npos)
    {
        vorn::platform::logLine(vorn::platform::LogSeverity::Error,
                                "LibraryLoader: \"" + std::string(fileName) + "\" is not a bare file name");
        return nullptr;
    }
    const std::string path = moduleFolder() + std::string(fileName);
    // dlopen opens the path as it is, even to look for a loaded module: a FIFO there would
    // hold it until a writer came. Only a regular file is handed on.
    std::string why;
    if (!vorn::platform::isRegularFile(path, &why))
    {
        s_lastLoadError = path + ": " + why;
        vorn::platform::logLine(vorn::platform::LogSeverity::Warning,
                                "LibraryLoader: can't load \"" + path + "\": " + why);
        return nullptr;
    }
    // RTLD_NOLOAD loads nothing, but a hit still adds a reference, so this handle needs its own
    // release just as a fresh load does.
    if (void* loaded = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD))
        return loaded;
    // RTLD_NOW makes unresolved symbols fail here, not at a later call; RTLD_LOCAL keeps the
    // module's symbols from serving libraries loaded afterwards.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
    {
        // dlerror clears its message when read, so it is called once and the result reused.
        const char* reason = ::dlerror();
        s_lastLoadError = reason ? reason : "unknown error";
        vorn::platform::logLine(vorn::platform::LogSeverity::Warning,
                                "LibraryLoader: can't load \"" + path +
                                    "\": " + (reason ? reason : "unknown error"));
    }
    return module;
}

std::string LibraryLoader::lastLoadError()
{
    return s_lastLoadError;
}

bool LibraryLoader::release(void* module)
{
    if (!module)
        return false;
    if (::dlclose(module) != 0)
    {
        const char* reason = ::dlerror();
        vorn::platform::logLine(vorn::platform::LogSeverity::Warning,
                                std::string("LibraryLoader: can't release a module: ") +
                                    (reason ? reason : "unknown error"));
        return false;
    }
    return true;
}

void* LibraryLoader::findExport(void* module, const char* name)
{
    if (!module || !name)
        return nullptr;
    return ::dlsym(module, name);
}

} // namespace ax
