#include "sdk/FormPost.h"

#include "sdk/SdkLog.h"
#include "sdk/SdkServerSettings.h"

#include <curl/curl.h>

#include <algorithm>
#include <new>

namespace qznet
{

namespace
{

// The first failing option names itself in the log and ends the request.
bool setFormOption(CURL* curl, CURLoption option, const char* failure, auto value)
{
    const CURLcode result = curl_easy_setopt(curl, option, value);
    if (result == CURLE_OK)
        return true;
    writeLog(std::string(failure) + curl_easy_strerror(result));
    return false;
}

} // namespace

size_t appendResponse(char* data, size_t size, size_t count, void* response)
{
    auto* into = static_cast<FormResponse*>(response);
    if (count != 0 && size > kMaxFormResponseBytes / count)
    {
        into->stopped = FormResponse::Stop::TooLarge;
        return 0;
    }
    const size_t bytes = size * count;
    if (bytes > kMaxFormResponseBytes - std::min(into->body.size(), kMaxFormResponseBytes))
    {
        into->stopped = FormResponse::Stop::TooLarge;
        return 0;
    }
    try
    {
        into->body.append(data, bytes);
    }
    catch (const std::bad_alloc&)
    {
        into->stopped = FormResponse::Stop::NoMemory;
        return 0;
    }
    return bytes;
}

std::string postForm(const std::string& body, const std::string& url)
{
    FormResponse response;
    writeLog("postUrl: " + url);
    CURL* curl = curl_easy_init();
    if (!curl)
    {
        writeLog("初始化curl失败");
        return {};
    }
    const SdkServerSettings settings = sdkServerSettings();
    const long timeout = std::clamp(settings.timeoutSeconds, 1L, kMaxHttpTimeoutSeconds);
    curl_slist* headers = nullptr;
    bool ready = setFormOption(curl, CURLOPT_URL, "设置URL失败: ", url.c_str()) &&
                 setFormOption(curl, CURLOPT_POST, "设置POST失败: ", 1L);
    if (ready)
    {
        headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
        if (!headers)
        {
            writeLog("附加头信息失败");
            ready = false;
        }
    }
    if (ready)
    {
        // The body carries "p", a reversible transform of every field: only its size is logged.
        writeLog("post参数: " + std::to_string(body.size()) + " bytes");
        ready =
            setFormOption(curl, CURLOPT_HTTPHEADER, "设置HTTPHEADER失败: ", headers) &&
            setFormOption(curl, CURLOPT_POSTFIELDSIZE,
                          "设置POSTFIELDSIZE失败: ", static_cast<long>(body.size())) &&
            setFormOption(curl, CURLOPT_POSTFIELDS, "设置POSTFIELDS失败: ", body.c_str()) &&
            setFormOption(curl, CURLOPT_WRITEFUNCTION, "设置WRITEFUNCTION失败: ", &appendResponse) &&
            setFormOption(curl, CURLOPT_WRITEDATA, "设置WRITEDATA失败: ", static_cast<void*>(&response)) &&
            // The host runs threads: no signals for name look-up time-outs.
            setFormOption(curl, CURLOPT_NOSIGNAL, "设置NOSIGNAL失败: ", 1L) &&
            setFormOption(curl, CURLOPT_CONNECTTIMEOUT, "设置CONNECTTIMEOUT失败: ", std::min(10L, timeout)) &&
            setFormOption(curl, CURLOPT_TIMEOUT, "设置TIMEOUT失败: ", timeout);
        // Added to the system's trust: the system CA folder stays in force.
        if (ready && !settings.extraCaFile.empty())
            ready = setFormOption(curl, CURLOPT_CAINFO, "设置CAINFO失败: ", settings.extraCaFile.c_str());
    }
    if (ready)
    {
        writeLog("执行请求...");
        const CURLcode result = curl_easy_perform(curl);
        if (result != CURLE_OK)
        {
            writeLog(std::string("curl_easy_perform() 失败: ") + curl_easy_strerror(result));
            if (response.stopped == FormResponse::Stop::TooLarge)
                writeLog("postForm: the response from " + url + " exceeds " +
                         std::to_string(kMaxFormResponseBytes) + " bytes; it is dropped");
            else if (response.stopped == FormResponse::Stop::NoMemory)
                writeLog("postForm: no memory for the response from " + url + "; it is dropped");
            if (response.stopped != FormResponse::Stop::None)
                std::string().swap(response.body);
        }
        else
            writeLog("Http response: " + response.body);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return std::move(response.body);
}

void startSdkHttp()
{
    const CURLcode result = curl_global_init(CURL_GLOBAL_ALL);
    if (result != CURLE_OK)
        writeLog(std::string("startSdkHttp: curl_global_init failed: ") + curl_easy_strerror(result));
}

void stopSdkHttp()
{
    curl_global_cleanup();
}

} // namespace qznet
