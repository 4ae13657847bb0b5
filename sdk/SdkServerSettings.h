#pragma once

// Where and how the SDK reaches its server: members of the vorn-settings.json beside the
// executable, read when the library loads.
//
// - "sdk_server_origin": an https origin without path or trailing slash; without one every
//   request fails before it is sent.
// - "sdk_http_timeout_seconds": the total time-out of a request (default 30); the connect
//   time-out is the smaller of 10 and it.
// - "extra_ca_file": a CA file trusted besides the system's (the client's own setting).
// - "sdk_hall_page_origin": the https origin of the game hall's privilege pages; without one
//   QZ_OPENDFL_DLG opens nothing.
// - "sdk_hall_pay_origin": the https origin of the game hall's pay page; without one the hall's
//   pay dialog (channel 1) is not opened.
// - "sdk_hall_queue_bytes": how many bytes of the hall's messages may wait for the game's loop
//   at once (default 64 MiB, from 1 MiB, the largest message, to 1 GiB); past it the hall
//   connection is closed as broken.
// - Any thread may read them; nothing of them is ever logged.

#include <cstdint>
#include <string>

namespace qznet
{

struct SdkServerSettings
{
    std::string origin;
    long timeoutSeconds = 30;
    std::string extraCaFile;
};

constexpr long kDefaultHttpTimeoutSeconds = 30;
constexpr long kMaxHttpTimeoutSeconds = 86400;

SdkServerSettings sdkServerSettings();
void setSdkServerSettings(const SdkServerSettings& settings);
// "sdk_hall_page_origin", empty when unset.
std::string sdkHallPageOrigin();
void setSdkHallPageOrigin(const std::string& origin);
// "sdk_hall_pay_origin", empty when unset.
std::string sdkHallPayOrigin();
void setSdkHallPayOrigin(const std::string& origin);

constexpr uint64_t kDefaultHallQueueBytes = uint64_t(64) << 20;
constexpr uint64_t kMinHallQueueBytes = uint64_t(1) << 20;
constexpr uint64_t kMaxHallQueueBytes = uint64_t(1) << 30;
// "sdk_hall_queue_bytes", the default when unset.
uint64_t sdkHallQueueBytes();
void setSdkHallQueueBytes(uint64_t bytes);

// "https://" and a host (with an optional port), nothing after it.
bool isHttpsOrigin(const std::string& text);

} // namespace qznet
