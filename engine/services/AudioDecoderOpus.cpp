/*
 * Decodes Ogg Opus with opusfile, which pulls its bytes from an engine file stream through three
 * callbacks. open creates the stream and the opusfile handle, checks the format and sets _opened
 * last; read and seek depend on that flag. close frees the handle before the stream, because the
 * handle still points at it.
 */
#include "engine/services/AudioDecoderOpus.h"

#include "engine/base/FileStream.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

#include <opusfile.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace ax
{

namespace
{

// A negative count would turn into a huge unsigned request, so it is stopped first. opusfile tells
// an error, -1, from the end of the stream, 0.
int opusStreamRead(void* source, unsigned char* destination, int bytes)
{
    if (bytes <= 0)
        return 0;
    const int64_t got =
        static_cast<IFileStream*>(source)->read(destination, static_cast<unsigned int>(bytes));
    return got < 0 ? -1 : static_cast<int>(got);
}

int opusStreamSeek(void* source, opus_int64 offset, int origin)
{
    return static_cast<IFileStream*>(source)->seek(offset, origin) < 0 ? -1 : 0;
}

opus_int64 opusStreamTell(void* source)
{
    return static_cast<IFileStream*>(source)->tell();
}

} // namespace

AudioDecoderOpus::AudioDecoderOpus() = default;

AudioDecoderOpus::~AudioDecoderOpus()
{
    close();
}

bool AudioDecoderOpus::open(std::string_view path)
{
    close();
    _stream = FileUtils::getInstance()->openFileStream(path, IFileStream::Mode::Read);
    if (!_stream)
    {
        AXLOGE("{}Trouble with ogg(1): {}\n", std::strerror(errno));
        return false;
    }
    // The stream stays ours: opusfile gets no close callback.
    const OpusFileCallbacks callbacks{opusStreamRead, opusStreamSeek, opusStreamTell, nullptr};
    int error = 0;
    _opus = op_open_callbacks(_stream.get(), &callbacks, nullptr, 0, &error);
    if (!_opus)
    {
        _stream.reset();
        return false;
    }
    const OpusHead* head = op_head(_opus, -1);
    const ogg_int64_t total = op_pcm_total(_opus, -1);
    if (!head || head->channel_count <= 0 || total < 0 || total > UINT32_MAX)
    {
        // _opened is still false here, but close looks at _opus itself and so frees the handle all
        // the same.
        close();
        return false;
    }
    // op_pcm_total counts at this rate as well, whatever the source was recorded at: a total of
    // 480,000 frames lasts 10 seconds.
    _sampleRate = 48000;
    _channels = static_cast<uint32_t>(head->channel_count);
    _frameSize = _channels * 2;
    _totalFrames = static_cast<uint32_t>(total);
    _layout = SampleLayout::S16;
    _opened = true;
    return true;
}

void AudioDecoderOpus::close()
{
    if (_opus)
    {
        op_free(_opus);
        _opus = nullptr;
    }
    _stream.reset();
    _opened = false;
}

uint32_t AudioDecoderOpus::read(uint32_t framesToRead, char* destination)
{
    if (!_opened)
        return 0;
    // The capacity counts single samples, so one call yields at most framesToRead / channels
    // frames; readExactFrames asks again for the rest. One frame always fits.
    uint64_t samples = framesToRead < _channels ? _channels : framesToRead;
    if (framesToRead == 0)
        return 0;
    // In stereo, a request for 1000 frames passes a capacity of 1000 samples and yields at most
    // 500 frames. A request for 1 frame is raised to 2 samples, so the last frame can still be
    // fetched.
    const int capacity = static_cast<int>(samples > INT_MAX ? INT_MAX : samples);
    // op_read returns samples per channel, which are already frames, so nothing is divided here.
    const int frames = op_read(_opus, reinterpret_cast<opus_int16*>(destination), capacity, nullptr);
    return frames > 0 ? static_cast<uint32_t>(frames) : 0;
}

bool AudioDecoderOpus::seek(uint32_t frameOffset)
{
    return _opened && op_pcm_seek(_opus, frameOffset) == 0;
}

} // namespace ax
