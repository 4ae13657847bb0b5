// The nine-patch border walk over an RGBA picture and a frame rectangle from the input:
// bytes 0-3 width and height (16-bit little-endian), 4-7 the frame's x, y, width and height,
// 8 rotated, then the pixels (missing ones are zero).
#include "fuzz/FuzzSupport.h"

#include "engine/2d/NinePatchImageParser.h"
#include "engine/base/Geometry.h"
#include "engine/base/RefPtr.h"
#include "engine/renderer/Image.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    if (size < 9)
        return 0;
    const int width = std::max(1, (data[0] | (data[1] << 8)) % 257);
    const int height = std::max(1, (data[2] | (data[3] << 8)) % 257);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u, 0);
    std::memcpy(pixels.data(), data + 9, std::min(pixels.size(), size - 9));
    auto image = ax::RefPtr<ax::Image>::adopt(new ax::Image());
    if (!image->initWithRawData(pixels.data(), static_cast<int64_t>(pixels.size()), width, height, 8))
        return 0;
    // Frames may reach past the picture: the walk includes one pixel beyond the frame.
    const ax::Rect frame(static_cast<float>(static_cast<int8_t>(data[4])),
                         static_cast<float>(static_cast<int8_t>(data[5])), static_cast<float>(data[6]),
                         static_cast<float>(data[7]));
    ax::NinePatchImageParser parser(image.get(), frame, (data[8] & 1) != 0);
    (void)parser.parseCapInsets();
    return 0;
}
