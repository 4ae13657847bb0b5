// postForm against the SDK server peer: what goes on the wire, what comes back for each kind
// of answer, and the log line of each way a transfer fails.

#include "sdk/FormPost.h"

#include "sdk/SdkServerSettings.h"
#include "tests/sdk/SdkServerPeer.h"
#include "tests/sdk/SdkTestSupport.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <strings.h>
#include <vector>

namespace
{

using vorn::test::SdkServerPeer;

class FormPost : public vorn::test::SdkServerLogFolder
{
};

// A port that nothing listens on: bound once, then closed.
uint16_t closedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    uint16_t port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

TEST_F(FormPost, SendsTheBodyWithOneContentTypeAndLogsOnlyItsLength)
{
    SdkServerPeer peer;
    qznet::setSdkServerSettings(peer.settings());
    const std::string url = peer.origin + "/?ct=client&ac=echo";
    for (const std::string& body : {std::string("p=abc%2D&ts=1&is_jsdk=1&js=1"), std::string()})
    {
        EXPECT_EQ(qznet::postForm(body, url), "{\"code\": 0, \"msg\": \"ok\"}") << body;
        const auto requests = peer.requests();
        ASSERT_FALSE(requests.empty());
        const cJSON* record = requests.back().get();
        EXPECT_EQ(vorn::test::stringMember(record, "path"), "/?ct=client&ac=echo");
        EXPECT_EQ(vorn::test::stringMember(record, "body"), body);
        std::vector<std::string> contentTypes;
        std::string contentLength;
        const cJSON* header = nullptr;
        cJSON_ArrayForEach(header, cJSON_GetObjectItemCaseSensitive(record, "headers"))
        {
            const std::string name = cJSON_GetArrayItem(header, 0)->valuestring;
            const std::string value = cJSON_GetArrayItem(header, 1)->valuestring;
            if (strcasecmp(name.c_str(), "Content-Type") == 0)
                contentTypes.push_back(value);
            if (strcasecmp(name.c_str(), "Content-Length") == 0)
                contentLength = value;
        }
        EXPECT_EQ(contentTypes, std::vector<std::string>{"application/x-www-form-urlencoded"});
        EXPECT_EQ(contentLength, std::to_string(body.size()));
    }
    const std::vector<std::string> once = {"postUrl: " + url, "post参数: 28 bytes", "执行请求...",
                                           "Http response: {\"code\": 0, \"msg\": \"ok\"}"};
    std::vector<std::string> expected = once;
    expected.insert(expected.end(), once.begin(), once.end());
    expected[5] = "post参数: 0 bytes";
    EXPECT_EQ(logMessages(), expected);
}

TEST_F(FormPost, ReturnsEveryBodyThatArrivesAndFollowsNoRedirect)
{
    SdkServerPeer peer;
    qznet::setSdkServerSettings(peer.settings());
    peer.script(R"({"error": {"status": 500, "json": {"code": 7, "msg": "down"}},
                    "html": {"status": 502, "raw": "<html>bad gateway</html>"},
                    "empty": {"raw": ""},
                    "chunked": {"json": {"code": 0, "msg": "in pieces"}, "chunks": 5},
                    "moved": {"status": 302, "location": "/?ct=client&ac=target", "raw": "moved on"},
                    "big": {"big": 6291456}})");
    struct Case
    {
        const char* ac;
        std::string reply;
    };
    const Case cases[] = {
        {"error", "{\"code\": 7, \"msg\": \"down\"}"},
        {"html", "<html>bad gateway</html>"},
        {"empty", ""},
        {"chunked", "{\"code\": 0, \"msg\": \"in pieces\"}"},
        {"moved", "moved on"},
        {"big", "{\"code\":0,\"msg\":\"" + std::string((6u << 20) - 19, 'x') + "\"}"},
    };
    for (const Case& c : cases)
    {
        const std::string reply = qznet::postForm("a=1", peer.origin + "/?ct=client&ac=" + c.ac);
        EXPECT_EQ(reply.size(), c.reply.size()) << c.ac;
        EXPECT_TRUE(reply == c.reply) << c.ac;
    }
    // The redirect's target was never asked for.
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), std::size(cases));
    for (const auto& record : requests)
        EXPECT_NE(vorn::test::stringMember(record.get(), "path"), "/?ct=client&ac=target");
}

TEST_F(FormPost, FailedTransfersGiveTheEmptyTextAndThePerformLine)
{
    SdkServerPeer peer;
    SdkServerPeer wrongName("wrong.example");
    peer.script(R"({"slow": {"delay": 4, "json": {"code": 0}}})");
    struct Case
    {
        const char* what;
        qznet::SdkServerSettings settings;
        std::string url;
        const char* error;
    };
    const Case cases[] = {
        {"a certificate for another host name", wrongName.settings(), wrongName.origin + "/?ct=a&ac=b",
         "SSL peer certificate or SSH remote key was not OK"},
        {"a certificate the system does not trust",
         {peer.origin, 30, ""},
         peer.origin + "/?ct=a&ac=b",
         "SSL peer certificate or SSH remote key was not OK"},
        {"a closed port", peer.settings(),
         "https://127.0.0.1:" + std::to_string(closedPort()) + "/?ct=a&ac=b", "Couldn't connect to server"},
        {"a peer slower than the time-out", peer.settings(1), peer.origin + "/?ct=a&ac=slow",
         "Timeout was reached"},
    };
    for (const Case& c : cases)
    {
        std::filesystem::remove(logPath());
        qznet::setSdkServerSettings(c.settings);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(qznet::postForm("a=1", c.url), "") << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << c.what;
        const std::vector<std::string> expected = {"postUrl: " + c.url, "post参数: 3 bytes", "执行请求...",
                                                   std::string("curl_easy_perform() 失败: ") + c.error};
        EXPECT_EQ(logMessages(), expected) << c.what;
    }
}

TEST_F(FormPost, AResponseOverTheBoundIsDropped)
{
    SdkServerPeer peer;
    qznet::setSdkServerSettings(peer.settings());
    peer.script(R"({"*": {"big": )" + std::to_string(qznet::kMaxFormResponseBytes + 1) + "}}");
    const std::string url = peer.origin + "/?ct=client&ac=huge";
    EXPECT_EQ(qznet::postForm("a=1", url), "");
    const auto messages = logMessages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2],
              "curl_easy_perform() 失败: Failed writing received data to disk/application");
    EXPECT_EQ(messages.back(),
              "postForm: the response from " + url + " exceeds 33554432 bytes; it is dropped");
}

TEST(FormPostCallback, AppendsUpToTheBound)
{
    qznet::FormResponse response;
    char bytes[] = "abcdef";
    EXPECT_EQ(qznet::appendResponse(bytes, 1, 3, &response), 3u);
    EXPECT_EQ(qznet::appendResponse(bytes + 3, 3, 1, &response), 3u);
    EXPECT_EQ(response.body, "abcdef");
    EXPECT_EQ(response.stopped, qznet::FormResponse::Stop::None);
    // size × count overflowing, and a piece that crosses the bound, stop the transfer.
    EXPECT_EQ(qznet::appendResponse(bytes, SIZE_MAX / 2, 4, &response), 0u);
    EXPECT_EQ(response.stopped, qznet::FormResponse::Stop::TooLarge);
    response.stopped = qznet::FormResponse::Stop::None;
    EXPECT_EQ(qznet::appendResponse(bytes, 1, qznet::kMaxFormResponseBytes - 5, &response), 0u);
    EXPECT_EQ(response.stopped, qznet::FormResponse::Stop::TooLarge);
    EXPECT_EQ(response.body, "abcdef");
}

} // namespace
