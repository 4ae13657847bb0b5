// Loading "UserDefault.bin": the store maps the file, reads every record and answers a get.
#include "fuzz/FuzzSupport.h"

#include "engine/base/FileUtils.h"
#include "engine/base/UserDefault.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    static const bool placed = []
    {
        ax::FileUtils::getInstance()->setWritablePath(vorn::fuzz::scratchFolder());
        return true;
    }();
    (void)placed;
    vorn::fuzz::writeScratchFile(vorn::fuzz::scratchFolder() + "UserDefault.bin", data, size);
    ax::UserDefault* store = ax::UserDefault::getInstance();
    (void)store->getStringForKey("a");
    (void)store->getIntegerForKey("volume");
    // A set after loading appends or rewrites within the mapping.
    store->setStringForKey("fuzz", "value");
    ax::UserDefault::destroyInstance();
    return 0;
}
