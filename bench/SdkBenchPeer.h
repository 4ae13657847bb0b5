#pragma once

// The SDK server peer of the SDK tests (tests/sdk/peer/sdk_peer.py) for a benchmark program:
// HTTPS on 127.0.0.1 with a certificate from the openssl CLI, started on first use, answering
// every request with `script`; and one bare libcurl POST of a form body, the baseline of the
// SDK's requests (a fresh handle and TLS handshake each).

#include "tests/engine/services/ServerProcess.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace vorn::bench
{

struct SdkBenchPeer
{
    std::string folder;
    std::string caFile;
    std::string origin;
    std::unique_ptr<vorn::test::ServerProcess> server;

    ~SdkBenchPeer()
    {
        server.reset();
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }
};

// `script` as sdk_peer.py reads it; the first call decides it.
inline SdkBenchPeer& sdkBenchPeer(const char* script)
{
    static SdkBenchPeer peer;
    static bool started = false;
    if (started)
        return peer;
    started = true;
    char pattern[] = "/tmp/vorn-bench-sdkpeer-XXXXXX";
    const char* folder = ::mkdtemp(pattern);
    if (!folder)
        return peer;
    peer.folder = std::string(folder) + "/";
    peer.caFile = peer.folder + "cert.pem";
    const std::string key = peer.folder + "key.pem";
    const std::string certificate =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext "
        "subjectAltName=IP:127.0.0.1 -keyout '" +
        key + "' -out '" + peer.caFile + "' >/dev/null 2>&1";
    if (std::system(certificate.c_str()) != 0)
        return peer;
    if (std::FILE* file = std::fopen((peer.folder + "script.json").c_str(), "w"))
    {
        std::fputs(script, file);
        std::fclose(file);
    }
    peer.server = std::make_unique<vorn::test::ServerProcess>(
        "python3 '" VORN_SOURCE_DIR "/tests/sdk/peer/sdk_peer.py' '" + peer.caFile + "' '" + key +
        "' /dev/null '" + peer.folder + "script.json'");
    if (peer.server->port != 0)
        peer.origin = "https://127.0.0.1:" + std::to_string(peer.server->port);
    return peer;
}

inline size_t sdkBenchDiscard(char*, size_t size, size_t count, void* into)
{
    static_cast<std::string*>(into)->append(size * count, '.');
    return size * count;
}

// One POST of the body with a fresh handle; false when it failed.
inline bool sdkBenchPost(const std::string& url, const std::string& body, const std::string& caFile)
{
    CURL* curl = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    std::string reply;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &sdkBenchDiscard);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    const bool ok = curl_easy_perform(curl) == CURLE_OK;
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return ok;
}

} // namespace vorn::bench
