// BMFont description files, text and binary: BMFontConfiguration::create reads the file through
// FileUtils (from the scratch folder in memory) and picks the form by the "BMF" mark.
#include "fuzz/FuzzSupport.h"

#include "engine/fonts/BMFontConfiguration.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    static const std::string path = vorn::fuzz::scratchFolder() + "font.fnt";
    vorn::fuzz::writeScratchFile(path, data, size);
    if (ax::BMFontConfiguration* configuration = ax::BMFontConfiguration::create(path))
    {
        // Every character and kerning pair the file gave is readable after the parse.
        // Rectangles are floats as the file writes them ("inf" included): summed as such.
        double sum = 0;
        for (const auto& [code, definition] : configuration->getFontDefDictionary())
            sum += code + definition.rect.size.width + definition.xAdvance;
        for (const auto& [pair, amount] : configuration->getKerningDictionary())
            sum += static_cast<double>(pair) + amount;
        if (configuration->getCharacterSet() != nullptr)
            sum += static_cast<double>(configuration->getCharacterSet()->size());
        (void)sum;
    }
    // The cache holds the configuration by file name: the next input must be parsed afresh.
    ax::BMFontConfiguration::purgeCache();
    return 0;
}
