/*
 * Drives the SAX parser with strings, mutable buffers and files, and compares the callbacks it
 * makes with expected lists. A recording delegator turns callbacks into lines of text, and a
 * helper wraps one delegator, one parser and the result into a single call, so that table rows
 * need only an input and an expectation. Tests about malformed input open a log capture before the
 * parse whose message they check. Tests that care about the caller's bytes, a reused parser or the
 * return value for rejected arguments use the parser directly.
 */
#include "engine/base/SAXParser.h"

#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using Mode = ax::SAXParser::TextMode;

// Records every event as one line of text.
class RecordingDelegator : public ax::SAXDelegator
{
public:
    void startElement(void* ctx, const char* name, const char** atts) override
    {
        contexts.push_back(ctx);
        std::string line = std::string("start ") + name;
        // The list is flat, name then value, and ends with a null name, hence the step of two. It
        // is dereferenced at once, so an element without attributes must still pass an array whose
        // first entry is null.
        for (const char** a = atts; *a; a += 2)
            line += std::string(" ") + a[0] + "=[" + a[1] + "]";
        events.push_back(line);
    }
    void endElement(void* ctx, const char* name) override
    {
        contexts.push_back(ctx);
        events.push_back(std::string("end ") + name);
    }
    void textHandler(void* ctx, const char* s, size_t len) override
    {
        contexts.push_back(ctx);
        // The length delimits the text, so nothing here relies on a terminating zero after it.
        events.push_back("text [" + std::string(s, len) + "]");
    }

    std::vector<std::string> events;
    std::vector<void*> contexts;
};

struct ParseOutcome
{
    bool ok;
    std::vector<std::string> events;
};

// Events come back even when the parse fails, which lets a test check what was delivered before
// the error. The delegator is declared before the parser that points to it, so it outlives the
// parser.
ParseOutcome parseDocument(const std::string& xml, Mode mode = Mode::KEEP)
{
    RecordingDelegator delegator;
    ax::SAXParser parser;
    parser.setDelegator(&delegator);
    const bool ok = parser.parse(xml.data(), xml.size(), mode);
    return {ok, delegator.events};
}

// Searching backwards from position 0 can match only at the start, so this is a prefix test. The
// prefix takes 6 characters and the closing bracket 1: "text [hi]" has 9, and substr(6, 2) gives
// "hi".
std::vector<std::string> textsOf(const std::vector<std::string>& events)
{
    std::vector<std::string> texts;
    for (const auto& e : events)
        if (e.rfind("text [", 0) == 0)
            texts.push_back(e.substr(6, e.size() - 7));
    return texts;
}

// Builds depth elements inside one another: nested(2) is <e><e></e></e>, and 0 gives an empty
// string.
std::string nested(int depth)
{
    std::string xml;
    for (int i = 0; i < depth; ++i)
        xml += "<e>";
    for (int i = 0; i < depth; ++i)
        xml += "</e>";
    return xml;
}

TEST(SAXParser, ReportsEventsOfASmallDocumentInOrder)
{
    // The comment and the document type hold < and > characters that must neither end them early
    // nor produce events. Attribute y is followed by z without a space. The CDATA content is
    // dropped, so "tail" arrives as a text of its own.
    const std::string xml = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<!DOCTYPE plist PUBLIC \"-//x//EN\" [ <!ENTITY a \"b>\"> ]>\n"
                            "<!-- a comment <b> -->\n"
                            "<root a=\"1\" b='two'>hi<child/><x y=\"&lt;\"z='\"q\"'/>"
                            "<![CDATA[dropped <c/>]]><?pi stuff?>tail</root>\n";
    const auto outcome = parseDocument(xml);
    ASSERT_TRUE(outcome.ok);
    const std::vector<std::string> expected = {
        "start root a=[1] b=[two]", "text [hi]", "start child", "end child",
        "start x y=[<] z=[\"q\"]",  "end x",     "text [tail]", "end root",
    };
    EXPECT_EQ(outcome.events, expected);
}

TEST(SAXParser, PassesItselfAsContextAndANullEndedAttributeList)
{
    struct Checking : ax::SAXDelegator
    {
        void startElement(void* ctx, const char*, const char** atts) override
        {
            // The comparison binds tighter than |=, so a single wrong context in any callback
            // stays recorded to the end of the parse.
            sawOtherContext |= ctx != expected;
            size_t n = 0;
            while (atts[n])
                ++n;
            // Counts pointers, not attributes: b has two attributes and gives 4, while a and c
            // give 0.
            attributeCounts.push_back(n);
        }
        void endElement(void* ctx, const char*) override { sawOtherContext |= ctx != expected; }
        void textHandler(void* ctx, const char*, size_t) override { sawOtherContext |= ctx != expected; }
        void* expected = nullptr;
        bool sawOtherContext = false;
        std::vector<size_t> attributeCounts;
    } delegator;

    ax::SAXParser parser;
    delegator.expected = &parser;
    parser.setDelegator(&delegator);
    const std::string xml = "<a><b k='v' l='w'/><c/>t</a>";
    ASSERT_TRUE(parser.parse(xml.data(), xml.size(), Mode::KEEP));
    EXPECT_FALSE(delegator.sawOtherContext);
    EXPECT_EQ(delegator.attributeCounts, (std::vector<size_t>{0, 4, 0}));
}

TEST(SAXParser, TextModesShapeWhiteSpace)
{
    struct Case
    {
        Mode mode;
        std::string xml;
        std::vector<std::string> texts;
    };
    // Normalising drops leading white space but folds a trailing run to one space, so "  x  "
    // becomes "x ". White space alone between tags is not reported, even in KEEP mode. Written as
    // &#32; it does count as text there, because the raw characters are not blank.
    const Case cases[] = {
        {Mode::KEEP, "<a>  x  </a>", {"  x  "}},
        {Mode::TRIM, "<a>  x  </a>", {"x"}},
        {Mode::NORMALIZE, "<a>  x  </a>", {"x "}},
        {Mode::NORMALIZE, "<a>one \t\n two</a>", {"one two"}},
        {Mode::KEEP, "<a>one \t\n two</a>", {"one \t\n two"}},
        {Mode::KEEP, "<a>\n  <b/>\n</a>", {}},
        {Mode::TRIM, "<a>\n  <b/>\n</a>", {}},
        {Mode::NORMALIZE, "<a>\n  <b/>\n</a>", {}},
        {Mode::KEEP, "<a>x<b/> y </a>", {"x", " y "}},
        {Mode::TRIM, "<a>x<b/> y </a>", {"x", "y"}},
        // A text that trimming empties is not reported.
        {Mode::TRIM, "<a>&#32;</a>", {}},
        {Mode::KEEP, "<a>&#32;</a>", {" "}},
        {Mode::KEEP, "<a><![CDATA[inside]]></a>", {}},
    };
    for (const auto& c : cases)
    {
        const auto outcome = parseDocument(c.xml, c.mode);
        EXPECT_TRUE(outcome.ok) << c.xml;
        EXPECT_EQ(textsOf(outcome.events), c.texts) << c.xml << " mode " << static_cast<int>(c.mode);
    }
}

TEST(SAXParser, ExpandsReferencesInTextsAndAttributeValues)
{
    struct Case
    {
        Mode mode;
        std::string text;
        std::string expanded;
    };
    // Named references are case-sensitive, and unknown or unfinished ones pass through unchanged.
    // Numeric ones become UTF-8 of two, three or four bytes as the code point grows. In "&#6a;"
    // the digits give 6 * 10 + 10 = 70, which is F. The names nbsp and emsp expand only when
    // normalising, to one and two spaces, and those two spaces are not folded.
    const Case cases[] = {
        {Mode::KEEP, "&lt;a&gt; &amp;&#65;&#x42;", "<a> &AB"},
        {Mode::KEEP, "&apos;&quot;", "'\""},
        {Mode::KEEP, "&#x41;", "A"},
        {Mode::KEEP, "&unknown; & &amp", "&unknown; & &amp"},
        {Mode::KEEP, "&AMP;", "&AMP;"},
        {Mode::KEEP, "&#xe9;&#x20AC;&#x1F600;", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {Mode::KEEP, "&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
        // Decimal references share the digit table: "1a" is 1 * 10 + 10.
        {Mode::KEEP, "&#6a;", "F"},
        {Mode::KEEP, "x&nbsp;y&emsp;z", "x&nbsp;y&emsp;z"},
        {Mode::NORMALIZE, "x&nbsp;y&emsp;z", "x y  z"},
    };
    for (const auto& c : cases)
    {
        // Each row runs twice, as element text and as an attribute value. The second form wraps it
        // in double quotes, so a row must not contain a literal double quote.
        const auto outcome = parseDocument("<a>" + c.text + "</a>", c.mode);
        EXPECT_TRUE(outcome.ok) << c.text;
        EXPECT_EQ(textsOf(outcome.events), std::vector<std::string>{c.expanded}) << c.text;

        const auto attr = parseDocument("<a v=\"" + c.text + "\"/>", c.mode);
        EXPECT_TRUE(attr.ok) << c.text;
        // Guards the index below. A failed ASSERT leaves the whole test, so later rows would not
        // run.
        ASSERT_FALSE(attr.events.empty());
        EXPECT_EQ(attr.events[0], "start a v=[" + c.expanded + "]") << c.text;
    }

    // Normalising folds white space in texts only.
    const auto outcome = parseDocument("<a v='p  q'>p  q</a>", Mode::NORMALIZE);
    EXPECT_EQ(outcome.events, (std::vector<std::string>{"start a v=[p  q]", "text [p q]", "end a"}));
}

TEST(SAXParser, AcceptsLenientForms)
{
    struct Case
    {
        std::string xml;
        std::vector<std::string> events;
    };
    // The name in a closing tag is not compared with the open element: </b> closes a, and the end
    // event carries the name from the start tag. Several root elements are allowed, and a repeated
    // attribute is reported twice in source order. Square brackets in a document type nest,
    // otherwise the > after [x] would end it too soon.
    const Case cases[] = {
        {"<a>x</b>", {"start a", "text [x]", "end a"}},
        {"<a/>", {"start a", "end a"}},
        {"<a/><b/>", {"start a", "end a", "start b", "end b"}},
        {"<a x='1'y=\"2\"/>", {"start a x=[1] y=[2]", "end a"}},
        {"<a x = '1' x='2'/>", {"start a x=[1] x=[2]", "end a"}},
        {"<a k='say \"hi\"' l=\"it's\"/>", {"start a k=[say \"hi\"] l=[it's]", "end a"}},
        {"<a>x</a >\n", {"start a", "text [x]", "end a"}},
        {"<!DOCTYPE d [<!ELEMENT e [x]>]><a/>", {"start a", "end a"}},
        {"<!other><a/>", {"start a", "end a"}},
        {"<?XmL version='1.0'?><a/>", {"start a", "end a"}},
        // A start tag cut off by the end of the buffer ends the element there.
        {"<a>", {"start a", "end a"}},
    };
    for (const auto& c : cases)
    {
        const auto outcome = parseDocument(c.xml);
        EXPECT_TRUE(outcome.ok) << c.xml;
        EXPECT_EQ(outcome.events, c.events) << c.xml;
    }
}

TEST(SAXParser, LogsEachMalformedConstruct)
{
    struct Case
    {
        std::string xml;
        std::string message;
    };
    // Near misses of accepted input matter most here. The hexadecimal marker must be a lower-case
    // x, so &#X41; fails where &#x41; works. The value 110000 is one past the highest code point,
    // 10FFFF. A lone <a> is accepted at the end of the buffer, but <a><b> is not. In <a></>x<//>
    // the nameless closing tag ends a, so the fault is the x outside any element.
    const Case cases[] = {
        {"<a></a>junk", "expected <"},
        {"text", "expected <"},
        {"<a/><", "unrecognized tag"},
        {"<a/x", "expected >"},
        {"<a/b>", "expected >"},
        {"<a>x</a y>", "expected >"},
        {"<a>x</a", "expected >"},
        {"<a?>", "expected >"},
        {"<a =x>", "expected >"},
        {"<a b>", "expected ="},
        {"<a b c='1'/>", "expected ="},
        {"<a b=1/>", "expected ' or \""},
        {"<a b='1/>", "expected ' or \""},
        {"<a>&#X41;</a>", "expected ;"},
        {"<a>&#65</a>", "expected ;"},
        {"<a v='&#x41'/>", "expected ;"},
        {"<a>&#x110000;</a>", "invalid numeric character entity"},
        {"<a>&#99999999;</a>", "invalid numeric character entity"},
        {"<!-- open", "unexpected end of data"},
        {"<a><![CDATA[x</a>", "unexpected end of data"},
        {"<!DOCTYPE d [ > ]", "unexpected end of data"},
        {"<?xml version='1.0'", "unexpected end of data"},
        {"<!bang", "unexpected end of data"},
        {"<a>text", "unexpected end of data"},
        {"<a><b>", "unexpected end of data"},
        {"< a/>", "expected element name"},
        {"<a></>x<//>", "expected <"},
        {"<>", "expected element name"},
    };
    for (const auto& c : cases)
    {
        // A new capture for each row, opened before the parse, keeps the count of exactly one line
        // from including messages of earlier rows.
        vorn::test::LogCapture cap;
        EXPECT_FALSE(parseDocument(c.xml).ok) << c.xml;
        // The " at " after the message pins its end, so a longer message that merely starts the
        // same way does not match.
        EXPECT_TRUE(cap.contains("SAXParser: Error parsing xml: " + c.message + " at ",
                                 static_cast<int>(ax::LogLevel::Error)))
            << c.xml << " logged: " << cap.text();
        EXPECT_EQ(cap.lines().size(), 1u) << c.xml;
    }
}

TEST(SAXParser, ErrorLineShowsTheTextFromTheFault)
{
    vorn::test::LogCapture cap;
    EXPECT_FALSE(parseDocument("<r>&#X41;</r>\n").ok);
    const auto lines = cap.lines();
    ASSERT_EQ(lines.size(), 1u);
    // The quoted remainder starts at X because "&#" has already been consumed when the digits are
    // read.
    EXPECT_EQ(lines[0].text, "SAXParser: Error parsing xml: expected ; at X41;</r>\n");
}

TEST(SAXParser, KeepsEventsDeliveredBeforeAnError)
{
    vorn::test::LogCapture cap;
    // Attribute d has no value, and the error comes before c is reported: a start event is sent
    // only after the attributes have been read. No end event follows for a, which is still open,
    // so a delegator cannot count on balanced events after a failure.
    const auto outcome = parseDocument("<a><b/>x<c d>");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.events, (std::vector<std::string>{"start a", "start b", "end b", "text [x]"}));
}

TEST(SAXParser, BoundsElementNesting)
{
    const auto deepest = parseDocument(nested(256));
    EXPECT_TRUE(deepest.ok);
    // One start and one end for each of the 256 levels.
    EXPECT_EQ(deepest.events.size(), 512u);

    vorn::test::LogCapture cap;
    const auto tooDeep = parseDocument(nested(257));
    EXPECT_FALSE(tooDeep.ok);
    EXPECT_TRUE(cap.contains("SAXParser: Error parsing xml: element nesting deeper than 256 levels at e"));
    // The 257th element fails before its start event, and none of the 256 open elements is closed,
    // so only starts are recorded.
    EXPECT_EQ(tooDeep.events.size(), 256u);

    // Comments and declarations between levels do not count as nesting.
    std::string commented;
    for (int i = 0; i < 256; ++i)
        commented += "<e><!-- c --><?p?>";
    for (int i = 0; i < 256; ++i)
        commented += "</e>";
    EXPECT_TRUE(parseDocument(commented).ok);

    // Without clearing, the message from the 257-level parse would satisfy the check below.
    cap.clear();
    EXPECT_FALSE(parseDocument(nested(200000)).ok);
    EXPECT_TRUE(cap.contains("element nesting deeper than 256 levels"));
}

TEST(SAXParser, ParseLeavesTheCallersBytesAndParseInPlaceWritesIntoThem)
{
    const std::string original = "<a k='&amp;'>x &lt; y</a>";
    std::string data = original;
    RecordingDelegator delegator;
    ax::SAXParser parser;
    parser.setDelegator(&delegator);
    // This parse has to come first, since parsing in place changes the same buffer and would leave
    // no original text to compare.
    ASSERT_TRUE(parser.parse(data.data(), data.size(), Mode::KEEP));
    EXPECT_EQ(data, original);

    RecordingDelegator inPlace;
    parser.setDelegator(&inPlace);
    // The parser is reused with a second delegator. Expanded references are written into the
    // buffer, so its content is no longer the source document afterwards, although the events are
    // the same as before.
    ASSERT_TRUE(parser.parseInPlace(data.data(), data.size(), Mode::KEEP));
    EXPECT_NE(data, original);
    EXPECT_EQ(inPlace.events, delegator.events);
    EXPECT_EQ(inPlace.events, (std::vector<std::string>{"start a k=[&]", "text [x < y]", "end a"}));
}

TEST(SAXParser, RejectsEmptyInputAndAMissingDelegator)
{
    vorn::test::LogCapture cap;
    RecordingDelegator delegator;
    ax::SAXParser parser;
    parser.setDelegator(&delegator);
    // A writable array, because parsing in place needs a mutable buffer. The document is 4
    // characters long without its terminating zero.
    char untouched[] = "<a/>";
    EXPECT_FALSE(parser.parse(nullptr, 4, Mode::KEEP));
    EXPECT_FALSE(parser.parse(untouched, 0, Mode::KEEP));
    EXPECT_FALSE(parser.parseInPlace(untouched, 0, Mode::KEEP));
    EXPECT_FALSE(parser.parseInPlace(nullptr, 4, Mode::KEEP));
    EXPECT_STREQ(untouched, "<a/>");
    EXPECT_TRUE(delegator.events.empty());
    // Null or empty input is refused silently, whereas a missing delegator is logged.
    EXPECT_TRUE(cap.lines().empty());

    ax::SAXParser unset;
    EXPECT_FALSE(unset.parse(untouched, 4, Mode::KEEP));
    EXPECT_TRUE(cap.contains("SAXParser: no delegator set"));
}

TEST(SAXParser, ParsesAFileReadWhole)
{
    vorn::test::TempDir dir;
    const std::string path =
        dir.write("doc.xml", "<?xml version='1.0'?>\n<map w='2'>\n  <tile id=\"1\"/>\n</map>\n");
    RecordingDelegator delegator;
    ax::SAXParser parser;
    parser.setDelegator(&delegator);
    // The explicit string_view selects the overload that takes a path; the other calls pass a
    // pointer and a size.
    ASSERT_TRUE(parser.parse(std::string_view(path), Mode::TRIM));
    EXPECT_EQ(delegator.events,
              (std::vector<std::string>{"start map w=[2]", "start tile id=[1]", "end tile", "end map"}));
    EXPECT_EQ(vorn::test::TempDir::read(path),
              "<?xml version='1.0'?>\n<map w='2'>\n  <tile id=\"1\"/>\n</map>\n");

    // The same delegator is reused, so the events of the good file must go before checking that
    // absent and empty files deliver none.
    delegator.events.clear();
    EXPECT_FALSE(parser.parse(std::string_view(dir.file("absent.xml")), Mode::KEEP));
    EXPECT_FALSE(parser.parse(std::string_view(dir.write("empty.xml", "")), Mode::KEEP));
    EXPECT_TRUE(delegator.events.empty());
}

// Every truncation and single-byte damage of a document that uses each construct must
// end in a result, never a crash or a read outside the buffer (the asan build checks).
TEST(SAXParser, SurvivesTruncatedAndDamagedInput)
{
    // Changes to this sample should keep a byte order mark, declaration, document type, comment,
    // both quote styles, references, CDATA and a processing instruction, or the damage below
    // reaches fewer paths.
    const std::string sample = "\xEF\xBB\xBF<?xml version='1.0'?><!DOCTYPE p [<!E [x]>]><!-- c -->"
                               "<p a='1' b=\"&#x41;&amp;\"><k>x &lt; &#65;</k><e/>"
                               "<![CDATA[z]]><?pi?>t &nbsp; u</p>\n";
    const char damage[] = {'<', '>', '/', '&', ';', '#', 'x', '\'', '"',
                           '=', '!', '?', '[', ']', '-', ' ', '\0'};
    const Mode modes[] = {Mode::KEEP, Mode::NORMALIZE, Mode::TRIM};
    vorn::test::LogCapture cap;
    size_t parses = 0;
    for (Mode mode : modes)
    {
        // The intact sample must parse in each mode first; otherwise the damaged copies might all
        // stop at the same early error.
        ASSERT_TRUE(parseDocument(sample, mode).ok);
        // Lengths run from 1 to one less than the full size; empty input has its own test.
        for (size_t n = 1; n < sample.size(); ++n)
        {
            // An exactly sized heap copy lets the sanitizer see a read past the end.
            std::vector<char> cut(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(n));
            RecordingDelegator delegator;
            ax::SAXParser parser;
            parser.setDelegator(&delegator);
            // The result is ignored on purpose, as some cuts and replacements still leave an
            // acceptable document. Parsing in place makes the parser work on this very allocation.
            parser.parseInPlace(cut.data(), cut.size(), mode);
            ++parses;
        }
        for (size_t i = 0; i < sample.size(); ++i)
        {
            for (char d : damage)
            {
                // A new copy for each replacement, because the parser writes into the buffer and
                // damage would otherwise add up. Where the replacement equals the byte already
                // there, the intact sample is simply parsed again.
                std::vector<char> broken(sample.begin(), sample.end());
                broken[i] = d;
                RecordingDelegator delegator;
                ax::SAXParser parser;
                parser.setDelegator(&delegator);
                parser.parseInPlace(broken.data(), broken.size(), mode);
                ++parses;
            }
        }
    }
    // Fails if the loops ran no parse at all, which would otherwise look like success.
    EXPECT_GT(parses, 0u);
}

} // namespace
