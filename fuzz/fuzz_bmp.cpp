// The Bmp decoder of Image on arbitrary bytes.
#include "fuzz/FuzzSupport.h"
#include "fuzz/ImageCodecs.h"

#include "engine/base/RefPtr.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    // Small pictures keep the fuzzer fast; the ceiling itself is part of the decoder's checks.
    ax::Image::setMaxPixelCount(1 << 20);
    auto image = ax::RefPtr<vorn::fuzz::CodecImage>::adopt(new vorn::fuzz::CodecImage());
    if (image->decodeBmp(data, static_cast<int64_t>(size)))
    {
        // The decoded buffer must hold what the image claims.
        volatile uint8_t sink = 0;
        const uint8_t* pixels = image->pixelData();
        for (int64_t i = 0; pixels && i < image->pixelDataLength(); i += 61)
            sink = sink ^ pixels[i];
    }
    return 0;
}
