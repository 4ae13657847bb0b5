// The platform libraries' calls against the fakes, in process; Python's struct reads the
// records the fakes saw at the offsets the platforms expect.

#include "sdk/ChannelLibraries.h"
#include "platform/libloader/LibraryLoader.h"
#include "sdk/SdkState.h"
#include "tests/sdk/SdkTestSupport.h"

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace
{

class SdkChannelLibraries : public vorn::test::SdkLogFolder
{
protected:
    void SetUp() override
    {
        SdkLogFolder::SetUp();
        ax::LibraryLoader::setModuleFolder(VORN_SDK_FAKES_DIR);
        ::setenv("VORN_FAKE_CHANNEL_LOG", calls.c_str(), 1);
    }

    void TearDown() override
    {
        qznet::peloraDllManager::instance().release();
        qznet::releaseGameEngine();
        qznet::sSdkTarnFunctions = {};
        qznet::m_strDllFilePath.clear();
        ::unsetenv("VORN_FAKE_CHANNEL_LOG");
        ax::LibraryLoader::setModuleFolder("");
        qznet::releaseSdkState();
        SdkLogFolder::TearDown();
    }

    std::vector<std::string> recorded() const
    {
        std::vector<std::string> out;
        if (std::filesystem::exists(calls))
            for (const std::string& line : vorn::test::splitLines(vorn::test::TempDir::read(calls)))
                if (!line.empty())
                    out.push_back(line);
        return out;
    }

    // Argument `index` of the last recorded call, a hex string.
    std::string lastHexArgument(size_t index) const
    {
        const auto lines = recorded();
        EXPECT_FALSE(lines.empty());
        if (lines.empty())
            return {};
        cJSON* json = cJSON_Parse(lines.back().c_str());
        const cJSON* item =
            cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(json, "args"), static_cast<int>(index));
        std::string out = cJSON_IsString(item) ? item->valuestring : "";
        cJSON_Delete(json);
        return out;
    }

    bool logged(const std::string& line) const
    {
        const auto messages = logMessages();
        return std::find(messages.begin(), messages.end(), line) != messages.end();
    }

    vorn::test::TempDir fakeDir;
    std::string calls = fakeDir.file("calls.jsonl");
};

TEST_F(SdkChannelLibraries, TarnPayRecordsSitAtThePlatformsOffsets)
{
    std::unique_ptr<void, bool (*)(void*)> module(qznet::LoadTarnPaySdk(), &ax::LibraryLoader::release);
    ASSERT_TRUE(module);
    qznet::TarnInitRecord init;
    std::memcpy(init.wszAppId, u"app-1", sizeof(u"app-1"));
    init.u64Qid = 123456789012ULL;
    reinterpret_cast<int (*)(const qznet::TarnInitRecord*)>(qznet::sSdkTarnFunctions.SDKTarn_Init)(&init);
    EXPECT_EQ(vorn::test::runPython(
                  "import struct, sys\n"
                  "b = bytes.fromhex(sys.argv[1])\n"
                  "app = b[4:260].decode('utf-16-le').split('\\0')[0]\n"
                  "print(struct.unpack_from('<I', b, 0)[0], app, struct.unpack_from('<Q', b, 260)[0])\n",
                  {lastHexArgument(0)}),
              "268 app-1 123456789012\n");

    qznet::TarnPayRequest request;
    std::memcpy(request.orderId, u"o-9", sizeof(u"o-9"));
    request.amount = 600;
    request.createTime = 1738310709;
    std::memcpy(request.userId, u"u-2", sizeof(u"u-2"));
    std::memcpy(request.productId, u"p-3", sizeof(u"p-3"));
    std::memcpy(request.productDescription, u"六百元宝", sizeof(u"六百元宝"));
    qznet::TarnPayResponse response;
    using Pay =
        uint32_t (*)(const qznet::TarnPayRequest*, qznet::TarnPayResponse*, void (*)(uint32_t, int, int));
    EXPECT_EQ(reinterpret_cast<Pay>(qznet::sSdkTarnFunctions.SDKTarn_Pay)(&request, &response, nullptr), 7u);
    EXPECT_EQ(vorn::test::runPython(
                  "import struct, sys\n"
                  "b = bytes.fromhex(sys.argv[1]); r = bytes.fromhex(sys.argv[2])\n"
                  "t = lambda at, n: b[at:at + 2 * n].decode('utf-16-le').split('\\0')[0]\n"
                  "print(struct.unpack_from('<I', b, 0)[0], t(4, 40), struct.unpack_from('<i', b, 84)[0],\n"
                  "      struct.unpack_from('<q', b, 88)[0], t(96, 40), t(176, 40), t(256, 400), len(b))\n"
                  "print(len(r), struct.unpack_from('<I', r, 0)[0], any(r[4:]))\n",
                  {lastHexArgument(0), lastHexArgument(1)}),
              "3380 o-9 600 1738310709 u-2 p-3 六百元宝 3380\n4380 4380 False\n");
    EXPECT_EQ(response.nErrno, 0);
    EXPECT_EQ(std::u16string(response.qrCodeUrl), u"https://pay.example/qr");
}

TEST_F(SdkChannelLibraries, APaySdkWithoutAllSixFunctionsIsNotBound)
{
    ax::LibraryLoader::setModuleFolder(VORN_SDK_PARTIAL_FAKES_DIR);
    qznet::sSdkTarnFunctions = {};
    EXPECT_EQ(qznet::LoadTarnPaySdk(), nullptr);
    EXPECT_EQ(qznet::sSdkTarnFunctions.SDKTarn_Init, nullptr);
    EXPECT_TRUE(logged("LoadTarnPaySdk: libTarnLysdk.so lacks SDKTarn_SetProxy"));
}

TEST_F(SdkChannelLibraries, PeloraLoadsOnceFromTheExecutablesFolderAndUnloadsOnce)
{
    vorn::test::TempDir empty;
    ax::LibraryLoader::setModuleFolder(empty.path());
    EXPECT_FALSE(qznet::LoadpeloraDll());
    EXPECT_EQ(qznet::peloraDllManager::instance().lastError, "LoadLibrary失败，文件不存在！");
    // Not a library: the loader's own reason follows the text.
    empty.write("libpelora_clientgame_sdk.so", "not a library");
    EXPECT_FALSE(qznet::LoadpeloraDll());
    EXPECT_EQ(qznet::peloraDllManager::instance().lastError.rfind("LoadLibrary失败，错误代码: ", 0), 0u);
    EXPECT_NE(qznet::peloraDllManager::instance().lastError.find("libpelora_clientgame_sdk.so"),
              std::string::npos);

    ax::LibraryLoader::setModuleFolder(VORN_SDK_FAKES_DIR);
    ASSERT_TRUE(qznet::LoadpeloraDll());
    EXPECT_TRUE(qznet::LoadpeloraDll());
    EXPECT_TRUE(
        logged("尝试加载DLL路径: " + std::string(VORN_SDK_FAKES_DIR) + "libpelora_clientgame_sdk.so"));
    EXPECT_TRUE(logged("DLL加载成功！"));
    EXPECT_TRUE(logged("DLL already loaded."));

    EXPECT_EQ(qznet::initPeloraSdk(qznet::kPeloraSdkFile, "user-1", 42, "sig", 7), -1);
    EXPECT_EQ(recorded().back(),
              R"({"function":"Init_pelora_gamesdk","args":["757365722d31",42,"736967",7]})");
    EXPECT_EQ(qznet::peloraPay("6.00", "ord-5"), 0);
    EXPECT_EQ(recorded().back(),
              R"({"function":"Pay","args":["757365722d31",42,7,"362e3030","6f72642d35","6f72642d35"]})");
    EXPECT_EQ(qznet::peloraActivate(), 0);
    // Missing from this library.
    EXPECT_EQ(qznet::peloraStartgame(), -11001);

    qznet::peloraDllManager::instance().release();
    EXPECT_TRUE(logged("DLL unloaded."));
    qznet::peloraDllManager::instance().release();
    const auto lines = recorded();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), R"({"function":"unload","args":[]})"), 1);
    EXPECT_EQ(qznet::peloraPay("1", "2"), -11001);
}

TEST_F(SdkChannelLibraries, PeloraWithoutItsLibraryOrInit)
{
    vorn::test::TempDir empty;
    ax::LibraryLoader::setModuleFolder(empty.path());
    EXPECT_EQ(qznet::initPeloraSdk(qznet::kPeloraSdkFile, "u", 1, "s", 2), -11000);
    // A vendor library without the export.
    ax::LibraryLoader::setModuleFolder(VORN_SDK_FAKES_DIR);
    EXPECT_EQ(qznet::initPeloraSdk(qznet::kTarnLauncherFile, "u", 1, "s", 2), -11001);
}

TEST_F(SdkChannelLibraries, MoskelCallsSkipMissingExports)
{
    EXPECT_EQ(qznet::MK_ReportCall("g", "u", 3, nullptr), 0);
    EXPECT_EQ(qznet::MK_UserAuthenticCall(5, "g", "u"), 1);
    EXPECT_EQ(qznet::MK_PlayGameCall("g", "s", "u"), 0);
    EXPECT_EQ(qznet::MK_OpenPayUrlCall("a=b", "u"), -1);
    EXPECT_EQ(recorded(), (std::vector<std::string>{R"({"function":"MK_Report","args":["g","u",3,null]})",
                                                    R"({"function":"MK_UserAuthentic","args":[5,"g","u"]})",
                                                    R"({"function":"MK_PlayGame","args":["g","s","u"]})"}));
}

TEST_F(SdkChannelLibraries, EngineStartAndRelease)
{
    qznet::m_strDllFilePath = std::string(VORN_SDK_FAKES_DIR) + qznet::kTarnEngineFile;
    ASSERT_TRUE(qznet::InitializeGameEngine(12, "vorn"));
    EXPECT_TRUE(qznet::sTarnGameEngineHelper.initialised);
    qznet::releaseGameEngine();
    EXPECT_EQ(recorded().back(), R"({"function":"GameEngine_Release","args":[]})");
    EXPECT_EQ(qznet::sTarnGameEngineHelper.module, nullptr);
    EXPECT_EQ(qznet::sTarnEngine, nullptr);
    std::string exts, skey;
    EXPECT_FALSE(qznet::readEngineParams(exts, skey));
    // No path: no start.
    qznet::m_strDllFilePath.clear();
    EXPECT_FALSE(qznet::InitializeGameEngine(0, "vorn"));
    EXPECT_TRUE(logged("GameEngine 初始化失败"));
}

} // namespace
