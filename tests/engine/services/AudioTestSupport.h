#pragma once

#include "engine/services/AudioDecoder.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vorn::test
{

// Runs a tool that makes or reads a fixture; its failure fails the test with the command.
inline std::string runTool(const std::string& command)
{
    const CommandResult result = runCommand(command);
    EXPECT_EQ(result.status, 0) << command << "\n" << result.output;
    return result.output;
}

// Every frame the decoder gives, read in steps of the given frames.
inline std::string decodeAll(ax::AudioDecoder& decoder, uint32_t step = 4096)
{
    std::string out;
    std::vector<char> buffer(decoder.bytesForFrames(step) + 16);
    for (;;)
    {
        const uint32_t got = decoder.read(step, buffer.data());
        if (got == 0)
            break;
        out.append(buffer.data(), decoder.bytesForFrames(got));
    }
    return out;
}

// Decoded frames as sox counts them (samples per channel).
inline int64_t soxFrames(const std::string& path)
{
    return std::stoll(runTool("sox --i -s " + shellQuote(path)));
}

// ffmpeg's decode of a file as interleaved signed 16-bit samples.
inline std::string ffmpegS16(const std::string& path)
{
    return runTool("ffmpeg -v error -i " + shellQuote(path) + " -f s16le -");
}

inline std::vector<int16_t> asSamples(const std::string& bytes)
{
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The largest difference between two sample runs of the same length (over the shorter).
inline int maxSampleDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t from = 0)
{
    int worst = 0;
    for (size_t i = from; i < a.size() && i < b.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

} // namespace vorn::test
