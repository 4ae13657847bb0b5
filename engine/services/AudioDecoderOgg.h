#pragma once

#include "engine/services/AudioDecoder.h"

#include <memory>

struct OggVorbis_File;

namespace ax
{

class IFileStream;

// Ogg Vorbis through vorbisfile, delivered as signed 16-bit samples.
class AudioDecoderOgg : public AudioDecoder
{
public:
    AudioDecoderOgg();
    ~AudioDecoderOgg() override;

    bool open(std::string_view path) override;
    void close() override;
    uint32_t read(uint32_t framesToRead, char* destination) override;
    bool seek(uint32_t frameOffset) override;

private:
    std::unique_ptr<OggVorbis_File> _vorbis;
    std::unique_ptr<IFileStream> _stream;
};

} // namespace ax
