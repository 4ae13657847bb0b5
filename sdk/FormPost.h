#pragma once

// The SDK's one network call: an HTTPS POST of a form body over libcurl's easy interface,
// returning the response body as received.
//
// - postForm blocks the calling thread until the transfer ends or times out; any thread may
//   call it, each call has its own handle and nothing outlives the call.
// - The HTTP status plays no part and redirects are not followed. Every failure gives an empty
//   (after a broken transfer, partial) text and a line in the SDK log.
// - The server is verified against the system's CAs and the "extra_ca_file" setting.
// - startSdkHttp and stopSdkHttp are libcurl's global set-up and clean-up, made once when the
//   library loads and unloads.

#include <cstddef>
#include <string>

namespace qznet
{

// A response larger than this stops the transfer and gives the empty text.
constexpr size_t kMaxFormResponseBytes = 32u << 20;

// What appendResponse collects; `stopped` tells why it ended a transfer.
struct FormResponse
{
    enum class Stop
    {
        None,
        TooLarge,
        NoMemory
    };
    std::string body;
    Stop stopped = Stop::None;
};

// libcurl's write callback: appends the bytes to the FormResponse given as user pointer.
size_t appendResponse(char* data, size_t size, size_t count, void* response);

std::string postForm(const std::string& body, const std::string& url);

void startSdkHttp();
void stopSdkHttp();

} // namespace qznet
