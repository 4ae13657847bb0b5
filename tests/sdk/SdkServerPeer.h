#pragma once

// The SDK server peer (tests/sdk/peer/sdk_peer.py) for one test: HTTPS on 127.0.0.1 with a
// certificate for 127.0.0.1 (or, for the failure cases, for another host name), trusted
// through the "extra_ca_file" setting. The test writes the peer's answers with `script` and
// reads one decoded JSON record per request from `requests`.

#include "sdk/SdkServerSettings.h"
#include "tests/engine/services/ServerProcess.h"
#include "tests/sdk/SdkTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/SelfSignedCertificate.h"
#include "tests/support/TempDir.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vorn::test
{

struct JsonFree
{
    void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using Json = std::unique_ptr<cJSON, JsonFree>;

inline Json parseJson(const std::string& text)
{
    return Json(cJSON_ParseWithLength(text.data(), text.size()));
}

inline std::string printJson(const cJSON* json)
{
    char* text = json ? cJSON_PrintUnformatted(json) : nullptr;
    std::string out = text ? text : "";
    cJSON_free(text);
    return out;
}

// The member names of an object in order.
inline std::vector<std::string> memberNames(const cJSON* object)
{
    std::vector<std::string> names;
    for (const cJSON* child = object ? object->child : nullptr; child; child = child->next)
        names.push_back(child->string ? child->string : "");
    return names;
}

inline std::string stringMember(const cJSON* object, const char* name)
{
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    return cJSON_IsString(item) && item->valuestring ? item->valuestring : "<none>";
}

// The SDK log folder of SdkTestSupport.h; the server settings are emptied afterwards.
class SdkServerLogFolder : public SdkLogFolder
{
protected:
    void TearDown() override
    {
        qznet::setSdkServerSettings({});
        SdkLogFolder::TearDown();
    }
};

class SdkServerPeer
{
public:
    // hostName: the name the certificate is made for ("" gives 127.0.0.1).
    explicit SdkServerPeer(const std::string& hostName = "")
    {
        const std::string cert = _dir.file("cert.pem"), key = _dir.file("key.pem");
        const std::string subject = hostName.empty()
                                        ? "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1"
                                        : "-subj /CN=" + hostName + " -addext subjectAltName=DNS:" + hostName;
        std::string error;
        if (!selfSignedCertificate(subject, cert, key, error))
        {
            ADD_FAILURE() << "no certificate: " << error;
            return;
        }
        caFile = cert;
        _log = _dir.write("requests.jsonl", "");
        _script = _dir.write("script.json", "{}");
        _server = std::make_unique<ServerProcess>("python3 " + shellQuote(VORN_SDK_PEER_SCRIPT) + " " +
                                                  shellQuote(cert) + " " + shellQuote(key) + " " +
                                                  shellQuote(_log) + " " + shellQuote(_script));
        port = _server->port;
        if (port == 0)
            ADD_FAILURE() << "the SDK server peer did not start";
        origin = "https://127.0.0.1:" + std::to_string(port);
    }

    // The settings that reach this peer, with the given total time-out.
    qznet::SdkServerSettings settings(long timeoutSeconds = 30) const
    {
        return qznet::SdkServerSettings{origin, timeoutSeconds, caFile};
    }

    // The answers by "ac" ("*" for any other), as sdk_peer.py describes them.
    void script(const std::string& json) const { _dir.write("script.json", json); }

    std::vector<Json> requests() const
    {
        std::vector<Json> records;
        for (const std::string& line : splitLines(TempDir::read(_log)))
            if (!line.empty())
                records.push_back(parseJson(line));
        return records;
    }

    uint16_t port = 0;
    std::string origin;
    std::string caFile;

private:
    TempDir _dir;
    std::string _log;
    std::string _script;
    std::unique_ptr<ServerProcess> _server;
};

} // namespace vorn::test
