// Reading a properties file against a bare pass over the same bytes, measured in the same run:
// createNonRefCounted on a generated 5 MB file of 10,000 namespaces, each inheriting from one
// of ten bases, against splitting the bytes into lines and trimming their white space.
//
// entries/<kind>/<n>: files of n entries (1,000, 10,000, 100,000): n variables defined at the
// root ("variables"), or a namespace inheriting from one of n properties and overriding each
// ("inherited"), or n namespaces of which every other names a missing parent and the others
// the one placed last ("parents"), against the same bare pass over each file. Linear loading keeps the time per
// entry flat: read the growth from 10,000 to 100,000 off the table (linear is 10 times).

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
#include <map>
#include <memory>
#include <string>
#include <utility>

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

// One generated file per kind and count, removed at exit.
struct PropertiesEntriesFile
{
    PropertiesEntriesFile(const std::string& kind, int count)
    {
        char pattern[] = "/tmp/vorn-bench-props-XXXXXX";
        root = std::string(mkdtemp(pattern)) + "/";
        path = root + kind + ".properties";
        std::string text;
        if (kind == "variables")
        {
            for (int i = 0; i < count; ++i)
                text += "${variable" + std::to_string(i) + "} = value " + std::to_string(i) + "\n";
        }
        else if (kind == "parents")
        {
            // Every other namespace names a parent that is missing, the others the one placed last.
            for (int i = 0; i < count; ++i)
                text += "pass p" + std::to_string(i) + (i % 2 ? " : missing" : " : last") +
                        "\n{\n    key = " + std::to_string(i) + "\n}\n";
            text += "pass last\n{\n    base = 1\n}\n";
        }
        else
        {
            text += "material base\n{\n";
            for (int i = 0; i < count; ++i)
                text += "    key" + std::to_string(i) + " = base " + std::to_string(i) + "\n";
            text += "}\nmaterial derived : base\n{\n";
            for (int i = count; i-- > 0;)
                text += "    key" + std::to_string(i) + " = derived\n";
            text += "}\n";
        }
        bytes = text.size();
        std::ofstream(path, std::ios::binary) << text;
    }
    ~PropertiesEntriesFile() { std::filesystem::remove_all(root); }

    std::string root;
    std::string path;
    std::size_t bytes = 0;
};

const PropertiesEntriesFile& entriesFile(const std::string& kind, int count)
{
    static std::map<std::pair<std::string, int>, std::unique_ptr<PropertiesEntriesFile>> files;
    auto& file = files[{kind, count}];
    if (!file)
        file = std::make_unique<PropertiesEntriesFile>(kind, count);
    return *file;
}

void BM_PropertiesEntries(benchmark::State& state, const char* kind)
{
    const auto& file = entriesFile(kind, static_cast<int>(state.range(0)));
    ax::FileUtils::getInstance();
    for (auto _ : state)
    {
        std::unique_ptr<ax::Properties> tree(ax::Properties::createNonRefCounted(file.path));
        benchmark::DoNotOptimize(tree.get());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

std::size_t propertiesTrimmedBytes(const std::string& path)
{
    // The file read the loader does too, then every line trimmed.
    ax::Data data = ax::FileUtils::getInstance()->getDataFromFile(path);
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
    return kept;
}

void BM_PropertiesEntriesBaseline(benchmark::State& state)
{
    // The larger of the two files of this count.
    const auto& file = entriesFile("inherited", static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(propertiesTrimmedBytes(file.path));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK_CAPTURE(BM_PropertiesEntries, variables, "variables")
    ->Name("entries/variables")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PropertiesEntries, inherited, "inherited")
    ->Name("entries/inherited")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PropertiesEntries, parents, "parents")
    ->Name("entries/parents")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PropertiesEntriesBaseline)
    ->Name("entries/baseline")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

void BM_PropertiesLoadBaseline(benchmark::State& state)
{
    const auto& file = benchFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(propertiesTrimmedBytes(file.path));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.bytes));
}
BENCHMARK(BM_PropertiesLoadBaseline)->Name("load_5mb/baseline")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
