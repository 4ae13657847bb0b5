#include "game/shell/StaticList.h"

#include "engine/base/Log.h"
#include "game/resources/CloudUrlSigner.h"
#include "game/shell/ShellSettings.h"
#include "platform/typedjson/TypedJson.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <curl/curl.h>
#include <fmt/format.h>
#include <mutex>
#include <new>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <system_error>
#include <thread>

namespace
{

struct ProbeRecord
{
    std::string address;
    int64_t elapsedMs;
};

std::mutex s_probeMutex;
std::vector<ProbeRecord> s_probeRecords;
std::atomic<bool> s_probeFound{false};

void ensureCurlReady()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The address for a log line: scheme and host only, so that no query token is written.
std::string addressForLog(const std::string& address)
{
    const size_t scheme = address.find("://");
    const std::string host = CloudUrlSigner::hostOf(address);
    return scheme == std::string::npos ? host : address.substr(0, scheme + 3) + host;
}

// Bounds of an answer to httpGetText: header lines together, and the body.
constexpr size_t kStaticListMaxHeaderBytes = 65536;
constexpr size_t kStaticListMaxBodyBytes = 268435456;

// The answer of one httpGetText transfer. The callbacks only note why they stopped it; the
// line is logged once libcurl has returned.
struct TextTransfer
{
    enum class Refusal
    {
        None,
        Headers,
        Body,
        NoMemory,
    };
    std::string body;
    size_t headerBytes = 0;
    Refusal refusal = Refusal::None;
};

size_t collectBody(char* data, size_t size, size_t count, void* target)
{
    auto* transfer = static_cast<TextTransfer*>(target);
    const size_t length = size * count;
    std::string& body = transfer->body;
    if (length > kStaticListMaxBodyBytes - body.size())
    {
        transfer->refusal = TextTransfer::Refusal::Body;
        return 0;
    }
    // An exception must not cross libcurl's C frames: a body that does not fit ends the transfer.
    try
    {
        if (body.capacity() - body.size() < length)
            body.reserve(std::max(body.size() + length, std::min(body.size() * 2, kStaticListMaxBodyBytes)));
        body.append(data, length);
    }
    catch (const std::bad_alloc&)
    {
        transfer->refusal = TextTransfer::Refusal::NoMemory;
        return 0;
    }
    return length;
}

size_t countHeaderBytes(char*, size_t size, size_t count, void* target)
{
    auto* transfer = static_cast<TextTransfer*>(target);
    const size_t length = size * count;
    if (length > kStaticListMaxHeaderBytes - transfer->headerBytes)
    {
        transfer->refusal = TextTransfer::Refusal::Headers;
        return 0;
    }
    transfer->headerBytes += length;
    return length;
}

size_t discardBody(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// Adds the settings' extra CA bundle to the store libcurl set up from the system's.
CURLcode addExtraCa(CURL*, void* sslContext, void* caFile)
{
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    if (store && X509_STORE_load_file(store, static_cast<const char*>(caFile)) != 1)
        AXLOGW("{}httpGetText: can't read the extra CA bundle \"{}\"\n", static_cast<const char*>(caFile));
    return CURLE_OK;
}

// A transfer with the shell's common options; `caFile` must outlive it.
CURL* makeTransfer(const std::string& address, const std::string& caFile)
{
    ensureCurlReady();
    CURL* curl = curl_easy_init();
    if (!curl)
        return nullptr;
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 5000L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    if (!caFile.empty())
    {
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, addExtraCa);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, caFile.c_str());
    }
    return curl;
}

} // namespace

bool StaticList::read(std::string_view json, StaticList& out)
{
    StaticList read;
    ax::typedjson::Schema official, custom, resources, schema;
    official.text("res_url", &read.officialResUrl);
    custom.text("res_url", &read.customResUrl);
    resources.object("official", &official).object("custom", &custom);
    schema.boolean("static_list", &read.staticList)
        .textArray("accounts_svr", &read.accountsSvr)
        .textArray("box_svr", &read.boxSvr)
        .object("resources", &resources)
        .objectArray("list",
                     [&read](ax::typedjson::Schema& element)
                     {
                         StaticListEntry& entry = read.list.emplace_back();
                         element.text("path", &entry.path)
                             .text("sign", &entry.sign)
                             .text("md5", &entry.md5)
                             .text("key", &entry.key);
                     });
    if (!ax::typedjson::read(json, schema))
        return false;
    out = std::move(read);
    return true;
}

std::string decodeStaticListEntry(const StaticListEntry& entry)
{
    std::vector<std::string> pieces;
    splitByText(entry.sign, "@#", pieces);
    const std::string key = buildStaticListKey(pieces);
    const std::vector<uint8_t> blob = base64Decode(entry.key);
    if (blob.size() < 16 || key.size() != 32)
        return {};
    std::vector<uint8_t> plain(blob.size());
    const int length =
        aesCbcDecrypt256(blob.data() + 16, blob.size() - 16, reinterpret_cast<const uint8_t*>(key.data()),
                         blob.data(), plain.data());
    if (length < 1)
        return {};

    CloudUrlSigner::Config config;
    std::string url, mchId, gameId;
    ax::typedjson::Schema schema;
    schema.text("driver", &config.driver)
        .text("key_id", &config.keyId)
        .text("key_secret", &config.keySecret)
        .text("bucket", &config.bucket)
        .text("domain", &config.domain)
        .text("region", &config.region)
        .text("url", &url)
        .text("mch_id", &mchId)
        .text("game_id", &gameId);
    if (!ax::typedjson::read(std::string_view(reinterpret_cast<const char*>(plain.data()), size_t(length)),
                             schema))
        return {};
    CloudUrlSigner::getInstance()->addConfig(config);
    return fmt::format("{}/{}/{}_{}.txt", url, entry.path, mchId, gameId);
}

std::string buildStaticListKey(const std::vector<std::string>& pieces)
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (!context)
        return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    bool ok = EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
    for (const auto& piece : pieces)
        ok = ok && EVP_DigestUpdate(context, piece.data(), piece.size()) == 1;
    ok = ok && EVP_DigestFinal_ex(context, digest, &length) == 1 && length == 32;
    EVP_MD_CTX_free(context);
    return ok ? std::string(reinterpret_cast<const char*>(digest), 32) : std::string();
}

std::string pickFastestUrl(const std::vector<std::string>& addresses)
{
    if (addresses.empty())
        return {};
    if (addresses.size() == 1)
        return addresses.front();

    s_probeFound = false;
    const std::string caFile = ShellSettings::current().extraCaFile;
    std::vector<std::thread> probes;
    probes.reserve(addresses.size());
    for (const auto& address : addresses)
    {
        // A thread limit reached leaves the hosts not yet probed out; those started are joined.
        try
        {
            probes.emplace_back(
                [address, &caFile]
                {
                    if (s_probeFound)
                        return;
                    CURL* curl = makeTransfer(address, caFile);
                    if (!curl)
                        return;
                    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discardBody);
                    const auto start = std::chrono::steady_clock::now();
                    const CURLcode result = curl_easy_perform(curl);
                    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start);
                    curl_easy_cleanup(curl);
                    if (result != CURLE_OK)
                        return;
                    std::lock_guard lock(s_probeMutex);
                    s_probeRecords.push_back({address, static_cast<int64_t>(elapsed.count())});
                    s_probeFound = true;
                });
        }
        catch (const std::system_error& error)
        {
            AXLOGW("{}StaticList: can't start the probe of \"{}\" ({}); {} of {} hosts are probed\n", address,
                   error.what(), probes.size(), addresses.size());
            break;
        }
    }
    for (auto& probe : probes)
        probe.join();

    std::lock_guard lock(s_probeMutex);
    const ProbeRecord* best = nullptr;
    for (const auto& record : s_probeRecords)
        if (!best || record.elapsedMs < best->elapsedMs)
            best = &record;
    return best ? best->address : std::string();
}

std::string httpGetText(const std::string& address)
{
    const std::string caFile = ShellSettings::current().extraCaFile;
    CURL* curl = makeTransfer(address, caFile);
    if (!curl)
        return {};
    TextTransfer transfer;
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, countHeaderBytes);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    // A body declared longer than the bound is refused before any of it arrives.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kStaticListMaxBodyBytes));
    const CURLcode result = curl_easy_perform(curl);
    if (result == CURLE_FILESIZE_EXCEEDED)
        transfer.refusal = TextTransfer::Refusal::Body;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    switch (transfer.refusal)
    {
    case TextTransfer::Refusal::None:
        break;
    case TextTransfer::Refusal::Headers:
        AXLOGW("{}httpGetText: the answer from {} has more than {} bytes of headers\n",
               addressForLog(address), kStaticListMaxHeaderBytes);
        return {};
    case TextTransfer::Refusal::Body:
        AXLOGW("{}httpGetText: the body from {} exceeds {} bytes\n", addressForLog(address),
               kStaticListMaxBodyBytes);
        return {};
    case TextTransfer::Refusal::NoMemory:
        AXLOGW("{}httpGetText: no memory for the body from {}\n", addressForLog(address));
        return {};
    }
    if (result != CURLE_OK)
    {
        AXLOGW("{}httpGetText: GET {} failed: {}\n", addressForLog(address), curl_easy_strerror(result));
        return {};
    }
    if (status != 200)
    {
        AXLOGW("{}httpGetText: GET {} answered {}\n", addressForLog(address), status);
        return {};
    }
    return std::move(transfer.body);
}

std::vector<uint8_t> base64Decode(std::string_view text)
{
    auto value = [](char c) -> int
    {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3 + 3);
    uint32_t group = 0;
    int count = 0;
    for (const char c : text)
    {
        if (c == '=')
            break;
        const int v = value(c);
        if (v < 0)
            continue;
        group = (group << 6) | uint32_t(v);
        if (++count == 4)
        {
            out.push_back(uint8_t(group >> 16));
            out.push_back(uint8_t(group >> 8));
            out.push_back(uint8_t(group));
            group = 0;
            count = 0;
        }
    }
    if (count == 2)
        out.push_back(uint8_t(group >> 4));
    else if (count == 3)
    {
        out.push_back(uint8_t(group >> 10));
        out.push_back(uint8_t(group >> 2));
    }
    return out;
}

int aesCbcDecrypt256(const uint8_t* ciphertext, size_t length, const uint8_t key[32], const uint8_t iv[16],
                     uint8_t* output)
{
    if (length == 0 || length > size_t(INT_MAX))
        return -1;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (!context)
        return -1;
    int produced = 0;
    int finalLength = 0;
    // The final block is written after `produced` bytes; with padding removed the total
    // never exceeds `length`.
    std::vector<uint8_t> scratch(length + 32);
    bool ok =
        EVP_DecryptInit_ex(context, EVP_aes_256_cbc(), nullptr, key, iv) == 1 &&
        EVP_DecryptUpdate(context, scratch.data(), &produced, ciphertext, static_cast<int>(length)) == 1 &&
        EVP_DecryptFinal_ex(context, scratch.data() + produced, &finalLength) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!ok)
        return -1;
    const int total = produced + finalLength;
    std::copy_n(scratch.begin(), total, output);
    return total;
}

void splitString(std::string_view text, char c, std::vector<std::string>& out)
{
    splitByText(text, std::string_view(&c, 1), out);
}

void splitByText(std::string_view text, std::string_view delimiter, std::vector<std::string>& out)
{
    if (text.empty() || delimiter.empty())
        return;
    // The last piece counts only when the text itself holds the delimiter.
    if (text.find(delimiter) == std::string_view::npos)
        return;
    size_t start = 0;
    while (true)
    {
        const size_t found = text.find(delimiter, start);
        if (found == std::string_view::npos)
        {
            out.emplace_back(text.substr(start));
            return;
        }
        out.emplace_back(text.substr(start, found - start));
        start = found + delimiter.size();
    }
}
