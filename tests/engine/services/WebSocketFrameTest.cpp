/*
 * Checks the WebSocket frame builder and parser against literal frames, frames made by npm ws
 * through node, and lengths at the edge of what the framing allows. Frames are built into exactly
 * sized strings, then fed to a collector whose callbacks turn the parser's header, payload and end
 * events into a list the tests can compare. A shared byte formula lets C++ and the node scripts
 * produce the same payloads without exchanging them. The ws tests need node and the npm packages
 * in the build tree, and pass data through files in a temporary directory.
 */
#include "platform/websocketframe/WebSocketFrame.h"

#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using ax::WebSocketFrameParser;

namespace
{

// Takes ints so that values such as 0x81 can be listed without a cast; in a braced list of char
// they would be a narrowing error where char is signed. Zero bytes are kept, since nothing here
// treats the result as a C string.
std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

// Payload bytes that node computes the same way.
std::string pattern(size_t length)
{
    std::string out(length, '\0');
    // The node scripts repeat this formula, so a change here must be made there too. Index 0 gives
    // 3, index 1 gives 10, and index 37 gives 262, which the mask cuts to 6. As 7 is odd, the
    // values repeat only after 256 bytes, so a shifted or dropped byte shows up.
    for (size_t i = 0; i < length; ++i)
        out[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return out;
}

std::string build(uint32_t flags, const std::string& payload, const uint8_t mask[4])
{
    // The buffer has to be sized before the build, which writes through a bare pointer. Comparing
    // the written count afterwards ties the two functions' idea of the header size together.
    std::string out(static_cast<size_t>(ax::websocketFrameSize(flags, payload.size())), '\0');
    const size_t written = ax::websocketBuildFrame(out.data(), flags, mask, payload.data(), payload.size());
    EXPECT_EQ(written, out.size());
    return out;
}

// The length is what the header declares and the payload is what has arrived, so the two differ
// while a frame is incomplete.
struct ParsedFrame
{
    uint32_t opcode = 0;
    bool final = false;
    bool masked = false;
    uint64_t length = 0;
    std::string payload;
    bool ended = false;
};

// Collects frames, unmasking the payload with the running offset as it arrives.
struct FrameCollector
{
    std::vector<ParsedFrame> frames;
    WebSocketFrameParser parser;
    WebSocketFrameParser::Callbacks callbacks;

    // The callbacks capture nothing and find their collector through the parser's user pointer,
    // set by init below. A copied or moved collector would hold a parser that still points at the
    // old object, so keep it where it was built.
    FrameCollector()
    {
        callbacks.onFrameHeader = [](WebSocketFrameParser& p)
        {
            auto* self = static_cast<FrameCollector*>(p.user);
            ParsedFrame frame;
            frame.opcode = p.opcode();
            frame.final = p.isFinal();
            frame.masked = p.isMasked();
            frame.length = p.payloadLength();
            self->frames.push_back(frame);
            // Zero lets the parser go on; a nonzero result stops it, as the last test shows.
            return 0;
        };
        callbacks.onFramePayload = [](WebSocketFrameParser& p, char* data, size_t length)
        {
            // Unmasking happens in place, so it must come before the append. The offset picks the
            // mask byte: a piece starting at payload offset 5 begins with mask byte 1, because 5 %
            // 4 is 1.
            if (p.isMasked())
                ax::websocketUnmask(data, length, p.maskKey(), p.payloadOffset());
            // Relies on the header callback having pushed the frame first. It appends because one
            // payload may come in several pieces.
            static_cast<FrameCollector*>(p.user)->frames.back().payload.append(data, length);
            return 0;
        };
        callbacks.onFrameEnd = [](WebSocketFrameParser& p)
        {
            static_cast<FrameCollector*>(p.user)->frames.back().ended = true;
            return 0;
        };
        parser.init(&callbacks, this);
    }

    // Takes the chunk by value because unmasking overwrites the buffer; the caller's string stays
    // as it was.
    size_t feed(std::string chunk) { return parser.execute(chunk.data(), chunk.size()); }
};

} // namespace

// The example frames of RFC 6455 section 5.7, built and parsed byte for byte.
TEST(WebSocketFrameTest, RfcExampleFrames)
{
    const uint8_t mask[4] = {0x37, 0xfa, 0x21, 0x3d};
    const uint8_t none[4] = {0, 0, 0, 0};
    struct Case
    {
        std::string name;
        uint32_t flags;
        std::string payload;
        std::string frame;
    };
    const std::string hello = "Hello";
    // The first byte joins the final bit 0x80 and the opcode; the second joins the mask bit 0x80
    // and the length, so 0x85 is masked with 5 bytes. A second byte of 0x7e announces a 16-bit
    // length and 0x7f a 64-bit one, both big-endian. In the masked text 'H' is 0x48 ^ 0x37 = 0x7f,
    // and the fifth byte wraps to the first mask byte: 0x6f ^ 0x37 = 0x58.
    const std::vector<Case> cases = {
        {"unmasked text", ax::kWsOpText | ax::kWsFin, hello, bytes({0x81, 0x05}) + hello},
        {"masked text", ax::kWsOpText | ax::kWsFin | ax::kWsMasked, hello,
         bytes({0x81, 0x85, 0x37, 0xfa, 0x21, 0x3d, 0x7f, 0x9f, 0x4d, 0x51, 0x58})},
        {"first fragment", ax::kWsOpText, "Hel", bytes({0x01, 0x03}) + "Hel"},
        {"last fragment", ax::kWsOpContinuation | ax::kWsFin, "lo", bytes({0x80, 0x02}) + "lo"},
        {"unmasked ping", ax::kWsOpPing | ax::kWsFin, hello, bytes({0x89, 0x05}) + hello},
        {"masked pong", ax::kWsOpPong | ax::kWsFin | ax::kWsMasked, hello,
         bytes({0x8a, 0x85, 0x37, 0xfa, 0x21, 0x3d, 0x7f, 0x9f, 0x4d, 0x51, 0x58})},
        {"256 bytes binary", ax::kWsOpBinary | ax::kWsFin, pattern(256),
         bytes({0x82, 0x7e, 0x01, 0x00}) + pattern(256)},
        {"64 KiB binary", ax::kWsOpBinary | ax::kWsFin, pattern(65536),
         bytes({0x82, 0x7f, 0, 0, 0, 0, 0, 1, 0, 0}) + pattern(65536)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(build(c.flags, c.payload, (c.flags & ax::kWsMasked) != 0 ? mask : none), c.frame);
        FrameCollector collector;
        EXPECT_EQ(collector.feed(c.frame), c.frame.size());
        ASSERT_EQ(collector.frames.size(), 1u);
        const ParsedFrame& f = collector.frames[0];
        EXPECT_EQ(f.opcode, c.flags & ax::kWsOpcodeBits);
        EXPECT_EQ(f.final, (c.flags & ax::kWsFin) != 0);
        EXPECT_EQ(f.masked, (c.flags & ax::kWsMasked) != 0);
        EXPECT_EQ(f.length, c.payload.size());
        EXPECT_EQ(f.payload, c.payload);
        EXPECT_TRUE(f.ended);
    }
}

namespace
{

std::string nodeModules()
{
    return std::string(VORN_FIXTURES_DIR) + "/../../build/npm/node_modules";
}

// Runs a node script with the npm test packages on its path.
vorn::test::CommandResult runNode(const std::string& script)
{
    // Standard error is folded into the output, so a failed assertion on the status can print
    // node's own message.
    return vorn::test::runCommand("NODE_PATH=" + vorn::test::shellQuote(nodeModules()) + " node -e " +
                                  vorn::test::shellQuote(script) + " 2>&1");
}

} // namespace

// Our masked frames equal the frames of npm ws's sender given the same mask.
TEST(WebSocketFrameTest, MaskedFramesEqualThoseOfWs)
{
    vorn::test::TempDir dir;
    // These sit on both sides of each change in header size: 125 is the last length held in the
    // second byte, 126 the first with 16 bits, 65535 the last of those and 65536 the first with 64
    // bits.
    const std::vector<size_t> lengths = {0, 1, 125, 126, 65535, 65536};
    std::string list;
    for (size_t n : lengths)
        list += (list.empty() ? "" : ",") + std::to_string(n);
    const auto made =
        runNode("const { Sender } = require('ws'); const fs = require('fs');\n"
                "for (const n of [" +
                list +
                "]) {\n"
                "  const data = Buffer.alloc(n); for (let i = 0; i < n; i++) data[i] = (i * 7 + 3) & 255;\n"
                "  const parts = Sender.frame(data, { fin: true, opcode: 2, mask: true, readOnly: false,\n"
                "    maskBuffer: Buffer.alloc(4), generateMask: (m) => m.set([0x37, 0xfa, 0x21, 0x3d]) });\n"
                "  fs.writeFileSync('" +
                dir.path() + "' + n + '.bin', Buffer.concat(parts));\n}\n");
    ASSERT_EQ(made.status, 0) << made.output;
    const uint8_t mask[4] = {0x37, 0xfa, 0x21, 0x3d};
    for (size_t n : lengths)
    {
        SCOPED_TRACE(n);
        const std::string theirs = vorn::test::TempDir::read(dir.file(std::to_string(n) + ".bin"));
        EXPECT_EQ(build(ax::kWsOpBinary | ax::kWsFin | ax::kWsMasked, pattern(n), mask), theirs);
        EXPECT_EQ(ax::websocketFrameSize(ax::kWsOpBinary | ax::kWsFin | ax::kWsMasked, n), theirs.size());
    }
}

// A stream of ws-made server frames parses the same wherever the chunks are cut.
TEST(WebSocketFrameTest, WsFramesSplitAtEveryByte)
{
    vorn::test::TempDir dir;
    // The ping lies between the two fragments of a text, and the pong is empty.
    const auto made = runNode(
        "const { Sender } = require('ws'); const fs = require('fs');\n"
        "const f = (data, opcode, fin) => Buffer.concat(Sender.frame(Buffer.from(data), { fin, opcode, mask: "
        "false "
        "}));\n"
        "const big = Buffer.alloc(300); for (let i = 0; i < 300; i++) big[i] = (i * 7 + 3) & 255;\n"
        "fs.writeFileSync('" +
        dir.path() +
        "stream.bin', Buffer.concat([f('Hel', 1, false), f('ping!', 9, true), f('lo', 0, true),\n"
        "  f(big, 2, true), f('', 10, true), f(Buffer.from([0x03, 0xe8, 0x62, 0x79, 0x65]), 8, true)]));\n");
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string stream = vorn::test::TempDir::read(dir.file("stream.bin"));
    struct Expected
    {
        uint32_t opcode;
        bool final;
        std::string payload;
    };
    const std::vector<Expected> expected = {
        {1, false, "Hel"},       {9, true, "ping!"}, {0, true, "lo"},
        {2, true, pattern(300)}, {10, true, ""},     {8, true, bytes({0x03, 0xe8}) + "bye"},
    };
    // A failed ASSERT inside this lambda leaves the lambda, not the test, so the remaining cuts
    // still run.
    auto check = [&](const FrameCollector& collector)
    {
        ASSERT_EQ(collector.frames.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(collector.frames[i].opcode, expected[i].opcode);
            EXPECT_EQ(collector.frames[i].final, expected[i].final);
            EXPECT_FALSE(collector.frames[i].masked);
            EXPECT_EQ(collector.frames[i].payload, expected[i].payload);
            EXPECT_TRUE(collector.frames[i].ended);
        }
    };
    // The bounds are inclusive, so the first and last rounds also feed an empty chunk, which must
    // consume nothing and disturb nothing.
    for (size_t cut = 0; cut <= stream.size(); ++cut)
    {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        FrameCollector collector;
        EXPECT_EQ(collector.feed(stream.substr(0, cut)), cut);
        EXPECT_EQ(collector.feed(stream.substr(cut)), stream.size() - cut);
        check(collector);
    }
    FrameCollector byByte;
    for (char c : stream)
        byByte.feed(std::string(1, c));
    check(byByte);

    // A masked frame fed a byte at a time unmasks with the running offset.
    const uint8_t mask[4] = {0x01, 0x80, 0xff, 0x3c};
    // With one byte per call, a parser that restarted the offset would apply mask byte 0
    // throughout and fail from the second byte on.
    const std::string masked = build(ax::kWsOpText | ax::kWsFin | ax::kWsMasked, pattern(301), mask);
    FrameCollector maskedByByte;
    for (char c : masked)
        maskedByByte.feed(std::string(1, c));
    ASSERT_EQ(maskedByByte.frames.size(), 1u);
    EXPECT_EQ(maskedByByte.frames[0].payload, pattern(301));
}

// Lengths the framing forbids, and callbacks that stop the parser.
TEST(WebSocketFrameTest, ForbiddenLengthAndStoppedCallbacks)
{
    FrameCollector huge;
    // The header takes 2 + 8 = 10 of these 11 bytes. The length is refused once it is complete and
    // before the header callback, so 'x' stays unread and no frame is recorded.
    const std::string top = bytes({0x82, 0x7f, 0x80, 0, 0, 0, 0, 0, 0, 1, 'x'});
    EXPECT_EQ(huge.feed(top), 10u);
    EXPECT_EQ(huge.parser.error(), WebSocketFrameParser::Error::LengthTooLarge);
    EXPECT_TRUE(huge.frames.empty());
    // It stays in error: nothing more is read.
    EXPECT_EQ(huge.feed(bytes({0x81, 0x01, 'a'})), 0u);

    // The largest allowed length is reported as it is, without wrapping.
    FrameCollector largest;
    EXPECT_EQ(largest.feed(bytes({0x82, 0x7f, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 'x', 'y'})),
              12u);
    ASSERT_EQ(largest.frames.size(), 1u);
    EXPECT_EQ(largest.frames[0].length, 0x7fffffffffffffffull);
    EXPECT_EQ(largest.frames[0].payload, "xy");
    // Just two of the declared bytes were fed, so the frame is still open.
    EXPECT_FALSE(largest.frames[0].ended);

    WebSocketFrameParser parser;
    WebSocketFrameParser::Callbacks stop;
    stop.onFrameHeader = [](WebSocketFrameParser&) { return 1; };
    parser.init(&stop, nullptr);
    std::string two = bytes({0x81, 0x01, 'a', 0x81, 0x01, 'b'});
    // The callback stops the parser after the first 2-byte header: 'a' and the second frame are
    // not consumed.
    EXPECT_EQ(parser.execute(two.data(), two.size()), 2u);
    EXPECT_EQ(parser.error(), WebSocketFrameParser::Error::Stopped);
}
