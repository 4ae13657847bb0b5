#pragma once

#include "engine/services/AudioDecoder.h"

#include <memory>

struct OggOpusFile;

namespace ax
{

class IFileStream;

// Ogg Opus through opusfile, always decoded at 48,000 Hz as signed 16-bit samples.
class AudioDecoderOpus : public AudioDecoder
{
public:
    AudioDecoderOpus();
    ~AudioDecoderOpus() override;

    bool open(std::string_view path) override;
    void close() override;
    uint32_t read(uint32_t framesToRead, char* destination) override;
    bool seek(uint32_t frameOffset) override;

private:
    OggOpusFile* _opus = nullptr;
    std::unique_ptr<IFileStream> _stream;
};

} // namespace ax
