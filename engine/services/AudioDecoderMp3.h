#pragma once

#include "engine/services/AudioDecoder.h"

#include <memory>

struct mpg123_handle_struct;

namespace ax
{

class IFileStream;

// MP3 through libmpg123, delivered as signed 16-bit samples at the stream's own rate and
// channel count. The decoder owns its file stream.
class AudioDecoderMp3 : public AudioDecoder
{
public:
    AudioDecoderMp3();
    ~AudioDecoderMp3() override;

    bool open(std::string_view path) override;
    void close() override;
    uint32_t read(uint32_t framesToRead, char* destination) override;
    bool seek(uint32_t frameOffset) override;

private:
    void release();

    mpg123_handle_struct* _handle = nullptr;
    std::unique_ptr<IFileStream> _stream;
};

} // namespace ax
