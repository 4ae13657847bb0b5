// URLs through Uri::parse, as the HTTP and WebSocket clients take them from scripts.
#include "fuzz/FuzzSupport.h"

#include "engine/services/Uri.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    const ax::network::Uri uri = ax::network::Uri::parse(reinterpret_cast<const char*>(data), size);
    // A failure gives an all-empty value.
    if (!uri.valid && (!uri.scheme.empty() || !uri.host.empty() || !uri.bareHost.empty() ||
                       !uri.authority.empty() || !uri.requestTarget.empty() || uri.port != 0))
        __builtin_trap();
    return 0;
}
