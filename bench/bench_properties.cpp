// Reading a properties file against a bare pass over the same bytes, measured in the same run:
// createNonRefCounted on a generated 5 MB file of 10,000 namespaces, each inheriting from one
// of ten bases, against splitting the bytes into lines and trimming their white space.

#include "BaselineReporter.h"

#include "engine/base/Data.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Properties.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace
{

struct PropertiesBenchFile
{
    PropertiesBenchFile()
    {
        char pattern[] = "/tmp/vorn-bench-props-XXXXXX";
        root = std::string(mkdtemp(pattern)) + "/";
        path = root + "big.properties";
        std::string text;
        text.reserve(6u << 20);
        for (int b = 0; b < 10; ++b)
        {
            text += "material base" + std::to_string(b) + "\n{\n";
            for (int k = 0; k < 8; ++k)
                text += "    inherited" + std::to_string(k) + " = base value " + std::to_string(b) + "\n";
            text += "    technique t\n    {\n        pass p\n        {\n            depthTest = true\n"
                    "        }\n    }\n}\n";
        }
        for (int i = 0; i < 10000; ++i)
        {
            text += "material m" + std::to_string(i) + " : base" + std::to_string(i % 10) + "\n{\n";
            text += "    // namespace " + std::to_string(i) + "\n";
            for (int k = 0; k < 9; ++k)
                text += "    key" + std::to_string(k) + " = value " + std::to_string(k * i) +
                        ", more text here\n";
            text += "    technique t\n    {\n        pass p\n        {\n            blendSrc = ONE\n"
                    "            blendDst = ZERO\n        }\n    }\n}\n";
        }
        bytes = text.size();
        std::ofstream(path, std::ios::binary) << text;
    }
    ~PropertiesBenchFile() { std::filesystem::remove_all(root); }

    std::string root;
    std::string path;
    std::size_t bytes = 0;
};

const PropertiesBenchFile& benchFile()
{
    static const PropertiesBenchFile file;
    return file;
}

void BM_PropertiesLoad(benchmark::State& state)
{
    const auto& file = benchFile();
    ax::FileUtils::getInstance();
    for (auto _ : state)
    {
        std::unique_ptr<ax::Properties> tree(ax::Properties::createNonRefCounted(file.path));
        benchmark::DoNotOptimize(tree.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.bytes));
}
BENCHMARK(BM_PropertiesLoad)->Name("load_5mb/properties")->Unit(benchmark::kMillisecond);

void BM_PropertiesLoadBaseline(benchmark::State& state)
{
    const auto& file = benchFile();
    for (auto _ : state)
    {
        // The file read the loader does too, then every line trimmed.
        ax::Data data = ax::FileUtils::getInstance()->getDataFromFile(file.path);
        const char* p = reinterpret_cast<const char*>(data.getBytes());
        const char* end = p + data.getSize();
        std::size_t kept = 0;
        while (p < end)
        {
            const char* lineEnd =
                static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (!lineEnd)
                lineEnd = end;
            const char* a = p;
            const char* b = lineEnd;
            while (a < b && std::isspace(static_cast<unsigned char>(*a)))
                ++a;
            while (b > a && std::isspace(static_cast<unsigned char>(b[-1])))
                --b;
            kept += static_cast<std::size_t>(b - a);
            p = lineEnd + 1;
        }
        benchmark::DoNotOptimize(kept);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.bytes));
}
BENCHMARK(BM_PropertiesLoadBaseline)->Name("load_5mb/baseline")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
