#pragma once

// What the images decoded during one load (a layout file and the files it nests) may take in
// all. Each image is bounded on its own (Image::getMaxPixelCount); a layout of many large
// images, each within that bound, is bounded here.
// - Open a scope for the load on the thread that loads; scopes nest, and the outermost decides
//   the budget. Decodes on other threads (asynchronous texture loads) are not counted.
// - An image is charged 4 bytes a pixel of the size its header declares, before its pixels are
//   allocated. Past the budget the image is not decoded; one line per load names the first
//   image left out. An image already in the texture cache is not decoded again, so it is not
//   charged again.

#include <cstdint>
#include <string_view>

namespace ax
{

class ImageLoadBudget
{
public:
    static constexpr int64_t kDefaultMaxBytes = int64_t{512} << 20;
    // The budget of the loads that open after the call; at least one image's worth.
    static void setMaxBytes(int64_t bytes);
    static int64_t getMaxBytes();

    ImageLoadBudget();
    ~ImageLoadBudget();
    ImageLoadBudget(const ImageLoadBudget&) = delete;
    ImageLoadBudget& operator=(const ImageLoadBudget&) = delete;

    // Charges the pixels of the image `path` to this thread's open load; false (logged once a
    // load) when they do not fit. Always true outside a load.
    static bool charge(std::string_view path, int64_t width, int64_t height);
    // The bytes charged to this thread's open load; 0 outside a load.
    static int64_t charged();
};

} // namespace ax
