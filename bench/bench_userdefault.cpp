// The user defaults store against a bare write of the same bytes, measured in the same run:
// - setStringForKey on its append path (one record copied into the mapped file) against
//   pwrite of that record at the next offset of a plain file;
// - flush of 1,000 and 10,000 keys (the whole image built and copied) against pwrite of an
//   image of the same length;
// - 1,000 sets while a second client (a child process) sets its own keys in the same file
//   without pause, against the same 1,000 sets with no other client.

#include "BaselineReporter.h"

#include "engine/base/FileUtils.h"
#include "engine/base/UserDefault.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{

// Records of "key" + 5 digits and a 32-byte value: 1 + 8 + 1 + 32 bytes each.
constexpr size_t userDefaultBenchRecord = 42;
const std::string userDefaultBenchValue(32, 'v');

std::string benchKey(int i)
{
    char key[16];
    std::snprintf(key, sizeof key, "key%05d", i % 100000);
    return key;
}

struct BenchFolder
{
    BenchFolder()
    {
        char pattern[] = "/tmp/vorn-bench-ud-XXXXXX";
        root = std::string(mkdtemp(pattern)) + "/";
    }
    ~BenchFolder() { std::filesystem::remove_all(root); }
    std::string root;
};

// A store over a fresh file; with room set, its map is first grown to that many bytes, so
// that appends fit without a rewrite.
ax::UserDefault* freshStore(const BenchFolder& folder, size_t room = 0)
{
    ax::UserDefault::destroyInstance();
    std::filesystem::remove(folder.root + "UserDefault.bin");
    ax::FileUtils::getInstance()->setWritablePath(folder.root);
    ax::UserDefault* store = ax::UserDefault::getInstance();
    if (room > 0)
    {
        store->setStringForKey("room", std::string(room / 2 + 1, 'r'));
        store->deleteValueForKey("room");
    }
    return store;
}

void BM_SetStringAppend(benchmark::State& state)
{
    BenchFolder folder;
    ax::UserDefault* store = freshStore(folder, 64u << 20);
    int i = 0;
    for (auto _ : state)
        store->setStringForKey(benchKey(i++).c_str(), userDefaultBenchValue);
    ax::UserDefault::destroyInstance();
}
BENCHMARK(BM_SetStringAppend)->Name("setStringForKey_append/user_default");

void BM_SetStringAppendBaseline(benchmark::State& state)
{
    BenchFolder folder;
    const int fd = ::open((folder.root + "plain.bin").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    std::string record(1, '\x08');
    record.append(benchKey(0));
    record.push_back('\x20');
    record.append(userDefaultBenchValue);
    off_t offset = 4;
    for (auto _ : state)
    {
        // The same key text the store formats, then the record's bytes.
        benchmark::DoNotOptimize(benchKey(static_cast<int>(offset)));
        benchmark::DoNotOptimize(::pwrite(fd, record.data(), record.size(), offset));
        offset += static_cast<off_t>(record.size());
    }
    ::close(fd);
}
BENCHMARK(BM_SetStringAppendBaseline)->Name("setStringForKey_append/baseline");

template <int Keys>
void BM_Flush(benchmark::State& state)
{
    BenchFolder folder;
    ax::UserDefault* store = freshStore(folder);
    for (int i = 0; i < Keys; ++i)
        store->setStringForKey(benchKey(i).c_str(), userDefaultBenchValue);
    for (auto _ : state)
        store->flush();
    ax::UserDefault::destroyInstance();
}

template <int Keys>
void BM_FlushBaseline(benchmark::State& state)
{
    BenchFolder folder;
    const int fd = ::open((folder.root + "plain.bin").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    const std::string image(4 + size_t{Keys} * userDefaultBenchRecord, 'i');
    for (auto _ : state)
        benchmark::DoNotOptimize(::pwrite(fd, image.data(), image.size(), 0));
    ::close(fd);
}

BENCHMARK(BM_Flush<1000>)->Name("flush_1000_keys/user_default");
BENCHMARK(BM_FlushBaseline<1000>)->Name("flush_1000_keys/baseline");
BENCHMARK(BM_Flush<10000>)->Name("flush_10000_keys/user_default");
BENCHMARK(BM_FlushBaseline<10000>)->Name("flush_10000_keys/baseline");

// 1,000 sets of this client's keys; with `other`, a second client sets 200 keys of its own in
// the same store for the whole run, so most sets find its records and merge them first.
template <bool Other>
void BM_SetWithSecondClient(benchmark::State& state)
{
    BenchFolder folder;
    ax::UserDefault* store = freshStore(folder);
    store->setStringForKey("start", "1");
    pid_t other = -1;
    if (Other)
    {
        other = fork();
        if (other == 0)
        {
            ax::UserDefault::destroyInstance();
            ax::UserDefault* mine = ax::UserDefault::getInstance();
            for (int i = 0;; ++i)
                mine->setStringForKey(("other" + benchKey(i % 200)).c_str(), userDefaultBenchValue);
        }
    }
    int i = 0;
    for (auto _ : state)
        for (int n = 0; n < 1000; ++n)
            store->setStringForKey(benchKey(i++ % 1000).c_str(), userDefaultBenchValue);
    if (other > 0)
    {
        ::kill(other, SIGKILL);
        ::waitpid(other, nullptr, 0);
    }
    ax::UserDefault::destroyInstance();
}
BENCHMARK(BM_SetWithSecondClient<true>)
    ->Name("set_1000_second_client/user_default")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetWithSecondClient<false>)
    ->Name("set_1000_second_client/baseline")
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
