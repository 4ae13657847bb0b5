// Decode throughput of the four audio decoders reading a 10 s stereo file at 44.1 kHz in
// 4096-frame reads, each against its library called bare on the same file in the same run
// (the "baseline" variant: ov_read, op_read, mpg123_read, and a plain read of the WAV data
// chunk). Then, on OpenAL Soft's null backend, the frames from play2d to PLAYING for an
// uncached and a cached short sound with the scheduler stepped at 60 Hz (counter "frames").
// Fixtures are made by sox, oggenc, opusenc and lame in a temporary folder.

#include "BaselineReporter.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/services/AudioDecoder.h"
#include "engine/services/AudioDecoderFactory.h"
#include "engine/services/AudioEngine.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <mpg123.h>
#include <opusfile.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Each decode benchmark times whole passes over one fixture, with opening and closing the file
// inside the timed loop for the engine decoder and the bare library alike. The fixtures live in
// one function-local static that builds them on first use and deletes them at exit. The playback
// pair instead polls an instance's state while stepping the scheduler by hand. Setup in main runs
// in a fixed order: audio configuration, fixtures, benchmarks, then engine shutdown.
constexpr uint32_t kReadFrames = 4096;

struct AudioBenchFiles
{
    // Order matters here: the three encoders read in.wav, so sox has to write it first, and
    // findDataChunk parses the same finished file.
    AudioBenchFiles()
    {
        char pattern[] = "/tmp/vorn-bench-audio-XXXXXX";
        root = std::string(mkdtemp(pattern)) + "/";
        wav = root + "in.wav";
        // Two sine generators for two channels, so left and right carry different signals.
        run("sox -n -r 44100 -c 2 -b 16 " + wav + " synth 10 sine 220-880 sine 330 vol 0.5");
        run("oggenc -Q -o " + root + "in.ogg " + wav);
        run("opusenc --quiet " + wav + " " + root + "in.opus");
        run("lame --quiet " + wav + " " + root + "in.mp3");
        run("sox -n -r 22050 -c 1 -b 16 " + root + "short.wav synth 0.2 sine 440");
        ogg = root + "in.ogg";
        opus = root + "in.opus";
        mp3 = root + "in.mp3";
        shortWav = root + "short.wav";
        findDataChunk();
    }
    ~AudioBenchFiles() { std::filesystem::remove_all(root); }

    // A failed command is only reported, so one absent encoder does not stop the other formats;
    // its benchmarks are skipped later, when opening the fixture fails.
    static void run(const std::string& command)
    {
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "bench_audio: fixture command failed: %s\n", command.c_str());
    }

    // Walks the RIFF chunks to find where the samples start, so the WAV baseline can seek straight
    // to them. With a 16-byte format chunk first, the offset goes 12, 20, 36, and a data header at
    // 36 gives dataOffset 44.
    void findDataChunk()
    {
        std::FILE* file = std::fopen(wav.c_str(), "rb");
        if (!file)
            return;
        uint8_t header[8];
        std::fseek(file, 12, SEEK_SET);
        long offset = 12;
        while (std::fread(header, 1, 8, file) == 8)
        {
            uint32_t size = 0;
            std::memcpy(&size, header + 4, 4);
            offset += 8;
            if (std::memcmp(header, "data", 4) == 0)
            {
                dataOffset = offset;
                dataSize = size;
                break;
            }
            // RIFF pads chunks to an even length without counting the pad byte in the size: a
            // chunk of 5 bytes advances the offset by 6.
            offset += size + (size & 1);
            std::fseek(file, offset, SEEK_SET);
        }
        std::fclose(file);
    }

    std::string root, wav, ogg, opus, mp3, shortWav;
    // Both stay 0 when no data chunk is found, and the WAV baseline then reads nothing.
    long dataOffset = 0;
    uint32_t dataSize = 0;
};

AudioBenchFiles& audioBenchFiles()
{
    static AudioBenchFiles files;
    return files;
}

void runDecoder(benchmark::State& state, const std::string& path)
{
    // Four bytes a frame, two channels of 16 bits, which makes 16,384 bytes a read.
    std::vector<char> buffer(kReadFrames * 4);
    int64_t frames = 0;
    for (auto _ : state)
    {
        std::unique_ptr<ax::AudioDecoder> decoder(ax::AudioDecoderFactory::makeDecoder(path));
        if (!decoder || !decoder->open(path))
        {
            state.SkipWithError("the decoder did not open the fixture");
            return;
        }
        uint32_t got = 0;
        while ((got = decoder->read(kReadFrames, buffer.data())) > 0)
            frames += got;
        benchmark::DoNotOptimize(buffer.data());
    }
    // The total over all iterations divided by the elapsed time; the baselines do not report this
    // counter.
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_WavBaseline(benchmark::State& state)
{
    const AudioBenchFiles& files = audioBenchFiles();
    std::vector<char> buffer(kReadFrames * 4);
    for (auto _ : state)
    {
        const int fd = ::open(files.wav.c_str(), O_RDONLY);
        ::lseek(fd, files.dataOffset, SEEK_SET);
        uint32_t left = files.dataSize;
        while (left > 0)
        {
            // The limit keeps the last read inside the data chunk. Ten seconds are 441,000 frames
            // or 1,764,000 bytes: 107 full reads and one of 10,912, if none comes back short.
            const ssize_t got = ::read(fd, buffer.data(), std::min<uint32_t>(left, kReadFrames * 4));
            // An error or an early end of file must leave the loop, since left would no longer
            // shrink.
            if (got <= 0)
                break;
            left -= static_cast<uint32_t>(got);
        }
        ::close(fd);
        benchmark::DoNotOptimize(buffer.data());
    }
}

void BM_WavDecoder(benchmark::State& state)
{
    runDecoder(state, audioBenchFiles().wav);
}

void BM_OggBaseline(benchmark::State& state)
{
    std::vector<char> buffer(kReadFrames * 4);
    for (auto _ : state)
    {
        OggVorbis_File file;
        if (ov_fopen(audioBenchFiles().ogg.c_str(), &file) != 0)
        {
            state.SkipWithError("vorbisfile did not open the fixture");
            return;
        }
        // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples. ov_read may return
        // far less than the buffer holds, so only zero or a negative result ends the pass.
        while (ov_read(&file, buffer.data(), static_cast<int>(buffer.size()), 0, 2, 1, nullptr) > 0)
        {
        }
        ov_clear(&file);
        benchmark::DoNotOptimize(buffer.data());
    }
}

void BM_OggDecoder(benchmark::State& state)
{
    runDecoder(state, audioBenchFiles().ogg);
}

void BM_OpusBaseline(benchmark::State& state)
{
    // Sized in samples, not bytes: op_read takes its capacity as the number of 16-bit values over
    // both channels, here 8,192.
    std::vector<opus_int16> buffer(kReadFrames * 2);
    for (auto _ : state)
    {
        int error = 0;
        OggOpusFile* file = op_open_file(audioBenchFiles().opus.c_str(), &error);
        if (!file)
        {
            state.SkipWithError("opusfile did not open the fixture");
            return;
        }
        while (op_read(file, buffer.data(), static_cast<int>(buffer.size()), nullptr) > 0)
        {
        }
        op_free(file);
        benchmark::DoNotOptimize(buffer.data());
    }
}

void BM_OpusDecoder(benchmark::State& state)
{
    runDecoder(state, audioBenchFiles().opus);
}

void BM_Mp3Baseline(benchmark::State& state)
{
    mpg123_init();
    std::vector<unsigned char> buffer(kReadFrames * 4);
    for (auto _ : state)
    {
        int error = 0;
        mpg123_handle* handle = mpg123_new(nullptr, &error);
        mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
        if (mpg123_open(handle, audioBenchFiles().mp3.c_str()) != MPG123_OK)
        {
            mpg123_delete(handle);
            state.SkipWithError("libmpg123 did not open the fixture");
            return;
        }
        size_t done = 0;
        for (;;)
        {
            const int result = mpg123_read(handle, buffer.data(), buffer.size(), &done);
            // MPG123_NEW_FORMAT announces the stream format and is not an end, so reading goes on;
            // the end of the stream or an error breaks out.
            if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
                break;
        }
        mpg123_close(handle);
        mpg123_delete(handle);
        benchmark::DoNotOptimize(buffer.data());
    }
}

void BM_Mp3Decoder(benchmark::State& state)
{
    runDecoder(state, audioBenchFiles().mp3);
}

// Frames of 1/60 s from play2d until the instance reports PLAYING.
void runPlayToPlaying(benchmark::State& state, bool cached)
{
    const std::string& path = audioBenchFiles().shortWav;
    if (!ax::AudioEngine::lazyInit())
    {
        state.SkipWithError("no OpenAL device");
        return;
    }
    ax::Scheduler* scheduler = ax::Director::getInstance()->getScheduler();
    const auto frame = std::chrono::microseconds(16667);
    int64_t frames = 0;
    for (auto _ : state)
    {
        // Dropped before every play, so that a load from an earlier iteration cannot serve this
        // one.
        if (!cached)
            ax::AudioEngine::uncache(path);
        const int id = ax::AudioEngine::play2d(path);
        auto next = std::chrono::steady_clock::now();
        int count = 0;
        // Leaving STARTING for any other state ends the wait, and the cap of 600 frames, about 10
        // s, ends it if the state never changes.
        while (ax::AudioEngine::getState(id) == ax::AudioEngine::InstanceState::STARTING && count < 600)
        {
            // The deadline advances from the previous deadline, not from the current time, so work
            // in update does not stretch the frame: after 5 ms of work the sleep is about 11.7 ms.
            next += frame;
            std::this_thread::sleep_until(next);
            scheduler->update(1.0f / 60);
            ++count;
        }
        frames += count;
        ax::AudioEngine::stop(id);
    }
    // Averaged over the iterations: 60 frames in 20 plays are reported as 3.
    state.counters["frames"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}

void BM_PlayUncached(benchmark::State& state)
{
    runPlayToPlaying(state, false);
}

void BM_PlayCached(benchmark::State& state)
{
    // Requested ahead of the timed loop, so the call itself is not measured.
    ax::AudioEngine::preload(audioBenchFiles().shortWav);
    runPlayToPlaying(state, true);
}

} // namespace

BENCHMARK(BM_WavBaseline)->Name("decode_wav/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WavDecoder)->Name("decode_wav/AudioDecoderWav")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OggBaseline)->Name("decode_ogg/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OggDecoder)->Name("decode_ogg/AudioDecoderOgg")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpusBaseline)->Name("decode_opus/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpusDecoder)->Name("decode_opus/AudioDecoderOpus")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mp3Baseline)->Name("decode_mp3/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mp3Decoder)->Name("decode_mp3/AudioDecoderMp3")->Unit(benchmark::kMillisecond);
// The count is fixed because the iterations mostly sleep: the library picks its own count from CPU
// time by default and would run far more of them.
BENCHMARK(BM_PlayUncached)->Name("play_to_playing/uncached")->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayCached)->Name("play_to_playing/cached")->Iterations(20)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The null backend: nothing is heard, and the settings of the machine do not matter.
    char conf[] = "/tmp/vorn-bench-alsoft-XXXXXX";
    const int fd = mkstemp(conf);
    if (fd >= 0)
    {
        const char text[] = "[general]\ndrivers=null\n";
        if (::write(fd, text, sizeof(text) - 1) < 0)
            std::fprintf(stderr, "bench_audio: cannot write %s\n", conf);
        ::close(fd);
        // Has to be set before the first audio call, because OpenAL Soft reads its configuration
        // when it starts up. If no temporary file could be made, the machine's own settings apply.
        setenv("ALSOFT_CONF", conf, 1);
    }
    // Builds the fixtures now, so that no benchmark includes the encoders in its time.
    audioBenchFiles();
    const int result = vorn::bench::runWithBaselines(argc, argv);
    ax::AudioEngine::end();
    std::remove(conf);
    return result;
}
