/*
 * Compares the strict conversions between UTF-8, UTF-16 and UTF-32 with Python's codecs, and
 * checks formatting, character counting, classification and the editable StringUTF8 against
 * tables. For a conversion, the input units are written as hex to a file, one Python process
 * answers a line per case, and ourConversion produces the same hex or the word "error" for
 * comparison. Both sides must therefore agree on byte order, on the direction names and on "-" for
 * empty data. The conversion comparisons need python3 on the machine.
 */
#include "engine/base/StringUtils.h"

#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace
{

using ax::StringUtils::StringUTF8;

// --- strict conversions against Python's codecs --------------------------------------

enum class Direction
{
    // The random test casts i % 4 to this type, so the four values must stay 0 to 3 without gaps.
    U8To16,
    U16To8,
    U8To32,
    U32To8,
};

// A unit wider than its direction allows is cut to its low bits, both in the hex given to Python
// and in the string given to our code, so the two still see the same input.
struct ConversionCase
{
    Direction direction;
    std::vector<uint32_t> units; // bytes, UTF-16 units or code points, by direction
};

// These words are also the keys of the codecs table in the Python script, so a change here needs
// the same change there.
const char* directionName(Direction direction)
{
    switch (direction)
    {
    case Direction::U8To16:
        return "8to16";
    case Direction::U16To8:
        return "16to8";
    case Direction::U8To32:
        return "8to32";
    case Direction::U32To8:
        return "32to8";
    }
    return "?";
}

// Bytes per input unit, taken from the source encoding; both directions that start from UTF-8 fall
// to the default.
int inputWidth(Direction direction)
{
    switch (direction)
    {
    case Direction::U16To8:
        return 2;
    case Direction::U32To8:
        return 4;
    default:
        return 1;
    }
}

// Little-endian hex of units of the given byte width; "-" for none.
std::string toHex(const std::vector<uint32_t>& units, int width)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const uint32_t unit : units)
    {
        // Low byte first, to match the "-le" codecs in the script: 0xD83D with width 2 becomes
        // "3dd8".
        for (int b = 0; b < width; ++b)
        {
            const uint32_t byte = (unit >> (8 * b)) & 0xFF;
            // Within a byte the high digit comes first, as in Python's hex().
            hex += digits[byte >> 4];
            hex += digits[byte & 0xF];
        }
    }
    return hex.empty() ? "-" : hex;
}

// Brings the three string types into one form, so that toHex can print any of them.
template <typename Char>
std::vector<uint32_t> unitsOf(const std::basic_string<Char>& text)
{
    std::vector<uint32_t> units;
    for (const Char c : text)
    {
        using Unsigned = std::make_unsigned_t<Char>;
        // char may be signed: without the unsigned step 0xC3 would widen to 0xFFFFFFC3 instead of
        // 0xC3.
        units.push_back(static_cast<Unsigned>(c));
    }
    return units;
}

// Prints one line per input line, in the same order, so answers can be matched by index. Only
// UnicodeError is turned into "error"; another failure ends the script with a nonzero status,
// which pythonConversions reports.
const char* const codecOracleScript = R"PY(
import sys
codecs = {
    '8to16': ('utf-8', 'utf-16-le'),
    '16to8': ('utf-16-le', 'utf-8'),
    '8to32': ('utf-8', 'utf-32-le'),
    '32to8': ('utf-32-le', 'utf-8'),
}
for line in open(sys.argv[1]):
    kind, text = line.split()
    source, target = codecs[kind]
    data = bytes.fromhex('' if text == '-' else text)
    try:
        print(data.decode(source, 'strict').encode(target, 'strict').hex() or '-')
    except UnicodeError:
        print('error')
)PY";

// Runs every case through Python's strict codecs; one line per case: hex or "error".
std::vector<std::string> pythonConversions(const std::vector<ConversionCase>& cases)
{
    // Must stay in scope until the command has finished, as it holds both files.
    vorn::test::TempDir dir;
    std::string input;
    for (const auto& c : cases)
        input +=
            std::string(directionName(c.direction)) + " " + toHex(c.units, inputWidth(c.direction)) + "\n";
    const std::string inputPath = dir.write("cases.txt", input);
    const std::string scriptPath = dir.write("oracle.py", codecOracleScript);
    // The paths are quoted because the command is a shell line and the temporary directory's name
    // is not under this code's control.
    const vorn::test::CommandResult python = vorn::test::runCommand(
        "python3 " + vorn::test::shellQuote(scriptPath) + " " + vorn::test::shellQuote(inputPath));
    // ASSERT_EQ would not compile in a function that returns a value. After a failure the caller's
    // check on the number of lines ends the test.
    EXPECT_EQ(python.status, 0) << "the codec oracle script failed";
    return vorn::test::splitLines(python.output);
}

// Runs our conversion on a case whose output starts with known content; returns the
// output's hex, or "error" after checking that the output was left untouched.
std::string ourConversion(const ConversionCase& c)
{
    const std::vector<uint32_t>& in = c.units;
    switch (c.direction)
    {
    case Direction::U8To16:
    case Direction::U8To32:
    {
        std::string bytes;
        // Builds the string byte by byte, so zero bytes inside the input are kept.
        for (const uint32_t b : in)
            bytes += static_cast<char>(b);
        if (c.direction == Direction::U8To16)
        {
            // Known content instead of an empty string: a failed conversion that had cleared or
            // partly filled the output would otherwise go unnoticed.
            std::u16string out = u"previous";
            if (!ax::StringUtils::UTF8ToUTF16(bytes, out))
            {
                EXPECT_EQ(out, u"previous");
                return "error";
            }
            // The width is that of the output's units, not of the input's, so that it matches the
            // target codec in the script.
            return toHex(unitsOf(out), 2);
        }
        std::u32string out = U"previous";
        if (!ax::StringUtils::UTF8ToUTF32(bytes, out))
        {
            EXPECT_EQ(out, U"previous");
            return "error";
        }
        return toHex(unitsOf(out), 4);
    }
    case Direction::U16To8:
    {
        std::u16string units;
        // Units are appended one by one without pairing, so lone and reversed surrogates reach the
        // conversion as they are.
        for (const uint32_t u : in)
            units += static_cast<char16_t>(u);
        std::string out = "previous";
        if (!ax::StringUtils::UTF16ToUTF8(units, out))
        {
            EXPECT_EQ(out, "previous");
            return "error";
        }
        return toHex(unitsOf(out), 1);
    }
    case Direction::U32To8:
    {
        std::u32string points;
        // A char32_t can hold surrogates and values beyond 0x10FFFF, so invalid points arrive
        // unchanged and the conversion has to reject them.
        for (const uint32_t p : in)
            points += static_cast<char32_t>(p);
        std::string out = "previous";
        if (!ax::StringUtils::UTF32ToUTF8(points, out))
        {
            EXPECT_EQ(out, "previous");
            return "error";
        }
        return toHex(unitsOf(out), 1);
    }
    }
    return "?";
}

// Answers all cases with a single Python process, since starting one per case would be slow for
// the random test.
void expectSameAsPython(const std::vector<ConversionCase>& cases)
{
    const std::vector<std::string> expected = pythonConversions(cases);
    // Must be fatal, because the loop reads expected by the index of the case.
    ASSERT_EQ(expected.size(), cases.size()) << "python3 did not answer every case";
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& c = cases[i];
        // Names the direction and the input in hex, which is enough to repeat a failing random
        // case.
        SCOPED_TRACE(std::string(directionName(c.direction)) + " of " +
                     toHex(c.units, inputWidth(c.direction)));
        EXPECT_EQ(ourConversion(c), expected[i]);
    }
}

TEST(StringUtilsConversion, MatchesPythonStrictCodecsOnNamedCases)
{
    using D = Direction;
    // The expected results come from Python, not from this table. As an example, F0 9F 98 80
    // decodes to 0x1F600; less 0x10000 that is 0xF600, whose upper ten bits 0x3D give D83D and
    // lower ten bits 0x200 give DE00, so both sides print "3dd800de".
    const std::vector<ConversionCase> cases = {
        // well-formed
        {D::U8To16, {}},
        {D::U8To16, {0x41, 0x00, 0x7F}},
        {D::U8To16, {0xC3, 0xA9, 0xE4, 0xB8, 0xAD}},
        {D::U8To16, {0xF0, 0x9F, 0x98, 0x80}},             // U+1F600 -> D83D DE00
        {D::U8To16, {0xF4, 0x8F, 0xBF, 0xBF}},             // U+10FFFF
        {D::U8To16, {0xED, 0x9F, 0xBF, 0xEE, 0x80, 0x80}}, // around the surrogates
        {D::U8To32, {0xEF, 0xBF, 0xBF, 0xF0, 0x90, 0x80, 0x80}},
        // ill-formed UTF-8
        {D::U8To16, {0xC3, 0x28}},             // bad continuation
        {D::U8To16, {0xC0, 0x80}},             // overlong NUL
        {D::U8To16, {0xC1, 0xBF}},             // overlong
        {D::U8To16, {0xE0, 0x80, 0xAF}},       // overlong 3-byte
        {D::U8To32, {0xF0, 0x8F, 0xBF, 0xBF}}, // overlong 4-byte
        {D::U8To16, {0xED, 0xA0, 0x80}},       // encoded surrogate D800
        {D::U8To32, {0xED, 0xBF, 0xBF}},       // encoded surrogate DFFF
        {D::U8To16, {0xF4, 0x90, 0x80, 0x80}}, // U+110000
        {D::U8To32, {0xF5, 0x80, 0x80, 0x80}}, // lead byte past U+10FFFF
        {D::U8To16, {0x41, 0xF0, 0x9F, 0x98}}, // cut at the end
        {D::U8To32, {0xE4, 0xB8}},             // cut at the end
        {D::U8To16, {0x80}},                   // lone continuation
        {D::U8To32, {0x61, 0x62, 0xFF}},       // never valid
        // UTF-16
        {D::U16To8, {}},
        {D::U16To8, {0x0041, 0x00E9, 0x4E2D, 0xFFFF}},
        {D::U16To8, {0xD83D, 0xDE00}},
        {D::U16To8, {0xDBFF, 0xDFFF}},
        {D::U16To8, {0xD83D}},         // lone high at the end
        {D::U16To8, {0xD83D, 0x0041}}, // high without low
        {D::U16To8, {0xDE00, 0xD83D}}, // reversed pair
        {D::U16To8, {0x0041, 0xDC00}}, // lone low
        // UTF-32
        {D::U32To8, {}},
        {D::U32To8, {0x0, 0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF}},
        {D::U32To8, {0x110000}},
        {D::U32To8, {0x41, 0xD800}},
        {D::U32To8, {0xDFFF}},
        {D::U32To8, {0xFFFFFFFF}},
    };
    expectSameAsPython(cases);
}

// Short random inputs drawn around the boundaries of every rule, against the same oracle.
TEST(StringUtilsConversion, MatchesPythonStrictCodecsOnRandomInputs)
{
    // A fixed seed gives the same inputs in each run, so a failure can be repeated. The draws use
    // the generator's raw values with %, because the results of the standard distributions differ
    // between libraries.
    std::mt19937 random(20240611);
    // First and last values of the byte classes: 80 and BF bound the continuation bytes, 90 and A0
    // are second-byte limits after certain lead bytes, C0 and C1 would only start overlong forms,
    // and F5 and above lie past the last valid lead.
    const std::vector<uint32_t> bytePicks = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                             0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE,
                                             0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF8, 0xFE, 0xFF};
    // The last value below, the ends of, and the first value after the two surrogate ranges, along
    // with the points where the UTF-8 length changes.
    const std::vector<uint32_t> unitPicks = {0x0000, 0x0041, 0x007F, 0x0080, 0x07FF, 0x0800, 0xD7FF,
                                             0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFD, 0xFFFF};
    // Also holds values with the top bit set, which would turn negative and pass an upper limit
    // check if the code compared them as signed.
    const std::vector<uint32_t> pointPicks = {0x0,      0x7F,     0x80,       0x7FF,      0x800,     0xD7FF,
                                              0xD800,   0xDFFF,   0xE000,     0xFFFF,     0x10000,   0x10FFFF,
                                              0x110000, 0x1FFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    // One draw in three is any value below the limit, the others come from the boundary list. The
    // list must not be empty and the limit not zero, since both are used with %.
    auto pick = [&random](const std::vector<uint32_t>& picks, uint32_t anyBelow)
    {
        if (random() % 3 == 0)
            return static_cast<uint32_t>(random() % anyBelow);
        return picks[random() % picks.size()];
    };
    std::vector<ConversionCase> cases;
    // 1500 rounds over four directions give 375 cases each.
    for (int i = 0; i < 1500; ++i)
    {
        const Direction direction = static_cast<Direction>(i % 4);
        ConversionCase c{direction, {}};
        // One to six units: enough for a valid sequence with something before or after it, and
        // short enough that some inputs are well-formed.
        const size_t length = 1 + random() % 6;
        for (size_t k = 0; k < length; ++k)
        {
            switch (direction)
            {
            case Direction::U8To16:
            case Direction::U8To32:
                c.units.push_back(pick(bytePicks, 0x100));
                break;
            case Direction::U16To8:
                c.units.push_back(pick(unitPicks, 0x10000));
                break;
            case Direction::U32To8:
                // The limit lies above 0x10FFFF, so free draws also produce a few points that are
                // out of range.
                c.units.push_back(pick(pointPicks, 0x120000));
                break;
            }
        }
        cases.push_back(std::move(c));
    }
    expectSameAsPython(cases);
}

// Empty input counts as success, so the old text has to go, unlike after a failure, where it
// stays.
TEST(StringUtilsConversion, EmptyInputClearsTheOutput)
{
    std::u16string out16 = u"old";
    EXPECT_TRUE(ax::StringUtils::UTF8ToUTF16("", out16));
    EXPECT_TRUE(out16.empty());
    std::string out8 = "old";
    EXPECT_TRUE(ax::StringUtils::UTF16ToUTF8(u"", out8));
    EXPECT_TRUE(out8.empty());
    std::u32string out32 = U"old";
    EXPECT_TRUE(ax::StringUtils::UTF8ToUTF32("", out32));
    EXPECT_TRUE(out32.empty());
    out8 = "old";
    EXPECT_TRUE(ax::StringUtils::UTF32ToUTF8(U"", out8));
    EXPECT_TRUE(out8.empty());
}

// A view is read by its length only: bytes past it (here an ill-formed one) are not looked at.
TEST(StringUtilsConversion, ReadsOnlyTheViewsLength)
{
    // Not terminated on purpose. The first three bytes are "a" and U+00E9, and the fourth would
    // make the text ill-formed if it were read.
    const char bytes[] = {'a', static_cast<char>(0xC3), static_cast<char>(0xA9), static_cast<char>(0xFF)};
    std::u32string out;
    ASSERT_TRUE(ax::StringUtils::UTF8ToUTF32(std::string_view(bytes, 3), out));
    EXPECT_EQ(out, U"a\u00E9");
    // Two bytes end in the middle of U+00E9. The missing byte does follow in memory, so success
    // here would mean a read past the view; the output keeps the earlier result.
    EXPECT_FALSE(ax::StringUtils::UTF8ToUTF32(std::string_view(bytes, 2), out)); // cut sequence
    EXPECT_EQ(out, U"a\u00E9");
}

// --- format --------------------------------------------------------------------------

TEST(StringUtilsFormat, KeepsResultsOfEveryLength)
{
    // 511, 512 and 513 lie around a power of two, where a mistake about the terminating zero would
    // cut or lengthen the result; 0 and 70000 cover the extremes.
    for (const size_t length : {0u, 1u, 511u, 512u, 513u, 1024u, 70000u})
    {
        SCOPED_TRACE(length);
        const std::string text(length, 'x');
        const std::string result = ax::StringUtils::format("%s", text.c_str());
        EXPECT_EQ(result.size(), length);
        EXPECT_EQ(result, text);
    }
}

// The second pass must see the same arguments as the first.
TEST(StringUtilsFormat, SecondPassFormatsEveryArgument)
{
    // 600 characters push the result past 512. vsnprintf uses up its va_list, so a second pass
    // needs a fresh copy, and the mixed types after the long string would come out wrong if it
    // continued where the first stopped.
    const std::string head(600, 'h');
    const std::string result = ax::StringUtils::format("%s|%d|%s|%.2f", head.c_str(), -42, "tail", 1.5);
    EXPECT_EQ(result, head + "|-42|tail|1.50");
    // A short result with padding, for the case where one pass is enough.
    EXPECT_EQ(ax::StringUtils::format("%05d-%s", 7, "ab"), "00007-ab");
}

// Selects the C locale's character type while alive. Starting GLFW on X11 sets LC_CTYPE from the
// environment (for its input method) and leaves it so; the previous one comes back here.
class CCharacterType
{
public:
    // setlocale with a null pointer only asks for the current name. The text it returns may be
    // overwritten by the next call, so it is copied into the member before the body changes the
    // locale.
    CCharacterType() : _previous(std::setlocale(LC_CTYPE, nullptr)) { std::setlocale(LC_CTYPE, "C"); }
    // The locale belongs to the whole process, so it is put back even when the test leaves early.
    ~CCharacterType() { std::setlocale(LC_CTYPE, _previous.c_str()); }
    // A copy would set the locale back a second time, possibly after someone else had changed it.
    CCharacterType(const CCharacterType&) = delete;
    CCharacterType& operator=(const CCharacterType&) = delete;

private:
    std::string _previous;
};

TEST(StringUtilsFormat, FormattingErrorGivesTheErrorText)
{
    // A wide character with no narrow form in the C locale makes vsnprintf fail.
    const CCharacterType cLocale;
    // The zero ends the text, because %ls reads up to a null wide character.
    const wchar_t wide[] = {static_cast<wchar_t>(0x100), 0};
    // The error comes back as ordinary text rather than as an empty string, so callers cannot tell
    // it from a result except by its content.
    EXPECT_EQ(ax::StringUtils::format("%ls", wide), "strfmt: an error is encountered!");
}

// --- counting and classification -----------------------------------------------------

TEST(StringUtilsCount, CountsWellFormedTextAndRejectsTheRest)
{
    struct Case
    {
        const char* text;
        long count;
    };
    // The third "good" entry has 3 + 4 + 1 bytes and counts as 3. Most rows for the lead bytes E0,
    // ED, F0 and F4 come in pairs, one just outside the allowed second byte and one just inside,
    // so a limit that is off by one fails.
    const Case cases[] = {
        {"", 0},
        {"a", 1},
        {"a\xC3\xA9", 2},
        {"a\xC0\x80", 0}, // overlong
        {"\xE4\xB8\xAD\xF0\x9F\x98\x80!", 3},
        {"ab\xE4\xB8", 0},       // cut by the terminator
        {"\xC1\xBF", 0},         // lead byte 0xC1
        {"\x80", 0},             // lead byte 0x80
        {"\xF5\x80\x80\x80", 0}, // lead above 0xF4
        {"\xC3\x28", 0},         // continuation outside 80..BF
        {"\xE0\x9F\xBF", 0},     // after E0 at least A0
        {"\xE0\xA0\x80", 1},
        {"\xED\xA0\x80", 0}, // after ED below A0
        {"\xED\x9F\xBF", 1},
        {"\xF0\x8F\xBF\xBF", 0}, // after F0 at least 90
        {"\xF0\x90\x80\x80", 1},
        {"\xF4\x90\x80\x80", 0}, // after F4 below 90
        {"\xF4\x8F\xBF\xBF", 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ax::StringUtils::getCharacterCountInUTF8String(c.text), c.count);
    }
    // Null is accepted and counts as empty.
    EXPECT_EQ(ax::StringUtils::getCharacterCountInUTF8String(nullptr), 0);
}

TEST(StringUtilsClassify, TablesHaveTheirExactBounds)
{
    struct Case
    {
        char32_t ch;
        bool cjk;
        bool space;
        bool nonBreaking;
    };
    // Values sit on both sides of a range's end, such as 0x9FBF in and 0x9FC0 out. The three
    // answers are independent: 0x3000 is both CJK and space, 0x00A0 is both space and
    // non-breaking, 0x2060 is non-breaking without being a space, and 0x200B is none of them.
    const Case cases[] = {
        {0x4DFF, true, false, false},   {0x4E00, true, false, false},  {0x9FBF, true, false, false},
        {0x9FC0, false, false, false},  {0x2E7F, false, false, false}, {0x2E80, true, false, false},
        {0x2FDF, true, false, false},   {0x2FE0, false, false, false}, {0x2FEF, false, false, false},
        {0x2FF0, true, false, false},   {0x3042, true, false, false},  {0x30FF, true, false, false},
        {0x3100, true, false, false},   {0x31BF, true, false, false},  {0x31C0, true, false, false},
        {0xABFF, false, false, false},  {0xAC00, true, false, false},  {0xD7AF, true, false, false},
        {0xD7B0, false, false, false},  {0xF8FF, false, false, false}, {0xF900, true, false, false},
        {0xFAFF, true, false, false},   {0xFB00, false, false, false}, {0xFE2F, false, false, false},
        {0xFE30, true, false, false},   {0xFE4F, true, false, false},  {0xFE50, false, false, false},
        {0x1F003, false, false, false}, {0x1F004, true, false, false}, {0x1F682, true, false, false},
        {0x1F683, false, false, false}, {0x0008, false, false, false}, {0x0009, false, true, false},
        {0x000D, false, true, false},   {0x000E, false, false, false}, {0x0020, false, true, false},
        {0x0085, false, true, false},   {0x00A0, false, true, true},   {0x1680, false, true, false},
        {0x1FFF, false, false, false},  {0x2000, false, true, false},  {0x2007, false, true, true},
        {0x200A, false, true, false},   {0x200B, false, false, false}, {0x2028, false, true, false},
        {0x2029, false, true, false},   {0x202F, false, true, true},   {0x205F, false, true, false},
        {0x2060, false, false, true},   {0x3000, true, true, false},   {0x0041, false, false, false},
    };
    for (const auto& c : cases)
    {
        // Prints the code point as a number in a failure message.
        SCOPED_TRACE(static_cast<uint32_t>(c.ch));
        EXPECT_EQ(ax::StringUtils::isCJKUnicode(c.ch), c.cjk);
        EXPECT_EQ(ax::StringUtils::isUnicodeSpace(c.ch), c.space);
        EXPECT_EQ(ax::StringUtils::isUnicodeNonBreaking(c.ch), c.nonBreaking);
    }
}

// --- StringUTF8 ----------------------------------------------------------------------

const char* const mixedText = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"; // a, é, 中, 😀

// The text has one character of each UTF-8 length, one to four bytes, so ten bytes must give a
// length of 4.
TEST(StringUtilsStringUTF8, SplitsIntoCharacters)
{
    StringUTF8 text(mixedText);
    ASSERT_EQ(text.length(), 4u);
    EXPECT_EQ(text.getAsCharSequence(), mixedText);
    EXPECT_EQ(text.getAsCharSequence(0, 1), "a");
    // Position and count are in characters, not bytes: two characters from index 1 are 2 + 3
    // bytes.
    EXPECT_EQ(text.getAsCharSequence(1, 2), "\xC3\xA9\xE4\xB8\xAD");
    EXPECT_EQ(text.getAsCharSequence(3, 1), "\xF0\x9F\x98\x80");
}

TEST(StringUtilsStringUTF8, IllFormedOrEmptyTextLeavesItEmpty)
{
    // Two of the entries begin with a good "ab", which must not survive: a bad sequence rejects
    // the whole text.
    for (const std::string_view bad : {std::string_view(""), std::string_view("ab\xC0\x80"),
                                       std::string_view("\xED\xA0\x80"), std::string_view("ab\xE4\xB8")})
    {
        // Filled first, so the check shows that replace drops the old characters when the new text
        // is unusable, unlike the conversions, which keep their output.
        StringUTF8 text(mixedText);
        text.replace(bad);
        EXPECT_EQ(text.length(), 0u);
        EXPECT_EQ(text.getAsCharSequence(), "");
    }
}

TEST(StringUtilsStringUTF8, TextEndsAtItsFirstNul)
{
    // The explicit length takes the view past the zero. The 0xFF behind it is ill-formed and would
    // empty the text if it were looked at, so a length of 2 shows that reading stops at the zero.
    StringUTF8 text(std::string_view("ab\0\xFF", 4));
    EXPECT_EQ(text.length(), 2u);
    EXPECT_EQ(text.getAsCharSequence(), "ab");
}

TEST(StringUtilsStringUTF8, GetAsCharSequenceClipsTheCount)
{
    const StringUTF8 text(mixedText);
    struct Case
    {
        size_t pos;
        size_t count;
        const char* expected;
    };
    // The largest size_t checks the arithmetic: 2 plus that value wraps round to 1, so an end
    // computed as pos + count would lie before the start. A position at or past the length gives
    // an empty string and no exception.
    const Case cases[] = {
        {2, 100, "\xE4\xB8\xAD\xF0\x9F\x98\x80"},
        {2, static_cast<size_t>(-1), "\xE4\xB8\xAD\xF0\x9F\x98\x80"},
        {1, 0, ""},
        {4, 1, ""},
        {5, 1, ""},
        {static_cast<size_t>(-1), static_cast<size_t>(-1), ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.pos << "," << c.count);
        EXPECT_EQ(text.getAsCharSequence(c.pos, c.count), c.expected);
    }
}

TEST(StringUtilsStringUTF8, InsertAtEveryPositionAndPastTheEnd)
{
    struct Case
    {
        size_t pos;
        const char* inserted;
        bool ok;
        const char* expected;
    };
    // The result says whether the position was valid, not whether something was inserted:
    // ill-formed or empty text at a valid position returns true and changes nothing. Some literals
    // are split because a hex escape takes in as many hex digits as follow, so the b after \xAD
    // would become part of it.
    const Case cases[] = {
        {0,
         "\xC3\xBC"
         "x",
         true,
         "\xC3\xBC"
         "xab"},
        {1, "\xE4\xB8\xAD", true,
         "a\xE4\xB8\xAD"
         "b"},
        {2, "cd", true, "abcd"},     // at the length: appends
        {3, "cd", false, "ab"},      // past the length: nothing
        {1, "\xC0\x80", true, "ab"}, // ill-formed: inserts nothing
        {1, "", true, "ab"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.pos << " " << c.inserted);
        // A new "ab" for each row, so positions do not depend on earlier insertions.
        StringUTF8 text("ab");
        EXPECT_EQ(text.insert(c.pos, c.inserted), c.ok);
        EXPECT_EQ(text.getAsCharSequence(), c.expected);
        // Compares with a separate count of the expected text, so a length that fell out of step
        // with the characters would show.
        EXPECT_EQ(text.length(),
                  static_cast<size_t>(ax::StringUtils::getCharacterCountInUTF8String(c.expected)));
    }
}

TEST(StringUtilsStringUTF8, DeleteCharRemovesOneCharacter)
{
    StringUTF8 text(mixedText);
    // 4 is the length, one past the last index: insert accepts that position, but there is no
    // character there to delete.
    EXPECT_FALSE(text.deleteChar(4));
    EXPECT_EQ(text.length(), 4u);
    // Deletes from the back first, so that index 1 still means the two-byte character; the one-
    // and three-byte ones remain.
    EXPECT_TRUE(text.deleteChar(3));
    EXPECT_TRUE(text.deleteChar(1));
    EXPECT_EQ(text.getAsCharSequence(), "a\xE4\xB8\xAD");
    // The rest moves up after a deletion, so index 0 works twice and then fails on the empty text.
    EXPECT_TRUE(text.deleteChar(0));
    EXPECT_TRUE(text.deleteChar(0));
    EXPECT_FALSE(text.deleteChar(0));
    EXPECT_EQ(text.length(), 0u);
}

} // namespace
