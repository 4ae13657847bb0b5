// The player's settings store "vkconfig.dat" through VKUserConfig::create. An input whose first
// byte is odd is the file itself; otherwise the rest is the settings document, which gets the
// file's header and the XXTEA encryption under the settings key first, so that the document
// parser sees what the fuzzer made rather than what a wrong key decrypts to.
#include "fuzz/FuzzSupport.h"

#include "engine/base/FileUtils.h"
#include "engine/base/XXTEA.h"
#include "game/shell/ShellSettings.h"
#include "game/shell/VKUserConfig.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{

void putWordUserConfigFuzz(std::string& out, uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((word >> (8 * i)) & 0xFF));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    static const std::string key = []
    {
        ShellSettings settings = ShellSettings::current();
        settings.userConfigKey = "fuzz-user-key-16";
        ShellSettings::install(settings);
        ax::FileUtils::getInstance()->setWritablePath(vorn::fuzz::scratchFolder());
        return settings.userConfigKey;
    }();
    static const std::string path = vorn::fuzz::scratchFolder() + "vkconfig.dat";
    uint8_t setting = 0;
    if (!vorn::fuzz::takeSettingByte(data, size, setting))
        return 0;
    const bool raw = (setting & 1) != 0;
    size_t cipherLength = 0;
    std::unique_ptr<unsigned char, decltype(&std::free)> cipher(
        raw ? nullptr
            : xxtea_encrypt(data, size, reinterpret_cast<const unsigned char*>(key.data()), key.size(),
                            &cipherLength),
        &std::free);
    if (cipher)
    {
        std::string image = "vkconfig.dat";
        putWordUserConfigFuzz(image, VKUserConfig::kMarkerWord1);
        putWordUserConfigFuzz(image, VKUserConfig::kMarkerWord2);
        putWordUserConfigFuzz(image, static_cast<uint32_t>(cipherLength));
        image.append(reinterpret_cast<const char*>(cipher.get()), cipherLength);
        vorn::fuzz::writeScratchFile(path, reinterpret_cast<const uint8_t*>(image.data()), image.size());
    }
    else
    {
        vorn::fuzz::writeScratchFile(path, data, size);
    }
    if (VKUserConfig* config = VKUserConfig::create("vkconfig.dat"))
    {
        (void)config->getCfgValue("volume");
        // The release flushes what was loaded back through the writer.
        config->release();
    }
    return 0;
}
