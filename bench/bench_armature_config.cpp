// Armature configurations in JSON, XML and binary form.
//
// decode: one large configuration (50 bones, 40 movements of 30 frames per bone) decoded into
// the armature records, against RapidJSON's parse alone of the same text ("baseline").
// decode_xml: the same configuration in XML decoded, against pugixml's parse alone ("baseline").
// decode_binary: the same configuration in the binary form (zlib body, written by the fixture
// writer of the tests), against zlib's uncompress of the body alone ("baseline"); its decode time
// against the JSON decode is in decode/decodeFromBinary.
// frame: the worst main-thread frame (one scheduler step) while 20 such configurations load
// asynchronously, against the worst of as many frames with nothing loading ("baseline"); the
// time of the 20 queue calls, which read the files on the main thread, is the counter queue_ms.

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Scheduler.h"
#include "engine/studio/ArmatureDataManager.h"
#include "engine/studio/DataReaderHelper.h"

#include "bench/BaselineReporter.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <rapidjson/document.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// 50 bones in 40 movements of 30 frames make 60,000 frame records in each configuration, which is
// where nearly all of the text and the decoding lies.
constexpr int kBenchArmatureBones = 50;
constexpr int kBenchArmatureMovements = 40;
constexpr int kBenchArmatureFrames = 30;
constexpr int kBenchArmatureFiles = 20;

// Builds the text by hand, so no JSON library is involved in making the input. The name goes into
// both the armature and its animation, which lets the frame benchmark make 20 configurations that
// don't collide.
std::string benchArmatureJson(const std::string& name)
{
    std::string json = "{\"content_scale\": 1, \"armature_data\": [{\"name\": \"" + name +
                       "\", \"version\": 1.6, \"bone_data\": [";
    for (int b = 0; b < kBenchArmatureBones; ++b)
    {
        // The std::string in the middle is needed: without it the + would act on two character
        // pointers. The same pattern recurs in the loops below.
        json += (b ? "," : "") + std::string("{\"name\": \"bone") + std::to_string(b) +
                "\", \"parent\": \"bone0\", \"x\": 1.5, \"y\": 2.5, \"z\": " + std::to_string(b) +
                ", \"kX\": 0.1, \"kY\": 0.2, \"cX\": 1, \"cY\": 1, \"display_data\": [{\"displayType\": 0, "
                "\"name\": \"part" +
                std::to_string(b) +
                ".png\", \"skin_data\": [{\"x\": 1, \"y\": 2, \"cX\": 1, \"cY\": 1, \"kX\": 0, "
                "\"kY\": 0}]}]}";
    }
    json += "]}], \"animation_data\": [{\"name\": \"" + name + "\", \"mov_data\": [";
    for (int m = 0; m < kBenchArmatureMovements; ++m)
    {
        json += (m ? "," : "") + std::string("{\"name\": \"move") + std::to_string(m) +
                "\", \"dr\": 60, \"lp\": true, \"to\": 6, \"drTW\": 60, \"twE\": 0, \"sc\": 1, "
                "\"mov_bone_data\": [";
        for (int b = 0; b < kBenchArmatureBones; ++b)
        {
            json += (b ? "," : "") + std::string("{\"name\": \"bone") + std::to_string(b) +
                    "\", \"dl\": 0, \"frame_data\": [";
            // Frame indices go up by 2, from 0 to 58, and stay inside the movement's "dr" of 60.
            for (int f = 0; f < kBenchArmatureFrames; ++f)
                json +=
                    (f ? "," : "") + std::string("{\"fi\": ") + std::to_string(f * 2) +
                    ", \"x\": 0.5, \"y\": -0.5, \"kX\": 0.01, \"kY\": 0.02, \"cX\": 1, \"cY\": 1, \"dI\": 0, "
                    "\"twE\": 0, \"tweenFrame\": true, \"color\": {\"a\": 255, \"r\": 200, \"g\": 100, "
                    "\"b\": 50}}";
            json += "]}";
        }
        json += "]}";
    }
    json += "]}], \"texture_data\": [";
    for (int b = 0; b < kBenchArmatureBones; ++b)
        json += (b ? "," : "") + std::string("{\"name\": \"part") + std::to_string(b) +
                "\", \"width\": 32, \"height\": 32, \"pX\": 0.5, \"pY\": 0.5}";
    return json + "]}";
}

// The same configuration as the tool's XML: bone0 is every other bone's parent, so each of their
// frames is re-expressed against bone0's frame.
std::string benchArmatureXml(const std::string& name)
{
    // Written to describe the same data in the other format's terms, so some values look
    // different: the pivot is 16 of a width of 32 here and 0.5 in the JSON.
    std::string xml =
        "<skeleton name=\"" + name + "\" version=\"1.8\"><armatures><armature name=\"" + name + "\">";
    for (int b = 0; b < kBenchArmatureBones; ++b)
        xml += "<b name=\"bone" + std::to_string(b) + "\"" + (b ? " parent=\"bone0\"" : "") + " z=\"" +
               std::to_string(b) + "\"><d name=\"part" + std::to_string(b) + ".png\"/></b>";
    xml += "</armature></armatures><animations><animation name=\"" + name + "\">";
    for (int m = 0; m < kBenchArmatureMovements; ++m)
    {
        xml +=
            "<mov name=\"move" + std::to_string(m) + "\" dr=\"60\" to=\"6\" drTW=\"60\" lp=\"1\" twE=\"0\">";
        for (int b = 0; b < kBenchArmatureBones; ++b)
        {
            xml += "<b name=\"bone" + std::to_string(b) + "\" sc=\"1\" dl=\"0\">";
            // Frames carry a length and no index: 30 frames with a "dr" of 2 add up to the
            // movement's 60.
            for (int f = 0; f < kBenchArmatureFrames; ++f)
                xml += "<f x=\"0.5\" y=\"-0.5\" kX=\"0.6\" kY=\"1.2\" cX=\"1\" cY=\"1\" dr=\"2\" dI=\"0\" "
                       "twE=\"0\"><colorTransform a=\"100\" r=\"78\" g=\"39\" b=\"20\" aM=\"0\"/></f>";
            xml += "</b>";
        }
        xml += "</mov>";
    }
    xml += "</animation></animations><TextureAtlas>";
    for (int b = 0; b < kBenchArmatureBones; ++b)
        xml += "<SubTexture name=\"part" + std::to_string(b) +
               "\" width=\"32\" height=\"32\" pX=\"16\" pY=\"16\"/>";
    return xml + "</TextureAtlas></skeleton>";
}

// The JSON configuration in the binary form, as the tests' writer makes it; empty when Python or
// the writer cannot be run.
std::string benchArmatureBinary(const std::string& json)
{
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/bench_armature_csb_XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return {};
    const std::string in = std::string(folder) + "/hero.json";
    const std::string out = std::string(folder) + "/hero.csb";
    // The temporary stream closes at the end of the statement, so the text is complete on disk
    // before Python opens it.
    std::ofstream(in, std::ios::binary) << json;
    const std::string command = "python3 '" VORN_SOURCE_DIR "/tests/fixtures/studio/axon_writer.py' '" + in +
                                "' '" + out + "' --zlib 6";
    // An empty result is the failure signal; the caller sees a file no longer than the header and
    // skips.
    if (std::system(command.c_str()) != 0)
        return {};
    std::ifstream file(out, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    // The bytes are already in memory. The folder goes last, because it can be removed only when
    // it is empty.
    std::remove(in.c_str());
    std::remove(out.c_str());
    std::remove(folder);
    return bytes.str();
}

// Copies four bytes in the machine's own byte order; memcpy makes the read valid at an unaligned
// offset. The caller must make sure that at + 4 lies within the file.
uint32_t benchHeaderField(const std::string& file, size_t at)
{
    uint32_t value = 0;
    std::memcpy(&value, file.data() + at, sizeof(value));
    return value;
}

// Measures the full decode or, with `decode` false, the parser alone on the same text; the
// difference between the two is the cost of building the records.
void BM_ArmatureDecode(benchmark::State& state, bool decode)
{
    const std::string json = benchArmatureJson("hero");
    // Its address in a _DataInfo marks the decode as part of an asynchronous load; the one object
    // serves all the runs.
    axstudio::DataReaderHelper::_LoadRequest request;
    // One untimed run first: a fresh process pays for its first pages, which would otherwise
    // fall on whichever benchmark of the program runs first.
    const auto once = [&]
    {
        if (decode)
        {
            // As on the worker: the records wait in the file's result.
            axstudio::DataReaderHelper::_DataInfo dataInfo;
            dataInfo.asyncRequest = &request;
            axstudio::DataReaderHelper::decodeFromJson(json.data(), json.size(), &dataInfo);
            benchmark::DoNotOptimize(dataInfo.decoded.size());
            // Each decoded record comes with a reference that nobody else takes over here, so
            // without the release every run would leave a whole configuration in memory.
            for (auto& record : dataInfo.decoded)
                record.data->release();
        }
        else
        {
            // A new document for every run, so the parser's allocations are part of the time, as
            // the records' are in the decode.
            rapidjson::Document document;
            // The iterative flag keeps the parser's state on its own stack in place of recursive
            // calls.
            document.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
            benchmark::DoNotOptimize(document.IsObject());
        }
    };
    once();
    for (auto _ : state)
        once();
    // Both variants count the bytes of the text, so their throughputs can be compared directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * json.size()));
}

// Follows the JSON benchmark step for step, with one untimed run before the loop.
void BM_ArmatureDecodeXml(benchmark::State& state, bool decode)
{
    const std::string xml = benchArmatureXml("hero");
    axstudio::DataReaderHelper::_LoadRequest request;
    const auto once = [&]
    {
        if (decode)
        {
            axstudio::DataReaderHelper::_DataInfo dataInfo;
            dataInfo.asyncRequest = &request;
            axstudio::DataReaderHelper::decodeFromXml(xml.data(), xml.size(), &dataInfo);
            benchmark::DoNotOptimize(dataInfo.decoded.size());
            for (auto& record : dataInfo.decoded)
                record.data->release();
        }
        else
        {
            pugi::xml_document document;
            // load_buffer parses a copy and leaves the source as it is, so every run gets the same
            // text; the copy is part of the baseline's time.
            benchmark::DoNotOptimize(document.load_buffer(xml.data(), xml.size()).status);
        }
    };
    once();
    for (auto _ : state)
        once();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}

void BM_ArmatureDecodeBinary(benchmark::State& state, bool decode)
{
    // Static, so the Python writer runs once for all the benchmarks and repeated calls that use
    // it. A failed attempt leaves an empty string, and they are then all skipped.
    static const std::string file = benchArmatureBinary(benchArmatureJson("hero"));
    constexpr size_t kHeader = 88;
    // Also protects the steps below: the field read at 64 ends at byte 68, and the body begins at
    // 88.
    if (file.size() <= kHeader)
    {
        state.SkipWithError("can't write the binary configuration with python3");
        return;
    }
    // The header's field at 64 is used as the length of the body after decompression.
    const uLongf bodySize = benchHeaderField(file, 64);
    // Allocated once outside the runs, so the baseline times zlib and not the allocation. The
    // decode doesn't use it.
    std::vector<unsigned char> body(bodySize);
    axstudio::DataReaderHelper::_LoadRequest request;
    const auto once = [&]
    {
        if (decode)
        {
            axstudio::DataReaderHelper::_DataInfo dataInfo;
            dataInfo.asyncRequest = &request;
            axstudio::DataReaderHelper::decodeFromBinary(file.data(), file.size(), &dataInfo);
            benchmark::DoNotOptimize(dataInfo.decoded.size());
            for (auto& record : dataInfo.decoded)
                record.data->release();
        }
        else
        {
            // uncompress takes the buffer's capacity here and overwrites it with the length
            // produced, so it is set anew for every run.
            uLongf size = bodySize;
            benchmark::DoNotOptimize(uncompress(body.data(), &size,
                                                reinterpret_cast<const Bytef*>(file.data() + kHeader),
                                                file.size() - kHeader));
        }
    };
    once();
    for (auto _ : state)
        once();
    // These are bytes of the compressed file, so the rate can't be set against those of the JSON
    // and XML benchmarks; compare the times instead.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

// Writes the files on the first call and returns the same paths afterwards. A file that can't be
// opened is left out of the list, which the caller detects by the count.
std::vector<std::string> benchArmatureFiles()
{
    static std::vector<std::string> files;
    if (files.empty())
    {
        char folder[] = "/tmp/bench_armature_XXXXXX";
        if (mkdtemp(folder) == nullptr)
            return files;
        for (int i = 0; i < kBenchArmatureFiles; ++i)
        {
            const std::string path = std::string(folder) + "/hero" + std::to_string(i) + ".json";
            // The name inside matches the file's, hero0 to hero19, so each file brings its own
            // armature and animation.
            const std::string json = benchArmatureJson("hero" + std::to_string(i));
            if (FILE* out = std::fopen(path.c_str(), "wb"))
            {
                std::fwrite(json.data(), 1, json.size(), out);
                std::fclose(out);
                files.push_back(path);
            }
        }
    }
    return files;
}

// Receives the loader's progress. It derives from ax::Object because the selector type is a
// pointer to a member of that class.
class BenchArmatureTarget : public ax::Object
{
public:
    // Reports below 1 leave the flag false, so the waiting loop goes on until the load is
    // complete.
    void onProgress(float progress) { done = progress >= 1.0f; }
    bool done = false;
};

// Each iteration is one whole load, or one idle stretch, but reports only its slowest scheduler
// step as its time.
void BM_ArmatureFrame(benchmark::State& state, bool loading)
{
    const std::vector<std::string> files = benchArmatureFiles();
    if (files.size() != static_cast<size_t>(kBenchArmatureFiles))
    {
        state.SkipWithError("can't write the configurations to /tmp");
        return;
    }
    using Clock = std::chrono::steady_clock;
    ax::Scheduler* scheduler = ax::Director::getInstance()->getScheduler();
    auto* manager = axstudio::ArmatureDataManager::getInstance();
    auto* target = new BenchArmatureTarget();
    // The cast to a base class member pointer is valid because the selector is only used with
    // `target`, which is a BenchArmatureTarget.
    const auto selector = static_cast<ax::Selector>(&BenchArmatureTarget::onProgress);
    // The idle run steps as many frames as the last loading run needed.
    static int framesOfLoad = 200;
    // Summed over all iterations and turned into a mean at the end.
    double queueSeconds = 0;
    for (auto _ : state)
    {
        double worst = 0;
        int frames = 0;
        if (loading)
        {
            // Reset before queueing; the flag left from the previous iteration would end the
            // waiting loop at once.
            target->done = false;
            const auto queued = Clock::now();
            for (const std::string& path : files)
                manager->addArmatureFileInfoAsync(path, target, selector);
            queueSeconds += std::chrono::duration<double>(Clock::now() - queued).count();
            // Steps run back to back with no pause between them, so the number of frames depends
            // on how fast the loading goes.
            while (!target->done)
            {
                const auto start = Clock::now();
                scheduler->update(1.0f / 60);
                worst = std::max(worst, std::chrono::duration<double>(Clock::now() - start).count());
                ++frames;
            }
            // The worst of many samples tends to be higher than the worst of few, so the idle run
            // gets this count. If it runs without a loading run before it, it uses 200.
            framesOfLoad = frames;
            // The configurations are taken out again, so the next iteration starts from the same
            // state and loads all 20 anew.
            for (const std::string& path : files)
                manager->removeArmatureFileInfo(path);
        }
        else
        {
            for (frames = 0; frames < framesOfLoad; ++frames)
            {
                const auto start = Clock::now();
                scheduler->update(1.0f / 60);
                worst = std::max(worst, std::chrono::duration<double>(Clock::now() - start).count());
            }
        }
        // Replaces the measured time of the iteration, which works together with UseManualTime in
        // the registration.
        state.SetIterationTime(worst);
        state.counters["frames"] = frames;
    }
    // The mean per iteration: 0.5 s summed over 5 iterations gives 100 ms. The idle run queues
    // nothing and reports 0.
    state.counters["queue_ms"] = loading ? queueSeconds * 1000 / static_cast<double>(state.iterations()) : 0;
    // The manager goes before the target whose selector it was given; the pool is cleared last,
    // for the autoreleased objects of the loads.
    axstudio::ArmatureDataManager::destroyInstance();
    target->release();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

BENCHMARK_CAPTURE(BM_ArmatureDecode, decode, true)
    ->Name("decode/decodeFromJson")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ArmatureDecode, parse, false)->Name("decode/baseline")->Unit(benchmark::kMillisecond);
// The same measurement as decode_binary/decodeFromBinary, registered a second time under "decode"
// so that it stands beside the JSON baseline.
BENCHMARK_CAPTURE(BM_ArmatureDecodeBinary, decode_json_baseline, true)
    ->Name("decode/decodeFromBinary")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ArmatureDecodeXml, decode, true)
    ->Name("decode_xml/decodeFromXml")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ArmatureDecodeXml, parse, false)
    ->Name("decode_xml/baseline")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ArmatureDecodeBinary, decode, true)
    ->Name("decode_binary/decodeFromBinary")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ArmatureDecodeBinary, uncompress, false)
    ->Name("decode_binary/baseline")
    ->Unit(benchmark::kMillisecond);
// The count is fixed because the reported time is a small part of the real one: left to reach its
// minimum time on those values, the library would repeat the load of 20 files far more often.
BENCHMARK_CAPTURE(BM_ArmatureFrame, loading, true)
    ->Name("frame/loading_20")
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMicrosecond);
// Registered after the loading run, from which it takes its number of frames.
BENCHMARK_CAPTURE(BM_ArmatureFrame, idle, false)
    ->Name("frame/baseline")
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
