/*
 * Limits how many decoded bytes, at 4 per pixel, the images of one load may take together. A scope
 * object opens the load on its thread, charge() adds or refuses images while it lives, and nested
 * scopes join the outermost one. The limit is shared by the threads, the running sum is per
 * thread.
 */
#include "engine/renderer/ImageLoadBudget.h"

#include "engine/base/Log.h"

#include <atomic>

namespace ax
{

namespace
{

std::atomic<int64_t> imageLoadMaxBytes{ImageLoadBudget::kDefaultMaxBytes};

struct ImageLoadState
{
    int depth = 0;
    int64_t maxBytes = 0;
    int64_t used = 0;
    bool refused = false;
};

thread_local ImageLoadState imageLoadState;

} // namespace

void ImageLoadBudget::setMaxBytes(int64_t bytes)
{
    // Zero or less becomes 0, which refuses every image with pixels inside a scope.
    imageLoadMaxBytes = bytes > 0 ? bytes : 0;
}

int64_t ImageLoadBudget::getMaxBytes()
{
    return imageLoadMaxBytes;
}

ImageLoadBudget::ImageLoadBudget()
{
    ImageLoadState& state = imageLoadState;
    if (state.depth++ > 0)
        return;
    // The limit is copied once, so changing it does not affect a load already running.
    state.maxBytes = imageLoadMaxBytes;
    state.used = 0;
    state.refused = false;
}

ImageLoadBudget::~ImageLoadBudget()
{
    ImageLoadState& state = imageLoadState;
    if (--state.depth == 0)
        state.used = 0;
}

bool ImageLoadBudget::charge(std::string_view path, int64_t width, int64_t height)
{
    ImageLoadState& state = imageLoadState;
    if (state.depth == 0)
        return true;
    // The sides were checked against the per-image bound: their product fits in 64 bits.
    const int64_t bytes = width > 0 && height > 0 ? width * height * 4 : 0;
    // Subtracting avoids overflow. With a limit of 100 and 64 used, a 4 x 4 image (64) is refused,
    // yet a later 2 x 2 one (16) still fits.
    if (bytes <= state.maxBytes - state.used)
    {
        state.used += bytes;
        return true;
    }
    if (!state.refused)
        AXLOGW("{}Image: \"{}\" is left out: its {} x {} pixels would take the images of this load past "
               "{} bytes (the others that would pass it are left out too)\n",
               path.empty() ? std::string_view("(data in memory)") : path, width, height, state.maxBytes);
    state.refused = true;
    return false;
}

int64_t ImageLoadBudget::charged()
{
    return imageLoadState.depth > 0 ? imageLoadState.used : 0;
}

} // namespace ax
