#include "game/shell/CrashUpload.h"

#include "engine/base/Log.h"
#include "game/shell/CrashReporter.h"
#include "game/shell/ShellSettings.h"
#include "platform/regularfile/RegularFile.h"

#include <curl/curl.h>
#include <dirent.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <exception>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace
{

std::atomic<int> gUploadBusy{0};
std::mutex gUploadMutex;
std::condition_variable gUploadIdle;

void clearUploadBusy()
{
    {
        std::lock_guard lock(gUploadMutex);
        gUploadBusy.store(0);
    }
    gUploadIdle.notify_all();
}

std::string hexLowerUpload(const unsigned char* bytes, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i)
    {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0xF]);
    }
    return out;
}

bool hmacSha1Upload(std::string_view key, std::string_view data, std::string& hexOut)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest, &length) ||
        length != 20)
        return false;
    hexOut = hexLowerUpload(digest, length);
    return true;
}

bool sha1Upload(std::string_view data, std::string& hexOut)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha1(), nullptr) != 1 || length != 20)
        return false;
    hexOut = hexLowerUpload(digest, length);
    return true;
}

bool endsWithNoCase(std::string_view text, std::string_view suffix)
{
    if (text.size() < suffix.size())
        return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (size_t i = 0; i < suffix.size(); ++i)
        if (lower(text[text.size() - suffix.size() + i]) != lower(suffix[i]))
            return false;
    return true;
}

// The size of a regular file, or -1 when it is missing, a folder, a FIFO or a device, or
// can't be examined.
int64_t crashFileSize(const std::string& path)
{
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return static_cast<int64_t>(info.st_size);
}

// Opened without blocking, read in blocks and never past the largest file the upload sends.
bool readWholeFile(const std::string& path, std::string& out)
{
    std::string why;
    if (vorn::platform::readRegularFile(path, &out, static_cast<size_t>(kCrashLargestDump), &why))
        return true;
    AXLOGW("{}uploadCrashFile: can't read \"{}\": {}\n", path, why);
    return false;
}

size_t discardResponseBody(char*, size_t size, size_t count, void*)
{
    return size * count;
}

CURLcode addExtraCaUpload(CURL*, void* sslContext, void* caFile)
{
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    if (store && X509_STORE_load_file(store, static_cast<const char*>(caFile)) != 1)
        AXLOGW("{}uploadCrashFile: can't read the extra CA bundle \"{}\"\n",
               static_cast<const char*>(caFile));
    return CURLE_OK;
}

void ensureCurlReadyUpload()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

CrashUploadConfig CrashUploadConfig::current()
{
    const auto& settings = ShellSettings::current().crashUpload;
    return {settings.host, settings.accessKeyId, settings.secretKey};
}

std::string percentEncode(std::string_view text, bool keepSlash)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || (keepSlash && c == '/');
        if (plain)
            out.push_back(c);
        else
        {
            out.push_back('%');
            out.push_back(digits[byte >> 4]);
            out.push_back(digits[byte & 0xF]);
        }
    }
    return out;
}

std::string crashObjectKey(std::string_view key)
{
    while (!key.empty() && key.front() == '/')
        key.remove_prefix(1);
    if (key.substr(0, kCrashObjectPrefix.size()) == kCrashObjectPrefix)
        return std::string(key);
    return std::string(kCrashObjectPrefix) + std::string(key);
}

std::string joinWindowsPath(std::string_view folder, std::string_view name)
{
    std::string out(folder);
    if (!out.empty() && out.back() != '/' && out.back() != '\\')
        out.push_back('/');
    out += name;
    return out;
}

std::vector<std::string> listFilesWithSuffix(const std::string& folder, std::string_view suffix)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || !endsWithNoCase(name, suffix))
            continue;
        struct stat info
        {
        };
        if (::stat(joinWindowsPath(folder, name).c_str(), &info) != 0 || S_ISDIR(info.st_mode))
            continue;
        names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::string sanitizeCrashFolder(std::string_view label)
{
    while (!label.empty() && (label.front() == '/' || label.front() == '\\'))
        label.remove_prefix(1);
    while (!label.empty() && (label.back() == '/' || label.back() == '\\'))
        label.remove_suffix(1);
    return label.empty() ? std::string("unknown") : std::string(label);
}

std::string crashUploadLabel()
{
    const std::string config = crashReporterBuildConfig();
    const std::string version = crashReporterVersion();
    return std::string(crashEnvironmentLabel()) + "/" + (config.empty() ? "unknown" : config) + "/" +
           (version.empty() ? "unknown" : version);
}

std::string signCrashUpload(std::string_view method, std::string_view path, std::string_view host,
                            const CrashUploadConfig& config, int64_t now)
{
    const std::string keyTime = std::to_string(now - 60) + ";" + std::to_string(now + 3600);
    std::string signKey, canonicalHash, signature;
    if (!hmacSha1Upload(config.secretKey, keyTime, signKey))
        return {};
    const std::string canonical =
        std::string(method) + "\n" + std::string(path) + "\n\nhost=" + percentEncode(host, false) + "\n";
    if (!sha1Upload(canonical, canonicalHash))
        return {};
    const std::string toSign = "sha1\n" + keyTime + "\n" + canonicalHash + "\n";
    if (!hmacSha1Upload(signKey, toSign, signature))
        return {};
    return "q-sign-algorithm=sha1&q-ak=" + config.accessKeyId + "&q-sign-time=" + keyTime +
           "&q-key-time=" + keyTime + "&q-header-list=host&q-url-param-list=&q-signature=" + signature;
}

std::string signCrashUpload(std::string_view method, std::string_view path, std::string_view host)
{
    return signCrashUpload(method, path, host, CrashUploadConfig::current(),
                           static_cast<int64_t>(::time(nullptr)));
}

bool uploadCrashFile(const std::string& localPath, const std::string& key)
{
    if (localPath.empty() || key.empty())
        return false;
    const CrashUploadConfig config = CrashUploadConfig::current();
    if (config.host.empty() || config.accessKeyId.empty() || config.secretKey.empty())
        return false;
    std::string body;
    if (!readWholeFile(localPath, body))
        return false;
    const std::string requestPath = "/" + percentEncode(crashObjectKey(key), true);
    const std::string authorization =
        signCrashUpload("put", requestPath, config.host, config, static_cast<int64_t>(::time(nullptr)));
    if (authorization.empty())
        return false;
    const std::string url = "https://" + config.host + requestPath;
    const std::string caFile = ShellSettings::current().extraCaFile;

    ensureCurlReadyUpload();
    CURL* curl = curl_easy_init();
    if (!curl)
        return false;
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, ("Authorization: " + authorization).c_str());
    headers = curl_slist_append(headers, "Content-Type: application/octet-stream");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discardResponseBody);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 120L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    if (!caFile.empty())
    {
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, addExtraCaUpload);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, caFile.c_str());
    }
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    return result == CURLE_OK && (status == 200 || status == 206);
}

void runCrashUploadPass(const std::string& folder, const std::string& rawLabel)
{
    const std::string label = sanitizeCrashFolder(rawLabel);
    int sent = 0;
    for (const auto& name : listFilesWithSuffix(folder, ".json"))
    {
        if (sent >= kCrashUploadsPerPass)
            break;
        const std::string sidecarPath = joinWindowsPath(folder, name);
        // A sidecar is a few lines the reporter wrote; one far larger is no report of ours
        // and would cost its size again at every pass.
        if (const int64_t sidecarSize = crashFileSize(sidecarPath); sidecarSize > kCrashLargestSidecar)
        {
            AXLOGW("{}runCrashUploadPass: \"{}\" holds {} bytes, more than the {} of a sidecar; removed it\n",
                   sidecarPath, sidecarSize, kCrashLargestSidecar);
            ::unlink(sidecarPath.c_str());
            continue;
        }
        if (!uploadCrashFile(sidecarPath, label + "/" + name))
            continue;
        const std::string dumpName = name.substr(0, name.size() - 5) + ".dmp";
        const std::string dumpPath = joinWindowsPath(folder, dumpName);
        const int64_t size = crashFileSize(dumpPath);
        if (size > kCrashLargestDump)
            ::unlink(dumpPath.c_str());
        else if (size > 0 && uploadCrashFile(dumpPath, label + "/" + dumpName))
            ::unlink(dumpPath.c_str());
        ::unlink(sidecarPath.c_str());
        ++sent;
    }
    for (const auto& name : listFilesWithSuffix(folder, ".dmp"))
    {
        if (sent >= kCrashUploadsPerPass)
            break;
        const std::string sidecarName = name.substr(0, name.size() - 4) + ".json";
        if (crashFileSize(joinWindowsPath(folder, sidecarName)) >= 0)
            continue;
        const std::string dumpPath = joinWindowsPath(folder, name);
        const int64_t size = crashFileSize(dumpPath);
        if (size <= 0)
            continue;
        if (size > kCrashLargestDump)
            ::unlink(dumpPath.c_str());
        else if (uploadCrashFile(dumpPath, label + "/" + name))
        {
            ::unlink(dumpPath.c_str());
            ++sent;
        }
    }
}

void flushCrashUploads(const std::string& folder, const std::string& label)
{
    if (folder.empty())
        return;
    int expected = 0;
    if (!gUploadBusy.compare_exchange_strong(expected, 1))
        return;
    try
    {
        std::thread(
            [folder, label]
            {
                try
                {
                    runCrashUploadPass(folder, label);
                }
                catch (...)
                {
                    // A failed pass ends quietly; its files stay for the next one.
                }
                clearUploadBusy();
            })
            .detach();
    }
    catch (const std::system_error& error)
    {
        AXLOGW("{}flushCrashUploads: can't start the upload thread: {}\n", error.what());
        clearUploadBusy();
    }
}

bool crashUploadBusy()
{
    return gUploadBusy.load() != 0;
}

bool waitForCrashUploads(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(gUploadMutex);
    return gUploadIdle.wait_for(lock, timeout, [] { return gUploadBusy.load() == 0; });
}
