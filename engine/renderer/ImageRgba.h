#pragma once

#include <cstdint>
#include <vector>

namespace ax
{

class Image;

// The image's pixels as RGBA8 rows of its width, premultiplied exactly when the image is:
// grey keeps its value on every colour channel, a layout without alpha becomes opaque. False,
// with `out` untouched, for no pixels, a compressed or other layout, or data shorter than the
// size says. Apart from Image so that the header every image user includes stays as it is.
bool copyRgba8Pixels(const Image& image, std::vector<uint8_t>& out);

} // namespace ax
