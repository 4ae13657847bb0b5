#include "engine/services/AudioCache.h"

#include "engine/services/AudioEngineImpl.h"
#include "tests/engine/services/AudioTestSupport.h"
#include "tests/engine/services/OpenALFixture.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>

namespace
{

// When armed with a size, the next allocation of exactly that size fails: a load that runs
// out of memory on its worker, without a file that asks for that much.
std::atomic<std::size_t> audioCacheTestFailingSize{0};

} // namespace

void* operator new(std::size_t size)
{
    std::size_t armed = size;
    if (size != 0 && audioCacheTestFailingSize.compare_exchange_strong(armed, 0))
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// The library's array and nothrow forms do not come through the replaced single one, and the
// address sanitizer supplies its own of each: every form that the replaced deletes free is
// replaced, so nothing its allocator made reaches std::free.
void* operator new[](std::size_t size)
{
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return operator new(size);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return operator new(size, std::nothrow);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace
{

using ax::AudioCache;
using ax::AudioEngine;
using State = ax::AudioEngine::InstanceState;
using vorn::test::LogCapture;

class AudioCacheTest : public vorn::test::OpenALFixture
{
protected:
    void SetUp() override
    {
        OpenALFixture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_TRUE(AudioEngine::lazyInit());
        impl = AudioEngine::getImpl();
    }

    // Preloads through the implementation and steps the scheduler until the load reports.
    AudioCache* load(const std::string& path, bool* loaded)
    {
        int result = -1;
        AudioCache* cache = impl->preload(path, [&](bool ok) { result = ok; });
        EXPECT_TRUE(pumpUntil([&] { return result != -1; })) << path;
        *loaded = result == 1;
        return cache;
    }

    ax::AudioEngineImpl* impl = nullptr;
};

class AudioCacheTestChild : public AudioCacheTest
{
};

VORN_OPENAL_TEST(AudioCacheTest, SoundsUpToOneMebibyteDecodedAreOneBufferLongerOnesStream)
{
    struct Case
    {
        const char* name;
        int rate;
        int channels;
        const char* length;
        uint32_t queueFrames;
    };
    const Case cases[] = {
        // 260,190 frames of 4 bytes: 1,040,760 bytes.
        {"5.9s.wav", 44100, 2, "5.9", 0},
        // 1,048,576 bytes exactly.
        {"exact.wav", 44100, 2, "262144s", 0},
        // 1,058,400 bytes.
        {"6s.wav", 44100, 2, "6", 2205},
        {"22k.wav", 22050, 1, "24", 1102},
        {"48k.wav", 48000, 2, "6", 2400},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path =
            makeSound(c.name, c.rate, c.channels, "-b 16", std::string(c.length) + " sine 440");
        bool loaded = false;
        AudioCache* cache = load(path, &loaded);
        EXPECT_TRUE(loaded);
        EXPECT_EQ(cache->getState(), AudioCache::State::READY);
        EXPECT_EQ(cache->getQueBufferFrames(), c.queueFrames);
        EXPECT_EQ(cache->getSampleRate(), c.rate);
        if (c.queueFrames == 0)
        {
            EXPECT_NE(cache->getWholeBuffer(), static_cast<uint32_t>(-1));
            EXPECT_EQ(cache->getFramesRead(), cache->getTotalFrames());
        }
        else
        {
            EXPECT_EQ(cache->getStreamBufferSize(0), c.queueFrames * c.channels * 2u);
            EXPECT_NE(cache->getStreamBuffer(2), nullptr);
        }
    }
}

VORN_OPENAL_TEST(AudioCacheTest, EveryLayoutWithAnOpenALFormatLoads)
{
    struct Case
    {
        const char* name;
        const char* soxArgs;
        bool loads;
    };
    const Case cases[] = {
        {"u8.wav", "-c 1 -e unsigned-integer -b 8", true},
        {"s16.wav", "-c 2 -e signed-integer -b 16", true},
        {"f32.wav", "-c 2 -e floating-point -b 32", true},
        {"f64.wav", "-c 1 -e floating-point -b 64", true},
        {"alaw.wav", "-c 1 -e a-law", true},
        {"mulaw.wav", "-c 2 -e mu-law", true},
        {"ima.wav", "-c 1 -e ima-adpcm", true},
        {"ima2.wav", "-c 2 -e ima-adpcm", true},
        {"ms.wav", "-c 2 -e ms-adpcm", true},
        // No integer format above 16 bits in OpenAL.
        {"s32.wav", "-c 1 -e signed-integer -b 32", false},
        {"tone.ogg", "-c 2", true},
    };
    // Opus and MP3 from their encoders.
    const std::string source = makeSound("source.wav", 22050, 2, "-b 16", "0.3 sine 440");
    vorn::test::runTool("opusenc --quiet " + source + " " + dir.file("tone.opus"));
    vorn::test::runTool("lame --quiet " + source + " " + dir.file("tone.mp3"));
    bool loaded = false;
    EXPECT_EQ(load(dir.file("tone.opus"), &loaded)->getSampleRate(), 48000);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(load(dir.file("tone.mp3"), &loaded)->getSampleRate(), 22050);
    EXPECT_TRUE(loaded);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        vorn::test::runTool(std::string("sox -n -r 22050 ") + c.soxArgs + " " + path + " synth 0.3 sine 440");
        load(path, &loaded);
        EXPECT_EQ(loaded, c.loads);
    }
}

VORN_OPENAL_TEST(AudioCacheTest, ALoadThatThrowsOnItsWorkerFailsAndItsPlayersGo)
{
    // 123,457 frames of one byte: the decoded sound is allocated whole, at exactly that size.
    const std::string path = makeSound("odd.wav", 48000, 1, "-b 8 -e unsigned-integer", "123457s sine 440");
    LogCapture log;
    audioCacheTestFailingSize = 123457;
    const int id = AudioEngine::play2d(path);
    ASSERT_GT(id, 0);
    bool loaded = true;
    AudioCache* cache = load(path, &loaded);
    EXPECT_EQ(audioCacheTestFailingSize.load(), 0u) << "the load never allocated its sound";
    EXPECT_FALSE(loaded);
    EXPECT_EQ(cache->getState(), AudioCache::State::FAILED);
    // The worker logs once the load has ended and told its waiters.
    EXPECT_TRUE(pumpUntil([&] { return log.contains("JobSystem: a job threw: std::bad_alloc\n"); }))
        << log.text();
    EXPECT_TRUE(pumpUntilState(id, State::NOT_LIVE));
    // Nothing waits for a load that never ended: the cache goes at once.
    AudioEngine::uncache(path);
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
}

VORN_OPENAL_TEST(AudioCacheTest, TwentyFourBitPcmFailsAtUploadAndItsPlayersGo)
{
    LogCapture log;
    const std::string path = makeSound("s24.wav", 22050, 1, "-b 24", "0.3 sine 440");
    bool loaded = true;
    AudioCache* cache = load(path, &loaded);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(cache->getState(), AudioCache::State::FAILED);
    EXPECT_TRUE(log.contains("ax::AudioCache::readDataTask:alBufferData error code:0x", 4)) << log.text();

    bool finished = false;
    const int id = AudioEngine::play2d(path);
    ASSERT_GT(id, 0);
    AudioEngine::setFinishCallback(id, [&](int, std::string_view) { finished = true; });
    ASSERT_TRUE(pumpUntilState(id, State::NOT_LIVE));
    scheduler->update(0.1f);
    EXPECT_FALSE(finished);
}

VORN_OPENAL_TEST(AudioCacheTest, ATailTheDecoderNeverDeliversIsSilentAndCannotBeSoughtInto)
{
    // The header announces 250,000 frames at 8 kHz; the file holds 2,000.
    const std::string path = dir.file("short-data.wav");
    vorn::test::runTool(
        "python3 -c \"import struct\nfmt = struct.pack('<4sIHHIIHH', b'fmt ', 16, 1, 2, 8000, 32000, "
        "4, 16)\ndata = b'\\x11\\x22' * 4000\nbody = b'WAVE' + fmt + b'data' + struct.pack('<I', "
        "1000000) + data\nopen('" +
        path + "', 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)\"");
    bool loaded = false;
    AudioCache* cache = load(path, &loaded);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(cache->getTotalFrames(), 250000u);
    EXPECT_EQ(cache->getFramesRead(), 2000u);
    EXPECT_FLOAT_EQ(cache->getDuration(), 31.25f);

    LogCapture log;
    const int id = AudioEngine::play2d(path);
    ASSERT_TRUE(pumpUntilState(id, State::PLAYING));
    EXPECT_TRUE(AudioEngine::setCurrentTime(id, 0.2f));
    EXPECT_FALSE(AudioEngine::setCurrentTime(id, 10.0f));
    EXPECT_TRUE(log.contains("ax::AudioEngineImpl::setCurrentTime: audio id = " + std::to_string(id), 4))
        << log.text();
}

// When the job system cannot take the read task, the cache fails at once: nothing waits for
// a load that never comes, and the engine shuts down.
VORN_OPENAL_TEST(AudioCacheTest, ACacheWhoseTaskCannotBePostedFailsAtOnce)
{
    impl->setTaskPoster([](std::function<void()>) { return false; });
    const std::string path = makeSound("tone.wav", 22050, 1, "-b 16", "0.3 sine 440");
    int result = -1;
    AudioEngine::preload(path, [&](bool ok) { result = ok; });
    ASSERT_TRUE(pumpUntil([&] { return result != -1; }));
    EXPECT_EQ(result, 0);

    bool finished = false;
    const int id = AudioEngine::play2d(path);
    ASSERT_GT(id, 0);
    AudioEngine::setFinishCallback(id, [&](int, std::string_view) { finished = true; });
    ASSERT_TRUE(pumpUntilState(id, State::NOT_LIVE));
    EXPECT_FALSE(finished);

    // Shutting down deletes the cache; it must not wait for ever. A hang here would stall the
    // whole suite, so the process ends with the failure after a bounded wait.
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread shutdown(
        [&]
        {
            AudioEngine::end();
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
            ended.notify_all();
        });
    std::unique_lock<std::mutex> lock(mutex);
    if (!ended.wait_for(lock, std::chrono::seconds(10), [&] { return done; }))
    {
        ADD_FAILURE() << "AudioEngine::end waited for a load that was never posted";
        std::fflush(nullptr);
        std::_Exit(1);
    }
    lock.unlock();
    shutdown.join();
}

VORN_OPENAL_TEST(AudioCacheTest, ACacheDestroyedBeforeItsTaskRanMakesTheTaskSkip)
{
    std::function<void()> pending;
    impl->setTaskPoster(
        [&](std::function<void()> task)
        {
            pending = std::move(task);
            return true;
        });
    const std::string path = makeSound("tone.wav", 22050, 1, "-b 16", "0.3 sine 440");
    bool called = false;
    AudioCache* cache = impl->preload(path, [&](bool) { called = true; });
    const auto destroyed = cache->getDestroyedFlag();
    ASSERT_TRUE(pending);
    // The worker runs the task once the cache has begun to die.
    std::thread worker(
        [&]
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!destroyed->load() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            pending();
        });
    LogCapture log;
    impl->uncache(path);
    worker.join();
    EXPECT_TRUE(destroyed->load());
    EXPECT_TRUE(log.contains("buffer isn't ready, state=0", 3)) << log.text();
    scheduler->update(0.1f);
    EXPECT_FALSE(called);
}

} // namespace

namespace
{

// 54-byte files whose headers announce 4 GiB of data, under a cap on the address space that
// buffers sized from the header would pass: the load fails, or streams from the 8 bytes the
// file holds, and the process lives.
TEST(AudioCacheBombTest, DeclaredSizesCostOnlyWhatIsStored)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the cap leaves";
#else
    const vorn::test::CommandResult child =
        vorn::test::runSelf("VORN_OPENAL_CHILD=1 VORN_AUDIO_BOMB_CHILD=1", "AudioCacheBombChild.*");
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

class AudioCacheBombChild : public AudioCacheTest
{
};

TEST_F(AudioCacheBombChild, FiftyFourByteFiles)
{
    if (std::getenv("VORN_AUDIO_BOMB_CHILD") == nullptr)
        GTEST_SKIP() << "runs in the child process of DeclaredSizesCostOnlyWhatIsStored";
    vorn::test::runTool(
        "python3 -c \"import struct, sys\n"
        "def w(name, ch, rate, align, bits):\n"
        "    f = struct.pack('<4sIHHIIHHH', b'fmt ', 18, 1, ch, rate, 0, align, bits, 0)\n"
        "    open(sys.argv[1] + name, 'wb').write(b'RIFF' + struct.pack('<I', 46) + b'WAVE' + f + "
        "b'data' + struct.pack('<I', 0xFFFFFFFF) + b'\\x80' * 8)\n"
        "w('rate-align.wav', 2, 0xFFFFFFFF, 65535, 16)\n"
        "w('rate.wav', 2, 0xFFFFFFFF, 4, 16)\n"
        "w('channels.wav', 65535, 384000, 65535, 8)\n\" " +
        vorn::test::shellQuote(dir.path()));
    ASSERT_TRUE(vorn::test::capAddressSpace(256u << 20));
    struct Case
    {
        const char* name;
        bool loads;
    };
    for (const Case& c : {Case{"rate-align.wav", false}, Case{"rate.wav", false}, Case{"channels.wav", true}})
    {
        SCOPED_TRACE(c.name);
        bool loaded = !c.loads;
        AudioCache* cache = load(dir.file(c.name), &loaded);
        EXPECT_EQ(loaded, c.loads);
        if (!c.loads)
            continue;
        // Declared: 65,537 frames of 65,535 bytes, streamed. Stored: not one whole frame.
        EXPECT_EQ(cache->getQueBufferFrames(), 1u);
        for (int i = 0; i < AudioCache::STREAM_BUFFER_COUNT; ++i)
            EXPECT_EQ(cache->getStreamBufferSize(i), 0u);
    }
}

VORN_OPENAL_TEST(AudioCacheTest, StoppingAPlayerWhoseCacheIsLoadingWaitsForTheLoad)
{
    std::function<void()> pending;
    impl->setTaskPoster(
        [&](std::function<void()> task)
        {
            pending = std::move(task);
            return true;
        });
    const std::string path = makeSound("long.wav", 44100, 2, "-b 16", "5.9 sine 440");
    const int id = AudioEngine::play2d(path);
    ASSERT_GT(id, 0);
    AudioCache* cache = impl->preload(path, nullptr);
    ASSERT_TRUE(pending);
    std::thread worker(pending);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (cache->getState() == AudioCache::State::INITIAL && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    AudioEngine::stop(id);
    EXPECT_TRUE(cache->isLoadDone());
    worker.join();
    EXPECT_EQ(AudioEngine::getState(id), State::NOT_LIVE);
    EXPECT_EQ(cache->getState(), AudioCache::State::READY);
}

} // namespace
