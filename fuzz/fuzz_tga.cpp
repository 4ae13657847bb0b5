// The TGA parser and Image's TGA decoder on arbitrary bytes.
#include "fuzz/FuzzSupport.h"
#include "fuzz/ImageCodecs.h"

#include "engine/base/RefPtr.h"
#include "engine/renderer/TGAlib.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    // Image refuses declared sizes above its pixel ceiling before it calls the parser (a TGA
    // carries no magic, so the sniffing path hands it unknown data); the same bound here.
    if (size >= 16)
    {
        const int64_t width = static_cast<int16_t>(data[12] | (data[13] << 8));
        const int64_t height = static_cast<int16_t>(data[14] | (data[15] << 8));
        if (width * height > (1 << 20))
            return 0;
    }
    ax::TgaImage* tga = ax::loadTgaBuffer(data, static_cast<int64_t>(size));
    if (tga == nullptr)
        std::abort(); // only null bytes give no record
    if (tga->status == ax::TGA_STATUS_OK)
    {
        auto image = ax::RefPtr<vorn::fuzz::CodecImage>::adopt(new vorn::fuzz::CodecImage());
        image->decodeTga(tga);
    }
    ax::destroyTga(tga);
    return 0;
}
