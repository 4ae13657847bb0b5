// A small client of libQzNet for the SDK's tests: loads the library from an absolute path,
// registers a callback that prints every result as one JSON line, and runs the steps given on
// its command line in order:
//   register         RegisterCallback with the printing callback
//   unregister       RegisterCallback with null
//   call:NAME        calls the export NAME, which takes nothing (a missing one is reported)
//   unload           unloads the library
// Output: {"loaded":true} after loading, one line per result, {"missing":"NAME"}; exit code 2
// when the library does not load, 3 on an unknown step.

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{

using HostCallback = void (*)(const char16_t*, int, const char16_t*, const char16_t*, const char16_t*);

void appendCodePoint(std::string& out, char32_t cp)
{
    if (cp < 0x80)
        out.push_back(static_cast<char>(cp));
    else if (cp < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else if (cp < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// A JSON string of UTF-16 text; null is written as the JSON null, so a test sees it.
std::string hostJsonText(const char16_t* text)
{
    if (!text)
        return "null";
    std::string out = "\"";
    for (const char16_t* p = text; *p; ++p)
    {
        char32_t cp = *p;
        if (cp >= 0xD800 && cp <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF)
        {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(p[1]) - 0xDC00);
            ++p;
        }
        else if (cp >= 0xD800 && cp <= 0xDFFF)
            cp = 0xFFFD;
        if (cp == '"' || cp == '\\')
        {
            out.push_back('\\');
            out.push_back(static_cast<char>(cp));
        }
        else if (cp < 0x20)
        {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(cp));
            out += escaped;
        }
        else
            appendCodePoint(out, cp);
    }
    return out + "\"";
}

void printResult(const char16_t* api, int code, const char16_t* msg, const char16_t* data,
                 const char16_t* channel)
{
    const std::string line = "{\"api\":" + hostJsonText(api) + ",\"code\":" + std::to_string(code) +
                             ",\"msg\":" + hostJsonText(msg) + ",\"data\":" + hostJsonText(data) +
                             ",\"channel\":" + hostJsonText(channel) + "}\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argv[1][0] != '/')
    {
        std::fputs("usage: qznet_host /absolute/path/libQzNet.so step...\n", stderr);
        return 2;
    }
    void* library = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library)
    {
        std::fprintf(stderr, "qznet_host: %s\n", ::dlerror());
        return 2;
    }
    std::puts("{\"loaded\":true}");
    std::fflush(stdout);
    for (int i = 2; i < argc; ++i)
    {
        const std::string step = argv[i];
        if (step == "register" || step == "unregister")
        {
            auto registerCallback =
                reinterpret_cast<void (*)(HostCallback)>(::dlsym(library, "RegisterCallback"));
            if (!registerCallback)
                std::puts("{\"missing\":\"RegisterCallback\"}");
            else
                registerCallback(step == "register" ? &printResult : nullptr);
        }
        else if (step.rfind("call:", 0) == 0)
        {
            auto call = reinterpret_cast<void (*)()>(::dlsym(library, step.c_str() + 5));
            if (!call)
                std::printf("{\"missing\":\"%s\"}\n", step.c_str() + 5);
            else
                call();
        }
        else if (step == "unload")
        {
            ::dlclose(library);
            library = nullptr;
        }
        else
        {
            std::fprintf(stderr, "qznet_host: unknown step \"%s\"\n", step.c_str());
            return 3;
        }
        std::fflush(stdout);
        if (!library)
            break;
    }
    return 0;
}
