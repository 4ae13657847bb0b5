#pragma once

#include "engine/base/Log.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace vorn::fuzz
{

// Once per process: the engine log is silenced (a line per input would cost more than the
// parse), and nothing else is set up.
inline void quietEngineLog()
{
    static const bool once = []
    {
        ax::setLogLevel(static_cast<int32_t>(ax::LogLevel::Error) + 1);
        return true;
    }();
    (void)once;
}

// A folder of this process's own under TMPDIR, else /dev/shm, else /tmp, ending in '/'. The
// parsers read their inputs by name: under /dev/shm those reads are served from memory, so a
// run is not bounded by the disk.
inline const std::string& scratchFolder()
{
    static const std::string folder = []
    {
        const char* base = std::getenv("TMPDIR");
        std::string root = base && *base ? base : (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
        std::string pattern = root + "/vorn-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
        {
            std::perror("mkdtemp");
            std::abort();
        }
        // Memory is not given back by itself: the folder goes when the run ends.
        static std::string made = pattern;
        std::atexit(
            []
            {
                std::error_code ignored;
                std::filesystem::remove_all(made, ignored);
            });
        return pattern + "/";
    }();
    return folder;
}

// Takes the first byte of the input as a setting of the run (a piece size, a mode) and leaves
// the rest as the input; false for an empty input, which has none.
inline bool takeSettingByte(const uint8_t*& data, size_t& size, uint8_t& setting)
{
    if (size == 0)
        return false;
    setting = data[0];
    ++data;
    --size;
    return true;
}

// Replaces the file with the bytes; aborts when the scratch folder is unwritable, since
// nothing would be fuzzed then.
inline void writeScratchFile(const std::string& path, const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || (size > 0 && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0)
    {
        std::perror(path.c_str());
        std::abort();
    }
}

} // namespace vorn::fuzz
