// Window icons: decodeIco over the file's bytes (PNG entries through ax::Image, BMP entries of
// every depth through their masks).
#include "fuzz/FuzzSupport.h"

#include "game/shell/WindowIcon.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    const std::vector<WindowIconImage> images = windowicon::decodeIco(data, size, "fuzz.ico");
    // Every picture given is within the side limit and holds exactly its RGBA bytes.
    for (const WindowIconImage& image : images)
    {
        if (image.width <= 0 || image.height <= 0 || image.width > windowicon::kMaxSide ||
            image.height > windowicon::kMaxSide ||
            image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
            __builtin_trap();
    }
    return 0;
}
