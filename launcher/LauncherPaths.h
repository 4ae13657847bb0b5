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
// Makes the folder with every missing parent, each new one with mode 0700. False, with errno
// set, when one of them cannot be made or is not a folder.
bool MakeFolderWithParents(const std::string& path);
// The launcher's data folder, $XDG_DATA_HOME/Vesk_Center, made with its parents when missing.
// Empty when there is no home, or when it cannot be made; then `problem` says which folder
// failed and why.
std::string LauncherDataFolder(std::string& problem);
// A desktop entry at `shortcutPath` ("<name>.desktop") that starts `targetPath` in the text
// before its last "/" (the whole target when it has none), with `iconPath` as its icon.
bool CreateShortcut(const std::string& shortcutPath, const std::string& targetPath,
                    const std::string& iconPath);

} // namespace launcher
