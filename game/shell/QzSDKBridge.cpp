#include "game/shell/QzSDKBridge.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "game/shell/UtilEx.h"
#include "paywindow/LORIMPayApi.h"
#include "platform/libloader/LibraryLoader.h"
#include "sdk/QzNetApi.h"

#include <atomic>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <vector>

namespace
{

// The bridge that registered the callback last: callbacks are delivered to it.
std::atomic<QzSDKBridge*> s_callbackBridge{nullptr};

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD. Null gives "".
std::string qzUtf16ToUtf8(const char16_t* text)
{
    std::string out;
    if (!text)
        return out;
    auto put = [&out](char32_t cp)
    {
        if (cp < 0x80)
            out.push_back(static_cast<char>(cp));
        else if (cp < 0x800)
        {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        else if (cp < 0x10000)
        {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        else
        {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    };
    for (const char16_t* p = text; *p; ++p)
    {
        const char32_t unit = *p;
        if (unit >= 0xD800 && unit <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF)
        {
            put(0x10000 + ((unit - 0xD800) << 10) + (char32_t(p[1]) - 0xDC00));
            ++p;
        }
        else if (unit >= 0xD800 && unit <= 0xDFFF)
            put(0xFFFD);
        else
            put(unit);
    }
    return out;
}

// UTF-8 to UTF-16 for the SDK; an invalid text gives "".
std::u16string qzUtf8ToUtf16(std::string_view text)
{
    std::u16string wide;
    if (!UtilEx::utf8ToWide(text, wide))
        wide.clear();
    return wide;
}

} // namespace

QzSDKBridge::QzSDKBridge() = default;

QzSDKBridge::~QzSDKBridge()
{
    QzSDKBridge* self = this;
    s_callbackBridge.compare_exchange_strong(self, nullptr);
}

QzSDKBridge& QzSDKBridge::GetInstance()
{
    static QzSDKBridge instance;
    return instance;
}

bool QzSDKBridge::bindSdk()
{
    if (sdkModule)
        return true;
    if (loadFailed)
        return false;
    sdkModule = ax::LibraryLoader::bind(kSdkFileName);
    if (!sdkModule)
        loadFailed = true;
    return sdkModule != nullptr;
}

void* QzSDKBridge::sdkExport(const char* name)
{
    if (!bindSdk())
        return nullptr;
    return ax::LibraryLoader::findExport(sdkModule, name);
}

bool QzSDKBridge::Load()
{
    if (!bindSdk())
        return false;
    if (auto registerCallback = reinterpret_cast<decltype(&RegisterCallback)>(
            ax::LibraryLoader::findExport(sdkModule, "RegisterCallback")))
    {
        s_callbackBridge = this;
        registerCallback(&QzSDKBridge::OnSDKCallback);
    }
    Init(getCommandLineArguments(), 0);
    return true;
}

int QzSDKBridge::Init(std::u16string_view arguments, int flag)
{
    auto init = reinterpret_cast<decltype(&QZ_INIT)>(sdkExport("QZ_INIT"));
    if (!init)
        return 0;
    std::vector<char16_t> buffer(arguments.size() + 1, u'\0');
    std::copy(arguments.begin(), arguments.end(), buffer.begin());
    return init(flag, buffer.data());
}

void QzSDKBridge::Login()
{
    if (!initialised)
        return;
    if (auto login = reinterpret_cast<decltype(&QZ_LOGIN)>(sdkExport("QZ_LOGIN")))
        login();
}

void QzSDKBridge::Pay(const std::string& order)
{
    if (auto pay = reinterpret_cast<decltype(&QZ_PAY)>(sdkExport("QZ_PAY")))
        pay(order.c_str());
}

void QzSDKBridge::UploadRole(const std::string& role)
{
    if (auto upload = reinterpret_cast<decltype(&QZ_UPLOAD_ROLE)>(sdkExport("QZ_UPLOAD_ROLE")))
        upload(role.c_str());
}

void QzSDKBridge::Exit()
{
    if (auto exitSdk = reinterpret_cast<decltype(&QZ_EXIT)>(sdkExport("QZ_EXIT")))
        exitSdk();
}

void QzSDKBridge::ReportProcess(int step)
{
    if (auto report = reinterpret_cast<decltype(&QZ_ReportProcess)>(sdkExport("QZ_ReportProcess")))
        report(step);
}

void QzSDKBridge::BindPhone()
{
    if (auto bind = reinterpret_cast<decltype(&QZ_USER_BIND_PHONE)>(sdkExport("QZ_USER_BIND_PHONE")))
        bind();
}

void QzSDKBridge::BindPhoneStatus()
{
    if (auto status =
            reinterpret_cast<decltype(&QZ_USER_BIND_PHONE_STATUS)>(sdkExport("QZ_USER_BIND_PHONE_STATUS")))
        status();
}

void QzSDKBridge::OpenDflDialog(const std::string& key, int width, int height)
{
    if (auto open = reinterpret_cast<decltype(&QZ_OPENDFL_DLG)>(sdkExport("QZ_OPENDFL_DLG")))
        open(key.c_str(), width, height);
}

void QzSDKBridge::ClosePayWindow()
{
    if (!payModule)
        payModule = ax::LibraryLoader::bind(kPayFileName);
    if (!payModule)
        return;
    if (auto close = reinterpret_cast<CloseAllWindowFunction>(
            ax::LibraryLoader::findExport(payModule, "CloseAllWindow")))
        close();
}

void QzSDKBridge::OnSDKCallback(const char16_t* api, int code, const char16_t* msg, const char16_t* data,
                                const char16_t* channel)
{
    const std::string apiText = qzUtf16ToUtf8(api);
    std::string json;
    json.reserve(64);
    json += "{\"type\":\"";
    json += escapeJsonString(apiText);
    json += "\",\"code\":";
    json += fmt::format("{}", code);
    json += ",\"msg\":\"";
    json += escapeJsonString(qzUtf16ToUtf8(msg));
    json += "\",\"data\":\"";
    json += escapeJsonString(qzUtf16ToUtf8(data));
    json += "\",\"channel\":\"";
    json += escapeJsonString(qzUtf16ToUtf8(channel));
    json += "\"}";

    ax::Scheduler* scheduler = ax::Director::getInstance()->getScheduler();
    if (!scheduler)
        return;
    scheduler->runOnAxonThread(
        [json = std::move(json), apiText, code]
        {
            if (QzSDKBridge* bridge = s_callbackBridge.load())
                bridge->DispatchEvent(json, apiText, code);
        });
}

void QzSDKBridge::DispatchEvent(const std::string& eventJson, const std::string& api, int code)
{
    if (api == "QZ_INIT")
        initialised = code == 0;
    if (eventSink)
        eventSink("qz_sdk_callback", eventJson);
}

std::u16string getCommandLineArguments()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string joined;
    size_t start = raw.find('\0');
    if (start == std::string::npos)
        return {};
    ++start;
    bool first = true;
    while (start < raw.size())
    {
        size_t end = raw.find('\0', start);
        if (end == std::string::npos)
            end = raw.size();
        if (!first)
            joined.push_back(' ');
        first = false;
        joined.append(raw, start, end - start);
        start = end + 1;
    }
    std::string unescaped;
    unescaped.reserve(joined.size());
    for (size_t i = 0; i < joined.size(); ++i)
    {
        if (joined[i] == '^' && i + 1 < joined.size() && joined[i + 1] == '&')
            continue;
        unescaped.push_back(joined[i]);
    }
    return qzUtf8ToUtf16(unescaped);
}

std::string escapeJsonString(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 16);
    for (const char c : text)
    {
        switch (c)
        {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                out += fmt::format("\\u{:04x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
            else
                out.push_back(c);
        }
    }
    return out;
}
