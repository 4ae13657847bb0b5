/*
 * Checks that reading a JSON text either fills a document or reports one kind of failure with an
 * exact reason, and that writing refuses what JSON cannot say or what a byte bound leaves no room
 * for. Reading runs over a table of texts, then again in a child process whose address space is
 * capped, so that memory really runs out. The bounded writers are measured against the plain
 * writer's output for the same document, so the sizes at the edge are computed, not written down.
 */
#include "engine/base/JsonReader.h"
#include "engine/base/JsonBoundedWriter.h"

#include "tests/support/Command.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

namespace
{

using Failure = ax::JsonReadResult::Failure;

TEST(JsonReaderTest, ReadsAndRefusesOnATableOfTexts)
{
    // 200,000 bytes, far below the byte bound, so nesting alone is tested. A reader that called
    // itself once a level would need 100,000 stack frames here.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    struct Row
    {
        const char* what;
        std::string text;
        size_t maxBytes;
        Failure failure;
        const char* reason;
    };
    // Offsets count bytes from 0: in {"a": x} the x is byte 6. The NUL row gives its length of 4,
    // since a plain literal would end at the NUL and lose the stray brace behind it. {"a": 1} is 8
    // bytes, so it passes at a bound of 8 and fails at 7.
    const Row rows[] = {
        {"an object", R"({"a": [1, 2.5, "x", true, null]})", ax::kMaxJsonTextBytes, Failure::None,
         "no error"},
        {"nesting 100,000 deep", deep, ax::kMaxJsonTextBytes, Failure::None, "no error"},
        {"a bad value", R"({"a": x})", ax::kMaxJsonTextBytes, Failure::Syntax,
         "error 3 at offset 6 (Invalid value.)"},
        {"nothing", "", ax::kMaxJsonTextBytes, Failure::Syntax,
         "error 1 at offset 0 (The document is empty.)"},
        {"a NUL ends the text", std::string("{}\0{", 4), ax::kMaxJsonTextBytes, Failure::None, "no error"},
        {"past the caller's bound", R"({"a": 1})", 7, Failure::TooLarge,
         "8 bytes, more than the 7 a JSON text may have"},
        {"at the caller's bound", R"({"a": 1})", 8, Failure::None, "no error"},
        {"past the reader's bound", std::string(ax::kMaxJsonTextBytes + 1, ' '), ax::kMaxJsonTextBytes,
         Failure::TooLarge, "67108865 bytes, more than the 67108864 a JSON text may have"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        ax::JsonDocument document;
        // The document starts as an object, so finding null after a failed read shows that the
        // read cleared it.
        document.SetObject();
        const ax::JsonReadResult read = ax::readJson(document, row.text, row.maxBytes);
        EXPECT_EQ(read.failure, row.failure);
        EXPECT_EQ(read.reason(), row.reason);
        EXPECT_EQ(read.ok(), row.failure == Failure::None);
        if (!read.ok())
        {
            EXPECT_TRUE(document.IsNull()) << "a failed read leaves null";
        }
        // Checking must give the same verdict and the same words as reading, though it has no
        // document to fill.
        const ax::JsonReadResult checked = ax::checkJson(row.text, row.maxBytes);
        EXPECT_EQ(checked.failure, row.failure);
        EXPECT_EQ(checked.reason(), row.reason);
    }
}

// The child half of AnAllocationThatFailsIsAFailedRead.
TEST(JsonReaderChild, ThirtyMillionNumbersUnderACap)
{
    // In an ordinary run the variable is unset and the test skips, so the cap is not put on the
    // process that runs the other tests.
    if (!std::getenv("VORN_JSON_READER_CHILD"))
        GTEST_SKIP() << "runs in the child process of AnAllocationThatFailsIsAFailedRead";
    // 60 MB of "0,": 30 million values of 16 bytes, on the parser's stack and then in the array.
    std::string text = "[";
    for (int i = 0; i < 30000000; ++i)
        text += "0,";
    text += "0]";
    // A validator's stack holds four bytes a level.
    const std::string deep(120000000, '[');
    // Set after both texts are built, so that building them is not what fails. The cap is
    // 402,653,184 bytes; 30,000,001 values of 16 bytes need about 480 million.
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t(384) << 20));
    ax::JsonDocument document;
    const ax::JsonReadResult read = ax::readJson(document, text);
    EXPECT_EQ(read.failure, Failure::OutOfMemory);
    EXPECT_EQ(read.reason(), "out of memory");
    EXPECT_TRUE(document.IsNull());
    EXPECT_EQ(ax::checkJson(text).failure, Failure::None) << "checking builds nothing";
    // At 120,000,000 bytes this text is over kMaxJsonTextBytes, so its own size is passed as the
    // bound; otherwise it would be refused for its length. Four bytes a level again come to 480
    // million, and memory ends before the missing brackets are noticed.
    EXPECT_EQ(ax::checkJson(deep, deep.size()).failure, Failure::OutOfMemory);
    // The same document reads again once there is room.
    EXPECT_TRUE(ax::readJson(document, R"({"again": [1, 2]})").ok());
    EXPECT_EQ(document["again"].Size(), 2u);
}

TEST(JsonReaderTest, AnAllocationThatFailsIsAFailedRead)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the cap leaves";
#else
    const auto child = vorn::test::runSelf("VORN_JSON_READER_CHILD=1", "JsonReaderChild.*");
    EXPECT_EQ(child.status, 0) << child.output;
    // A skipped test also exits with 0, so the status alone does not prove that the child did its
    // work. The count of one passed test does.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

} // namespace

// A value JSON has no text for fails the write, plain or indented, wherever it sits; what
// JSON can say is written whole.
TEST(JsonReaderTest, AWriteFailsOnAValueTheWriterRefuses)
{
    for (const double bad :
         {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
        for (const bool pretty : {false, true})
        {
            ax::JsonDocument document;
            document.SetObject();
            document.AddMember("before", 1, document.GetAllocator());
            ax::JsonValue list(rapidjson::kArrayType);
            // The 2 and the earlier member are fine, so the bad value is met when part of the text
            // is already out. The write must still return nothing rather than that part.
            list.PushBack(2, document.GetAllocator()).PushBack(bad, document.GetAllocator());
            document.AddMember("list", list, document.GetAllocator());
            EXPECT_FALSE(ax::writeJson(document, pretty).has_value()) << bad << " " << pretty;
        }
    ax::JsonDocument document;
    document.SetObject();
    document.AddMember("big", 1e308, document.GetAllocator());
    // 1e308 is close to the largest double but finite, so it has a JSON text. A failed write would
    // show as "none" in the comparison.
    EXPECT_EQ(ax::writeJson(document).value_or("none"), "{\"big\":1e308}");
}

namespace
{

// The bounded writer at its edge: a text of exactly the bound is written whole, one byte less
// is refused; a stored text is indented when that fits, compact when only that fits.
TEST(JsonBoundedWriterTest, TextsOfExactlyTheBoundAndOneByteLess)
{
    // A lone number has no indentation to add, so its two forms are equally long. The string holds
    // a control character and a quote, which take more bytes escaped than in memory, and ten
    // nested arrays make the indented form much longer than the compact one.
    const char* texts[] = {
        "0",
        "\"a\\u0001\\\"\"",
        "{\"a\":[1,2,{\"b\":null}],\"c\":\"d\"}",
        "[[[[[[[[[[]]]]]]]]]]",
    };
    for (const char* text : texts)
    {
        SCOPED_TRACE(text);
        ax::JsonDocument document;
        ASSERT_TRUE(ax::readJson(document, text).ok());
        for (const bool pretty : {false, true})
        {
            const std::optional<std::string> whole = ax::writeJson(document, pretty);
            ASSERT_TRUE(whole);
            const ax::BoundedJsonText exact = ax::writeJsonWithin(document, pretty, whole->size());
            ASSERT_TRUE(exact.text) << pretty;
            EXPECT_EQ(*exact.text, *whole);
            // For "0" the bound here is 0, which must refuse the text like any other bound that is
            // too small.
            const ax::BoundedJsonText under = ax::writeJsonWithin(document, pretty, whole->size() - 1);
            EXPECT_FALSE(under.text) << pretty;
            EXPECT_EQ(under.failure, ax::BoundedJsonText::Failure::TooLarge);
        }
        const std::string compact = *ax::writeJson(document, false);
        const std::string indented = *ax::writeJson(document, true);
        EXPECT_EQ(ax::writeStoredJson(document, indented.size()).text, indented);
        // When both forms are equally long, one byte less than the indented size has no room for
        // the compact form either, so this step applies just to texts that indentation lengthens.
        if (compact.size() < indented.size())
        {
            EXPECT_EQ(ax::writeStoredJson(document, indented.size() - 1).text, compact);
        }
        EXPECT_EQ(ax::writeStoredJson(document, compact.size()).text,
                  compact.size() == indented.size() ? indented : compact);
        // One byte below the compact size neither form fits, and the fallback ends in a failure.
        EXPECT_EQ(ax::writeStoredJson(document, compact.size() - 1).failure,
                  ax::BoundedJsonText::Failure::TooLarge);
    }
}

} // namespace
