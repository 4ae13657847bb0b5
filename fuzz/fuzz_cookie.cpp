// Set-Cookie lines through CookieJar::updateFromHeader: the first line of the input is the URL
// of the response (parsed by Uri::parse, a fixed one when it is not valid), every further line
// one header value. The jar then answers a request to that URL and writes its file.
#include "fuzz/FuzzSupport.h"

#include "engine/services/CookieJar.h"
#include "engine/services/Uri.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    const char* text = reinterpret_cast<const char*>(data);
    const auto* end = static_cast<const char*>(std::memchr(text, '\n', size));
    const size_t urlLength = end != nullptr ? static_cast<size_t>(end - text) : size;
    ax::network::Uri uri = ax::network::Uri::parse(text, urlLength);
    if (!uri.valid)
    {
        static constexpr char fallback[] = "https://www.example.com:8443/shop/cart?id=1";
        uri = ax::network::Uri::parse(fallback, sizeof fallback - 1);
    }
    ax::network::CookieJar jar;
    jar.fileName = vorn::fuzz::scratchFolder() + "cookies.txt";
    for (size_t at = end != nullptr ? urlLength + 1 : size; at < size;)
    {
        const auto* next = static_cast<const char*>(std::memchr(text + at, '\n', size - at));
        const size_t length = next != nullptr ? static_cast<size_t>(next - (text + at)) : size - at;
        (void)jar.updateFromHeader(text + at, length, uri);
        at += length + 1;
    }
    (void)jar.getCookieString(uri);
    jar.writeFile();
    return 0;
}
