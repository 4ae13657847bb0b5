/*
 * Tests URL signing for three storage providers, along with the URL parser, percent encoder and
 * Base64 encoder beneath it. CloudUrlSigner finds a configuration by the URL's host and hands over
 * to the signer its driver selects. With the clock pinned, the results can be compared exactly
 * with those of the providers' SDKs, run through node, or with signatures worked out in Python.
 * The tests therefore need node, its modules and python3 on the machine.
 */
#include "game/resources/CloudUrlSigner.h"
#include "game/resources/CosSigner.h"
#include "game/resources/OssPresigner.h"
#include "platform/osskit/OssKit.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;

// 1700000000 is 2023-11-14 22:13:20 UTC, the moment that appears in the date fields below. The
// signed URLs expire 300 seconds later, at 1700000300.
constexpr int64_t kPinnedNow = 1700000000;

int64_t pinnedNow()
{
    return kPinnedNow;
}

class SignedUrls : public ::testing::Test
{
protected:
    // The time source is static and so shared by all signers in the process; TearDown must reset
    // it or later tests would run on the pinned clock.
    void SetUp() override { CloudUrlSigner::setTimeSource(&pinnedNow); }
    void TearDown() override { CloudUrlSigner::setTimeSource(nullptr); }

    // One line from the providers' SDKs (signing_oracle.js).
    static std::string oracle(const std::string& json)
    {
        const std::string modules = std::string(VORN_SOURCE_DIR) + "/build/npm/node_modules";
        // Error output is merged in so that a failing script explains itself in the assertion
        // message. A failure is recorded with EXPECT, as ASSERT cannot be used in a function that
        // returns a value.
        const auto result =
            runCommand("NODE_PATH=" + shellQuote(modules) + " node " +
                       shellQuote(std::string(VORN_RESOURCES_TEST_DIR) + "/signing_oracle.js") + " " +
                       shellQuote(json) + " 2>&1");
        EXPECT_EQ(result.status, 0) << result.output;
        return result.output.substr(0, result.output.find('\n'));
    }

    static std::string python(const std::string& code)
    {
        const auto result = runCommand("python3 -c " + shellQuote(code) + " 2>&1");
        EXPECT_EQ(result.status, 0) << result.output;
        return result.output.substr(0, result.output.find('\n'));
    }

    // name -> value of a query, split at "&" and the first "=".
    static std::map<std::string, std::string> queryOf(const std::string& url)
    {
        // Values stay percent-encoded, and a repeated name keeps its last value. A name without
        // "=" maps to an empty string: "a=1&b" gives a -> "1" and b -> "".
        std::map<std::string, std::string> parameters;
        std::string query = url.substr(url.find('?') + 1);
        size_t start = 0;
        // The loop runs while start <= size so that an empty last piece is still recorded; the
        // step past the final end makes start size + 1 and stops it.
        while (start <= query.size())
        {
            size_t end = query.find('&', start);
            if (end == std::string::npos)
                end = query.size();
            const std::string pair = query.substr(start, end - start);
            const size_t equals = pair.find('=');
            parameters[pair.substr(0, equals)] = equals == std::string::npos ? "" : pair.substr(equals + 1);
            start = end + 1;
        }
        return parameters;
    }
};

TEST(UrlParserTest, PartsAndTheRegistryHostAgree)
{
    struct Case
    {
        const char* url;
        const char* scheme;
        const char* host;
        int32_t port;
        const char* path;
        const char* query;
        const char* fragment;
    };
    const Case cases[] = {
        {"HTTPS://Bucket.Example.COM:8443/a/B.png?x=1#f", "https", "bucket.example.com", 8443, "/a/B.png",
         "x=1", "f"},
        {"http://user:pw@H.example/x", "http", "h.example", -1, "/x", "", ""},
        {"http://a@b@h.example:81", "http", "h.example", 81, "/", "", ""},
        {"http://h.example", "http", "h.example", -1, "/", "", ""},
        {"http://h.example?q=/x", "http", "h.example", -1, "/", "q=/x", ""},
        {"http://h.example#frag/x?y", "http", "h.example", -1, "/", "", "frag/x?y"},
        {"h.example/p/q", "", "h.example", -1, "/p/q", "", ""},
        {"http://h.example:/p", "http", "h.example", -1, "/p", "", ""},
        {"http://h.example:99999/p", "http", "h.example", -1, "/p", "", ""},
        {"http://h.example:0/p", "http", "h.example", 0, "/p", "", ""},
        {"ftp://", "ftp", "", -1, "/", "", ""},
        {"", "", "", -1, "/", "", ""},
    };
    for (const Case& c : cases)
    {
        const vorn::osskit::Url url = vorn::osskit::parseUrl(c.url);
        EXPECT_EQ(url.scheme, c.scheme) << c.url;
        EXPECT_EQ(url.host, c.host) << c.url;
        EXPECT_EQ(url.port, c.port) << c.url;
        EXPECT_EQ(url.path, c.path) << c.url;
        EXPECT_EQ(url.query, c.query) << c.url;
        EXPECT_EQ(url.fragment, c.fragment) << c.url;
        // Configurations are looked up by hostOf, so it has to agree with the parser even on odd
        // input; otherwise a URL could miss its own configuration.
        EXPECT_EQ(CloudUrlSigner::hostOf(c.url), url.host) << c.url;
    }
}

TEST(UrlParserTest, PercentEncoderAndQueryBuilder)
{
    // Encoding works byte by byte, so the two UTF-8 bytes of one letter become two escapes. The
    // flag decides whether "/" is left as it is.
    EXPECT_EQ(vorn::osskit::percentEncode("aZ09-._~ /+%\xC3\xA9", false), "aZ09-._~%20%2F%2B%25%C3%A9");
    EXPECT_EQ(vorn::osskit::percentEncode("a/b c", true), "a/b%20c");
    // Parameters come out in byte order, upper case before lower: "A/" before "a" before "b". An
    // empty value is written as the bare name without "=".
    EXPECT_EQ(vorn::osskit::buildQuery({{"b", "x y"}, {"a", ""}, {"A/", "/"}}), "A%2F=%2F&a&b=x%20y");
    EXPECT_EQ(vorn::osskit::buildQuery({}), "");
}

TEST(Base64Test, StandardAlphabetPadded)
{
    // The last case has the bits 111110 111111 twice, which are indexes 62 and 63, the two
    // characters in which the standard and URL-safe alphabets differ.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {std::string("\xfb\xff\xbf", 3), "+/+/"}};
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(base64Encode(bytes), text) << text;
}

TEST_F(SignedUrls, QiniuAgreesWithItsSdk)
{
    CloudUrlSigner signer;
    signer.addConfig({"qiniu", "AKqiniu", "SKqiniu", "", "https://CDN.Example.COM", ""});
    // The port, query and fragment are there to be dropped: the signed address is built from
    // scheme, host and path, and the host still matches although the configuration writes it in
    // capitals.
    const std::string url = "https://cdn.example.com:8443/a/b.png?x=1#top";
    const std::string expected =
        oracle(R"({"provider":"qiniu","domain":"https://cdn.example.com","key":"a/b.png","deadline":)" +
               std::to_string(kPinnedNow + 300) + R"(,"accessKey":"AKqiniu","secretKey":"SKqiniu"})");
    EXPECT_EQ(signer.sign(url), expected);
    EXPECT_EQ(expected.substr(0, expected.find("&token=")), "https://cdn.example.com/a/b.png?e=1700000300");
    const std::string token = expected.substr(expected.find("&token=") + 7);
    // A SHA-1 digest has 20 bytes, which Base64 turns into 28 characters ending in one "=". The
    // access key and ":" stand in front of it.
    ASSERT_EQ(token.size(), std::string("AKqiniu:").size() + 28);
    EXPECT_EQ(token.back(), '=');

    // Empty keys still sign: the token begins with ":".
    const std::string empty =
        CloudUrlSigner::signQiniu("http://cdn.example.com/a", {"qiniu", "", "", "", "", ""});
    EXPECT_EQ(empty,
              "http://cdn.example.com/a?e=1700000300&token=:" +
                  python("import base64,hashlib,hmac;print(base64.urlsafe_b64encode(hmac.new(b'', "
                         "b'http://cdn.example.com/a?e=1700000300', hashlib.sha1).digest()).decode())"));
}

TEST_F(SignedUrls, CosSignatureAgreesWithItsSdk)
{
    const std::string sdkPlain = oracle(
        R"({"provider":"cos","secretId":"I","secretKey":"K","method":"GET","key":"/a/b.png","keyTime":"1000;1300"})");
    const std::string plain = CosSigner::sign("I", "K", "GET", "/a/b.png", {}, {}, 1000, 1300, {});
    EXPECT_EQ(plain, sdkPlain);
    EXPECT_EQ(plain.substr(0, plain.find("&q-signature=")),
              "q-sign-algorithm=sha1&q-ak=I&q-sign-time=1000;1300&q-key-time=1000;1300&q-header-list=&q-url-"
              "param-list=");
    // "&q-signature=" is 13 characters long; what follows is a SHA-1 HMAC in hex, 2 * 20 = 40
    // characters.
    EXPECT_EQ(plain.size() - plain.find("&q-signature=") - 13, 40u);

    const CosSigner::KeyValues params{{"B", "x y"}, {"a", "1"}};
    // The method is passed in lower case here and in capitals to the SDK, so its case must not
    // affect the signature.
    EXPECT_EQ(CosSigner::sign("I", "K", "get", "/a/b.png", {}, params, 1000, 1300, {}),
              oracle(R"({"provider":"cos","secretId":"I","secretKey":"K","method":"GET","key":"/a/b.png",)"
                     R"("keyTime":"1000;1300","query":{"B":"x y","a":"1"}})"));
    // Names are sorted after lower-casing: "B" comes before "a" in byte order, yet the list reads
    // a;b.
    const auto [keys, pairs] = CosSigner::buildKeyLists(params, true, true, false);
    EXPECT_EQ(keys, "a;b");
    EXPECT_EQ(pairs, "a=1&b=x%20y");
    // Two keys that meet after encoding and lower-casing: the later value stays.
    EXPECT_EQ(CosSigner::buildKeyLists({{"K", "1"}, {"k", "2"}}, true, true, true).second, "k=2");
    EXPECT_EQ(CosSigner::buildKeyLists({{"K", "V"}}, false, false, true).second, "k=v");
    EXPECT_EQ(CosSigner::buildKeyLists({}, true, true, false), std::make_pair(std::string(), std::string()));

    // An empty path is signed as "/". Without an id or a key the result is an empty string, not a
    // partial signature.
    EXPECT_EQ(CosSigner::sign("I", "K", "GET", "", {}, {}, 1000, 1300, {}),
              CosSigner::sign("I", "K", "GET", "/", {}, {}, 1000, 1300, {}));
    EXPECT_EQ(CosSigner::sign("", "K", "GET", "/a", {}, {}, 1000, 1300, {}), "");
    EXPECT_EQ(CosSigner::sign("I", "", "GET", "/a", {}, {}, 1000, 1300, {}), "");
}

// The SDK picks headers without regard to case, so the header rules are checked against the
// signature worked out in Python from the published algorithm.
TEST_F(SignedUrls, CosSignsHeadersByTheirWrittenCase)
{
    const CosSigner::KeyValues headers{
        {"Content-Type", "text/plain"}, {"X-Cos-Meta", "v"}, {"x-cos-acl", "private"}, {"Foo", "bar"}};
    // The name is matched as written: "x-cos-acl" is taken, but "X-Cos-Meta" is not, although HTTP
    // treats header names without regard to case. "Foo" is not a signed header at all.
    const CosSigner::KeyValues selected = CosSigner::selectSignedHeaders(headers, {});
    EXPECT_EQ(selected, (CosSigner::KeyValues{{"Content-Type", "text/plain"}, {"x-cos-acl", "private"}}));
    EXPECT_EQ(CosSigner::selectSignedHeaders({{"x-ci-process", "1"}, {"Range", "b"}, {"X-CI-x", "2"}}, {}),
              (CosSigner::KeyValues{{"Range", "b"}, {"x-ci-process", "1"}}));
    // The second argument names headers to leave out, even ones that would otherwise be signed.
    EXPECT_EQ(CosSigner::selectSignedHeaders(headers, {"Content-Type"}),
              (CosSigner::KeyValues{{"x-cos-acl", "private"}}));

    // The signing key is the hex text of the first HMAC, not its raw digest, and that text keys
    // the second HMAC. The empty line in the request stands for the query parameters, of which
    // there are none.
    const std::string signature = python(R"(
import hashlib, hmac
key_time = '1000;1300'
request = 'get\n/a%20b.png\n\ncontent-type=text%2Fplain&x-cos-acl=private\n'
to_sign = 'sha1\n' + key_time + '\n' + hashlib.sha1(request.encode()).hexdigest() + '\n'
sign_key = hmac.new(b'K', key_time.encode(), hashlib.sha1).hexdigest()
print(hmac.new(sign_key.encode(), to_sign.encode(), hashlib.sha1).hexdigest()))");
    // The path is signed as the URL writes it, "%20" and all.
    EXPECT_EQ(CosSigner::sign("I", "K", "GET", "/a%20b.png", headers, {}, 1000, 1300, {}),
              "q-sign-algorithm=sha1&q-ak=I&q-sign-time=1000;1300&q-key-time=1000;1300"
              "&q-header-list=content-type;x-cos-acl&q-url-param-list=&q-signature=" +
                  signature);
}

TEST_F(SignedUrls, CosPresignedUrl)
{
    CloudUrlSigner signer;
    const CloudUrlSigner::Config config{"tencent", "SecretIdX", "SecretKeyY", "", "https://Bkt.cos.example",
                                        ""};
    signer.addConfig(config);
    // User information, port, query and fragment are all gone from the result, and the signature
    // covers the bare path for the 300 seconds from the pinned time. "%20" stays as it is;
    // encoding it again would give "%2520" and name another object.
    const std::string expected = "https://bkt.cos.example/a/b%20c.png?" +
                                 CosSigner::sign("SecretIdX", "SecretKeyY", "GET", "/a/b%20c.png", {}, {},
                                                 kPinnedNow, kPinnedNow + 300, {});
    EXPECT_EQ(signer.sign("https://user@BKT.cos.example:9000/a/b%20c.png?x=1#f"), expected);
    EXPECT_EQ(CosSigner::presignGetUrl("https://bkt.cos.example", config),
              "https://bkt.cos.example/?" + CosSigner::sign("SecretIdX", "SecretKeyY", "GET", "/", {}, {},
                                                            kPinnedNow, kPinnedNow + 300, {}));
    // With empty keys CosSigner::sign returns an empty string, so the address ends in a bare "?".
    EXPECT_EQ(CosSigner::presignGetUrl("https://bkt.cos.example/a", {"tencent", "", "", "", "", ""}),
              "https://bkt.cos.example/a?");
}

TEST_F(SignedUrls, OssPresignAgreesWithItsSdk)
{
    CloudUrlSigner signer;
    const CloudUrlSigner::Config config{
        "aliyun", "AKIDoss", "SECREToss", "bkt", "https://bkt.oss.example", "cn-hangzhou"};
    signer.addConfig(config);
    const std::string url = signer.sign("https://bkt.oss.example/scene/map/1 a.png?x=1#f");
    const std::string sdk =
        oracle(R"({"provider":"oss","now":1700000000,"region":"oss-cn-hangzhou","bucket":"bkt",)"
               R"("accessKeyId":"AKIDoss","accessKeySecret":"SECREToss","key":"scene/map/1 a.png"})");

    // The object key is percent-encoded as a whole, slashes included, unlike the COS path above,
    // which keeps its own form. The query x=1 and the fragment are dropped.
    EXPECT_EQ(url.substr(0, url.find('?')), "https://bkt.oss.example/scene%2Fmap%2F1%20a.png");
    const auto ours = queryOf(url);
    // Compared as maps, so that the order in which the SDK writes its parameters does not matter.
    // The order of our own is checked separately below.
    EXPECT_EQ(ours, queryOf(sdk)) << url << "\n" << sdk;
    EXPECT_EQ(ours.size(), 5u);
    // The credential joins key id, UTC day, region, service and a fixed ending with "/", encoded
    // here as %2F. The region is written without the "oss-" prefix that the SDK call was given.
    EXPECT_EQ(ours.at("x-oss-credential"), "AKIDoss%2F20231114%2Fcn-hangzhou%2Foss%2Faliyun_v4_request");
    EXPECT_EQ(ours.at("x-oss-date"), "20231114T221320Z");
    EXPECT_EQ(ours.at("x-oss-expires"), "300");
    EXPECT_EQ(ours.at("x-oss-signature-version"), "OSS4-HMAC-SHA256");
    // Our query lists the parameters in ascending byte order.
    EXPECT_NE(
        url.find("?x-oss-credential=AKIDoss%2F20231114%2Fcn-hangzhou%2Foss%2Faliyun_v4_request&x-oss-date="
                 "20231114T221320Z&x-oss-expires=300&x-oss-signature=" +
                 ours.at("x-oss-signature") + "&x-oss-signature-version=OSS4-HMAC-SHA256"),
        std::string::npos)
        << url;

    // The port stays; no port, none written.
    const std::string withPort = OssPresigner::presignGetUrl("http://Bkt.oss.example:8080/k", config);
    // The Qiniu and COS addresses lose their port, but this one keeps 8080.
    EXPECT_EQ(withPort.substr(0, withPort.find('?')), "http://bkt.oss.example:8080/k");
    // Empty keys and an empty path still give an address.
    const std::string empty = OssPresigner::presignGetUrl("http://h.example", {"aliyun", "", "", "", "", ""});
    EXPECT_EQ(empty.substr(0, empty.find('?')), "http://h.example/");
    // With an empty id and region the separators remain, so the credential begins with %2F and has
    // two in a row after the day.
    EXPECT_EQ(queryOf(empty).at("x-oss-credential"), "%2F20231114%2F%2Foss%2Faliyun_v4_request");
}

TEST_F(SignedUrls, DriverPicksTheProviderAndNothingIsLogged)
{
    // Capturing starts before the first configuration is added, so the check at the end covers
    // addConfig as well as signing; neither may write keys or URLs to the log.
    vorn::test::LogCapture log;
    CloudUrlSigner signer;
    const char* drivers[] = {"qiniu", "tencent", "aliyun", "Qiniu", "s3", ""};
    for (const char* driver : drivers)
    {
        // Hosts are compared in lower case, so "Qiniu" lands on the same entry as "qiniu" and its
        // later addConfig must replace the earlier one. That is why sign is checked inside the
        // loop, before the next driver is added.
        const std::string host = std::string("h-") + (*driver ? driver : "none") + ".example";
        const CloudUrlSigner::Config config{driver, "keyid-" + host,   "keysecret-" + host,
                                            "b",    "https://" + host, "r"};
        signer.addConfig(config);
        const std::string url = "https://" + host + "/x/y.png";
        std::string expected;
        // Driver names match exactly, case included. Everything else, such as "Qiniu", "s3" or an
        // empty name, falls to the OSS signer instead of being refused.
        if (std::string(driver) == "qiniu")
            expected = CloudUrlSigner::signQiniu(url, config);
        else if (std::string(driver) == "tencent")
            expected = CosSigner::presignGetUrl(url, config);
        else
            expected = OssPresigner::presignGetUrl(url, config);
        EXPECT_EQ(signer.sign(url), expected) << driver;
        EXPECT_NE(expected, url) << driver;
    }
    // A host without configuration comes back byte for byte.
    const std::string other = "HTTP://Other.Example:81/a b?c=%2F#d";
    // The capitals, port, space, query and fragment would all change if the URL were parsed and
    // rebuilt, so equality shows that it was passed through untouched. A signer with no
    // configurations at all behaves the same.
    EXPECT_EQ(signer.sign(other), other);
    EXPECT_EQ(CloudUrlSigner().sign(other), other);
    EXPECT_TRUE(log.lines().empty()) << log.text();
}

} // namespace
