#include "engine/services/Uri.h"

#include "engine/base/Log.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ax::network::Uri;

namespace
{

Uri parseText(const std::string& text)
{
    return Uri::parse(text.data(), text.size());
}

void expectEmpty(const Uri& uri)
{
    EXPECT_FALSE(uri.valid);
    EXPECT_FALSE(uri.secure);
    EXPECT_FALSE(uri.authorityPresent);
    EXPECT_FALSE(uri.customPort);
    EXPECT_EQ(uri.port, 0);
    EXPECT_TRUE(uri.scheme.empty() && uri.username.empty() && uri.password.empty() && uri.host.empty() &&
                uri.bareHost.empty() && uri.authority.empty() && uri.requestTarget.empty() &&
                uri.path.empty() && uri.query.empty() && uri.fragment.empty());
}

struct UriCase
{
    std::string text;
    bool secure;
    bool customPort;
    int port;
    std::string scheme, username, password, host, bareHost, authority, requestTarget, path, query, fragment;
};

} // namespace

TEST(UriTest, ParsesTheFieldsOfEachShape)
{
    const std::vector<UriCase> cases = {
        {"http://example.com", false, false, 80, "http", "", "", "example.com", "example.com", "example.com",
         "/", "/", "", ""},
        {"wss://h.example:8443/a?b#c", true, true, 8443, "wss", "", "", "h.example", "h.example",
         "h.example:8443", "/a?b#c", "/a", "b", "c"},
        // No "://": read as if a scheme were there, the scheme is not stored, a given port is custom.
        {"user:pw@host.example:8080/p/q", false, true, 8080, "", "user", "pw", "host.example", "host.example",
         "user:pw@host.example:8080", "/p/q", "/p/q", "", ""},
        {"http://[::1]:8000/x", false, true, 8000, "http", "", "", "[::1]", "::1", "[::1]:8000", "/x", "/x",
         "", ""},
        {"http://host.example:/x", false, false, 80, "http", "", "", "host.example", "host.example",
         "host.example", "/x", "/x", "", ""},
        // 70000 keeps its low 16 bits: 70000 - 65536 = 4464.
        {"http://host.example:70000/", false, true, 4464, "http", "", "", "host.example", "host.example",
         "host.example:4464", "/", "/", "", ""},
        {"HTTPS://Host.Example/", true, false, 443, "https", "", "", "Host.Example", "Host.Example",
         "Host.Example", "/", "/", "", ""},
        {"ftp://files.example/pub", false, false, 21, "ftp", "", "", "files.example", "files.example",
         "files.example", "/pub", "/pub", "", ""},
        {"gopher://g.example/", false, false, 0, "gopher", "", "", "g.example", "g.example", "g.example", "/",
         "/", "", ""},
        {"http://u@h.example/", false, false, 80, "http", "u", "", "h.example", "h.example", "u@h.example",
         "/", "/", "", ""},
        {"https://h.example:443/?q=1", true, false, 443, "https", "", "", "h.example", "h.example",
         "h.example:443", "/?q=1", "/", "q=1", ""},
    };
    for (const UriCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        const Uri uri = parseText(c.text);
        EXPECT_TRUE(uri.valid);
        EXPECT_EQ(uri.secure, c.secure);
        EXPECT_TRUE(uri.authorityPresent);
        EXPECT_EQ(uri.customPort, c.customPort);
        EXPECT_EQ(uri.port, c.port);
        EXPECT_EQ(uri.scheme, c.scheme);
        EXPECT_EQ(uri.username, c.username);
        EXPECT_EQ(uri.password, c.password);
        EXPECT_EQ(uri.host, c.host);
        EXPECT_EQ(uri.bareHost, c.bareHost);
        EXPECT_EQ(uri.authority, c.authority);
        EXPECT_EQ(uri.requestTarget, c.requestTarget);
        EXPECT_EQ(uri.path, c.path);
        EXPECT_EQ(uri.query, c.query);
        EXPECT_EQ(uri.fragment, c.fragment);
    }
}

TEST(UriTest, WithoutAuthorityTheWholeHierarchicalPartIsThePath)
{
    // "://" occurs (in the query), so no scheme is put in front, yet no "//" follows "urn:".
    const Uri uri = parseText("urn:game:item?next=http://h.example/");
    EXPECT_TRUE(uri.valid);
    EXPECT_FALSE(uri.authorityPresent);
    EXPECT_EQ(uri.scheme, "urn");
    EXPECT_EQ(uri.path, "game:item");
    EXPECT_EQ(uri.query, "next=http://h.example/");
    EXPECT_EQ(uri.host, "");
    EXPECT_EQ(uri.port, 0);
}

TEST(UriTest, FailuresClearEverythingAndLogOneLine)
{
    struct FailCase
    {
        std::string text;
        std::string line;
    };
    const std::vector<FailCase> cases = {
        {"", "Empty URI is invalid!"},
        {"1http://host.example/", "Invalid URI: 1http://host.example/\n"},
        {"http://[::1/x", "Invalid URI authority: [::1\n"},
        {"http://a:b:c@h[/", "Invalid URI authority: a:b:c@h[\n"},
    };
    for (const FailCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        vorn::test::LogCapture log;
        expectEmpty(parseText(c.text));
        EXPECT_TRUE(log.contains(c.line, static_cast<int>(ax::LogLevel::Error))) << log.text();
        EXPECT_EQ(log.lines().size(), 1u);
    }
    vorn::test::LogCapture log;
    expectEmpty(Uri::parse(nullptr, 0));
    EXPECT_TRUE(log.contains("Empty URI is invalid!"));
}

TEST(UriTest, MovingLeavesTheSourceEmpty)
{
    Uri source = parseText("https://u:p@h.example:9/a?b#c");
    ASSERT_TRUE(source.valid);
    Uri moved(std::move(source));
    expectEmpty(source);
    EXPECT_EQ(moved.authority, "u:p@h.example:9");
    Uri assigned;
    assigned = std::move(moved);
    expectEmpty(moved);
    EXPECT_EQ(assigned.requestTarget, "/a?b#c");
    EXPECT_EQ(assigned.port, 9);
    EXPECT_TRUE(assigned.secure);
}

// Ordinary URLs agree with Python's urlsplit on scheme, host, port, path, query and fragment.
TEST(UriTest, AgreesWithPythonUrlsplitOnOrdinaryUrls)
{
    const std::vector<std::string> urls = {
        "http://example.com/",
        "https://www.example.org:8443/a/b/c.html?x=1&y=2#top",
        "http://127.0.0.1:8080/index.html",
        "http://user:secret@example.net/path",
        "https://[2001:db8::1]:444/v?q",
        "ws://game.example:9001/socket",
        "http://example.com/a%20b?c=%2F#frag%20x",
        "https://example.com?only=query",
    };
    // The host as written: the network location after any user information, without ":port".
    const std::string script =
        "import sys, urllib.parse\n"
        "for u in sys.argv[1:]:\n"
        "    s = urllib.parse.urlsplit(u)\n"
        "    h = s.netloc.rsplit('@', 1)[-1]\n"
        "    if s.port is not None: h = h[:h.rfind(':')]\n"
        "    print('\\t'.join([s.scheme, h, str(s.port or ''), s.path, s.query, s.fragment]))\n";
    std::string command = "python3 -c " + vorn::test::shellQuote(script);
    for (const std::string& url : urls)
        command += " " + vorn::test::shellQuote(url);
    const vorn::test::CommandResult result = vorn::test::runCommand(command);
    ASSERT_EQ(result.status, 0) << result.output;
    const std::vector<std::string> lines = vorn::test::splitLines(result.output);
    ASSERT_EQ(lines.size(), urls.size()) << result.output;
    for (size_t i = 0; i < urls.size(); ++i)
    {
        SCOPED_TRACE(urls[i]);
        std::vector<std::string> fields;
        size_t from = 0;
        for (;;)
        {
            const size_t tab = lines[i].find('\t', from);
            fields.push_back(
                lines[i].substr(from, tab == std::string::npos ? std::string::npos : tab - from));
            if (tab == std::string::npos)
                break;
            from = tab + 1;
        }
        ASSERT_EQ(fields.size(), 6u);
        const Uri uri = parseText(urls[i]);
        ASSERT_TRUE(uri.valid);
        EXPECT_EQ(uri.scheme, fields[0]);
        EXPECT_EQ(uri.host, fields[1]);
        if (!fields[2].empty())
        {
            EXPECT_EQ(std::to_string(uri.port), fields[2]);
        }
        // Python keeps an empty path empty; ours becomes "/".
        EXPECT_EQ(uri.path, fields[3].empty() ? "/" : fields[3]);
        EXPECT_EQ(uri.query, fields[4]);
        EXPECT_EQ(uri.fragment, fields[5]);
    }
}

// A text past the limit is refused before the pattern matcher, which would run out of stack.
TEST(UriTest, RefusesOverlongTextsAndKeepsTheLongestAllowed)
{
    const std::string prefix = "http://h.example/";
    const std::string longest = prefix + std::string(8000 - prefix.size(), 'a');
    EXPECT_TRUE(parseText(longest).valid);
    vorn::test::LogCapture log;
    expectEmpty(parseText(prefix + std::string(100000, 'a')));
    EXPECT_TRUE(log.contains("Invalid URI: 100017 bytes, longer than 8000")) << log.text();
}
