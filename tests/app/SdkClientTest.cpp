// The built client with the real libQzNet.so beside it, against the SDK server peer: the
// scripts load the SDK, log in once the start-up result came, and receive each result from
// the scheduler's main-thread queue after the request has returned.

#include "tests/sdk/SdkServerPeer.h"
#include "tests/support/Command.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;
using vorn::test::TempDir;

// The script counts frames itself and puts the count in its lines, so the test can place each
// result against its request. Loading starts on frame 2, the login goes out from inside the
// QZ_INIT callback, and the QZ_UPLOAD_ROLE result ends the loop. Frame 3000 is the fallback: it
// ends the client in the same way, so a lost result shows in the printed lines, not in the exit
// code.
const char* kSdkClientScript = R"LUA(
local director = ax.Director:getInstance()
director:setGLView(ax.GLViewImpl:createWithRect("vorn-sdk-test", {x = 0, y = 0, width = 160, height = 120}))
director:runWithScene(ax.Scene:create())
local adapter = PlatformAdapter:GetInstance()
local frame = 0
adapter:SetJsonCallback(function(name, data, extra)
    print("[test] event " .. frame .. " " .. name .. " " .. data)
    if string.find(data, '"type":"QZ_INIT"', 1, true) then
        print("[test] login " .. frame)
        adapter:SendToSystem("qz_sdk_login", "", "")
        print("[test] login returned " .. frame)
    elseif string.find(data, '"type":"QZ_UPLOAD_ROLE"', 1, true) then
        director:endToLua()
    end
    return true
end)
director:getScheduler():scheduleScriptFunc(function()
    frame = frame + 1
    if frame == 2 then
        print("[test] load " .. frame)
        print("[test] load returned " .. frame .. " " .. adapter:SendToSystem("qz_sdk_load", "", ""))
    elseif frame == 3000 then
        print("[test] no result")
        director:endToLua()
    end
end, 0, false)
return 0
)LUA";

TEST(SdkClient, ScriptsGetTheStartUpAndLoginResultsOnLaterFrames)
{
    vorn::test::PrivateDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    vorn::test::SdkServerPeer peer;
    // Only the login answer is set here. Its user_id differs from the "u-1" of the command line,
    // so the "e2e-7" checked below can only have come from the peer.
    peer.script(R"({"login":{"json":{"code":0,"msg":"ok","data":{"user_id":"e2e-7"}}}})");

    TempDir dir;
    // A name of its own: the instance limit counts the clients of one file name.
    const std::string name = "vorn-sdk-" + std::to_string(::getpid());
    std::filesystem::copy_file(std::string(VORN_RUNTIME_DIR) + "/vorn", dir.file(name));
    // The shell starts the copy as "./name", which needs the execute bit; the other bits stay as
    // copied.
    std::filesystem::permissions(dir.file(name), std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    std::filesystem::copy_file(VORN_QZNET_LIBRARY, dir.file("libQzNet.so"));
    std::string settings = TempDir::read(std::string(VORN_SOURCE_DIR) + "/game/shell/vorn-settings.json");
    // The values go in as raw JSON text, so the origin and the path must hold no quote or
    // backslash.
    settings.insert(settings.find('{') + 1, "\"sdk_server_origin\":\"" + peer.origin +
                                                "\",\"sdk_callback_key\":\"" +
                                                "k3y9z0q7w1x\",\"extra_ca_file\":\"" + peer.caFile + "\",");
    // The shipped file's own empty "extra_ca_file" comes later and would win.
    const std::string shippedCa = "\"extra_ca_file\": \"\",";
    // The blank after the colon keeps this search from matching the member just inserted. If the
    // shipped text changes, find gives npos and erase throws, so the test fails here.
    settings.erase(settings.find(shippedCa), shippedCa.size());
    dir.write("vorn-settings.json", settings);
    dir.write("gameres/main.lua", kSdkClientScript);

    // The client runs inside its folder, and its error output is joined in. A client that hangs is
    // stopped after 120 seconds, and timeout then gives 124 instead of 0.
    const auto result =
        runCommand("cd " + shellQuote(dir.path()) +
                   " && env -u DISPLAY LIBGL_ALWAYS_SOFTWARE=1 DISPLAY=" + shellQuote(display.name()) +
                   " timeout 120 ./" + name + " 'channel=brevik_pc&user_id=u-1&game_id=5' 2>&1");
    EXPECT_EQ(result.status, 0) << result.output;
    std::vector<std::string> lines;
    // The mark may stand anywhere in a line, so a log prefix does no harm; 7 is the length of
    // "[test] ".
    for (const std::string& line : vorn::test::splitLines(result.output))
        if (const size_t at = line.find("[test] "); at != std::string::npos)
            lines.push_back(line.substr(at + 7));
    // Two load lines, the QZ_INIT event, two login lines and the QZ_LOGIN and QZ_UPLOAD_ROLE
    // events make seven. The indexes below rely on this count.
    ASSERT_EQ(lines.size(), 7u) << result.output;
    // "load N", "load returned N {...}", "event M qz_sdk_callback {...}", ...: no result
    // arrives inside its request, nor on a frame before it.
    auto frameOf = [](const std::string& line)
    { return std::atoi(line.substr(line.find_first_of("0123456789")).c_str()); };
    EXPECT_EQ(lines[0], "load 2");
    EXPECT_EQ(lines[1], R"(load returned 2 {"result":true})");
    lines.erase(lines.begin());
    EXPECT_EQ(lines[1].rfind("event ", 0), 0u);
    // The same frame is allowed: the order of the lines already shows that the request had
    // returned.
    EXPECT_GE(frameOf(lines[1]), 2);
    // "data" is JSON text inside a JSON string, hence the escaped quotes. Its start and end are
    // checked apart, which leaves the callback_key value open.
    EXPECT_NE(
        lines[1].find(
            R"( qz_sdk_callback {"type":"QZ_INIT","code":0,"msg":"初始化成功","data":"{\"callback_key\":)"),
        std::string::npos)
        << lines[1];
    EXPECT_NE(lines[1].find(R"(\"channel\":\"brevik_pc\",\"client\":\"\"}","channel":"brevik_pc"})"),
              std::string::npos)
        << lines[1];
    // The login is sent inside the event's callback, so both of its lines carry the event's frame.
    EXPECT_EQ(lines[2], "login " + std::to_string(frameOf(lines[1])));
    EXPECT_EQ(lines[3], "login returned " + std::to_string(frameOf(lines[1])));
    // With "login returned" gone, index 3 is the login event and index 4 the role upload.
    lines.erase(lines.begin() + 3);
    EXPECT_GE(frameOf(lines[3]), frameOf(lines[2]));
    EXPECT_NE(
        lines[3].find(
            R"( qz_sdk_callback {"type":"QZ_LOGIN","code":0,"msg":"登录成功","data":"{\"user_id\":\"e2e-7\"}","channel":""})"),
        std::string::npos)
        << lines[3];
    // The script never requests this one; it follows the login without a further call.
    EXPECT_NE(lines[4].find(R"({"type":"QZ_UPLOAD_ROLE","code":0,"msg":"上报成功")"), std::string::npos)
        << lines[4];

    std::vector<std::string> actions;
    for (const auto& request : peer.requests())
        actions.push_back(
            vorn::test::stringMember(cJSON_GetObjectItemCaseSensitive(request.get(), "query"), "ac"));
    // The whole list is compared, so an extra, missing or reordered request fails too.
    EXPECT_EQ(actions,
              (std::vector<std::string>{"sdk_step_report", "device_report", "index", "sdk_step_report",
                                        "sdk_step_report", "login", "sdk_step_report", "user_login"}));
}

} // namespace
