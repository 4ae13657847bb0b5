// The channel host: runs detection and the field checks of the SDK in the folder it was copied
// to, with the SDK log on beside it. Steps on its command line, in order:
//   window           creates a hidden, owned window (detection's engine search takes it)
//   detect:TEXT      detectChannel(TEXT); prints {"channel":..,"micro":..,"dll":..,"gkey":..,"cwd":..}
//   checkFields:TEXT checkFields(TEXT); prints {"ok":..}
//   exts             readEngineParams; prints {"ok":..,"exts":..,"skey":..}
//   tarnauth         TarnUserAuthentic(0); prints {"result":..}
// Exit code 3 on an unknown step.

#include "platform/msgloop/MsgLoop.h"
#include "sdk/ChannelDetect.h"
#include "sdk/ChannelLibraries.h"
#include "sdk/SdkState.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

namespace
{

std::string hostJson(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text)
    {
        if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else if (static_cast<unsigned char>(c) < 0x20)
        {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x",
                          static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += escaped;
        }
        else
            out.push_back(c);
    }
    return out + "\"";
}

std::string hostBool(bool value)
{
    return value ? "true" : "false";
}

} // namespace

int main(int argc, char** argv)
{
    qznet::sDebugLog = true;
    for (int i = 1; i < argc; ++i)
    {
        const std::string step = argv[i];
        if (step == "window")
        {
            vorn::msgloop::WindowDesc desc;
            desc.className = "hidden";
            desc.owner = 7;
            vorn::msgloop::createWindow(desc);
        }
        else if (step.rfind("detect:", 0) == 0)
        {
            const int channel = qznet::detectChannel(step.substr(7));
            char cwd[PATH_MAX] = {};
            if (!::getcwd(cwd, sizeof cwd))
                cwd[0] = '\0';
            std::printf("{\"channel\":%d,\"micro\":%s,\"dll\":%s,\"gkey\":%s,\"cwd\":%s}\n", channel,
                        hostBool(qznet::sIsMicroClient).c_str(), hostJson(qznet::m_strDllFilePath).c_str(),
                        hostJson(qznet::gkey).c_str(), hostJson(cwd).c_str());
        }
        else if (step.rfind("checkFields:", 0) == 0)
            std::printf("{\"ok\":%s}\n", hostBool(qznet::checkFields(step.substr(12))).c_str());
        else if (step == "exts")
        {
            std::string exts, skey;
            const bool ok = qznet::readEngineParams(exts, skey);
            std::printf("{\"ok\":%s,\"exts\":%s,\"skey\":%s}\n", hostBool(ok).c_str(), hostJson(exts).c_str(),
                        hostJson(skey).c_str());
        }
        else if (step == "tarnauth")
            std::printf("{\"result\":%d}\n", qznet::TarnUserAuthentic(0));
        else
        {
            std::fprintf(stderr, "sdk_channel_host: unknown step \"%s\"\n", step.c_str());
            return 3;
        }
        std::fflush(stdout);
    }
    return 0;
}
