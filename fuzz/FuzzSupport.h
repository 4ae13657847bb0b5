#pragma once

#include "engine/base/Log.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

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

// A folder of this process's own under TMPDIR (or /tmp), ending in '/'.
inline const std::string& scratchFolder()
{
    static const std::string folder = []
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vorn-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
        {
            std::perror("mkdtemp");
            std::abort();
        }
        return pattern + "/";
    }();
    return folder;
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
