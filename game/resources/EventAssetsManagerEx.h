#pragma once

#include "engine/base/EventCustom.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ax::extension
{

class AssetsManagerEx;

// One step of a hot-update manager's check or update, dispatched under the manager's own
// event name. Built on the sender's stack and dispatched at once; listeners must not keep it.
class EventAssetsManagerEx : public EventCustom
{
public:
    enum class EventCode : int32_t
    {
        NoLocalManifest = 0,
        ManifestDownloadError = 1,
        ManifestParseError = 2,
        UpdateAvailable = 3,
        UpToDate = 4,
        Progress = 5,
        FileUpdated = 6,
        FileUpdateError = 7,
        UpdateDone = 8,
        UpdateIncomplete = 9,
        UnzipError = 10,
        MovingFiles = 11,
    };

    // The strings are copied.
    EventAssetsManagerEx(std::string_view eventName, AssetsManagerEx* manager, const EventCode& code,
                         float percent, float percentByFile, std::string_view assetId = {},
                         std::string_view message = {}, int curleCode = 0, int curlmCode = 0);
    ~EventAssetsManagerEx() override;

    EventCode getEventCode() const { return _code; }
    AssetsManagerEx* getAssetsManagerEx() const { return _manager; }
    const std::string& getMessage() const { return _message; }
    const std::string& getAssetId() const { return _assetId; }
    int getCURLECode() const { return _curleCode; }
    int getCURLMCode() const { return _curlmCode; }
    float getPercent() const { return _percent; }
    float getPercentByFile() const { return _percentByFile; }

private:
    EventCode _code;
    AssetsManagerEx* _manager;
    std::string _message;
    std::string _assetId;
    int _curleCode;
    int _curlmCode;
    float _percent;
    float _percentByFile;
};

// "__cc_assets_manager_" and the manager's address as the formatting library writes a
// pointer: the event name of that manager and the id of its listeners.
std::string assetsManagerEventName(const AssetsManagerEx* manager);

} // namespace ax::extension
