// The client's command line: parseCommandLine over the whole text, then, for a JSON launch,
// LaunchParams::read and the redacted form the log shows; the same text as the "env.json"
// document through EnvParams::read.
#include "fuzz/FuzzSupport.h"

#include "game/shell/CommandLineArgs.h"
#include "game/shell/LaunchParams.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    // A command line is a C string: it ends at its first zero byte.
    const std::string line(reinterpret_cast<const char*>(data), size);
    CommandLineArgs args;
    if (parseCommandLine(args, line.c_str()))
    {
        if (args.isJson)
        {
            LaunchParams params;
            (void)LaunchParams::read(args.text, params);
            (void)redactLaunchText(args.text);
        }
        else
        {
            for (const auto& [name, value] : args.table)
                (void)value.asString();
        }
    }
    EnvParams env;
    (void)EnvParams::read(std::string_view(reinterpret_cast<const char*>(data), size), env);
    return 0;
}
