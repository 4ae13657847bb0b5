// libQzNet.so as a client loads it: the host program and the library copied into a fresh
// folder per case (the library one level down), so that "beside the executable" and "beside
// the library" are real folders.

#include "tests/sdk/SdkTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

namespace
{

using vorn::test::runCommand;
using vorn::test::runPython;
using vorn::test::shellQuote;
using vorn::test::TempDir;

class HostFolder
{
public:
    HostFolder()
    {
        std::filesystem::create_directories(_dir.file("lib"));
        std::filesystem::copy_file(VORN_QZNET_HOST, _dir.file("qznet_host"));
        std::filesystem::copy_file(VORN_QZNET_LIBRARY, _dir.file("lib/libQzNet.so"));
    }

    const TempDir& dir() const { return _dir; }
    std::string file(const std::string& name) const { return _dir.file(name); }

    // An ini written by Python's configparser; "utf-16" writes UTF-16 with its byte order mark.
    void writeIni(const std::string& name, const std::string& section, const std::string& key,
                  const std::string& value, const std::string& encoding = "utf-8") const
    {
        const std::string script = "import codecs, configparser, sys\n"
                                   "config = configparser.ConfigParser()\n"
                                   "config.optionxform = str\n"
                                   "config[sys.argv[2]] = {sys.argv[3]: sys.argv[4]}\n"
                                   "with codecs.open(sys.argv[1], 'w', sys.argv[5]) as f:\n"
                                   "    config.write(f)\n";
        runPython(script, {file(name), section, key, value, encoding});
    }

    vorn::test::CommandResult run(const std::string& steps) const
    {
        return runCommand("cd " + shellQuote(_dir.path()) + " && timeout 30 ./qznet_host " +
                          shellQuote(file("lib/libQzNet.so")) + " " + steps + " 2>&1");
    }

    bool logExists() const { return std::filesystem::exists(file("qzsdk.log")); }

private:
    TempDir _dir;
};

TEST(QzNetLibrary, TheDebugSettingDecidesWhetherTheLogAppears)
{
    struct Ini
    {
        const char* where;
        const char* section;
        const char* key;
        const char* value;
        const char* encoding;
    };
    struct Case
    {
        const char* what;
        std::vector<Ini> inis;
        bool folderBesideLibrary;
        bool logs;
    };
    const std::string longValue(300, '1');
    const Case cases[] = {
        {"no ini", {}, false, false},
        {"beside the library only", {{"lib/", "setting", "debug", "1", "utf-8"}}, false, true},
        {"beside the executable only", {{"", "setting", "debug", "1", "utf-8"}}, false, true},
        {"the library's says 0",
         {{"lib/", "setting", "debug", "0", "utf-8"}, {"", "setting", "debug", "1", "utf-8"}},
         false,
         false},
        {"the library's has no key",
         {{"lib/", "setting", "other", "1", "utf-8"}, {"", "setting", "debug", "1", "utf-8"}},
         false,
         false},
        {"UTF-16 with a byte order mark", {{"lib/", "setting", "debug", "1", "utf-16"}}, false, true},
        {"other letter case", {{"lib/", "SETTING", "DEBUG", "1", "utf-8"}}, false, true},
        {"debug=2", {{"lib/", "setting", "debug", "2", "utf-8"}}, false, false},
        {"a value over 255 characters",
         {{"lib/", "setting", "debug", longValue.c_str(), "utf-8"}},
         false,
         false},
        // A folder is no file: the executable's ini decides.
        {"a folder named like the ini", {{"", "setting", "debug", "1", "utf-8"}}, true, true},
    };
    for (const Case& c : cases)
    {
        HostFolder host;
        for (const Ini& ini : c.inis)
            host.writeIni(std::string(ini.where) + "QZSdk_config.ini", ini.section, ini.key, ini.value,
                          ini.encoding);
        if (c.folderBesideLibrary)
            std::filesystem::create_directories(host.file("lib/QZSdk_config.ini"));
        const auto result = host.run("register unregister");
        EXPECT_EQ(result.status, 0) << c.what << "\n" << result.output;
        EXPECT_EQ(result.output, "{\"loaded\":true}\n") << c.what;
        EXPECT_EQ(host.logExists(), c.logs) << c.what;
        if (!c.logs || !host.logExists())
            continue;
        // The one line that loading writes: no usable callback key beside the executable.
        const std::string log = TempDir::read(host.file("qzsdk.log"));
        EXPECT_EQ(log.substr(0, 3), "\xEF\xBB\xBF") << c.what;
        EXPECT_NE(log.find(" readCallbackKeySetting: no \"sdk_callback_key\" of 11 bytes in \"" +
                           host.file("vorn-settings.json") + "\"; the callback_key stays empty\r\n"),
                  std::string::npos)
            << c.what << "\n"
            << log;
    }
}

TEST(QzNetLibrary, TheCallbackKeySettingIsReadAndNeverLogged)
{
    struct Case
    {
        const char* settings;
        bool logs;
    };
    const Case cases[] = {
        {"{\"sdk_callback_key\":\"k3y9z0q7w1x\"}", false},
        {"{\"sdk_callback_key\":\"k3y9z0q7w1\"}", true},
        {"{\"sdk_callback_key\":12345678901}", true},
        {"{\"sdk_callback_key\":", true},
    };
    for (const Case& c : cases)
    {
        HostFolder host;
        host.writeIni("QZSdk_config.ini", "setting", "debug", "1");
        host.dir().write("vorn-settings.json", c.settings);
        const auto result = host.run("register");
        EXPECT_EQ(result.status, 0) << c.settings << "\n" << result.output;
        EXPECT_EQ(host.logExists(), c.logs) << c.settings;
        if (host.logExists())
        {
            const std::string log = TempDir::read(host.file("qzsdk.log"));
            EXPECT_EQ(log.find("k3y9z0q7w1"), std::string::npos) << log;
        }
    }
}

TEST(QzNetLibrary, OnlyTheBuiltExportsAreVisible)
{
    const auto symbols = runCommand("nm -D --defined-only " + shellQuote(VORN_QZNET_LIBRARY));
    ASSERT_EQ(symbols.status, 0) << symbols.output;
    std::set<std::string> names;
    std::istringstream lines(symbols.output);
    std::string line;
    while (std::getline(lines, line))
    {
        const std::string name = line.substr(line.rfind(' ') + 1);
        // Symbols the linker defines in every shared object.
        if (name == "_init" || name == "_fini" || name == "_edata" || name == "_end" || name == "__bss_start")
            continue;
#if defined(VORN_SDK_TEST_SANITIZED)
        // The type information that the undefined-behaviour sanitizer's function checks emit.
        if (name.rfind("_ZTI", 0) == 0 || name.rfind("_ZTS", 0) == 0)
            continue;
#endif
        names.insert(name);
    }
    EXPECT_EQ(names, (std::set<std::string>{
                         "RegisterCallback", "QZ_INIT", "QZ_LOGIN", "QZ_UPLOAD_ROLE", "QZ_REPORT_CHAT",
                         "QZ_UIC_FILTER", "QZ_GET_FENLI_INFO", "QZ_REPORT_FENLI", "QZ_ReportProcess",
                         "QZ_GET_CHANNEL", "QZ_GET_BRUME_TICKET", "QZ_BRUME_TICKET_RESPONSE",
                         "QZ_GET_BRUMEID", "QZ_BRUME_OPEN_PAY", "QZ_USER_BIND_PHONE",
                         "QZ_USER_BIND_PHONE_STATUS", "QZ_OPENDFL_DLG", "QZ_EXIT", "QZ_PAY"}));
    // The second name is the same entry point.
    std::string brumeId, openPay;
    std::istringstream again(symbols.output);
    while (std::getline(again, line))
    {
        const std::string name = line.substr(line.rfind(' ') + 1);
        if (name == "QZ_GET_BRUMEID")
            brumeId = line.substr(0, line.find(' '));
        else if (name == "QZ_BRUME_OPEN_PAY")
            openPay = line.substr(0, line.find(' '));
    }
    EXPECT_FALSE(brumeId.empty());
    EXPECT_EQ(openPay, brumeId);

    // The host reports what the library lacks and unloads it cleanly.
    HostFolder host;
    const auto result = host.run("register call:QZ_NO_SUCH_EXPORT unload");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "{\"loaded\":true}\n{\"missing\":\"QZ_NO_SUCH_EXPORT\"}\n");
}

} // namespace
