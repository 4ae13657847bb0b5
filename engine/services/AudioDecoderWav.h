#pragma once

#include "engine/services/AudioDecoder.h"

#include <memory>

namespace ax
{

class IFileStream;

// The engine's own RIFF/WAVE reader. It walks the chunks to "fmt " and "data", maps the
// format tag to a sample layout and hands out the stored bytes unconverted (OpenAL decodes
// 8/16-bit and float PCM, A-law, mu-law and both ADPCM block formats itself).
//
// - Odd-sized chunks carry their pad byte; reads stop at the end of the data chunk.
// - Zero channels, rate or block align, and ADPCM blocks too small to hold samples, fail.
// - A rate above 384,000 Hz, or a block align other than channels x sample bytes (PCM, float,
//   A-law, mu-law), fails with one line.
class AudioDecoderWav : public AudioDecoder
{
public:
    AudioDecoderWav();
    ~AudioDecoderWav() override;

    bool open(std::string_view path) override;
    void close() override;
    uint32_t read(uint32_t framesToRead, char* destination) override;
    bool seek(uint32_t frameOffset) override;
    uint64_t bytesForFrames(uint64_t frames) const override;
    uint64_t framesForBytes(uint64_t bytes) const override;

private:
    // The first 40 bytes of the format chunk, as stored.
    struct FormatRecord
    {
        uint16_t formatTag;
        uint16_t channels;
        uint32_t sampleRate;
        uint32_t byteRate;
        uint16_t blockAlign;
        uint16_t bitsPerSample;
        uint16_t extensionSize;
        uint16_t validBits;
        uint32_t channelMask;
        uint8_t subFormat[16];
    };

    bool parseHeader(std::string_view path);
    bool findChunk(const char* id, uint32_t* size, void* body, uint32_t bodyLimit);
    void release();

    FormatRecord _format{};
    uint16_t _sourceFormat = 0;
    uint64_t _dataOffset = 0;
    uint64_t _dataSize = 0;
    uint64_t _position = 0;
    std::unique_ptr<IFileStream> _stream;
};

} // namespace ax
