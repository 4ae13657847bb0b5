/*
 * Reads RIFF/WAVE files without an outside library. open runs parseHeader, which uses findChunk to
 * fill _format and to leave the stream at the first sound byte, then checks the numbers and
 * derives the frame and block sizes. read and seek work in whole blocks through bytesForFrames and
 * framesForBytes. _dataOffset is the absolute start of the sound data and _position the byte
 * offset within it, and _position has to stay in step with the stream, since read does not seek
 * before it starts.
 */
#include "engine/services/AudioDecoderWav.h"

#include "engine/base/FileStream.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace ax
{

namespace
{

constexpr uint16_t kWavTagPcm = 1;
constexpr uint16_t kWavTagMsAdpcm = 2;
constexpr uint16_t kWavTagFloat = 3;
constexpr uint16_t kWavTagALaw = 6;
constexpr uint16_t kWavTagMuLaw = 7;
constexpr uint16_t kWavTagImaAdpcm = 17;
// With this tag the real one stands in the sub-format GUID; parseHeader accepts PCM and float
// there.
constexpr uint16_t kWavTagExtensible = 0xFFFE;

// The tail shared by the sub-format GUIDs of KSDATAFORMAT_SUBTYPE_*; the first two bytes
// carry the format tag.
constexpr uint8_t kWavGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Above every rate in use (384 kHz studio masters): buffers sized from the rate stay small.
constexpr uint32_t kWavMaxSampleRate = 384000;

// Bytes of one sample where the layout fixes them (PCM, float, A-law, mu-law); 0 for ADPCM,
// whose blocks have their own size. An unknown PCM depth is held to whole bytes.
uint32_t wavSampleBytes(uint16_t layout, uint16_t bitsPerSample)
{
    switch (static_cast<SampleLayout>(layout))
    {
    case SampleLayout::MS_ADPCM:
    case SampleLayout::IMA_ADPCM:
        return 0;
    case SampleLayout::A_LAW:
    case SampleLayout::MU_LAW:
        return 1;
    default:
        // Rounds up to whole bytes: 24 bits give 3, and so do 20. A depth of 0 gives 0, which
        // cannot match the nonzero block align that open requires.
        return (bitsPerSample + 7u) / 8u;
    }
}

// Assembled byte by byte, so host byte order and alignment don't matter: 0x44, 0xAC give 0xAC44,
// which is 44,100.
uint16_t wavLittle16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t wavLittle32(const uint8_t* p)
{
    // Each byte is widened before its shift, since a top byte of 0x80 or more shifted by 24 does
    // not fit a signed int.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The tag matters at 32 and 64 bits, where it separates integer from float. A depth that is not
// listed, such as 20, gives 0.
uint16_t wavPcmLayout(uint16_t tag, uint16_t bits)
{
    switch (bits)
    {
    case 8:
        return static_cast<uint16_t>(SampleLayout::U8);
    case 16:
        return static_cast<uint16_t>(SampleLayout::S16);
    case 24:
        return static_cast<uint16_t>(SampleLayout::S24);
    case 32:
        return static_cast<uint16_t>(tag == kWavTagFloat ? SampleLayout::F32 : SampleLayout::S32);
    case 64:
        return static_cast<uint16_t>(tag == kWavTagFloat ? SampleLayout::F64 : SampleLayout::S64);
    default:
        return 0;
    }
}

} // namespace

AudioDecoderWav::AudioDecoderWav() = default;

AudioDecoderWav::~AudioDecoderWav()
{
    release();
}

void AudioDecoderWav::release()
{
    if (_stream)
    {
        _stream->close();
        _stream.reset();
    }
    _opened = false;
}

// Searches forward from the stream's current place, so chunks must be requested in file order.
// _dataOffset is advanced with each header and body passed and so mirrors the stream position.
// With a body buffer, the stream ends up behind the chunk and its padding; with null, it stays on
// the first byte of the chunk's content. A missing chunk shows as a failed header read at the end
// of the file.
bool AudioDecoderWav::findChunk(const char* id, uint32_t* size, void* body, uint32_t bodyLimit)
{
    for (;;)
    {
        uint8_t header[8];
        if (_stream->read(header, sizeof(header)) != static_cast<int64_t>(sizeof(header)))
            return false;
        _dataOffset += 8;
        const uint32_t chunkSize = wavLittle32(header + 4);
        // Chunks of odd size are followed by one pad byte.
        const uint64_t padded = static_cast<uint64_t>(chunkSize) + (chunkSize & 1u);
        if (std::memcmp(header, id, 4) != 0)
        {
            if (_stream->seek(static_cast<int64_t>(padded), 1) < 0)
                return false;
            _dataOffset += padded;
            continue;
        }
        *size = chunkSize;
        if (body)
        {
            // A chunk shorter than the buffer fills only its front. parseHeader zeroes the record
            // beforehand, so a 16-byte format chunk leaves the extension fields at 0; a longer
            // chunk is cut at the limit and the rest skipped.
            const uint32_t wanted = std::min(chunkSize, bodyLimit);
            const int64_t got = _stream->read(body, wanted);
            if (got != static_cast<int64_t>(wanted))
                return false;
            if (_stream->seek(static_cast<int64_t>(padded - wanted), 1) < 0)
                return false;
            _dataOffset += padded;
        }
        return true;
    }
}

// Leaves the stream on the first sound byte, with _dataOffset equal to that position. In the
// plainest file this is 12 bytes of RIFF header, 8 + 16 for "fmt " and 8 for the "data" header:
// 44. On failure the stream may still be open, and open releases it.
bool AudioDecoderWav::parseHeader(std::string_view path)
{
    _stream = FileUtils::getInstance()->openFileStream(path, IFileStream::Mode::Read);
    if (!_stream)
        return false;
    _dataOffset = 0;
    uint8_t riff[12];
    if (_stream->read(riff, sizeof(riff)) != static_cast<int64_t>(sizeof(riff)))
        return false;
    _dataOffset += 12;
    if (std::memcmp(riff + 8, "WAVE", 4) != 0)
        return false;

    uint8_t record[40] = {};
    uint32_t formatSize = 0;
    if (!findChunk("fmt ", &formatSize, record, sizeof(record)))
        return false;
    _format.formatTag = wavLittle16(record);
    _format.channels = wavLittle16(record + 2);
    _format.sampleRate = wavLittle32(record + 4);
    _format.byteRate = wavLittle32(record + 8);
    _format.blockAlign = wavLittle16(record + 12);
    _format.bitsPerSample = wavLittle16(record + 14);
    _format.extensionSize = wavLittle16(record + 16);
    _format.validBits = wavLittle16(record + 18);
    _format.channelMask = wavLittle32(record + 20);
    std::memcpy(_format.subFormat, record + 24, sizeof(_format.subFormat));

    uint16_t tag = _format.formatTag;
    if (tag == kWavTagExtensible)
    {
        // The first two GUID bytes hold the tag; the other 14 must match the common tail, or they
        // belong to some other format.
        const uint16_t subTag = wavLittle16(_format.subFormat);
        if ((subTag != kWavTagPcm && subTag != kWavTagFloat) ||
            std::memcmp(_format.subFormat + 2, kWavGuidTail, sizeof(kWavGuidTail)) != 0)
            return false;
        tag = subTag;
    }
    switch (tag)
    {
    case kWavTagPcm:
    case kWavTagFloat:
        // The stored depth picks the layout and validBits is not consulted: 24 valid bits in
        // 32-bit samples count as 32-bit.
        _sourceFormat = wavPcmLayout(tag, _format.bitsPerSample);
        break;
    case kWavTagMsAdpcm:
        _sourceFormat = static_cast<uint16_t>(SampleLayout::MS_ADPCM);
        break;
    case kWavTagALaw:
        _sourceFormat = static_cast<uint16_t>(SampleLayout::A_LAW);
        break;
    case kWavTagMuLaw:
        _sourceFormat = static_cast<uint16_t>(SampleLayout::MU_LAW);
        break;
    case kWavTagImaAdpcm:
        _sourceFormat = static_cast<uint16_t>(SampleLayout::IMA_ADPCM);
        break;
    default:
        AXLOGW("{}The wav format {} doesn't supported currently!\n", tag);
        return false;
    }

    uint32_t dataSize = 0;
    // The search continues behind the format chunk, so a data chunk placed before it is not found.
    if (!findChunk("data", &dataSize, nullptr, 0))
        return false;
    _dataSize = dataSize;
    return true;
}

bool AudioDecoderWav::open(std::string_view path)
{
    release();
    _format = {};
    _sourceFormat = 0;
    _dataSize = 0;
    if (!parseHeader(path))
    {
        release();
        return false;
    }
    // Every count below divides by these; a file without them is not playable.
    if (_format.channels == 0 || _format.sampleRate == 0 || _format.blockAlign == 0)
    {
        release();
        return false;
    }
    if (_format.sampleRate > kWavMaxSampleRate)
    {
        AXLOGW("{}AudioDecoderWav: \"{}\" declares {} Hz, more than {}\n", path, _format.sampleRate,
               kWavMaxSampleRate);
        release();
        return false;
    }
    const uint32_t sampleBytes = wavSampleBytes(_sourceFormat, _format.bitsPerSample);
    // ADPCM is exempt because its block align spans many samples. For the rest one block is one
    // frame: 2 channels of 16 bits need exactly 4.
    if (_sourceFormat != static_cast<uint16_t>(SampleLayout::MS_ADPCM) &&
        _sourceFormat != static_cast<uint16_t>(SampleLayout::IMA_ADPCM) &&
        _format.blockAlign != static_cast<uint32_t>(_format.channels) * sampleBytes)
    {
        AXLOGW(
            "{}AudioDecoderWav: \"{}\" declares a block align of {}, not the {} of {} channels of {} bytes\n",
            path, _format.blockAlign, static_cast<uint32_t>(_format.channels) * sampleBytes, _format.channels,
            sampleBytes);
        release();
        return false;
    }
    // Signed, because the MS ADPCM formula can go below zero: 5 bytes per channel give -2, which
    // the check below rejects.
    int64_t blockSamples = 1;
    // MS ADPCM: a block of 1024 bytes in stereo has 512 per channel and holds 512 * 2 - 12 = 1012
    // frames. IMA ADPCM: 1024 bytes per channel hold (1020 / 4) * 8 + 1 = 2041, the extra one
    // coming from the 4-byte block header.
    const int64_t perChannel = _format.blockAlign / _format.channels;
    if (_sourceFormat == static_cast<uint16_t>(SampleLayout::MS_ADPCM))
        blockSamples = perChannel * 2 - 12;
    else if (_sourceFormat == static_cast<uint16_t>(SampleLayout::IMA_ADPCM))
        blockSamples = perChannel < 4 ? 0 : ((perChannel - 4) / 4) * 8 + 1;
    if (blockSamples <= 0)
    {
        release();
        return false;
    }
    _sampleRate = _format.sampleRate;
    _channels = _format.channels;
    _layout = static_cast<SampleLayout>(_sourceFormat);
    _frameSize = _format.blockAlign;
    _blockSamples = static_cast<uint32_t>(blockSamples);
    // For block formats framesForBytes needs _frameSize and _blockSamples, so both are set before
    // this line. A trailing partial block is not counted.
    _totalFrames = static_cast<uint32_t>(std::min<uint64_t>(framesForBytes(_dataSize), UINT32_MAX));
    _position = 0;
    _opened = true;
    return true;
}

void AudioDecoderWav::close()
{
    release();
}

// Rounds down to whole blocks: with 1024-byte blocks of 1012 frames, 1500 frames come to 1024
// bytes, and fewer than 1012 come to 0. A read smaller than one block therefore delivers nothing.
uint64_t AudioDecoderWav::bytesForFrames(uint64_t frames) const
{
    if (_blockSamples <= 1)
        return frames * _frameSize;
    return static_cast<uint64_t>(_frameSize) * (frames / _blockSamples);
}

// Counts the frames of complete blocks: with the same blocks, 1500 bytes give 1012 frames.
uint64_t AudioDecoderWav::framesForBytes(uint64_t bytes) const
{
    if (_frameSize == 0)
        return 0;
    return (bytes / _frameSize) * _blockSamples;
}

uint32_t AudioDecoderWav::read(uint32_t framesToRead, char* destination)
{
    if (!_opened || _position >= _dataSize)
        return 0;
    // Whatever follows the data chunk ("LIST", "id3 ", ...) is no sound.
    const uint64_t bytes = std::min(bytesForFrames(framesToRead), _dataSize - _position);
    uint64_t done = 0;
    // The stream may hand over less than requested, so the loop goes on until the bytes are there
    // or it reports the end or an error.
    while (done < bytes)
    {
        const uint64_t step = std::min<uint64_t>(bytes - done, UINT_MAX);
        const int64_t got = _stream->read(destination + done, static_cast<unsigned int>(step));
        if (got <= 0)
            break;
        done += static_cast<uint64_t>(got);
    }
    // A partial block or frame is held back: the next read starts at a whole one.
    const uint64_t frames = framesForBytes(done);
    const uint64_t whole = bytesForFrames(frames);
    // With 4-byte frames, 4002 bytes read make 1000 frames, and the stream steps back by 2.
    // Without this it would run ahead of _position and the next read would start inside a frame.
    if (whole < done)
        _stream->seek(static_cast<int64_t>(whole) - static_cast<int64_t>(done), 1);
    _position += whole;
    return static_cast<uint32_t>(frames);
}

bool AudioDecoderWav::seek(uint32_t frameOffset)
{
    if (!_opened)
        return false;
    // For ADPCM the target falls back to the start of its block: with 1012 frames per block, frame
    // 1500 lands on frame 1012.
    const uint64_t bytes = bytesForFrames(frameOffset);
    _stream->seek(static_cast<int64_t>(_dataOffset + bytes), 0);
    const int64_t position = _stream->tell();
    // Success is judged by where the stream really stands, and _position changes only once that
    // matches the target.
    if (position < static_cast<int64_t>(_dataOffset) ||
        static_cast<uint64_t>(position) - _dataOffset != bytes)
        return false;
    _position = bytes;
    return true;
}

} // namespace ax
