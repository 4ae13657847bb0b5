// The whole sniffing path of Image: CCZ and gzip unwrapping, format detection and every
// decoder behind it, from arbitrary bytes.
#include "fuzz/FuzzSupport.h"

#include "engine/base/RefPtr.h"
#include "engine/renderer/Image.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    ax::Image::setMaxPixelCount(1 << 20);
    {
        auto image = ax::RefPtr<ax::Image>::adopt(new ax::Image());
        image->initWithImageData(data, static_cast<int64_t>(size));
    }
    // The adopting form frees the caller's buffer on every path.
    if (size > 0)
    {
        auto* copy = static_cast<uint8_t*>(std::malloc(size));
        std::memcpy(copy, data, size);
        auto image = ax::RefPtr<ax::Image>::adopt(new ax::Image());
        image->initWithImageData(copy, static_cast<int64_t>(size), true);
    }
    return 0;
}
