#pragma once

// Stands in for binding a module by file name and its exports by name at run time
// (the module-handle and export lookups of the original platform).
//
// Keeps: a module is bound by its file name in one fixed folder, the executable's own
// folder, by absolute path: a module already in the process under that path is taken
// as it is, otherwise it is loaded. Exports are looked up by name on every call.
//
// LIMITATIONS: the library search path, the current folder and LD_LIBRARY_PATH are never
// searched (a library planted there must not run inside the client). A module is unloaded
// only when its binder releases it (each bind counts once). The folder can be redirected for
// tests.

#include <string>
#include <string_view>

namespace ax
{

class LibraryLoader
{
public:
    // The folder modules are bound from, ending with '/': the executable's folder unless
    // setModuleFolder chose another.
    static std::string moduleFolder();
    // The running executable's folder, ending with '/'.
    static std::string executableFolder();
    // An empty folder restores the executable's folder.
    static void setModuleFolder(std::string_view folder);

    // The module of that file name in the module folder, already loaded or loaded now;
    // null when it cannot be loaded (one log line names the file and the loader's reason).
    static void* bind(std::string_view fileName);
    // The loader's reason for the calling thread's last failed bind.
    static std::string lastLoadError();
    // Gives up one bind of the module; false (one log line) when the loader refuses.
    static bool release(void* module);
    // The export, or null when the module lacks it.
    static void* findExport(void* module, const char* name);
};

} // namespace ax
