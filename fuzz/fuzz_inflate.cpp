// zlib and gzip inflate of ZipUtils, with the default hint, a tiny one and the whole-buffer form.
#include "fuzz/FuzzSupport.h"

#include "engine/base/Data.h"
#include "engine/base/ZipUtils.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    ax::Data first = ax::ZipUtils::inflateToBuffer(data, size);
    ax::Data second = ax::ZipUtils::inflateToBuffer(data, size, 10);
    // The hint only sizes the first reservation: both give the same bytes.
    if (first.getSize() != second.getSize())
        std::abort();
    uint8_t* out = nullptr;
    const size_t length = ax::ZipUtils::inflateWhole(data, size, &out);
    if (length != first.getSize())
        std::abort();
    std::free(out);
    return 0;
}
