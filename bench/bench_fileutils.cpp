// Name resolution and encrypted whole-file reads. Each benchmark reports its baseline,
// measured in the same run, and the ratio to it:
// - a cached hit against one stat() of the full path (what the cache saves);
// - a miss over K search paths against K stat() calls;
// - a 0xF7 read against the bare RSA private-key operation it contains.

#include "engine/base/Data.h"
#include "engine/base/FileUtils.h"

#include <benchmark/benchmark.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Returns the bytes unchanged, or an empty string if the file cannot be opened.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Makes missing parent folders and replaces an old file. The temporary stream closes at the end of
// the statement, so an openssl command run next sees all the bytes.
void writeAll(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// One folder for the whole run with a key pair and an encrypted file made by openssl.
struct BenchTree
{
    // The order matters, as each openssl step reads files made by earlier ones: key pair, AES key
    // and plain text, the wrapped key, the cipher text, and last enc.dat put together from them.
    BenchTree()
    {
        char pattern[] = "/tmp/vorn-bench-XXXXXX";
        root = std::string(mkdtemp(pattern)) + "/";
        writeAll(root + "res/found.png", "png");
        run("genrsa -traditional -out " + root + "key.pem 2048");
        run("rsa -in " + root + "key.pem -pubout -out " + root + "pub.pem");
        writeAll(root + "aes.key", std::string("0123456789abcdef"));
        // 4096 is a multiple of the 16-byte AES block, so the padding adds a whole block and
        // cipher.bin has 4112 bytes.
        writeAll(root + "plain.bin", std::string(4096, 'p'));
        run("pkeyutl -encrypt -pubin -inkey " + root + "pub.pem -pkeyopt rsa_padding_mode:oaep -in " + root +
            "aes.key -out " + root + "wrapped.bin");
        // The hex after -K spells out the characters written to aes.key ('0' is 30, 'a' is 61).
        // The two must stay equal, or the unwrapped key would not decrypt the data.
        run("enc -aes-128-cbc -K 30313233343536373839616263646566 -iv 000102030405060708090a0b0c0d0e0f -in " +
            root + "plain.bin -out " + root + "cipher.bin");
        std::string file(8, 'r');
        // The explicit length keeps the three zero bytes; without it the string would end at the
        // first of them.
        file += std::string("\xF7\0\0\0", 4);
        // Written low byte first: 256 becomes 00 01 00 00. The file is then 8 + 4 + 12 bytes of
        // header, 256 of wrapped key, 16 of IV and 4112 of cipher text, 4408 in all.
        const uint32_t fields[] = {2024716, 1, 256};
        for (uint32_t v : fields)
            for (int i = 0; i < 4; ++i)
                file.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        wrapped = readAll(root + "wrapped.bin");
        std::string iv;
        // Bytes 0 to 15, the same IV as on the openssl command line above.
        for (int i = 0; i < 16; ++i)
            iv.push_back(static_cast<char>(i));
        file += wrapped + iv + readAll(root + "cipher.bin");
        writeAll(root + "enc.dat", file);
        pem = readAll(root + "key.pem");
    }
    ~BenchTree() { std::filesystem::remove_all(root); }

    // The output is thrown away, so the exit status is the only sign of failure. Aborting prevents
    // measurements on incomplete files.
    static void run(const std::string& arguments)
    {
        std::string command = "openssl " + arguments + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            std::abort();
    }

    std::string root;
    std::string pem;
    std::string wrapped;
};

// Built on first use, which is inside freshFileUtils and so before any timing starts. The folder
// is deleted when the static object is destroyed at normal exit.
BenchTree& tree()
{
    static BenchTree instance;
    return instance;
}

// Replaces the singleton, so nothing cached by an earlier benchmark carries over; pointers to the
// old instance become invalid. The folder that holds found.png comes last: 4 gives empty0, empty1,
// empty2, res, and 1 gives res alone.
ax::FileUtils* freshFileUtils(int searchPaths)
{
    ax::FileUtils::destroyInstance();
    ax::FileUtils* fu = ax::FileUtils::getInstance();
    fu->setDefaultResourceRootPath(tree().root);
    std::vector<std::string> paths;
    for (int i = 0; i < searchPaths - 1; ++i)
        paths.push_back("empty" + std::to_string(i));
    paths.push_back("res");
    fu->setSearchPaths(paths);
    fu->setResourcePrivateKey(tree().pem);
    return fu;
}

// Mean wall time of one call, loop overhead included. calls must be above zero, as it is the
// divisor.
template <typename F>
double secondsPerCall(int calls, F&& f)
{
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / calls;
}

// Both times are in seconds. 50 ns against a baseline of 500 ns gives a ratio of 0.1; below 1
// means faster than the baseline.
void reportRatio(benchmark::State& state, double perCall, double baseline)
{
    state.counters["baseline_ns"] = baseline * 1e9;
    state.counters["ratio_to_baseline"] = perCall / baseline;
}

void BM_FullPathCachedHit(benchmark::State& state)
{
    ax::FileUtils* fu = freshFileUtils(4);
    // The first lookup has to walk the search paths; doing it here leaves only repeated lookups in
    // the timed loop.
    benchmark::DoNotOptimize(fu->fullPathForFilename("found.png"));
    // Timed by hand beside the library's own clock, because the ratio needs the time per call
    // inside this function.
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(fu->fullPathForFilename("found.png"));
    double perCall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                     static_cast<double>(state.iterations());
    std::string full = tree().root + "res/found.png";
    double baseline = secondsPerCall(20000,
                                     [&]
                                     {
                                         struct stat info;
                                         benchmark::DoNotOptimize(::stat(full.c_str(), &info));
                                     });
    reportRatio(state, perCall, baseline);
    ax::FileUtils::destroyInstance();
}
BENCHMARK(BM_FullPathCachedHit);

void BM_FullPathMiss(benchmark::State& state)
{
    int paths = static_cast<int>(state.range(0));
    ax::FileUtils* fu = freshFileUtils(paths);
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(fu->fullPathForFilename("missing.png"));
    double perCall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                     static_cast<double>(state.iterations());
    // Joined before the baseline is timed, so that it measures the stat calls and not the building
    // of strings.
    std::vector<std::string> candidates;
    for (const auto& path : fu->getSearchPaths())
        candidates.push_back(path + "missing.png");
    // One call covers all K candidates, so the ratio sets a whole miss against K stats and not
    // against one.
    double baseline = secondsPerCall(2000,
                                     [&]
                                     {
                                         for (const auto& candidate : candidates)
                                         {
                                             struct stat info;
                                             benchmark::DoNotOptimize(::stat(candidate.c_str(), &info));
                                         }
                                     });
    reportRatio(state, perCall, baseline);
    ax::FileUtils::destroyInstance();
}
BENCHMARK(BM_FullPathMiss)->Arg(1)->Arg(8)->Arg(32);

void BM_ReadRsaWrappedFile(benchmark::State& state)
{
    ax::FileUtils* fu = freshFileUtils(1);
    std::string path = tree().root + "enc.dat";
    // Checked before timing, so that a failed decryption is reported and not measured as a fast
    // read.
    if (fu->getDataFromFile(path).getSize() != 4096)
    {
        state.SkipWithError("the encrypted file did not decrypt");
        return;
    }
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(fu->getDataFromFile(path));
    double perCall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                     static_cast<double>(state.iterations());

    // The bare private-key operation: the key parsed once, one OAEP decryption per call.
    BIO* source = BIO_new_mem_buf(tree().pem.data(), static_cast<int>(tree().pem.size()));
    // The memory BIO reads the PEM text in place without copying it; tree() keeps that text alive.
    EVP_PKEY* key = PEM_read_bio_PrivateKey(source, nullptr, nullptr, const_cast<char*>(""));
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key, nullptr);
    EVP_PKEY_decrypt_init(context);
    // Valid only after EVP_PKEY_decrypt_init, and it has to match the OAEP mode with which the key
    // was wrapped.
    EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_OAEP_PADDING);
    const auto* wrapped = reinterpret_cast<const unsigned char*>(tree().wrapped.data());
    double baseline = secondsPerCall(
        200,
        [&]
        {
            unsigned char out[256];
            // Set anew for each call: it goes in as the room in the buffer and comes out as the
            // length of the result, here the 16 bytes of the AES key. 256 bytes is the size of a
            // 2048-bit modulus.
            size_t length = sizeof out;
            benchmark::DoNotOptimize(EVP_PKEY_decrypt(context, out, &length, wrapped, tree().wrapped.size()));
        });
    EVP_PKEY_CTX_free(context);
    EVP_PKEY_free(key);
    BIO_free(source);
    reportRatio(state, perCall, baseline);
    ax::FileUtils::destroyInstance();
}
BENCHMARK(BM_ReadRsaWrappedFile)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
