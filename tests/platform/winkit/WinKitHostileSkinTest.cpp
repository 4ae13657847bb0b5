// Skins of a size no designer draws: nested far deeper than the kit builds, and thousands of
// sibling controls, each with a style of its own. The deep one is refused before the XML parser
// recurses into it; the wide one is built within a memory cap that a style cost growing with
// the square of the controls overruns.

#include "platform/logsink/LogSink.h"
#include "platform/msgloop/MsgLoop.h"
#include "platform/winkit/WinKit.h"
#include "platform/winkit/WindowImplBase.h"
#include "tests/support/Command.h"
#include "tests/support/GtkProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace
{

namespace msgloop = vorn::msgloop;

std::mutex s_hostileSkinMutex;
std::vector<std::string> s_hostileSkinLog;

void hostileSkinCollect(vorn::platform::LogSeverity, std::string_view line)
{
    std::lock_guard<std::mutex> lock(s_hostileSkinMutex);
    s_hostileSkinLog.emplace_back(line);
}

int hostileSkinLogged(const std::string& needle)
{
    std::lock_guard<std::mutex> lock(s_hostileSkinMutex);
    int count = 0;
    for (const std::string& line : s_hostileSkinLog)
        count += line.find(needle) != std::string::npos;
    return count;
}

class HostileSkinWindow : public DuiLib::WindowImplBase
{
public:
    explicit HostileSkinWindow(std::string file) : _file(std::move(file)) {}
    std::string GetWindowClassName() const override { return "HostileSkinClass"; }
    std::string GetSkinFolder() override { return {}; }
    std::string GetSkinFile() override { return _file; }

private:
    std::string _file;
};

// `count` sibling controls, each with a colour of its own (and so a style rule of its own).
std::string hostileSkinSiblings(int count)
{
    std::string skin = "<Window size=\"400,300\"><VerticalLayout bkcolor=\"#FFFFFFFF\">";
    for (int i = 0; i < count; ++i)
    {
        char colour[16];
        std::snprintf(colour, sizeof colour, "#FF%06X", i);
        skin += "<Label name=\"l" + std::to_string(i) + "\" text=\"x\" textcolor=\"" + colour +
                "\" bkcolor=\"" + colour + "\" float=\"true\" pos=\"" + std::to_string(i % 400) + ",0," +
                std::to_string(i % 400 + 1) + ",1\"/>";
    }
    return skin + "</VerticalLayout></Window>";
}

class WinKitHostileSkin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        {
            std::lock_guard<std::mutex> lock(s_hostileSkinMutex);
            s_hostileSkinLog.clear();
        }
        vorn::platform::setLogSink(hostileSkinCollect);
        ASSERT_TRUE(_environment.ready()) << "Xvfb did not start";
    }
    void TearDown() override { vorn::platform::setLogSink(nullptr); }

    vorn::test::GtkEnvironment _environment{false};
};

class WinKitHostileSkinChild : public WinKitHostileSkin
{
};

} // namespace

// Nested 65 deep the kit builds 64 levels and says so; nested 200,000 deep the skin is refused
// whole, before the parser sees it, however many end tags come before it; either way the next
// window of the kit opens.
TEST_F(WinKitHostileSkin, ASkinNestedTooDeepIsRefusedBeforeItIsParsed)
{
    const auto nested = [](int depth, const std::string& before = {})
    {
        std::string skin = before + "<Window size=\"100,100\">";
        for (int i = 0; i < depth; ++i)
            skin += "<VerticalLayout>";
        for (int i = 0; i < depth; ++i)
            skin += "</VerticalLayout>";
        return skin + "</Window>";
    };
    // The kit keeps the skins' texts for the process.
    static const std::string shallow = nested(66);
    static const std::string deep = nested(200000);
    DuiLib::RegisterSkin("HostileShallow.xml", shallow);
    // End tags before the root close nothing: they must not pay for the depth after them.
    std::string closers;
    for (int i = 0; i < 200000; ++i)
        closers += "</x>";
    static const std::string afterClosers = nested(200000, closers);
    DuiLib::RegisterSkin("HostileDeep.xml", deep);
    DuiLib::RegisterSkin("HostileClosers.xml", afterClosers);
    const struct
    {
        const char* file;
        bool made;
        const char* line;
    } cases[] = {
        {"HostileDeep.xml", false,
         "winkit: skin \"HostileDeep.xml\" nests elements deeper than 256; not loaded"},
        {"HostileClosers.xml", false,
         "winkit: skin \"HostileClosers.xml\" nests elements deeper than 256; not loaded"},
        {"HostileShallow.xml", true,
         "winkit: skin \"HostileShallow.xml\": controls nested deeper than 64 skipped"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        HostileSkinWindow window(c.file);
        const DuiLib::HWND made = window.Create(0, "hostile skin", 0, 0);
        EXPECT_EQ(made != 0, c.made);
        EXPECT_EQ(hostileSkinLogged(c.line), 1);
        if (made)
            window.Close(0);
        msgloop::pump(nullptr);
    }
}

// Run by the next test: a warm kit, then 8,000 styled siblings under the cap.
TEST_F(WinKitHostileSkinChild, ManySiblings)
{
    if (!std::getenv("VORN_WINKIT_SIBLINGS_CHILD"))
        GTEST_SKIP() << "the child half of ThousandsOfStyledSiblingsBuildWithinAMemoryCap";
    static const std::string few = hostileSkinSiblings(10);
    static const std::string many = hostileSkinSiblings(8000);
    DuiLib::RegisterSkin("HostileFew.xml", few);
    DuiLib::RegisterSkin("HostileMany.xml", many);
    {
        HostileSkinWindow warm("HostileFew.xml");
        ASSERT_NE(warm.Create(0, "hostile few", DuiLib::WS_VISIBLE, 0), 0u);
        msgloop::pump(nullptr);
        warm.Close(0);
        msgloop::pump(nullptr);
    }
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t{300} << 20));
    HostileSkinWindow window("HostileMany.xml");
    ASSERT_NE(window.Create(0, "hostile many", DuiLib::WS_VISIBLE, 0), 0u);
    msgloop::pump(nullptr);
    EXPECT_NE(window.FindControl("l7999"), nullptr);
    std::printf("BUILT\n");
}

TEST_F(WinKitHostileSkin, ThousandsOfStyledSiblingsBuildWithinAMemoryCap)
{
    const vorn::test::CommandResult child = vorn::test::runSelf("VORN_WINKIT_SIBLINGS_CHILD=1 timeout 300",
                                                                "WinKitHostileSkinChild.ManySiblings");
    EXPECT_EQ(child.status, 0) << child.output.substr(0, 4000);
    EXPECT_NE(child.output.find("BUILT"), std::string::npos) << child.output.substr(0, 4000);
}
