#pragma once

// Folders of the running program and of the desktop, and the desktop shortcut. Paths have no
// trailing "/"; a folder that is not known comes back as an empty text.

#include <string>

namespace launcher
{

// The folder of the running executable: the text before the last "/" of its path (a path
// without one comes back whole); empty when the path cannot be read.
std::string GetExeDir();
// The desktop folder (user-dirs.dirs, else $HOME/Desktop).
std::string GetDesktopDir();
// The setting "program_files_dir" (default "/opt").
std::string GetProgramFilesX86Dir();
// $XDG_DATA_HOME, else $HOME/.local/share.
std::string GetLocalAppDataDir();
// False for an empty path; one trailing "/" is dropped (not the root's own).
bool DirectoryExists(const std::string& path);
// A desktop entry at `shortcutPath` ("<name>.desktop") that starts `targetPath` in the text
// before its last "/" (the whole target when it has none), with `iconPath` as its icon.
bool CreateShortcut(const std::string& shortcutPath, const std::string& targetPath,
                    const std::string& iconPath);

} // namespace launcher
