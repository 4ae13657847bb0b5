/*
 * Decodes MP3 by letting libmpg123 pull bytes from an engine file stream through two callbacks.
 * open builds the stream, then the handle and its output format, measures the length and sets
 * _opened last; read and seek test that flag before they touch the handle. A failed open leaves
 * neither handle nor stream behind.
 */
#include "engine/services/AudioDecoderMp3.h"

#include "engine/base/FileStream.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

#include <mpg123.h>

#include <sys/types.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

namespace ax
{

namespace
{

// The stream takes an unsigned int, so larger requests are capped; libmpg123 copes with a short
// read. It sees -1 as an error and 0 as the end.
ssize_t mp3StreamRead(void* source, void* destination, size_t bytes)
{
    const int64_t got = static_cast<IFileStream*>(source)->read(
        destination, static_cast<unsigned int>(bytes > UINT_MAX ? UINT_MAX : bytes));
    return got < 0 ? -1 : static_cast<ssize_t>(got);
}

off_t mp3StreamSeek(void* source, off_t offset, int origin)
{
    const int64_t position = static_cast<IFileStream*>(source)->seek(offset, origin);
    return position < 0 ? -1 : static_cast<off_t>(position);
}

// Initialises the library once per process, even if several threads open decoders together. A
// failure is remembered too: later opens fail without another attempt.
bool mp3LibraryReady()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = mpg123_init() == MPG123_OK; });
    return ready;
}

} // namespace

AudioDecoderMp3::AudioDecoderMp3() = default;

AudioDecoderMp3::~AudioDecoderMp3()
{
    release();
}

// The handle goes before the stream because the library still holds the raw stream pointer. Each
// member is tested or reset on its own, so this also cleans up a half-finished open and may be
// repeated.
void AudioDecoderMp3::release()
{
    if (_handle)
    {
        mpg123_close(_handle);
        mpg123_delete(_handle);
        _handle = nullptr;
    }
    _stream.reset();
    _opened = false;
}

bool AudioDecoderMp3::open(std::string_view path)
{
    release();
    _stream = FileUtils::getInstance()->openFileStream(path, IFileStream::Mode::Read);
    if (!_stream)
    {
        AXLOGE("{}Trouble with minimp3(1): {}\n", std::strerror(errno));
        return false;
    }
    if (!mp3LibraryReady())
    {
        release();
        return false;
    }
    int error = MPG123_OK;
    _handle = mpg123_new(nullptr, &error);
    if (!_handle)
    {
        release();
        return false;
    }
    // Damaged streams are rejected silently; the library would print notes to stderr.
    mpg123_param(_handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // After a seek, layer 3 decodes the frames before the target to refill its bit
    // reservoir; short MPEG-2 frames need up to six for an exact position (measured).
    mpg123_param(_handle, MPG123_PREFRAMES, 8, 0.0);
    // Signed 16-bit at whatever rate and channel count the stream has.
    mpg123_format_none(_handle);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(_handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);

    long rate = 0;
    int channels = 0;
    int encoding = 0;
    // The null cleanup callback leaves the stream to _stream, its only owner. mpg123_getformat
    // reads up to the first audio frame, which is why rate and channels are known from here on.
    if (mpg123_replace_reader_handle(_handle, mp3StreamRead, mp3StreamSeek, nullptr) != MPG123_OK ||
        mpg123_open_handle(_handle, _stream.get()) != MPG123_OK ||
        mpg123_getformat(_handle, &rate, &channels, &encoding) != MPG123_OK)
    {
        release();
        return false;
    }
    // The full scan makes the length exact where it would otherwise be an estimate, so it has to
    // come before mpg123_length.
    mpg123_scan(_handle);
    const off_t total = mpg123_length(_handle);
    // A random file may pass the open with an empty format and a negative length.
    if (rate <= 0 || channels <= 0 || encoding != MPG123_ENC_SIGNED_16 || total < 0 || total > UINT32_MAX)
    {
        release();
        return false;
    }
    _sampleRate = static_cast<uint32_t>(rate);
    _channels = static_cast<uint32_t>(channels);
    _layout = SampleLayout::S16;
    _frameSize = _channels * 2;
    _totalFrames = static_cast<uint32_t>(total);
    _opened = true;
    return true;
}

void AudioDecoderMp3::close()
{
    release();
}

uint32_t AudioDecoderMp3::read(uint32_t framesToRead, char* destination)
{
    if (!_opened)
        return 0;
    const uint64_t bytes = bytesForFrames(framesToRead);
    size_t done = 0;
    const int result = mpg123_read(_handle, reinterpret_cast<unsigned char*>(destination),
                                   static_cast<size_t>(bytes), &done);
    // MPG123_DONE can arrive together with the last decoded bytes, so the frame count comes from
    // done and not from the result code.
    if (result != MPG123_OK && result != MPG123_DONE && result != MPG123_NEW_FORMAT)
        return 0;
    return static_cast<uint32_t>(framesForBytes(done));
}

bool AudioDecoderMp3::seek(uint32_t frameOffset)
{
    return _opened && mpg123_seek(_handle, static_cast<off_t>(frameOffset), SEEK_SET) >= 0;
}

} // namespace ax
