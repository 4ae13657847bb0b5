#pragma once

// What the library does when it is loaded: the debug setting and the callback key constant.
//
// - attachSdk runs once, before any export, from the library's constructor; what it touches is
//   constant-initialised or built on first use, since the module's other variables may not be
//   initialised yet.
// - Nothing of the settings is ever logged.

#include <string>

namespace qznet
{

// folder + "QZSdk_config.ini": [setting] debug as an integer (default 0), or -1 when there is
// no such file. The folder ends with '/'.
int readDebugSetting(const std::string& folder);

// sDebugLog from the ini beside the library, else from the one beside the executable (an empty
// folder counts as unknown); the SDK log becomes platform/logsink's function; K is read from
// "sdk_callback_key" in the executable's vorn-settings.json, the server settings from the same
// file, and libcurl's global set-up is made (undone by detachSdk).
void attachSdk(const std::string& libraryFolder, const std::string& executableFolder);

// Takes "sdk_callback_key" from the settings file; absent, unreadable or not 11 bytes leaves no
// key and writes one log line.
void readCallbackKeySetting(const std::string& settingsPath);

// Takes "sdk_server_origin", "sdk_http_timeout_seconds" and "extra_ca_file" from the settings
// file (SdkServerSettings.h). A member of the wrong form writes one log line that names it and
// leaves its default.
void readServerSettings(const std::string& settingsPath);

// The library's unload: libcurl's global clean-up, once.
void detachSdk();

} // namespace qznet
