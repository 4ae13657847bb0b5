#pragma once

// "setting.xml" in the launcher's data folder ($XDG_DATA_HOME/Vesk_Center), which remembers the
// platform window id and the login source of the last launch, and the two reads of the
// launcher's uninstall entry in the registry.
//
// - Main thread only; each call loads, changes and saves the whole file. A write keeps the
//   root (whatever its name) and every other element, and swaps the new file in whole; a file
//   that is not well-formed is never written over.
// - Failures are false or an empty text with one log line.

#include <string>
#include <string_view>

namespace launcher
{

// The path of "setting.xml"; creates the data folder when it is missing. Empty (one log line)
// when there is no local application data folder, so nothing is made at the file system root.
std::string GetSettingPath();
// Rewrite the text of the first "dwwindowid" / "loginsource" element (one is made when none
// is there; a missing file becomes a new document with the root "settings").
bool SetPlatformWindowId(std::string_view value, const std::string& settingPath);
bool SetLoginSource(std::string_view value, const std::string& settingPath);
// True when the element is there; `value` gets its text when it has one, else stays as it was.
bool GetPlatformWindowId(const std::string& settingPath, std::string& value);
bool GetLoginSource(const std::string& settingPath, std::string& value);
// The folder of the uninstall entry's "DisplayIcon", every "\" turned into "/" and cut after
// the last "/" (which stays); a text without "/" comes back whole. Empty when missing.
std::string GetInstallDir(std::string_view entryName);
// The uninstall entry's "FileParam", or empty.
std::string GetBagFileParam(std::string_view entryName);

} // namespace launcher
