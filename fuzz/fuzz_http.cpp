// HTTP response bytes through HttpResponse::feed as the client receives them: the first byte
// sets the size of the pieces the rest arrives in (so a header, a chunk size or a line end may
// be cut anywhere), then the connection closes.
#include "fuzz/FuzzSupport.h"

#include "engine/services/HttpRequest.h"
#include "engine/services/HttpResponse.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    uint8_t setting = 0;
    if (!vorn::fuzz::takeSettingByte(data, size, setting))
        return 0;
    const size_t piece = 1 + setting % 64;
    auto* request = new ax::network::HttpRequest();
    request->type = ax::network::HttpRequest::Type::GET;
    auto* response = new ax::network::HttpResponse(request);
    request->release();
    static constexpr char url[] = "http://127.0.0.1:8080/path?q=1";
    if (!response->prepare(url, sizeof url - 1, false))
        __builtin_trap();
    for (size_t at = 0; at < size && !response->finished; at += piece)
        response->feed(reinterpret_cast<const char*>(data) + at, std::min(piece, size - at));
    response->finishOnClose();
    response->release();
    return 0;
}
