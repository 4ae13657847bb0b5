#pragma once

#include <cstdint>
#include <string>

// The animation manager's side of the resource manager: results of the animation sheets
// (load kind 105), called on the main thread.
class EventWebResDownloadSink
{
public:
    virtual ~EventWebResDownloadSink() = default;
    virtual void onDownloadFailed(const std::string& name, int32_t code) = 0;
    virtual void onDownloaded(const std::string& name, int32_t code) = 0;
    virtual void onLoadFailed(const std::string& name, int32_t resourceKey, int32_t action) = 0;
    virtual void onLoaded(const std::string& name, int32_t resourceKey, int32_t action) = 0;
};
