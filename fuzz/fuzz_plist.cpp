// The property-list reader: maps from memory, and lists through a file, as the engine reads
// them.
#include "fuzz/FuzzSupport.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Value.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    ax::FileUtils* files = ax::FileUtils::getInstance();
    const ax::ValueMap map = files->getValueMapFromData(reinterpret_cast<const char*>(data), size);
    (void)map.size();
    static const std::string path = vorn::fuzz::scratchFolder() + "list.plist";
    vorn::fuzz::writeScratchFile(path, data, size);
    const ax::ValueVector list = files->getValueVectorFromFile(path);
    (void)list.size();
    return 0;
}
