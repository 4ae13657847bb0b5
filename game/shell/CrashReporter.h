#pragma once

// Crash reporting: a fatal signal, an uncaught exception or a pure virtual call leaves two
// files in the crash folder, "<label>_crash_<local time>_<version>.dmp" (platform/minidump)
// and a JSON sidecar of the same name with ".json" that names the build, the device, the
// player and carries the tail of zumo.log.
//
// - installCrashHandlers runs first of all (once per process; later calls do nothing), with
//   an empty folder for the default: "crash/" beside the executable.
// - initCrashReporter completes it once the writable folder and build facts are known; the
//   scripts add the player's identity with setCrashUser. Both only store non-empty values.
// - All state lives in fixed process-wide buffers; a value longer than its field is cut.
//   The crash path itself allocates nothing and calls no engine code.
// - Exactly one report per process: the first failure to reach a handler writes it, every
//   later or concurrent one writes nothing.

#include <cstdint>
#include <string>
#include <string_view>

struct CrashContext;

void installCrashHandlers(std::string_view folder);
void initCrashReporter(std::string_view writablePath, std::string_view version, std::string_view buildTime,
                       std::string_view engine, std::string_view buildConfig, std::string_view deviceCode);
void setCrashUser(std::string_view account, std::string_view roleId, std::string_view ulid);

// "prod" for exactly "Release" or "GameRelease", "unknown" when empty, otherwise "dev".
const char* crashEnvironmentLabel();

// Writes the dump and the sidecar; context is null outside a signal (terminate). Called by
// the handlers only.
void writeCrashReport(const CrashContext* context);
// Writes "<crash folder><dump name>.json".
void writeCrashSidecar(const char* dumpName, uint32_t exceptionCode, uint64_t exceptionAddress,
                       uint64_t threadId);
// Creates the folder and every missing parent; existing folders are not an error.
void createDirectoryPath(const char* path);

// The stored fields, for the upload of the reports (main thread).
std::string crashReporterFolder();
std::string crashReporterVersion();
std::string crashReporterBuildConfig();
