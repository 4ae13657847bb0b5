/*
 * Feeds Set-Cookie texts and hand-made records to a CookieJar, then checks the stored records, the
 * Cookie string chosen for a URL and the Netscape-format file written from the jar. The usual path
 * is a header with its URL going in through updateFromHeader, a look at the public cookies vector,
 * then getCookieString or writeFile reading the same vector. Records are addressed by index, so
 * the tests rely on the jar keeping insertion order. The last tests hand the written file to curl
 * and to Python's reader, so other programs judge the format too; they need python3 and curl
 * installed.
 */
#include "engine/services/CookieJar.h"

#include "engine/base/Log.h"
#include "engine/services/Uri.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <limits>
#include <string>
#include <vector>

#include <sys/resource.h>

using ax::network::CookieJar;
using ax::network::CookieRecord;
using ax::network::Uri;

namespace
{

// The expiry of a cookie with no usable date. As the largest int64_t it lies after any current
// time, and writeFile puts it out as 9223372036854775807.
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

Uri uriOf(const std::string& text)
{
    return Uri::parse(text.data(), text.size());
}

// Expects true even for headers whose cookie is dropped or deletes another one, so the result does
// not tell whether a record was stored. Callers look at jar.cookies for that.
void feed(CookieJar& jar, const std::string& header, const std::string& url)
{
    EXPECT_TRUE(jar.updateFromHeader(header.data(), header.size(), uriOf(url)));
}

} // namespace

TEST(CookieJarTest, ParsesSetCookieValues)
{
    struct Case
    {
        std::string header;
        std::string url;
        std::string domain, path;
        bool secure;
        std::string name, value;
        int64_t expires;
    };
    // 2139722880 is 21 Oct 2037 07:28:00 UTC in seconds since 1970, and both date spellings must
    // give it. A missing Path gives "/" whatever the URL's path, as the request for /x shows.
    // Max-Age is not read: with Max-Age=10 the expiry stays kNever. Blanks before a name or key
    // are skipped, while those after a value stay, hence "/s  ".
    const std::vector<Case> cases = {
        {"sid=abc; Path=/game; Secure", "https://h.example/", "h.example", "/game", true, "sid", "abc",
         kNever},
        {"a=b", "http://h.example/x", "h.example", "/", false, "a", "b", kNever},
        // RFC 1123 date with weekday and " GMT".
        {"a=b; Expires=Wed, 21 Oct 2037 07:28:00 GMT", "http://h.example/", "h.example", "/", false, "a", "b",
         2139722880},
        // Dashes between day, month and year.
        {"a=b; expires=Wed, 21-Oct-2037 07:28:00 GMT", "http://h.example/", "h.example", "/", false, "a", "b",
         2139722880},
        // An unreadable date leaves the cookie without expiry.
        {"a=b; Expires=tomorrow", "http://h.example/", "h.example", "/", false, "a", "b", kNever},
        // No "=": the whole segment is the name; a value with "=" keeps its text up to it.
        {"lonely", "http://h.example/", "h.example", "/", false, "lonely", "", kNever},
        {"k=v=w; Path=/p=q", "http://h.example/", "h.example", "/p", false, "k", "v", kNever},
        // Empty attributes change nothing; keys are compared whole, ignoring case.
        {"a=b; Domain=; Path=; SECURE=; Max-Age=10; HttpOnly; Pathx=/z", "https://h.example/", "h.example",
         "/", true, "a", "b", kNever},
        {"  sp=1;   path=/s  ", "http://h.example/", "h.example", "/s  ", false, "sp", "1", kNever},
        // A Domain the host belongs to is kept as written.
        {"d=1; Domain=.example.org", "http://www.example.org/", ".example.org", "/", false, "d", "1", kNever},
        {"d=2; Domain=example.org", "http://www.example.org/", "example.org", "/", false, "d", "2", kNever},
        // The leading dot is ignored when matching: the host itself may set it.
        {"d=3; Domain=.h.test", "http://h.test/", ".h.test", "/", false, "d", "3", kNever},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.header);
        CookieJar jar;
        feed(jar, c.header, c.url);
        // Stops the case here when nothing was stored, since the next line reads element 0.
        ASSERT_EQ(jar.cookies.size(), 1u);
        const CookieRecord& r = jar.cookies[0];
        EXPECT_EQ(r.domain, c.domain);
        // Expected with and without a Domain attribute, so a cookie that names no domain is also
        // stored as matching by tail.
        EXPECT_TRUE(r.tailMatch);
        EXPECT_EQ(r.path, c.path);
        EXPECT_EQ(r.secure, c.secure);
        EXPECT_EQ(r.name, c.name);
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ(r.expires, c.expires);
    }
}

// A server may set cookies only for its own domain, and Secure cookies only over https.
TEST(CookieJarTest, DropsForeignDomainsAndSecureCookiesFromPlainHttp)
{
    struct Case
    {
        std::string header;
        std::string url;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"t=1; Domain=bank.example", "http://evil.example/", "domain \"bank.example\" does not match host"},
        {"t=1; Domain=ample.org", "http://example.org/", "domain \"ample.org\" does not match host"},
        {"t=1; Domain=www.example.org", "http://example.org/", "does not match host \"example.org\""},
        {"t=1; Secure", "http://h.example/", "Secure cookie from non-secure \"h.example\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.header);
        // Made anew for each case and before the header is fed, so the warning is caught and a
        // line from an earlier case cannot satisfy the check.
        vorn::test::LogCapture log;
        CookieJar jar;
        feed(jar, c.header, c.url);
        EXPECT_TRUE(jar.cookies.empty());
        EXPECT_TRUE(log.contains(c.line, static_cast<int>(ax::LogLevel::Warn))) << log.text();
    }
}

// An Expires date already past (1970 or before being the usual way) deletes the cookie of that
// name and domain; others stay.
TEST(CookieJarTest, APastExpiryDeletesTheCookie)
{
    // As seconds these are 0, -1, 1 and 631152000. Zero and negative times must count as real
    // dates in the past and not as "no expiry"; the third also takes the dashed spelling through
    // the deletion.
    const std::vector<std::string> dates = {
        "Thu, 01 Jan 1970 00:00:00 GMT",
        "Wed, 31 Dec 1969 23:59:59 GMT",
        "Thu, 01-Jan-1970 00:00:01 GMT",
        "Mon, 01 Jan 1990 00:00:00 GMT",
    };
    for (const std::string& date : dates)
    {
        SCOPED_TRACE(date);
        CookieJar jar;
        feed(jar, "a=1", "http://h.example/");
        feed(jar, "b=2", "http://h.example/");
        feed(jar, "a=1; Domain=other.h.example", "http://other.h.example/");
        feed(jar, "a=gone; Expires=" + date, "http://h.example/");
        // The fourth header removes the "a" of h.example, so "b" moves from index 0+1 to 0 and the
        // "a" of other.h.example to 1. Name and domain select the victim; its value, "1" against
        // "gone", plays no part.
        ASSERT_EQ(jar.cookies.size(), 2u);
        EXPECT_EQ(jar.cookies[0].name, "b");
        EXPECT_EQ(jar.cookies[1].domain, "other.h.example");
        // The record of other.h.example is not sent to its parent h.example: matching goes down to
        // subdomains, never up.
        EXPECT_EQ(jar.getCookieString(uriOf("http://h.example/")), "b=2");
        // A new cookie with a past date is not kept either.
        feed(jar, "c=3; Expires=" + date, "http://h.example/");
        EXPECT_EQ(jar.cookies.size(), 2u);
    }
}

// A dotted domain reaches the host that set it and its subdomains, nothing else.
TEST(CookieJarTest, ADottedDomainCoversTheHostItself)
{
    CookieJar jar;
    feed(jar, "d=1; Domain=.h.test", "http://h.test/");
    ASSERT_EQ(jar.cookies.size(), 1u);
    EXPECT_EQ(jar.getCookieString(uriOf("http://h.test/")), "d=1");
    EXPECT_EQ(jar.getCookieString(uriOf("http://a.h.test/")), "d=1");
    // "ah.test" ends in "h.test" but not in ".h.test", so the dot must take part in the match.
    EXPECT_EQ(jar.getCookieString(uriOf("http://ah.test/")), "");
}

TEST(CookieJarTest, SameNameAndDomainReplacesValueExpiryAndPath)
{
    CookieJar jar;
    feed(jar, "a=1; Path=/one; Secure", "https://h.example/");
    feed(jar, "other=x", "https://h.example/");
    feed(jar, "a=2; Path=/two; Expires=Wed, 21 Oct 2037 07:28:00 GMT", "https://h.example/");
    // The path is not part of a record's identity: /one and /two make one cookie, not two. The
    // replacement happens in place, so "a" keeps index 0 ahead of "other".
    ASSERT_EQ(jar.cookies.size(), 2u);
    EXPECT_EQ(jar.cookies[0].value, "2");
    EXPECT_EQ(jar.cookies[0].path, "/two");
    EXPECT_EQ(jar.cookies[0].expires, 2139722880);
    EXPECT_TRUE(jar.cookies[0].secure); // kept from the first record
    EXPECT_EQ(jar.cookies[1].name, "other");
}

TEST(CookieJarTest, CookieStringMatchesDomainPathAndSecurity)
{
    CookieJar jar;
    // Goes past the header parser, because a header with a past date would never be stored and the
    // expired records are needed here. tailMatch is left at the record's default.
    auto add = [&jar](std::string domain, std::string path, bool secure, std::string name, int64_t expires)
    {
        CookieRecord r;
        r.domain = std::move(domain);
        r.path = std::move(path);
        r.secure = secure;
        r.name = std::move(name);
        r.value = "v";
        r.expires = expires;
        jar.updateOrAdd(r);
    };
    // "old" stands directly before "next", so a scan that erases an expired record and then steps
    // on would skip "next" and fail the test.
    add("example.org", "/", false, "plain", kNever);
    add("example.org", "/", false, "old", 631152000); // 1990: expired
    add("example.org", "/", false, "next", kNever);
    add("example.org", "/game", false, "deep", kNever);
    add("example.org", "/", true, "sec", kNever);
    add("other.example", "/", false, "stale", 631152000);

    // Over http at "/", "deep" falls out by its path, "sec" by its Secure flag, "old" by its
    // expiry and the last record by its domain, which leaves two.
    EXPECT_EQ(jar.getCookieString(uriOf("http://example.org/")), "plain=v; next=v");
    // The expired record that matched is gone, the next one was still examined; the stale
    // record of another domain stays.
    ASSERT_EQ(jar.cookies.size(), 5u);
    // Of the six records only "old" at index 1 was erased, so "next" moves from 2 to 1 and "stale"
    // from 5 to 4. Expired records are thus removed only when a lookup matches them.
    EXPECT_EQ(jar.cookies[1].name, "next");
    EXPECT_EQ(jar.cookies[4].name, "stale");

    // The host is a subdomain, /game/x lies beneath /game, and https admits "sec". The slash in
    // the query must not disturb the path comparison.
    EXPECT_EQ(jar.getCookieString(uriOf("https://www.example.org/game/x?q=/")),
              "plain=v; next=v; deep=v; sec=v");
    // One host ends with the domain but lacks the dot before it, the other merely begins with it.
    EXPECT_EQ(jar.getCookieString(uriOf("http://badexample.org/")), "");
    EXPECT_EQ(jar.getCookieString(uriOf("http://example.org.evil/")), "");
}

TEST(CookieJarTest, WritesANetscapeFile)
{
    vorn::test::TempDir dir;
    CookieJar jar;
    jar.fileName = dir.file("cookies.txt");
    feed(jar, "sid=abc; Path=/", "http://h.example/");
    feed(jar, "pref=dark; Path=/game; Secure; Expires=Wed, 21 Oct 2037 07:28:00 GMT", "https://h.example/");
    jar.writeFile();
    const std::vector<std::string> lines = vorn::test::splitLines(vorn::test::TempDir::read(jar.fileName));
    // Five heading lines, the last of them empty, then one line for each cookie.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "# Netscape HTTP Cookie File");
    EXPECT_EQ(lines[1].rfind("# ", 0), 0u);
    EXPECT_EQ(lines[2], "# This file was generated by axon! Edit at your own risk.");
    EXPECT_EQ(lines[3], "# Test axon cookie write.");
    EXPECT_EQ(lines[4], "");
    // The columns, divided by tabs, are domain, tail match, path, secure, expiry, name and value.
    // A cookie without expiry is written with the largest number, not with 0.
    EXPECT_EQ(lines[5], "h.example\tTRUE\t/\tFALSE\t9223372036854775807\tsid\tabc");
    EXPECT_EQ(lines[6], "h.example\tTRUE\t/game\tTRUE\t2139722880\tpref\tdark");

    CookieJar empty;
    empty.fileName = dir.file("empty.txt");
    empty.writeFile();
    // An empty jar still writes its five heading lines.
    EXPECT_EQ(vorn::test::splitLines(vorn::test::TempDir::read(empty.fileName)).size(), 5u);

    vorn::test::LogCapture log;
    CookieJar nowhere;
    // The parent folders do not exist and writeFile does not create them; the failure shows in the
    // log.
    nowhere.fileName = dir.file("missing/dir/cookies.txt");
    nowhere.writeFile();
    EXPECT_TRUE(log.contains("FileUtils::writeBinaryToFile: can't write \"" + nowhere.fileName + "\""))
        << log.text();
}

TEST(CookieJarTest, AWriteThatRunsOutOfDiskLeavesTheFile)
{
    vorn::test::TempDir dir;
    CookieJar jar;
    jar.fileName =
        dir.write("cookies.txt", "# Netscape HTTP Cookie File\n\nh.example\tTRUE\t/\tFALSE\t0\tsid\tabc\n");
    const std::string kept = vorn::test::TempDir::read(jar.fileName);
    // Each record takes 87 to 89 bytes in the file, so 400 of them come to about 35 KB, far past
    // the limit of 8192 set below.
    for (int i = 0; i < 400; ++i)
        jar.cookies.push_back(
            {"h.example", true, "/", false, "c" + std::to_string(i), std::string(40, 'v'), kNever});
    vorn::test::LogCapture log;
    {
        // Files of this process may not pass 8 KiB, as on a disk that is full.
        const auto signal = std::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG, which gives the "File too
        // large" in the expected line. By default the signal would end the whole test process.
        rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Only the soft limit is lowered. A process without privileges may raise it again up to
        // the hard limit, which therefore has to stay as it was.
        const rlimit limit{8192, saved.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        jar.writeFile();
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
        std::signal(SIGXFSZ, signal);
    }
    // The earlier file must survive byte for byte, so the write may not truncate it before the new
    // content is complete.
    EXPECT_EQ(vorn::test::TempDir::read(jar.fileName), kept);
    EXPECT_EQ(log.count("FileUtils::writeBinaryToFile: can't write \"" + jar.fileName +
                        "\": File too large; the file keeps what it held"),
              1u)
        << log.text();
    // One failure makes one line: the jar adds no second report to that of FileUtils.
    EXPECT_EQ(log.lines().size(), 1u) << log.text();

    // With room again the whole jar is written.
    jar.writeFile();
    // 5 heading lines and 400 cookies make 405, so the failed write took nothing from the jar in
    // memory either.
    EXPECT_EQ(vorn::test::splitLines(vorn::test::TempDir::read(jar.fileName)).size(), 405u);
}

namespace
{

// Serves one request on a loopback port chosen by the system, sends it with curl and the given
// cookie file, and prints the Cookie header the server received ("-" when none).
std::string cookieHeaderSentByCurl(const std::string& cookieFile, const std::string& host,
                                   const std::string& path)
{
    const std::string script =
        "import http.server, subprocess, sys, threading\n"
        "got = []\n"
        "class H(http.server.BaseHTTPRequestHandler):\n"
        "    def do_GET(self):\n"
        "        got.append(self.headers.get('Cookie', '-'))\n"
        "        self.send_response(204); self.end_headers()\n"
        "    def log_message(self, *a): pass\n"
        "s = http.server.HTTPServer(('127.0.0.1', 0), H)\n"
        "t = threading.Thread(target=s.handle_request); t.start()\n"
        "port = s.server_address[1]\n"
        "subprocess.run(['curl', '-s', '-o', '/dev/null', '-b', sys.argv[1], '--resolve',\n"
        "    '%s:%d:127.0.0.1' % (sys.argv[2], port), 'http://%s:%d%s' % (sys.argv[2], port, "
        "sys.argv[3])], check=True, timeout=20)\n"
        "t.join(20)\n"
        "print(got[0] if got else 'none')\n";
    const vorn::test::CommandResult result = vorn::test::runCommand(
        "python3 -c " + vorn::test::shellQuote(script) + " " + vorn::test::shellQuote(cookieFile) + " " +
        vorn::test::shellQuote(host) + " " + vorn::test::shellQuote(path) + " 2>&1");
    // A non-fatal check, because ASSERT macros cannot be used in a function that returns a value.
    EXPECT_EQ(result.status, 0) << result.output;
    const auto lines = vorn::test::splitLines(result.output);
    // Takes the last line, as error output is merged in and may put other lines before the answer.
    return lines.empty() ? std::string() : lines.back();
}

} // namespace

TEST(CookieJarTest, CurlSendsTheCookiesOfTheWrittenFile)
{
    vorn::test::TempDir dir;
    CookieJar jar;
    jar.fileName = dir.file("cookies.txt");
    feed(jar, "sid=abc", "http://game.example/");
    feed(jar, "lang=en; Path=/shop", "http://game.example/");
    feed(jar, "wide=1; Domain=.example.com", "http://www.example.com/");
    jar.writeFile();

    EXPECT_EQ(cookieHeaderSentByCurl(jar.fileName, "game.example", "/"), "sid=abc");
    // Two cookies match here and their order is curl's choice, so each is searched for by itself.
    const std::string shop = cookieHeaderSentByCurl(jar.fileName, "game.example", "/shop/item");
    EXPECT_NE(shop.find("sid=abc"), std::string::npos) << shop;
    EXPECT_NE(shop.find("lang=en"), std::string::npos) << shop;
    EXPECT_EQ(cookieHeaderSentByCurl(jar.fileName, "api.example.com", "/"), "wide=1");
    EXPECT_EQ(cookieHeaderSentByCurl(jar.fileName, "other.example", "/"), "-");
}

// Python's reader accepts the TRUE flag only on domains with a leading dot.
TEST(CookieJarTest, PythonMozillaCookieJarReadsDottedDomains)
{
    vorn::test::TempDir dir;
    CookieJar jar;
    jar.fileName = dir.file("cookies.txt");
    feed(jar, "wide=1; Domain=.example.com; Path=/p; Expires=Wed, 21 Oct 2037 07:28:00 GMT",
         "https://www.example.com/");
    feed(jar, "sec=2; Domain=.example.com; Secure", "https://www.example.com/");
    jar.writeFile();
    // ignore_expires=True keeps the load from discarding cookies by date, so the outcome does not
    // depend on the clock.
    const std::string script =
        "import http.cookiejar, sys\n"
        "j = http.cookiejar.MozillaCookieJar(sys.argv[1]); j.load(ignore_expires=True)\n"
        "for c in j: print(c.domain, c.path, c.secure, c.expires, c.name, c.value)\n";
    const vorn::test::CommandResult result =
        vorn::test::runCommand("python3 -c " + vorn::test::shellQuote(script) + " " +
                               vorn::test::shellQuote(jar.fileName) + " 2>&1");
    ASSERT_EQ(result.status, 0) << result.output;
    const std::string& out = result.output;
    EXPECT_NE(out.find(".example.com /p False 2139722880 wide 1"), std::string::npos) << out;
    // Python reads the expiry as a float, so the largest value prints rounded up.
    EXPECT_NE(out.find(".example.com / True 92233720368547758"), std::string::npos) << out;
    // Name and value are checked apart from the rest, because the search before this one leaves
    // the last two digits of the expiry open.
    EXPECT_NE(out.find(" sec 2"), std::string::npos) << out;
}
