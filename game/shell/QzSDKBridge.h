#pragma once

#include <functional>
#include <string>
#include <string_view>

// The bridge to the channel SDK (libQzNet.so) and the payment window (libLORIMPay.so),
// both bound at run time from the executable's folder, never from the library search path.
//
// - Main thread only, except OnSDKCallback, which any thread may call.
// - Nothing is loaded before the first request; the libraries are never unloaded.
// - A failed SDK load is remembered for the process: every later SDK request does nothing.
//   A failed payment-window load is tried again on the next request.
// - Exports are looked up by name at every call; a missing export silences only its own
//   request.
// - Every SDK result reaches the scripts from the scheduler's main-thread list, as the
//   notification "qz_sdk_callback" of the platform adapter, never inside the export call.
//   The adapter installs the event sink on the shared bridge; a bridge without one drops
//   its results.
class QzSDKBridge
{
public:
    // Takes a notification's name and data on the main thread.
    using EventSink = std::function<void(const std::string& name, const std::string& data)>;

    QzSDKBridge();
    ~QzSDKBridge();
    QzSDKBridge(const QzSDKBridge&) = delete;
    QzSDKBridge& operator=(const QzSDKBridge&) = delete;

    static QzSDKBridge& GetInstance();

    bool Load();
    int Init(std::u16string_view arguments, int flag);
    void Login();
    void Pay(const std::string& order);
    void UploadRole(const std::string& role);
    void Exit();
    void ReportProcess(int step);
    void BindPhone();
    void BindPhoneStatus();
    void OpenDflDialog(const std::string& key, int width, int height);
    void ClosePayWindow();

    // The SDK's result callback (C calling convention); converts and queues only.
    static void OnSDKCallback(const char16_t* api, int code, const char16_t* msg, const char16_t* data,
                              const char16_t* channel);
    // The main-thread half of a callback.
    void DispatchEvent(const std::string& eventJson, const std::string& api, int code);

    void SetEventSink(EventSink sink) { eventSink = std::move(sink); }

    bool isInitialised() const { return initialised; }

    static constexpr std::string_view kSdkFileName = "libQzNet.so";
    static constexpr std::string_view kPayFileName = "libLORIMPay.so";

private:
    bool bindSdk();
    void* sdkExport(const char* name);

    void* sdkModule = nullptr;
    void* payModule = nullptr;
    EventSink eventSink;
    bool initialised = false;
    bool loadFailed = false;
};

// The client's command line without the program (from /proc/self/cmdline), the arguments
// joined by single blanks, with every "^&" turned into "&".
std::u16string getCommandLineArguments();
// JSON string escaping: quote, backslash, tab, line feed and carriage return by their short
// forms, every other control byte as \u00XX.
std::string escapeJsonString(std::string_view text);
