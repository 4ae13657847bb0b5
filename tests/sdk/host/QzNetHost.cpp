// A small client of libQzNet for the SDK's tests: loads the library from an absolute path,
// registers a callback that prints every result as one JSON line, and runs the steps given on
// its command line in order:
//   register         RegisterCallback with the printing callback
//   unregister       RegisterCallback with null
//   call:NAME        calls the export NAME, which takes nothing (a missing one is reported)
//   init:TEXT        QZ_INIT(0, TEXT as UTF-16)
//   role:TEXT        QZ_UPLOAD_ROLE(TEXT); chat:TEXT QZ_REPORT_CHAT(TEXT); pay:TEXT QZ_PAY(TEXT)
//   filter:N:TEXT    QZ_UIC_FILTER(TEXT, N); process:N QZ_ReportProcess(N)
//   channel          prints {"channel":QZ_GET_CHANNEL()}
//   storefront       prints {"storefront":[the four stubs' results]}
//   unload           unloads the library
// Output: {"loaded":true} after loading, one line per result, {"missing":"NAME"}; exit code 2
// when the library does not load, 3 on an unknown step.

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

using HostCallback = void (*)(const char16_t*, int, const char16_t*, const char16_t*, const char16_t*);

// Encodes one code point as one to four UTF-8 bytes. U+4E2D takes the three-byte branch: 0xE0 | 4,
// 0x80 | 0x38 and 0x80 | 0x2D give E4 B8 AD. It has no check for surrogates, so hostJsonText
// replaces lone ones before calling.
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
        // Reading p[1] stays inside the text: after the last unit it is the terminating zero,
        // which fails the range test. The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // U+1F600. Half a pair on its own becomes U+FFFD below, since a surrogate has no valid
        // UTF-8 form.
        if (cp >= 0xD800 && cp <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF)
        {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(p[1]) - 0xDC00);
            // Steps over the low half; the loop's own ++p then passes the high one.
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

// The library calls this through the pointer that the register step hands over, so its parameters
// must stay in step with HostCallback.
void printResult(const char16_t* api, int code, const char16_t* msg, const char16_t* data,
                 const char16_t* channel)
{
    const std::string line = "{\"api\":" + hostJsonText(api) + ",\"code\":" + std::to_string(code) +
                             ",\"msg\":" + hostJsonText(msg) + ",\"data\":" + hostJsonText(data) +
                             ",\"channel\":" + hostJsonText(channel) + "}\n";
    // The line goes out in a single call, so output from another thread can't land in the middle
    // of it. The flush gets it to the reader even if the process dies right after.
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

// Turns the UTF-8 of the command line into UTF-16 for the exports that take it. The input is
// expected to be valid UTF-8: the lead byte alone decides how many bytes follow.
std::u16string hostWide(const std::string& text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size();)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
        // three further bytes. E4 B8 AD starts as 4, then becomes 0x138 and 0x4E2D. The bound in
        // the loop stops a sequence that the end of the text cuts short.
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int n = 1; n <= extra && i + static_cast<size_t>(n) < text.size(); ++n)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + static_cast<size_t>(n)]) & 0x3F);
        i += static_cast<size_t>(extra) + 1;
        if (cp >= 0x10000)
        {
            // U+1F600 less 0x10000 is 0xF600: its upper bits, 0x3D, give D83D and its lower ten,
            // 0x200, give DE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
        else
            out.push_back(static_cast<char16_t>(cp));
    }
    return out;
}

// Goes by way of UTF-16 so that hostJsonText does all the escaping. The text ends at its first
// zero character, as only a pointer is passed on.
std::string hostNarrowJson(const std::string& text)
{
    return hostJsonText(hostWide(text).c_str());
}

// Function has to match the export's real signature, as the cast checks nothing. A missing name is
// reported on stdout and comes back as null, so callers test the result and the run goes on to the
// next step.
template <typename Function>
Function hostExport(void* library, const char* name)
{
    auto function = reinterpret_cast<Function>(::dlsym(library, name));
    if (!function)
        std::printf("{\"missing\":\"%s\"}\n", name);
    return function;
}

} // namespace

int main(int argc, char** argv)
{
    // The count is tested first, since argv[1] may be null without it. An empty path is refused
    // too, its first character being the terminator.
    if (argc < 2 || argv[1][0] != '/')
    {
        std::fputs("usage: qznet_host /absolute/path/libQzNet.so step...\n", stderr);
        return 2;
    }
    // RTLD_NOW makes an unresolved function fail here, with exit code 2, and not in the middle of
    // a later step. RTLD_LOCAL keeps the library's symbols out of the lookup for libraries loaded
    // afterwards.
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
        else if (step.rfind("init:", 0) == 0)
        {
            // The converted text has a name so that it lives until init returns; the export gets
            // only a pointer into it.
            const std::u16string text = hostWide(step.substr(5));
            if (auto init = hostExport<int (*)(int, const char16_t*)>(library, "QZ_INIT"))
                init(0, text.c_str());
        }
        else if (step.rfind("role:", 0) == 0 || step.rfind("chat:", 0) == 0)
        {
            // Both prefixes are five characters long, so the first letter picks the export and one
            // offset serves both.
            if (auto call = hostExport<void (*)(const char*)>(library, step[0] == 'r' ? "QZ_UPLOAD_ROLE"
                                                                                      : "QZ_REPORT_CHAT"))
                call(step.c_str() + 5);
        }
        else if (step.rfind("pay:", 0) == 0)
        {
            if (auto call = hostExport<void (*)(const char*)>(library, "QZ_PAY"))
                call(step.c_str() + 4);
        }
        else if (step.rfind("filter:", 0) == 0)
        {
            // The number ends at the first colon after the prefix, so the text may hold colons
            // itself: filter:3:a:b passes "a:b" and 3. Without a second colon the rest is read as
            // the number and the text is empty.
            const size_t colon = step.find(':', 7);
            const int scene = std::atoi(step.substr(7, colon - 7).c_str());
            if (auto call = hostExport<void (*)(const char*, int)>(library, "QZ_UIC_FILTER"))
                call(colon == std::string::npos ? "" : step.c_str() + colon + 1, scene);
        }
        else if (step.rfind("process:", 0) == 0)
        {
            if (auto call = hostExport<void (*)(int)>(library, "QZ_ReportProcess"))
                call(std::atoi(step.c_str() + 8));
        }
        else if (step == "channel")
        {
            if (auto call = hostExport<const char* (*)()>(library, "QZ_GET_CHANNEL"))
                std::printf("{\"channel\":%s}\n", hostNarrowJson(call()).c_str());
        }
        else if (step == "storefront")
        {
            // These exports return std::string by value, so the host and the library must be built
            // with the same C++ library ABI. A comma is added unless the line still ends with the
            // opening bracket, so a missing export leaves no gap; its own report is printed before
            // this line.
            std::string line = "{\"storefront\":[";
            for (const char* name :
                 {"QZ_GET_BRUME_TICKET", "QZ_BRUME_TICKET_RESPONSE", "QZ_GET_BRUMEID", "QZ_BRUME_OPEN_PAY"})
                if (auto call = hostExport<std::string (*)()>(library, name))
                    line += (line.back() == '[' ? "" : ",") + hostNarrowJson(call());
            std::puts((line + "]}").c_str());
        }
        else if (step == "unload")
        {
            ::dlclose(library);
            // Null marks the library as gone, and the loop ends after the flush: steps given after
            // unload are not run.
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
