#pragma once

// Stands in for SHGetSpecialFolderPathW without creation, for the folders the launcher asks
// for.
//
// Keeps: one call from a folder id to a path without a trailing "/", empty when the folder is
// not known; nothing is ever created. The Linux forms:
// - CSIDL_LOCAL_APPDATA: $XDG_DATA_HOME, else $HOME/.local/share;
// - CSIDL_DESKTOPDIRECTORY and CSIDL_PERSONAL (Documents): XDG_DESKTOP_DIR and
//   XDG_DOCUMENTS_DIR of user-dirs.dirs ($XDG_CONFIG_HOME, else $HOME/.config), else
//   $HOME/Desktop and $HOME/Documents;
// - CSIDL_PROGRAM_FILESX86: the folder the module sets (the launcher's setting
//   "program_files_dir"), "/opt" until then.
// Environment folders that are not absolute are ignored, as the XDG base directory rules say.
// With HOME unset, only a folder named by an absolute environment variable is known.
//
// LIMITATIONS: no other folder ids (they log one line and give an empty text), no owner window,
// no per-user token: the folders are the calling process's. user-dirs.dirs is read as
// xdg-user-dirs writes it (KEY="$HOME/..." or KEY="/..."); other lines are skipped, and a file
// over 64 KiB is not read.

#include <string>

namespace vorn::platform
{

// The folder ids of the Windows shell that the launcher uses.
enum : int
{
    CSIDL_PERSONAL = 5,
    CSIDL_DESKTOPDIRECTORY = 16,
    CSIDL_LOCAL_APPDATA = 28,
    CSIDL_PROGRAM_FILESX86 = 42,
};

class ShellFolders
{
public:
    static std::string specialFolderPath(int csidl);

    // What CSIDL_PROGRAM_FILESX86 gives from now on; empty restores "/opt".
    static void setProgramFilesFolder(const std::string& folder);
};

} // namespace vorn::platform
