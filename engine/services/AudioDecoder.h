#pragma once

#include <cstdint>
#include <string_view>

namespace ax
{

// How the bytes a decoder delivers are laid out; 0 means none the engine knows.
enum class SampleLayout : uint16_t
{
    U8 = 1,
    S16 = 2,
    S24 = 3,
    S32 = 4,
    S64 = 5,
    F32 = 6,
    F64 = 7,
    MU_LAW = 8,
    A_LAW = 9,
    MS_ADPCM = 10,
    IMA_ADPCM = 11,
};

// Reads one sound file as frames of interleaved samples (a frame is one sample of every
// channel; block formats count whole blocks).
//
// - Created closed by AudioDecoderFactory, opened once, then read and sought from one
//   thread only; disposed through AudioDecoderFactory::disposeDecoder.
// - open fails for anything it cannot play, without partial state.
class AudioDecoder
{
public:
    AudioDecoder() = default;
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    virtual bool open(std::string_view path) = 0;
    virtual bool isOpen() const { return _opened; }
    virtual void close() = 0;
    // Up to the given frames into the destination; 0 at the end or on a decoding error.
    virtual uint32_t read(uint32_t framesToRead, char* destination) = 0;
    // Reads until the frames are there or the decoder has no more; whatever is missing is
    // cleared to zero, so the destination always receives the bytes of all the frames.
    // Returns the frames actually decoded.
    virtual uint32_t readExactFrames(uint32_t framesToRead, char* destination);
    virtual bool seek(uint32_t frameOffset) = 0;
    virtual uint32_t getTotalFrames() const { return _totalFrames; }
    virtual uint64_t bytesForFrames(uint64_t frames) const { return frames * _frameSize; }
    virtual uint64_t framesForBytes(uint64_t bytes) const { return _frameSize ? bytes / _frameSize : 0; }
    virtual uint32_t getSampleRate() const { return _sampleRate; }
    virtual uint32_t getChannelCount() const { return _channels; }
    virtual SampleLayout getSampleLayout() const { return _layout; }
    virtual ~AudioDecoder() = default;

    uint32_t getBlockSamples() const { return _blockSamples; }

protected:
    bool _opened = false;
    uint32_t _totalFrames = 0;
    // Bytes per frame; for block formats the bytes of one block.
    uint32_t _frameSize = 0;
    uint32_t _blockSamples = 1;
    uint32_t _sampleRate = 0;
    uint32_t _channels = 0;
    SampleLayout _layout = SampleLayout::S16;
};

} // namespace ax
