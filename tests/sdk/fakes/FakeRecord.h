#pragma once

// What every fake platform library shares: one JSON line per call appended to the file that
// VORN_FAKE_CHANNEL_LOG names ({"function": name, "args": [...]}, texts as JSON strings, records
// and byte runs in hex), and answers read from environment variables.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fake
{

inline std::string hex(const void* data, size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < length; ++i)
    {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 15]);
    }
    return out;
}

// A JSON string; null as JSON null.
inline std::string text(const char* value)
{
    if (!value)
        return "null";
    std::string out = "\"";
    for (const char* p = value; *p; ++p)
    {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\')
            out += std::string("\\") + static_cast<char>(c);
        else if (c < 0x20)
        {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        }
        else
            out.push_back(static_cast<char>(c));
    }
    return out + "\"";
}

inline std::string number(long long value)
{
    return std::to_string(value);
}

inline std::string hexText(const void* data, size_t length)
{
    return "\"" + hex(data, length) + "\"";
}

inline void record(const char* function, const std::string& args)
{
    const char* path = std::getenv("VORN_FAKE_CHANNEL_LOG");
    if (!path)
        return;
    std::FILE* file = std::fopen(path, "ab");
    if (!file)
        return;
    const std::string line = "{\"function\":\"" + std::string(function) + "\",\"args\":[" + args + "]}\n";
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
}

inline int answer(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

inline std::string answerText(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value ? value : fallback;
}

} // namespace fake

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
