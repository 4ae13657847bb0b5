#pragma once

#include <string_view>

namespace ax
{

class AudioDecoder;

// Picks the decoder of a sound file by the end of its path, compared without case with
// ".ogg", ".opus", ".mp3" and ".wav" in that order.
class AudioDecoderFactory
{
public:
    static bool init();
    static void destroy();
    // A new, unopened decoder, or null when no decoder reads such a file.
    static AudioDecoder* makeDecoder(std::string_view path);
    // Closes and deletes the decoder; null is ignored.
    static void disposeDecoder(AudioDecoder* decoder);
};

} // namespace ax
