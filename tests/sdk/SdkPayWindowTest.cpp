// The pay window routes with the real payment library on the process's GTK display: the
// page the popup asks for and the size xwininfo sees, while startChannelPay blocks in the
// popup's loop; a loop timer closes the popup with CloseAllWindow.

#include "sdk/ChannelPay.h"

#include "platform/libloader/LibraryLoader.h"
#include "platform/msgloop/MsgLoop.h"
#include "sdk/ChannelDetect.h"
#include "sdk/ChannelLibraries.h"
#include "sdk/PayWindowLibrary.h"
#include "sdk/SdkState.h"
#include "tests/engine/services/ServerProcess.h"
#include "tests/sdk/SdkServerPeer.h"
#include "tests/sdk/SdkTestSupport.h"
#include "tests/support/GtkProcess.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{

namespace msgloop = vorn::msgloop;
using vorn::test::Json;
using vorn::test::parseJson;

constexpr uintptr_t kPayWindowScriptTimer = 4711;

// What the loop timer waits for while the popup is open: the page asked for and the size.
struct PopupWatch
{
    std::string requestLog;
    std::string page;
    int width = 0;
    int height = 0;
    std::pair<int, int> seen{-1, -1};
    bool pageAsked = false;
    bool timedOut = false;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point nextLook;
};
PopupWatch* s_watch = nullptr;

std::pair<int, int> popupGeometry()
{
    const vorn::test::CommandResult info = vorn::test::runCommand("xwininfo -name 游戏弹窗 2>&1");
    int width = -1;
    int height = -1;
    for (const std::string& line : vorn::test::splitLines(info.output))
    {
        std::sscanf(line.c_str(), "  Width: %d", &width);
        std::sscanf(line.c_str(), "  Height: %d", &height);
    }
    return {width, height};
}

void watchPopup(msgloop::WindowId, uint32_t, uintptr_t, uint32_t)
{
    PopupWatch& watch = *s_watch;
    const auto now = std::chrono::steady_clock::now();
    CloseAllWindowFunction close = qznet::payCloseFunction(qznet::loadPayWindowLibrary());
    if (now - watch.start > std::chrono::minutes(1))
    {
        watch.timedOut = true;
        close();
        return;
    }
    // The programs run at most twice a second, so the popup keeps drawing in between.
    if (now < watch.nextLook)
        return;
    watch.nextLook = now + std::chrono::milliseconds(500);
    for (const std::string& line : vorn::test::splitLines(vorn::test::TempDir::read(watch.requestLog)))
        watch.pageAsked = watch.pageAsked || line == watch.page;
    watch.seen = popupGeometry();
    if (watch.pageAsked && watch.seen == std::make_pair(watch.width, watch.height))
        close();
}

class SdkPayWindow : public vorn::test::SdkServerLogFolder
{
protected:
    void SetUp() override
    {
        SdkServerLogFolder::SetUp();
#if defined(VORN_SDK_TEST_SANITIZED)
        GTEST_SKIP() << "LeakSanitizer's exit check cannot stop the web view's JavaScript threads; the same "
                        "routes run against the recording popup under the sanitizers";
#endif
        qznet::releaseSdkState();
        environment.emplace();
        ASSERT_TRUE(environment->ready()) << "Xvfb did not start";
        std::filesystem::create_symlink(VORN_SDK_LORIMPAY_PATH, modules.file("libLORIMPay.so"));
        ax::LibraryLoader::setModuleFolder(modules.path());
        qznet::setSdkServerSettings(peer.settings());
        requestLog = pages.write("requests.log", "");
        server = std::make_unique<vorn::test::ServerProcess>(
            "python3 " + vorn::test::shellQuote(std::string(VORN_SDK_TEST_PEERS) + "pay_page_peer.py") + " " +
            vorn::test::shellQuote(requestLog));
        ASSERT_NE(server->port, 0) << "the page server did not start";
        origin = "http://127.0.0.1:" + std::to_string(server->port);
    }

    void TearDown() override
    {
        server.reset();
        ax::LibraryLoader::setModuleFolder("");
        qznet::sSdkTarnFunctions = {};
        qznet::releaseSdkState();
        SdkServerLogFolder::TearDown();
    }

    // Runs the route; true when the popup showed `page` at the size before it was closed.
    void payAndWatch(const cJSON* data, const std::string& page, int width, int height)
    {
        PopupWatch watch;
        watch.requestLog = requestLog;
        watch.page = page;
        watch.width = width;
        watch.height = height;
        watch.start = std::chrono::steady_clock::now();
        s_watch = &watch;
        msgloop::setTimer(0, kPayWindowScriptTimer, 100, &watchPopup);
        const Json launch = parseJson("{}");
        qznet::startChannelPay(launch.get(), data);
        msgloop::killTimer(0, kPayWindowScriptTimer);
        s_watch = nullptr;
        EXPECT_FALSE(watch.timedOut) << "page " << watch.pageAsked << ", size " << watch.seen.first << "x"
                                     << watch.seen.second;
        EXPECT_TRUE(watch.pageAsked) << page;
        EXPECT_EQ(watch.seen, std::make_pair(width, height));
    }

    std::vector<std::string> steps() const
    {
        std::vector<std::string> out;
        for (const Json& record : peer.requests())
            out.push_back(
                vorn::test::stringMember(cJSON_GetObjectItemCaseSensitive(record.get(), "decoded"), "step"));
        return out;
    }

    std::optional<vorn::test::GtkEnvironment> environment;
    vorn::test::TempDir modules;
    vorn::test::TempDir pages;
    vorn::test::SdkServerPeer peer;
    std::unique_ptr<vorn::test::ServerProcess> server;
    std::string requestLog;
    std::string origin;
};

TEST_F(SdkPayWindow, EachWindowChannelShowsItsPageAtItsSize)
{
    struct Case
    {
        int channel;
        bool micro;
        std::string page;
        int width;
        int height;
    };
    const Case cases[] = {
        {qznet::TaVuChannelID, false, "/pay?o=1", 800, 600},
        {qznet::SorinPcChannelID, false, "/pay?o=1", 680, 600},
        {qznet::GameruloPcChannelID, false, "/pay?o=1", 660, 450},
        {qznet::GamekestaPcChannelID, false, "/pay?o=1", 761, 490},
        {qznet::GamevimoPcChannelID, false, "/pay?o=1", 600, 460},
        {qznet::GameTarnPLUChannelID, true, "/pay?o=1&chid=2", 800, 600},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.channel);
        qznet::sChannelID = c.channel;
        qznet::sIsMicroClient = c.micro;
        Json ext(cJSON_CreateObject());
        cJSON_AddStringToObject(ext.get(), "url_params", (origin + "/pay?o=1").c_str());
        Json data(cJSON_CreateObject());
        cJSON_AddStringToObject(data.get(), "ext", vorn::test::printJson(ext.get()).c_str());
        payAndWatch(data.get(), c.page, c.width, c.height);
    }
    EXPECT_EQ(steps(), std::vector<std::string>(std::size(cases), "70"));
}

TEST_F(SdkPayWindow, TheTarnQrRouteShowsTheLinkAppendedToItsAddress)
{
    ax::LibraryLoader::setModuleFolder(VORN_SDK_FAKES_DIR);
    ASSERT_NE(qznet::LoadTarnPaySdk(), nullptr);
    ax::LibraryLoader::setModuleFolder(modules.path());
    ::setenv("VORN_FAKE_PAY_QR", "qr 1/2", 1);
    qznet::sChannelID = qznet::GameTarnRgChannelID;
    Json ext(cJSON_CreateObject());
    cJSON_AddStringToObject(ext.get(), "url_params", (origin + "/qr?link=").c_str());
    cJSON_AddStringToObject(ext.get(), "amount", "600");
    cJSON_AddStringToObject(ext.get(), "user_id", "tu-1");
    cJSON_AddStringToObject(ext.get(), "product_id", "p-1");
    Json data(cJSON_CreateObject());
    cJSON_AddStringToObject(data.get(), "order_id", "ord-1");
    cJSON_AddStringToObject(data.get(), "ext", vorn::test::printJson(ext.get()).c_str());
    payAndWatch(data.get(), "/qr?link=qr%201%2F2", 800, 600);
    ::unsetenv("VORN_FAKE_PAY_QR");
    EXPECT_EQ(steps(), std::vector<std::string>{"70"});
}

} // namespace
