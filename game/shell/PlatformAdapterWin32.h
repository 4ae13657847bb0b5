#pragma once

#include "game/shell/PlatformAdapter.h"

// The adapter of this platform: the request dispatcher, the script callback and the
// machine id.
//
// - "qz_..." requests (at least 4 characters) go to the channel SDK bridge.
// - "call_open_url" opens only http:// and https:// addresses, through the desktop's
//   handler with the address as its one argument; anything else opens nothing.
// - "call_copy_to_clipboard" needs the GL view's window; without one nothing is copied.
class PlatformAdapterWin32 : public PlatformAdapter
{
public:
    PlatformAdapterWin32() = default;
    ~PlatformAdapterWin32() = default;

    static PlatformAdapterWin32* GetInstance();

    void SetJsonCallback(JsonCallback callback) override;
    std::string SendToSystem(const std::string& name, const std::string& argument,
                             const std::string& extra) override;
    bool SystemCallApp(const std::string& name, const std::string& data, const std::string& extra) override;
    std::string GetMachineID() override;

    // The fixed package-information text.
    static std::string packageInfo();

private:
    std::string sendToSdk(const std::string& name, const std::string& argument);
};
