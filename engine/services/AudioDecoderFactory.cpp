/*
 * Maps the end of a path to a newly allocated decoder and later closes and deletes it; no state is
 * kept, so a decoder belongs to the caller until it is disposed of.
 */
#include "engine/services/AudioDecoderFactory.h"

#include "engine/services/AudioDecoderMp3.h"
#include "engine/services/AudioDecoderOgg.h"
#include "engine/services/AudioDecoderOpus.h"
#include "engine/services/AudioDecoderWav.h"

namespace ax
{

namespace
{

// Only the path's letters are folded, so the extension must be passed in lower case: "A.OGG"
// matches ".ogg", but no path matches ".OGG".
bool audioPathEndsWith(std::string_view path, std::string_view extension)
{
    if (path.size() < extension.size())
        return false;
    const std::string_view tail = path.substr(path.size() - extension.size());
    for (size_t i = 0; i < tail.size(); ++i)
    {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != extension[i])
            return false;
    }
    return true;
}

} // namespace

bool AudioDecoderFactory::init()
{
    return true;
}

void AudioDecoderFactory::destroy() {}

AudioDecoder* AudioDecoderFactory::makeDecoder(std::string_view path)
{
    if (audioPathEndsWith(path, ".ogg"))
        return new AudioDecoderOgg();
    if (audioPathEndsWith(path, ".opus"))
        return new AudioDecoderOpus();
    if (audioPathEndsWith(path, ".mp3"))
        return new AudioDecoderMp3();
    if (audioPathEndsWith(path, ".wav"))
        return new AudioDecoderWav();
    return nullptr;
}

void AudioDecoderFactory::disposeDecoder(AudioDecoder* decoder)
{
    if (!decoder)
        return;
    // The decoders built here release again in their destructors, which finds nothing left after
    // this close.
    decoder->close();
    delete decoder;
}

} // namespace ax
