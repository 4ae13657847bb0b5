/*
 * Decodes Ogg Vorbis with vorbisfile, which reads the engine's file stream through callbacks
 * shaped like the C stdio functions. open fills in the format fields and sets _opened last; read
 * and seek do nothing without it. close takes vorbisfile down before the stream it reads from and
 * may be repeated, so open and the destructor both start with it.
 */
#include "engine/services/AudioDecoderOgg.h"

#include "engine/base/FileStream.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

#include <vorbis/vorbisfile.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace ax
{

namespace
{

// Like fread, this counts items and not bytes: 4096 bytes read with a size of 2 return 2048. An
// error returns 0, the same as the end.
size_t oggStreamRead(void* destination, size_t size, size_t count, void* source)
{
    const uint64_t wanted = static_cast<uint64_t>(size) * count;
    const int64_t got = static_cast<IFileStream*>(source)->read(
        destination, static_cast<unsigned int>(wanted > UINT_MAX ? UINT_MAX : wanted));
    return got > 0 ? static_cast<size_t>(got) / (size ? size : 1) : 0;
}

int oggStreamSeek(void* source, ogg_int64_t offset, int origin)
{
    return static_cast<IFileStream*>(source)->seek(offset, origin) < 0 ? -1 : 0;
}

long oggStreamTell(void* source)
{
    return static_cast<long>(static_cast<IFileStream*>(source)->tell());
}

} // namespace

AudioDecoderOgg::AudioDecoderOgg() = default;

AudioDecoderOgg::~AudioDecoderOgg()
{
    close();
}

bool AudioDecoderOgg::open(std::string_view path)
{
    close();
    _stream = FileUtils::getInstance()->openFileStream(path, IFileStream::Mode::Read);
    if (!_stream)
    {
        AXLOGE("{}Trouble with ogg(1): {}\n", std::strerror(errno));
        return false;
    }
    // The stream stays ours: vorbisfile gets no close callback.
    const ov_callbacks callbacks{oggStreamRead, oggStreamSeek, nullptr, oggStreamTell};
    _vorbis = std::make_unique<OggVorbis_File>();
    if (ov_open_callbacks(_stream.get(), _vorbis.get(), nullptr, 0, callbacks) != 0)
    {
        // ov_clear is for a structure that opened. Dropping the failed one here also keeps a later
        // close from clearing it.
        _vorbis.reset();
        _stream.reset();
        return false;
    }
    const vorbis_info* info = ov_info(_vorbis.get(), -1);
    // With -1 the total covers all links of a chained file; failure comes back as a negative code.
    const ogg_int64_t total = ov_pcm_total(_vorbis.get(), -1);
    // A negative total or an empty format would turn into huge counts and divisions by zero.
    if (!info || info->rate <= 0 || info->channels <= 0 || total < 0 || total > UINT32_MAX)
    {
        ov_clear(_vorbis.get());
        _vorbis.reset();
        _stream.reset();
        return false;
    }
    _sampleRate = static_cast<uint32_t>(info->rate);
    _channels = static_cast<uint32_t>(info->channels);
    _frameSize = _channels * 2;
    _totalFrames = static_cast<uint32_t>(total);
    _layout = SampleLayout::S16;
    _opened = true;
    return true;
}

void AudioDecoderOgg::close()
{
    if (_vorbis)
    {
        ov_clear(_vorbis.get());
        _vorbis.reset();
    }
    _stream.reset();
    _opened = false;
}

uint32_t AudioDecoderOgg::read(uint32_t framesToRead, char* destination)
{
    if (!_opened)
        return 0;
    const uint64_t bytes = bytesForFrames(framesToRead);
    // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples. One call returns at
    // most one decoded packet, often far less than requested, so a caller that needs a full buffer
    // goes through readExactFrames.
    const long result = ov_read(_vorbis.get(), destination,
                                static_cast<int>(bytes > INT_MAX ? INT_MAX : bytes), 0, 2, 1, nullptr);
    if (result <= 0)
        return 0;
    return static_cast<uint32_t>(framesForBytes(static_cast<uint64_t>(result)));
}

bool AudioDecoderOgg::seek(uint32_t frameOffset)
{
    return _opened && ov_pcm_seek(_vorbis.get(), frameOffset) == 0;
}

} // namespace ax
