#pragma once

#include "engine/base/Value.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The scripts' gateway to the platform: the launch-parameter table, the current API
// address, named requests to the system and the one notification callback of the scripts.
//
// - Main thread only; the instance lives until the process ends.
// - Requests and notifications are plain texts; results are texts, never exceptions.
// - InitCommandLine and InitEnvJson report failure only through their result and leave the
//   table as it was, except that a failed static list after a box launch keeps the folders
//   and values already applied.
class PlatformAdapter
{
public:
    using JsonCallback =
        std::function<bool(const std::string& name, const std::string& data, const std::string& extra)>;
    // Seconds since 1970 (UTC).
    using Clock = std::function<int64_t()>;

    PlatformAdapter();

    virtual void SetJsonCallback(JsonCallback callback) = 0;
    virtual std::string SendToSystem(const std::string& name, const std::string& argument,
                                     const std::string& extra) = 0;
    virtual bool SystemCallApp(const std::string& name, const std::string& data,
                               const std::string& extra) = 0;
    // Checks the launch object's freshness and signature, installs box-mode folders and
    // copies the object into the table.
    virtual bool InitCommandLine(const std::string& text);
    // A copy of the value, NONE when the key is absent (the lookup inserts nothing).
    virtual ax::Value GetCmdValue(const std::string& key);
    virtual void SetCmdValue(const std::string& key, const std::string& value);
    // With refresh and candidates, probes them first (blocks until the probe ends).
    virtual std::string GetApiUrl(bool refresh);
    virtual std::string GetMachineID();

    // Installs "env.json" unless the launcher type is "box".
    bool InitEnvJson();
    // Fetches the static server list from the first address, else the second.
    bool LoadStaticList(const std::string& first, const std::string& second);
    // Kept for the scripts; does nothing and never calls the callable.
    void GetWmicSerialNumber(std::function<void(const std::string&)> callback);

    // The clock InitCommandLine reads; null restores the system clock.
    void setClock(Clock clock);

protected:
    PlatformAdapter(const PlatformAdapter&) = delete;
    PlatformAdapter& operator=(const PlatformAdapter&) = delete;
    // Never destroyed through the base.
    ~PlatformAdapter();

    ax::ValueMap cmdTable;
    JsonCallback jsonCallback;
    std::vector<std::string> apiUrls;
    std::string apiUrl;

private:
    int64_t now() const;

    Clock _clock;
};
