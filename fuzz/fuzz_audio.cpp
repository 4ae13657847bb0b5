// One audio decoder from memory: the bytes become "sound<extension>" in the scratch folder (the
// factory picks the decoder by that end), which is opened, read to its end in pieces, sought to
// its middle and read again. The build names the extension: fuzz_wav, fuzz_ogg, fuzz_opus and
// fuzz_mp3 share this file.
#include "fuzz/FuzzSupport.h"

#include "engine/services/AudioDecoder.h"
#include "engine/services/AudioDecoderFactory.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#ifndef VORN_FUZZ_AUDIO_EXTENSION
#error "the build names the extension of the decoder to fuzz"
#endif

namespace
{

// Enough frames to pass every block and page boundary of the small inputs, few enough that a
// long stream does not dominate a run.
constexpr uint32_t kAudioFuzzChunkFrames = 1024;
constexpr uint32_t kAudioFuzzMaxFrames = 1 << 18;

uint32_t readAllAudioFuzz(ax::AudioDecoder& decoder, std::vector<char>& buffer)
{
    uint32_t total = 0;
    while (total < kAudioFuzzMaxFrames)
    {
        const uint32_t got = decoder.read(kAudioFuzzChunkFrames, buffer.data());
        if (got == 0)
            break;
        if (got > kAudioFuzzChunkFrames)
            __builtin_trap(); // more frames than asked for: the bytes past the buffer were written
        total += got;
    }
    return total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    static const std::string path = vorn::fuzz::scratchFolder() + "sound" VORN_FUZZ_AUDIO_EXTENSION;
    vorn::fuzz::writeScratchFile(path, data, size);
    ax::AudioDecoder* decoder = ax::AudioDecoderFactory::makeDecoder(path);
    if (decoder == nullptr)
        __builtin_trap();
    if (decoder->open(path))
    {
        // This buffer is sized from the declared layout (up to 65,535 channels), not from what
        // the file stores: a chunk past 64 MiB is passed over rather than allocated here.
        const uint64_t bytes = decoder->bytesForFrames(kAudioFuzzChunkFrames);
        if (bytes <= (uint64_t(64) << 20))
        {
            std::vector<char> buffer(static_cast<size_t>(bytes));
            (void)readAllAudioFuzz(*decoder, buffer);
            if (decoder->seek(decoder->getTotalFrames() / 2))
                (void)readAllAudioFuzz(*decoder, buffer);
            (void)decoder->readExactFrames(kAudioFuzzChunkFrames, buffer.data());
        }
    }
    ax::AudioDecoderFactory::disposeDecoder(decoder);
    return 0;
}
