// The user settings file's save against its baseline, in the same run:
// - VKUserConfig::flush of 1,000 keys (document, XXTEA, header, temporary file and rename)
//   against xxtea_encrypt of the same document text plus one write of it to a file.

#include "BaselineReporter.h"

#include "engine/base/FileUtils.h"
#include "engine/base/XXTEA.h"
#include "game/shell/ShellSettings.h"
#include "game/shell/VKUserConfig.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{

const char* kStoreKey = "grentoqu^&*";

// The folder is made once per process and shared by both benchmarks. mkdtemp writes the chosen
// name over the X characters, so the pattern must be a writable array and not a literal. If it
// fails, /tmp is used; the trailing slash lets callers append a bare file name.
std::string storeBenchFolder()
{
    static const std::string folder = []
    {
        char pattern[] = "/tmp/vorn-bench-store-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return std::string(made ? made : "/tmp") + "/";
    }();
    return folder;
}

// Both benchmarks call this before they create a config, so either can run alone under a filter.
// The current settings are copied and only the key is changed, which leaves the other settings as
// they were.
void prepareStoreBench()
{
    ax::FileUtils::getInstance()->setWritablePath(storeBenchFolder());
    ShellSettings settings = ShellSettings::current();
    settings.userConfigKey = kStoreKey;
    ShellSettings::install(settings);
}

// The quotes are part of each value: for i = 2, setting_key_2 holds "15838" with its quotes. The
// baseline builds its map by the same rule, so change both together.
void fillStore(VKUserConfig* config)
{
    for (int i = 0; i < 1000; ++i)
        config->setCfgValue("setting_key_" + std::to_string(i), "value \"" + std::to_string(i * 7919) + "\"");
}

void storeBaseline(benchmark::State& state)
{
    prepareStoreBench();
    VKUserConfig* config = VKUserConfig::create("baseline.dat");
    fillStore(config);
    ax::ValueMap settings;
    for (int i = 0; i < 1000; ++i)
        settings["setting_key_" + std::to_string(i)] =
            ax::Value("value \"" + std::to_string(i * 7919) + "\"");
    // The text is built before the loop, so the baseline times only encryption and the file write.
    const std::string text = VKUserConfig::writeDocument(settings);
    const std::string path = storeBenchFolder() + "plain.dat";
    for (auto _ : state)
    {
        size_t length = 0;
        // The cipher is a fresh heap block whose size comes back in length. It is freed in every
        // iteration, even when the file did not open.
        unsigned char* cipher =
            xxtea_encrypt(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                          reinterpret_cast<const unsigned char*>(kStoreKey), std::strlen(kStoreKey), &length);
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file)
        {
            std::fwrite(cipher, 1, length, file);
            std::fclose(file);
        }
        std::free(cipher);
    }
    config->release();
}
BENCHMARK(storeBaseline)->Name("flush_1000_keys/baseline");

void storeFlush(benchmark::State& state)
{
    prepareStoreBench();
    VKUserConfig* config = VKUserConfig::create("vkconfig.dat");
    fillStore(config);
    // Filling happens before the loop, so the timed part is flush alone.
    for (auto _ : state)
        benchmark::DoNotOptimize(config->flush());
    config->release();
}
BENCHMARK(storeFlush)->Name("flush_1000_keys/VKUserConfig");

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
