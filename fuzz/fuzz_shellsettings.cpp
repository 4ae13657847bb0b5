// The settings file "vorn-settings.json" through ShellSettings::load, read from the scratch
// folder in memory.
#include "fuzz/FuzzSupport.h"

#include "game/shell/ShellSettings.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    static const std::string path = vorn::fuzz::scratchFolder() + std::string(ShellSettings::kFileName);
    vorn::fuzz::writeScratchFile(path, data, size);
    ShellSettings settings;
    (void)ShellSettings::load(path, settings);
    return 0;
}
