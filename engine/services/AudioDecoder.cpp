/*
 * Turns a decoder's possibly short reads into one buffer of full length.
 */
#include "engine/services/AudioDecoder.h"

#include <cstring>

namespace ax
{

uint32_t AudioDecoder::readExactFrames(uint32_t framesToRead, char* destination)
{
    uint32_t delivered = 0;
    while (delivered < framesToRead)
    {
        const uint32_t got = read(framesToRead - delivered, destination + bytesForFrames(delivered));
        if (got == 0)
            break;
        delivered += got;
    }
    if (delivered < framesToRead)
    {
        const uint64_t from = bytesForFrames(delivered);
        const uint64_t to = bytesForFrames(framesToRead);
        // In block formats both offsets can be equal: with blocks of 1012 frames, 1500 requested
        // and 1012 delivered both come to one block, so nothing is cleared.
        if (to > from)
            std::memset(destination + from, 0, to - from);
    }
    return delivered;
}

} // namespace ax
