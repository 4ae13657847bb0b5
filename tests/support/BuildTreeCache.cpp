/*
 * Makes a folder once per name and key and hands the same path to each later caller. The key's
 * digest is part of the folder's name, and a marker file inside tells a finished folder from a
 * partial one. A caller that finds the marker returns without locking; otherwise it takes a file
 * lock, looks again, fills a scratch folder, marks it and renames it into place.
 */
#include "tests/support/BuildTreeCache.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace vorn::test
{

namespace
{

// FNV-1a: stable across runs and builds, unlike std::hash.
uint64_t buildTreeCacheDigest(std::string_view text)
{
    uint64_t h = 1469598103934665603ull;
    for (const unsigned char c : text)
    {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Falls back to the system's temporary folder when the program's own path can't be read.
std::filesystem::path buildTreeCacheRoot()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::filesystem::temp_directory_path() / "vorn-test-cache";
    return self.parent_path() / "test-cache";
}

} // namespace

std::string buildTreeCache(std::string_view name, std::string_view key,
                           const std::function<bool(const std::string& dir, std::string& error)>& make,
                           std::string& error)
{
    namespace fs = std::filesystem;
    // Sixteen hex digits and the terminator.
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016llx",
                  static_cast<unsigned long long>(buildTreeCacheDigest(key)));
    const fs::path root = buildTreeCacheRoot();
    const fs::path target = root / (std::string(name) + "-" + digest);
    const fs::path done = target / ".complete";

    std::error_code ec;
    if (fs::exists(done, ec))
        return target.string() + "/";

    fs::create_directories(root, ec);
    if (ec)
    {
        error = "can't make " + root.string() + ": " + ec.message();
        return {};
    }
    // The lock file lies beside the target, not in it, because the target is removed and replaced
    // while the lock is held.
    const std::string lockPath = target.string() + ".lock";
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0)
    {
        error = "can't lock " + lockPath;
        if (lock >= 0)
            ::close(lock);
        return {};
    }

    std::string result;
    // Another process may have finished the folder while this one waited for the lock.
    if (fs::exists(done, ec))
        result = target.string() + "/";
    else
    {
        const fs::path scratch = target.string() + ".making-" + std::to_string(::getpid());
        fs::remove_all(scratch, ec);
        // A target without the marker is a leftover, and the rename below would fail on a folder
        // that isn't empty.
        fs::remove_all(target, ec);
        fs::create_directories(scratch, ec);
        if (ec)
            error = "can't make " + scratch.string() + ": " + ec.message();
        else if (make(scratch.string() + "/", error))
        {
            // The marker is written before the rename, so the target appears with it already
            // inside.
            std::FILE* mark = std::fopen((scratch / ".complete").c_str(), "w");
            if (mark != nullptr && std::fclose(mark) == 0)
            {
                fs::rename(scratch, target, ec);
                if (ec)
                    error = "can't rename " + scratch.string() + ": " + ec.message();
                else
                    result = target.string() + "/";
            }
            else
                error = "can't mark " + scratch.string() + " complete";
        }
        if (result.empty())
            fs::remove_all(scratch, ec);
    }
    ::flock(lock, LOCK_UN);
    ::close(lock);
    return result;
}

} // namespace vorn::test
