#pragma once

// Upload of the crash reports (".dmp" and its ".json" sidecar) to the cloud object storage
// over HTTPS with signed PUT requests; a stored file is deleted.
//
// - flushCrashUploads starts one pass over a folder on a detached worker thread and returns
//   at once; a call while a pass is queued or running is dropped, not queued.
// - A pass uploads at most 10 files' worth of reports (a sidecar with its dump counts once),
//   oldest first; what stays is tried by a later pass. It logs nothing and calls no engine
//   or script code.
// - uploadCrashFile uploads one file on the calling thread (up to the 120 s time-out).
// - The settings come from the shell settings' "crash_upload" member; with any of its three
//   values empty nothing is sent. The secret never reaches a log line.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct CrashUploadConfig
{
    std::string host;
    std::string accessKeyId;
    std::string secretKey;

    // The process's shell settings.
    static CrashUploadConfig current();
};

inline constexpr std::string_view kCrashObjectPrefix = "official-resources/errordump/";
inline constexpr int64_t kCrashLargestDump = 8388608;
// A sidecar past this is removed unread.
inline constexpr int64_t kCrashLargestSidecar = 1048576;
inline constexpr int kCrashUploadsPerPass = 10;

void flushCrashUploads(const std::string& folder, const std::string& label);
void runCrashUploadPass(const std::string& folder, const std::string& label);
bool uploadCrashFile(const std::string& localPath, const std::string& key);

// The Authorization value for a request signed at `now` (seconds since 1970, UTC); empty
// when a digest fails.
std::string signCrashUpload(std::string_view method, std::string_view path, std::string_view host);
std::string signCrashUpload(std::string_view method, std::string_view path, std::string_view host,
                            const CrashUploadConfig& config, int64_t now);

std::string crashObjectKey(std::string_view key);
std::string percentEncode(std::string_view text, bool keepSlash);
std::vector<std::string> listFilesWithSuffix(const std::string& folder, std::string_view suffix);
std::string joinWindowsPath(std::string_view folder, std::string_view name);
// The label without leading and trailing '/' and '\'; "unknown" when nothing is left.
std::string sanitizeCrashFolder(std::string_view label);
// environment/build configuration/version from the crash reporter's fields.
std::string crashUploadLabel();

// True while a pass is queued or running.
bool crashUploadBusy();
// Waits until no pass is queued or running; false when the time ran out first.
bool waitForCrashUploads(std::chrono::milliseconds timeout);
