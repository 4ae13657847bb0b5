#include "tests/game/net/NetTestSupport.h"

#include <cstring>

namespace vorn::test::net
{
namespace
{

std::string frameBytes(uint32_t magic, uint32_t length, uint16_t kind, uint16_t param, uint16_t headLength,
                       const std::string& body)
{
    std::string out(16, '\0');
    auto put = [&](size_t at, uint32_t value, int width)
    {
        for (int i = 0; i < width; ++i)
            out[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(0, magic, 4);
    put(4, length, 4);
    put(8, kind, 2);
    put(10, param, 2);
    put(12, headLength, 2);
    return out + body;
}

class GameNetFrameTest : public GameNetFixture
{
protected:
    bool feed(VKSocketTCP* connection, const std::string& bytes)
    {
        return connection->ParseReceived(reinterpret_cast<const uint8_t*>(bytes.data()),
                                         static_cast<int32_t>(bytes.size()));
    }
};

// The receiver's cutting rules on an idle connection, fed directly: received bodies stay
// masked until this side has queued a frame.
TEST_F(GameNetFrameTest, CuttingRules)
{
    const std::string body1 = "HHHbody-one";
    const std::string body2 = "HHbody-two!";
    const std::string frame1 = frameBytes(VKSocketTCP::kMagic, 11, 3, 77, 3, body1);
    const std::string frame2 = frameBytes(VKSocketTCP::kMagic, 11, 3, 77, 2, body2);

    struct Case
    {
        const char* name;
        std::vector<std::string> reads;
        std::vector<std::string> events;
        bool result;
    };
    std::vector<std::string> byteByByte;
    for (char c : frame1)
        byteByByte.emplace_back(1, c);
    const std::vector<Case> cases = {
        {"two frames in one read", {frame1 + frame2}, {"message 3 8", "message 2 9"}, true},
        {"one frame over three reads",
         {frame1.substr(0, 5), frame1.substr(5, 15), frame1.substr(20)},
         {"message 3 8"},
         true},
        {"every byte a read", byteByByte, {"message 3 8"}, true},
        {"a heartbeat answer and a dropped control frame",
         {frameBytes(VKSocketTCP::kMagic, 0, 1, 0, 0, "") + frameBytes(VKSocketTCP::kMagic, 0, 2, 7, 0, "")},
         {},
         true},
        {"bad magic at the second boundary",
         {frame1 + std::string("\xB8", 1) + frame2.substr(1)},
         {"message 3 8"},
         false},
        {"a header claiming 0xFFFFFFFF bytes",
         {frameBytes(VKSocketTCP::kMagic, 0xFFFFFFFFu, 3, 1, 4, "")},
         {},
         false},
        {"a body over 40948 bytes", {frameBytes(VKSocketTCP::kMagic, 40949, 3, 1, 4, "")}, {}, false},
        {"a head longer than its body", {frameBytes(VKSocketTCP::kMagic, 4, 3, 1, 5, "abcd")}, {}, false},
    };
    for (const Case& c : cases)
    {
        EventRecorder recorder;
        VKSocketTCP* connection = makeConnection(recorder);
        bool result = true;
        for (const std::string& read : c.reads)
            result = result && feed(connection, read);
        EXPECT_EQ(result, c.result) << c.name;
        VKSocketManager::GetInstance()->Update(0.0f);
        EXPECT_EQ(recorder.events, c.events) << c.name;
        if (!recorder.bodies.empty())
        {
            EXPECT_EQ(recorder.bodies[0], body1) << c.name; // left masked: nothing was sent
        }
        // Nothing of a refused frame was awaited: the buffer kept its size.
        EXPECT_NE(connection->PrintInfo().find("bufferSize = 16384,"), std::string::npos) << c.name;
    }
}

TEST_F(GameNetFrameTest, BadMagicWritesBothLines)
{
    EventRecorder recorder;
    VKSocketTCP* connection = makeConnection(recorder);
    EXPECT_FALSE(feed(connection, std::string("old!\0\x01\x02\x03", 8) + std::string(8, 'z')));
    const std::string log = fileLog();
    EXPECT_NE(log.find("error error error error old proto=old!\n"), std::string::npos) << log;
    EXPECT_NE(log.find("package verison error"), std::string::npos) << log;
}

TEST_F(GameNetFrameTest, LengthRefusalNamesTheLength)
{
    EventRecorder recorder;
    VKSocketTCP* connection = makeConnection(recorder);
    EXPECT_FALSE(feed(connection, frameBytes(VKSocketTCP::kMagic, 0xFFFFFFFFu, 3, 1, 4, "")));
    EXPECT_TRUE(capture.contains("VKSocketTCP::ParseReceived: a frame header claims 4294967295 body bytes"));
}

// Whatever arrives ends in a result, never past a buffer.
TEST_F(GameNetFrameTest, ArbitraryBytesNeverOverrun)
{
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    EventRecorder recorder;
    VKSocketTCP* connection = makeConnection(recorder);
    for (int round = 0; round < 200; ++round)
    {
        connection->Reset();
        recorder.events.clear();
        recorder.bodies.clear();
        std::string bytes;
        const int frames = static_cast<int>(next() % 4);
        for (int f = 0; f < frames; ++f)
        {
            const uint32_t length = next() % 64;
            std::string body(length, '\0');
            for (char& c : body)
                c = static_cast<char>(next());
            bytes += frameBytes(VKSocketTCP::kMagic, length, static_cast<uint16_t>(next() % 5),
                                static_cast<uint16_t>(next()), static_cast<uint16_t>(next() % 80), body);
        }
        for (uint32_t i = next() % 40; i > 0; --i)
            bytes += static_cast<char>(next());
        size_t at = 0;
        while (at < bytes.size())
        {
            const size_t n = std::min<size_t>(bytes.size() - at, 1 + next() % 30);
            if (!feed(connection, bytes.substr(at, n)))
                break;
            at += n;
        }
        for (int i = 0; i < 4; ++i)
            VKSocketManager::GetInstance()->Update(0.0f);
        for (size_t i = 0; i < recorder.events.size(); ++i)
            EXPECT_LE(recorder.bodies[i].size(), 63u);
    }
}

} // namespace
} // namespace vorn::test::net
