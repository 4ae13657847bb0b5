/*
 * Checks how ax::Properties reads, types, searches and merges property files. Most tests write a
 * short text to a temporary file, load it through the fixture and compare the result with a
 * one-line rendering from dumpTree, while LogCapture shows which messages the load gave and at
 * which level. The costly inputs are split in two: a PropertiesBomb test starts the test program
 * again with an environment variable set, and the matching PropertiesBombChild test does the work
 * there. In a normal run the child tests skip themselves, because they cap the address space of
 * the whole process they run in.
 */
#include "engine/base/Properties.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Mat4.h"
#include "engine/base/Quaternion.h"
#include "engine/base/Vec2.h"
#include "engine/base/Vec3.h"
#include "engine/base/Vec4.h"
#include "tests/engine/base/OpensslCommand.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

using ax::Properties;
using vorn::test::LogCapture;
using vorn::test::TempDir;

// Levels are compared as plain ints, the form in which the captured lines hold them.
constexpr int kPropertiesTestError = static_cast<int>(ax::LogLevel::Error);
constexpr int kPropertiesTestWarn = static_cast<int>(ax::LogLevel::Warn);

// The tree as text: name, " id", " : parent", then "{" properties as k=v; children "}".
std::string dumpTree(Properties* p)
{
    // Works recursively, so a nested tree becomes one string, such as "{a=1;box x{}}" for a
    // nameless root with one property and one empty namespace. Properties are written before
    // namespaces whatever their order in the file: "box x {}" followed by "z = 1" gives "{z=1;box
    // x{}}".
    std::string out = p->getNamespace();
    if (*p->getId())
        out += std::string(" ") + p->getId();
    // The parent id is the text from the file and is shown even when no namespace has that id, as
    // in "n h : none{k=1}".
    if (*p->getParentId())
        out += std::string(" : ") + p->getParentId();
    out += "{";
    // Puts the property cursor back to the start, so a dump is complete even if the caller has
    // already stepped through some properties.
    p->rewind();
    bool first = true;
    while (const char* name = p->getNextProperty())
    {
        // getString() without a name reads the property the cursor stands on, so two properties
        // with the same name are both shown with their own values.
        out += (first ? "" : ";") + std::string(name) + "=" + p->getString();
        first = false;
    }
    // The namespace cursor starts again after it has returned nullptr, so walking to the end here
    // lets the same tree be dumped again later.
    while (Properties* child = p->getNextNamespace())
    {
        out += (first ? "" : ";") + dumpTree(child);
        first = false;
    }
    return out + "}";
}

// Gives a test its own directory, log capture and FileUtils singleton, so that messages and file
// state do not carry over from one test to the next.
class PropertiesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The singleton may still exist from an earlier test. Destroying it first means the root
        // path below is set on a new instance.
        ax::FileUtils::destroyInstance();
        ax::FileUtils::getInstance()->setDefaultResourceRootPath(_dir.path());
    }
    void TearDown() override { ax::FileUtils::destroyInstance(); }

    // The suffix is appended to the path, not to the text: "#m1/t2" asks for a namespace inside
    // the file. Repeated calls reuse one file name, which works because a tree no longer needs the
    // file once it is loaded. The caller owns the returned object, which is null when the path
    // cannot be resolved.
    std::unique_ptr<Properties> load(const std::string& text, const std::string& suffix = "")
    {
        _dir.write("p.properties", text);
        return std::unique_ptr<Properties>(
            Properties::createNonRefCounted(_dir.file("p.properties") + suffix));
    }

    TempDir _dir;
    LogCapture _log;
};

TEST_F(PropertiesTest, LineSyntax)
{
    // An empty error means the load must log nothing at all; otherwise the text must appear in a
    // message of level Error.
    struct Case
    {
        const char* what;
        std::string text;
        std::string tree;
        std::string error;
    };
    // The 4 bytes of "a = " and 2044 x's fill the first 2048 bytes. The other 956 x's are read as
    // a line of their own, which has no '=' and so becomes a name with an empty value.
    const std::string longValue(3000, 'x');
    // A few results need tracing. In "n { x = {y} }" the '=' wins over the braces, so the name is
    // "n { x" and the value "{y} }". In the "a =" case the error ends n, b = 1 then lands in the
    // root, the following '}' ends the root, and c is not read. The line of only '{' works the
    // same way: k goes to the root, and z is lost behind the '}'.
    const std::vector<Case> cases = {
        {"'=' anywhere makes an assignment", "a = b = c\nn { x = {y} }\n", "{a=b = c;n { x={y} }}", ""},
        {"leading '=' are skipped to find the name", "=value\nb = 1\n", "{}",
         "Error parsing properties file: attribute with name ('value') but no value."},
        {"'=' alone", "=\nb = 1\n", "{}", "Error parsing properties file: attribute without name."},
        {"'a =' ends the namespace; the enclosing one goes on", "n {\na =\nb = 1\n}\nc = 2\n", "{b=1;n{}}",
         "attribute with name ('a') but no value."},
        {"only white space after '=' is an empty value", "a =   \nb=1", "{a=;b=1}", ""},
        {"a last line without a line feed", "x = 1\nkey value", "{x=1;key=value}", ""},
        {"a one-line block comment stays open", "/* x */\nb = 1\nc = 2 */\nd = 3\n", "{d=3}", ""},
        {"a block comment ends on a line starting with */", "/*\nb = 1\n  */ c = 2\nd = 3\n", "{d=3}", ""},
        {"carriage returns are white space", "n id\r\n{\r\nk = v\r\n}\r\n", "{n id{k=v}}", ""},
        {"'box {}' has the id '}'", "box {}\nz = 1\n", "{z=1;box }{}}", ""},
        {"'box x {}' has the id x", "box x {}\nz = 1\n", "{z=1;box x{}}", ""},
        {"'{' on the next line opens the namespace", "name\n{\nk = v\n}\n", "{name{k=v}}", ""},
        {"any other next line makes a property", "name\nk = v\n", "{name=;k=v}", ""},
        {"a parent id after ':'", "m shiny : base {\n}\n", "{m shiny : base{}}", ""},
        {"a line of only '{' has no token", "n {\n{\nk = v\n}\nz = 1\n", "{k=v;n{}}",
         "failed to determine a valid token for line '{'."},
        {"a stray '}' ends the root", "a = 1\n}\nb = 2\n", "{a=1}", ""},
        {"an unterminated comment reads to the end", "a = 1\n/*\nb = 2\n", "{a=1}", ""},
        {"lines hold 2048 bytes; the rest is the next line", "a = " + longValue + "\n",
         "{a=" + longValue.substr(0, 2044) + ";" + longValue.substr(2044) + "=}", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Without this, the message of an earlier case would make a case that expects silence
        // fail.
        _log.clear();
        auto root = load(c.text);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(dumpTree(root.get()), c.tree);
        if (!c.error.empty())
            EXPECT_TRUE(_log.contains(c.error, kPropertiesTestError)) << _log.text();
        else
            EXPECT_EQ(_log.text(), "");
    }
}

// A one-line namespace needs something after its line to seek to. With no line feed or a single
// one behind "{}" the error is logged, yet the tree is complete; one more empty line is enough to
// keep the log silent.
TEST_F(PropertiesTest, OneLineNamespaceAtTheEndCannotSeekPastItsBrace)
{
    const std::string message = "Failed to seek to immediately after a '}' character in properties file.";
    for (const std::string text : {"a = 1\nbox x {}", "a = 1\nbox x {}\n"})
    {
        _log.clear();
        auto root = load(text);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(dumpTree(root.get()), "{a=1;box x{}}");
        EXPECT_TRUE(_log.contains(message, kPropertiesTestError)) << _log.text();
    }
    _log.clear();
    auto root = load("box x {}\n\n");
    EXPECT_EQ(dumpTree(root.get()), "{box x{}}");
    EXPECT_EQ(_log.text(), "");
}

TEST_F(PropertiesTest, TypesAndTypedGetters)
{
    // One file serves the whole test. Several values are nearly of a type, such as ".5", "1.2.3"
    // or five numbers in a row, to mark where each format ends.
    auto root = load("v2 = 1,2\nnum = -3.5\nver = 1.2.3\nfrac = .5\n"
                     "m = 1,0,0,0,0,1,0,0,0,0,1,0,5,6,7,1\nfive = 1,2,3,4,5\nv3 = 1, 2,3\nv4 = 1,2,3,4\n"
                     "upper = TRUE\nlower = true\nint = 42abc\nbad = abc\nfloat = 2.5e1x\n"
                     "rgb = #FF8000\nrgba = #FF800040\nplain = FF8000\nhexstop = #12345G\nnohex = #GGGGGG\n"
                     "axis = 0,0,2,90\nhuge = 1e39\ntiny = 1e-60\nminus = -1e400\n");
    ASSERT_NE(root, nullptr);
    struct TypeCase
    {
        const char* name;
        Properties::Type type;
    };
    // The type is worked out from the text of the value. A number needs a digit before the point,
    // so ".5" stays a string, and a space after a comma does not stop "1, 2,3" from being a
    // vector.
    for (const TypeCase& c : {TypeCase{"v2", Properties::Type::VECTOR2},
                              {"num", Properties::Type::NUMBER},
                              {"ver", Properties::Type::STRING},
                              {"frac", Properties::Type::STRING},
                              {"m", Properties::Type::MATRIX},
                              {"five", Properties::Type::STRING},
                              {"v3", Properties::Type::VECTOR3},
                              {"v4", Properties::Type::VECTOR4},
                              {"missing", Properties::Type::NONE}})
        EXPECT_EQ(root->getType(c.name), c.type) << c.name;

    // The comparison is case-sensitive, and the default is for a missing property: "TRUE" exists,
    // so it gives false although the default is true.
    EXPECT_FALSE(root->getBool("upper", true));
    EXPECT_TRUE(root->getBool("lower"));
    EXPECT_TRUE(root->getBool("missing", true));
    // Number parsing stops at the first character that does not fit, so "42abc" is 42 and "2.5e1x"
    // is 25. Only a text with no number at its start, like "abc" below, is an error, and it then
    // gives 0.
    EXPECT_EQ(root->getInt("int"), 42);
    EXPECT_FLOAT_EQ(root->getFloat("float"), 25.0f);
    EXPECT_FLOAT_EQ(root->getFloat("num"), -3.5f);
    EXPECT_EQ(root->getInt("missing"), 0);
    // Out of float's range as sscanf reads it: an infinity, or 0 for a tiny number.
    EXPECT_EQ(root->getFloat("huge"), INFINITY);
    EXPECT_EQ(root->getFloat("tiny"), 0.0f);
    EXPECT_EQ(root->getFloat("minus"), -INFINITY);
    _log.clear();
    EXPECT_EQ(root->getInt("bad"), 0);
    EXPECT_TRUE(
        _log.contains("Error attempting to parse property 'bad' as an integer.", kPropertiesTestError));
    EXPECT_FLOAT_EQ(root->getFloat("bad"), 0.0f);
    EXPECT_TRUE(_log.contains("Error attempting to parse property 'bad' as a float.", kPropertiesTestError));

    ax::Mat4 matrix;
    EXPECT_TRUE(root->getMat4("m", &matrix));
    // The sixteen numbers are stored in the order they are written, so the 5, 6 and 7 near the end
    // of the text land in m[12], m[13] and m[14].
    EXPECT_FLOAT_EQ(matrix.m[12], 5.0f);
    EXPECT_FLOAT_EQ(matrix.m[14], 7.0f);
    // A failed read still writes the output. The 5 from the successful read is gone from m[12],
    // and after "five" m[0] is 1, as in an identity matrix.
    EXPECT_FALSE(root->getMat4("missing", &matrix));
    EXPECT_FLOAT_EQ(matrix.m[12], 0.0f);
    EXPECT_FALSE(root->getMat4("five", &matrix));
    EXPECT_TRUE(
        _log.contains("Error attempting to parse property 'five' as a matrix.", kPropertiesTestError));
    EXPECT_FLOAT_EQ(matrix.m[0], 1.0f);

    ax::Vec3 v3;
    EXPECT_TRUE(root->getVec3("v3", &v3));
    EXPECT_FLOAT_EQ(v3.y, 2.0f);

    // Starts at 9, a value no colour component can have, so a component left unwritten would show
    // up.
    ax::Vec3 rgb(9, 9, 9);
    EXPECT_TRUE(root->getColor("rgb", &rgb));
    EXPECT_FLOAT_EQ(rgb.x, 1.0f);
    // 0x80 is 128, and 128 / 255 is about 0.50196. Components are scaled by 255, not 256, so that
    // FF gives exactly 1.
    EXPECT_FLOAT_EQ(rgb.y, 0.5019608f);
    EXPECT_FLOAT_EQ(rgb.z, 0.0f);
    ax::Vec4 rgba;
    EXPECT_TRUE(root->getColor("rgba", &rgba));
    EXPECT_FLOAT_EQ(rgba.w, 64.0f / 255.0f);
    _log.clear();
    rgb = ax::Vec3(9, 9, 9);
    // The leading '#' is required. Without it the call fails, warns and sets the colour to zero.
    EXPECT_FALSE(root->getColor("plain", &rgb));
    EXPECT_EQ(rgb.x + rgb.y + rgb.z, 0.0f);
    EXPECT_TRUE(_log.contains(
        "Error attempting to parse property as an RGB color (not specified as a color string): FF8000",
        kPropertiesTestWarn))
        << _log.text();
    // Reading stops at the 'G', which leaves five digits. They are taken as the number 0x012345,
    // so the components are 01, 23 and 45 and not 12, 34 and 5.
    EXPECT_TRUE(root->getColor("hexstop", &rgb));
    EXPECT_FLOAT_EQ(rgb.x, 0x01 / 255.0f);
    EXPECT_FLOAT_EQ(rgb.z, 0x45 / 255.0f);
    EXPECT_FALSE(root->getColor("nohex", &rgb));
    EXPECT_TRUE(
        _log.contains("Error attempting to parse property as an RGB color: #GGGGGG", kPropertiesTestWarn));

    ax::Quaternion q;
    EXPECT_TRUE(root->getQuaternionFromAxisAngle("axis", &q));
    // The angle is in degrees and a quaternion holds its half: 90 degrees gives the sine and
    // cosine of 45. The axis has length 2 but z is not doubled, so the axis is normalized.
    EXPECT_NEAR(q.z, std::sin(0.25 * M_PI), 1e-6);
    EXPECT_NEAR(q.w, std::cos(0.25 * M_PI), 1e-6);

    // The static parsers take null texts silently and zero their output on failure.
    _log.clear();
    // Starts at a non-zero value so that the zero written on failure can be seen.
    ax::Vec2 v2(3, 3);
    EXPECT_FALSE(Properties::parseVec2(nullptr, &v2));
    EXPECT_EQ(v2.x, 0.0f);
    // The output pointer may be null; the text is still checked and the warning still given.
    EXPECT_FALSE(Properties::parseVec4("1,2", nullptr));
    EXPECT_FALSE(Properties::parseAxisAngle("x", &q));
    // For a quaternion the failure value is the identity, with w = 1, and not four zeros.
    EXPECT_EQ(q.w, 1.0f);
    // The two messages come from "1,2" and "x"; the null text adds none.
    EXPECT_EQ(_log.count("Error attempting to parse property as"), 2u) << _log.text();
    EXPECT_TRUE(_log.contains("as a four-dimensional vector: 1,2", kPropertiesTestWarn));
}

// The property cursor, the namespace cursor and look-up by name work independently. Reading or
// setting a property by name does not move the cursor, and a null name stands for the property
// under it.
TEST_F(PropertiesTest, CursorsAndSetString)
{
    auto root = load("a = 1\na = 2\nb = 3\nc {\n}\nd {\n}\n");
    EXPECT_STREQ(root->getString("a"), "1");
    // Before the first getNextProperty() the cursor is on no property, so a null name finds
    // nothing to test or to set.
    EXPECT_FALSE(root->exists(nullptr));
    EXPECT_FALSE(root->setString(nullptr, "x"));
    EXPECT_STREQ(root->getNextProperty(), "a");
    EXPECT_TRUE(root->setString(nullptr, "first"));
    EXPECT_STREQ(root->getString(), "first");
    // A null value is stored as an empty string. The property then exists, which is why the next
    // line gets "" and not the default.
    EXPECT_TRUE(root->setString("e", nullptr));
    EXPECT_STREQ(root->getString("e", "default"), "");
    // This is the second "a": the first was renamed in value only, and adding "e" at the end left
    // the cursor where it was.
    EXPECT_STREQ(root->getNextProperty(), "a");
    EXPECT_STREQ(root->getNextProperty(), "b");
    EXPECT_STREQ(root->getNextProperty(), "e");
    EXPECT_EQ(root->getNextProperty(), nullptr);
    // After the nullptr that marks the end, the next call begins again at the first property.
    EXPECT_STREQ(root->getNextProperty(), "a");
    EXPECT_STREQ(root->getNextNamespace()->getNamespace(), "c");
    EXPECT_STREQ(root->getNextNamespace()->getNamespace(), "d");
    EXPECT_EQ(root->getNextNamespace(), nullptr);
    EXPECT_STREQ(root->getNextNamespace()->getNamespace(), "c");
}

TEST_F(PropertiesTest, NamespacePaths)
{
    // Both outer namespaces contain a t2, and the second text puts m2 first. A search that took
    // the first t2 in the file would return "in-m2", so the path has to be followed one step at a
    // time.
    const std::string m1First = "m m1 {\n t t2 {\n  k = in-m1\n }\n}\nm m2 {\n t t2 {\n  k = in-m2\n }\n}\n";
    const std::string m1Second =
        "m m2 {\n t t2 {\n  k = in-m2\n }\n}\nm m1 {\n t t1 {\n }\n t t2 {\n  k = in-m1\n "
        "}\n}\n";
    for (const std::string& text : {m1First, m1Second})
    {
        auto t2 = load(text, "#m1/t2");
        ASSERT_NE(t2, nullptr);
        EXPECT_STREQ(t2->getString("k"), "in-m1");
        EXPECT_STREQ(t2->getId(), "t2");
    }
    _log.clear();
    // A path that fails at its last step gives null, not the namespace reached so far, together
    // with two warnings.
    EXPECT_EQ(load(m1First, "#m1/t9"), nullptr);
    EXPECT_TRUE(_log.contains("Failed to load properties object from url.", kPropertiesTestWarn));
    EXPECT_TRUE(_log.contains("Failed to load properties from url '" + _dir.file("p.properties") + "#m1/t9'.",
                              kPropertiesTestWarn));
    // "file#" names the namespace with the empty id.
    EXPECT_EQ(load(m1First, "#"), nullptr);

    _log.clear();
    EXPECT_EQ(Properties::createNonRefCounted(""), nullptr);
    // An empty path is reported by a single error message, unlike the missing file below.
    EXPECT_EQ(_log.lines().size(), 1u);
    EXPECT_EQ(_log.lines()[0].level, kPropertiesTestError);

    // A missing or empty file is an empty root and no message.
    _log.clear();
    std::unique_ptr<Properties> missing(Properties::createNonRefCounted(_dir.file("none.properties")));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(dumpTree(missing.get()), "{}");
    EXPECT_EQ(_log.text(), "");
}

TEST_F(PropertiesTest, InheritanceMergesPropertiesAndNamespaces)
{
    auto root = load("material base {\n"
                     "  scale = 1.5\n  color = red\n"
                     "  technique t1 {\n    a = 1\n    b = 2\n  }\n"
                     "  technique t0 {\n  }\n"
                     "}\n"
                     "material shiny : base {\n"
                     "  color = blue\n  own = yes\n"
                     "  technique t1 {\n    b = 3\n  }\n"
                     "  technique t9 {\n  }\n"
                     "}\n");
    ASSERT_NE(root, nullptr);
    Properties* shiny = root->getNamespace("shiny");
    ASSERT_NE(shiny, nullptr);
    // The parent's entries come first and keep their places: color stays second but takes the
    // value blue, and own is appended. Namespaces follow the same rule, so t1 is merged in place,
    // t0 is copied and t9 comes last.
    EXPECT_EQ(dumpTree(shiny), "material shiny : base{scale=1.5;color=blue;own=yes;technique "
                               "t1{a=1;b=3};technique t0{};technique t9{}}");
    // Copies hang from their new owner.
    Properties* t1 = shiny->getNamespace("t1");
    ASSERT_NE(t1, nullptr);
    // The name is defined nowhere, so the search climbs from t1 through its owners to the root
    // before the default is returned.
    EXPECT_STREQ(t1->getVariable("none", "up-to-root"), "up-to-root");
    // The base keeps what it read.
    EXPECT_EQ(dumpTree(root->getNamespace("base")),
              "material base{scale=1.5;color=red;technique t1{a=1;b=2};technique t0{}}");
    // A deep copy from a namespace path carries the merged children too.
    auto copy = load("b base {\n  k = 1\n  n {\n    x = 1\n  }\n}\nderived d : base {\n}\n", "#d");
    ASSERT_NE(copy, nullptr);
    // d has no content of its own, so whatever appears here was inherited before the copy was
    // made.
    EXPECT_EQ(dumpTree(copy.get()), "derived d : base{k=1;n{x=1}}");
}

TEST_F(PropertiesTest, MergingReplacesFirstMatchesAndKeepsTheOrder)
{
    // Repeated names and repeated namespaces: an override replaces the first property of its
    // name, one appended by the merge included, and merges into every namespace of its name
    // and id, one appended by the merge included.
    auto root = load("base b {\n  k = 1\n  k = 2\n  j = 3\n  c x {\n    a = 1\n  }\n"
                     "  c x {\n    a = 2\n  }\n  c y {\n  }\n  c x2 {\n  }\n}\n"
                     "d e : b {\n  k = 9\n  n = 1\n  n = 2\n  c x {\n    a = 5\n    z = 1\n  }\n"
                     "  c w {\n    q = 1\n  }\n  c w {\n    q = 2\n  }\n  cx {\n  }\n}\n");
    ASSERT_NE(root, nullptr);
    // k = 9 replaces the first k and leaves k = 2. n = 1 is appended, then n = 2 finds and
    // replaces it. Both copies of "c x" receive a and z, and the second "c w" merges into the
    // first. "c x2" and "cx" stay apart from "c x", so a name and id must not be matched as one
    // joined string.
    EXPECT_EQ(dumpTree(root->getNamespace("e")),
              "d e : b{k=9;k=2;j=3;n=2;c x{a=5;z=1};c x{a=5;z=1};c y{};c x2{};c w{q=2};cx{}}");
}

TEST_F(PropertiesTest, InheritanceInsideCopiesFollowsTheCopy)
{
    // The copied "t : b" is resolved again inside its new owner, whose b also has y.
    auto root = load("p P {\n  q b {\n    x = 1\n  }\n  q t : b {\n  }\n}\n"
                     "p C : P {\n  q b {\n    y = 5\n  }\n}\n");
    // C first takes over b and merges in y, so b holds x and y by the time t is resolved against
    // it.
    EXPECT_EQ(dumpTree(root->getNamespace("C")), "p C : P{q b{x=1;y=5};q t : b{x=1;y=5}}");
}

TEST_F(PropertiesTest, ParentsAreLookedUpInTheTreeEarlierInheritanceLeft)
{
    // a's inheritance replaces its c by a merged one, which b then finds first; the merged
    // copy named "f" inside a is found before the f placed after it; a name no namespace has
    // inherits nothing.
    auto root = load("n a : p {\n  n c {\n    own = 1\n  }\n}\n"
                     "n b : c {\n}\n"
                     "n g : f {\n}\n"
                     "n h : none {\n  k = 1\n}\n"
                     "n p {\n  n c {\n    base = 1\n  }\n  n f {\n    copied = 1\n  }\n}\n"
                     "n f {\n  last = 1\n}\n");
    ASSERT_NE(root, nullptr);
    // base = 1 comes from p and own = 1 from a, so b can have both only by inheriting from the
    // merged c. Likewise "copied" rather than "last" tells which f was used for g.
    EXPECT_EQ(dumpTree(root->getNamespace("b")), "n b : c{base=1;own=1}");
    EXPECT_EQ(dumpTree(root->getNamespace("g")), "n g : f{copied=1}");
    EXPECT_EQ(dumpTree(root->getNamespace("h")), "n h : none{k=1}");
}

TEST_F(PropertiesTest, Variables)
{
    auto root = load("${color} = red\n${n} = outer\n"
                     "m {\n  c = ${color}\n  ${n} = inner\n  missing = ${nothing}\n"
                     "  t {\n    d = ${n}\n  }\n}\n");
    ASSERT_NE(root, nullptr);
    // With true as second argument the search goes by the namespace's name instead of its id; m
    // has no id.
    Properties* m = root->getNamespace("m", true);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->getString("c"), "red");
    EXPECT_STREQ(m->getString("${color}"), "red");
    // A reference to an undefined variable counts as having no value, so the default is returned.
    EXPECT_STREQ(m->getString("missing", "dflt"), "dflt");
    // setVariable replaced the root's definition, the one closest to the root.
    EXPECT_STREQ(root->getVariable("n"), "inner");
    Properties* t = m->getNamespace("t", true);
    EXPECT_STREQ(t->getString("d"), "inner");
    // No owner defines "fresh", so the variable is created on t itself and stays invisible from m
    // above it.
    t->setVariable("fresh", "here");
    EXPECT_STREQ(t->getVariable("fresh"), "here");
    EXPECT_EQ(m->getVariable("fresh"), nullptr);
    t->setVariable("color", nullptr);
    // A null value leaves the variable defined but empty, so the default "x" is not used.
    EXPECT_STREQ(root->getVariable("color", "x"), "");
    // Names of any length behave alike.
    const std::string longName(300, 'v');
    t->setVariable(longName.c_str(), "long");
    EXPECT_STREQ(t->getString(("${" + longName + "}").c_str()), "long");
    // A copy from a namespace path has no variables.
    auto copy = load("${v} = 1\nm id {\n  ${w} = 2\n  k = ${w}\n}\n", "#id");
    // ${w} is defined inside the copied namespace itself, yet the reference to it cannot be
    // resolved in the copy.
    EXPECT_STREQ(copy->getString("k", "none"), "none");
}

TEST_F(PropertiesTest, EncryptedFileReadsLikeItsPlainForm)
{
    const std::string plain = "material m {\n  technique t {\n    pass p {\n      k = v\n    }\n  }\n}\n";
    const std::string ivHex = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
    // The layout is free text, the byte 0xE1, eleven bytes that are skipped, the 16-byte
    // initialization vector in raw form and then the encrypted text.
    std::string file = "anything";
    file.push_back(static_cast<char>(0xE1));
    file.append("ignored....");
    file += vorn::test::fromHex(ivHex) +
            vorn::test::opensslEncrypt(_dir, "aes-128-cbc", std::string(32, '0'), ivHex, plain);
    _dir.write("enc.properties", file);
    std::unique_ptr<Properties> encrypted(Properties::createNonRefCounted(_dir.file("enc.properties")));
    auto reference = load(plain);
    ASSERT_NE(encrypted, nullptr);
    EXPECT_EQ(dumpTree(encrypted.get()), dumpTree(reference.get()));
    // Comparing with a written-out tree as well rules out that both loads gave the same wrong
    // result, such as two empty roots.
    EXPECT_EQ(dumpTree(encrypted.get()), "{material m{technique t{pass p{k=v}}}}");
}

TEST_F(PropertiesTest, InheritanceCyclesKeepWhatTheyReadAndWarnOnce)
{
    auto root = load("n a : b {\n  x = 1\n}\nn b : a {\n  y = 2\n}\nn self : self {\n  z = 3\n}\n"
                     "n c : d {\n  x d {\n  }\n}\n");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(dumpTree(root->getNamespace("b")), "n b : a{y=2}");
    // Resolving a leads to b, and b leads back to a, which is still in progress. So b keeps only
    // y, and a then merges that b, which puts y before its own x.
    EXPECT_EQ(dumpTree(root->getNamespace("a")), "n a : b{y=2;x=1}");
    EXPECT_EQ(dumpTree(root->getNamespace("self")), "n self : self{z=3}");
    // One warning is for the pair a and b, the other for self.
    EXPECT_EQ(_log.count("leads back to itself"), 2u) << _log.text();
    EXPECT_TRUE(_log.contains("inheritance from 'a' leads back to itself", kPropertiesTestWarn))
        << _log.text();
    // A parent inside the namespace itself: it is copied before the namespace changes.
    EXPECT_EQ(dumpTree(root->getNamespace("c")), "n c : d{x d{}}");
}

TEST_F(PropertiesTest, DeepNestingStopsReadingWithOneError)
{
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "n {\n";
    auto root = load(text);
    ASSERT_NE(root, nullptr);
    // The text opens 5000 namespaces and closes none. Going past the limit must not be reported
    // again by each enclosing level, and the root is still returned.
    EXPECT_EQ(_log.count("nests deeper than 100 levels"), 1u) << _log.text().substr(0, 500);
}

// True only in a process started with the variable set, which is how the child tests know they may
// cap the memory.
bool inPropertiesBombChild()
{
    return std::getenv("VORN_PROPERTIES_BOMB_CHILD") != nullptr;
}

TEST(PropertiesBomb, QuadraticInheritanceStopsWithinAMemoryBudget)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the cap leaves";
#else
    const vorn::test::CommandResult child =
        vorn::test::runSelf("VORN_PROPERTIES_BOMB_CHILD=1", "PropertiesBombChild.ChainOfInheritance");
    EXPECT_EQ(child.status, 0) << child.output;
    // A zero status is not enough: it would also come from a run in which the child test was
    // skipped. The text proves that one test really ran and passed.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

TEST(PropertiesBomb, LargeFilesLoadInLinearTime)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the cap leaves";
#else
    // A time limit, not a timing: read and merged by name, these take well under a second;
    // searched pair by pair they took minutes.
    const vorn::test::CommandResult child =
        vorn::test::runSelf("VORN_PROPERTIES_BOMB_CHILD=1 timeout 60", "PropertiesBombChild.LargeFiles");
    // The timeout command ends a child that takes over 60 seconds and returns a non-zero status,
    // so a slow load fails here instead of blocking the run.
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

TEST(PropertiesBomb, ParentLookUpsWalkNoSubtreeEach)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the cap leaves";
#else
    // A time limit, not a timing: looked up through an index this takes well under a second;
    // walking the tree for every namespace took minutes.
    const vorn::test::CommandResult child =
        vorn::test::runSelf("VORN_PROPERTIES_BOMB_CHILD=1 timeout 60", "PropertiesBombChild.ParentLookUps");
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

TEST(PropertiesBombChild, ParentLookUps)
{
    if (!inPropertiesBombChild())
        GTEST_SKIP() << "runs in the child process of ParentLookUpsWalkNoSubtreeEach";
    // Every other namespace names a parent no namespace has, the others the one placed last.
    constexpr int kCount = 200000;
    TempDir dir;
    std::string text;
    for (int i = 0; i < kCount; ++i)
        text += "n p" + std::to_string(i) + (i % 2 ? " : missing" : " : last") + " {\n  k = 1\n}\n";
    text += "n last {\n  base = 1\n}\n";
    const std::string path = dir.write("parents.properties", text);
    // The file is written and the singleton created before the cap, so the limit of 768 MiB is in
    // force for the load and the checks.
    ax::FileUtils::getInstance();
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t(768) << 20));
    std::unique_ptr<Properties> root(Properties::createNonRefCounted(path));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(dumpTree(root->getNamespace("p0")), "n p0 : last{base=1;k=1}");
    EXPECT_EQ(dumpTree(root->getNamespace("p1")), "n p1 : missing{k=1}");
    // kCount is even, so kCount - 2 is the last even index, 199998, and its namespace is the last
    // one that inherits from "last".
    const std::string lastEven = "p" + std::to_string(kCount - 2);
    EXPECT_EQ(dumpTree(root->getNamespace(lastEven.c_str())), "n " + lastEven + " : last{base=1;k=1}");
    ax::FileUtils::destroyInstance();
}

TEST(PropertiesBombChild, LargeFiles)
{
    if (!inPropertiesBombChild())
        GTEST_SKIP() << "runs in the child process of LargeFilesLoadInLinearTime";
    constexpr int kCount = 200000;
    TempDir dir;
    std::string variables;
    for (int i = 0; i < kCount; ++i)
        variables += "${v" + std::to_string(i) + "} = " + std::to_string(i) + "\n";
    variables += "m {\n  first = ${v0}\n  last = ${v" + std::to_string(kCount - 1) + "}\n}\n";
    std::string inherited = "n base {\n";
    for (int i = 0; i < kCount; ++i)
        inherited += "  k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    inherited += "}\nn derived : base {\n";
    // The overrides are written in reverse, from k199999 down to k0, so a merge gains nothing from
    // finding its match at the same position and has to keep the parent's order itself.
    for (int i = kCount; i-- > 0;)
        inherited += "  k" + std::to_string(i) + " = d\n";
    inherited += "  extra = 1\n}\n";
    // Three namespaces that inherit from each other in a circle.
    const std::string circle = "n a : c {\n  x = 1\n}\nn b : a {\n  y = 2\n}\nn c : b {\n  z = 3\n}\n";
    const std::string variablesPath = dir.write("variables.properties", variables);
    const std::string inheritedPath = dir.write("inherited.properties", inherited);
    const std::string circlePath = dir.write("circle.properties", circle);
    ax::FileUtils::getInstance();
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t(768) << 20));

    std::unique_ptr<Properties> root(Properties::createNonRefCounted(variablesPath));
    ASSERT_NE(root, nullptr);
    Properties* m = root->getNamespace("m", true);
    ASSERT_NE(m, nullptr);
    // The first and last definitions stand for the whole range of 200,000.
    EXPECT_STREQ(m->getString("first"), "0");
    EXPECT_STREQ(m->getString("last"), std::to_string(kCount - 1).c_str());

    // The new tree is built before reset() deletes the old one, so both count against the cap for
    // a while. m belongs to the old tree and must not be used after this.
    root.reset(Properties::createNonRefCounted(inheritedPath));
    ASSERT_NE(root, nullptr);
    Properties* derived = root->getNamespace("derived");
    ASSERT_NE(derived, nullptr);
    // The base's order, every value replaced, the new name last.
    derived->rewind();
    int index = 0;
    bool ordered = true;
    while (const char* name = derived->getNextProperty())
    {
        const std::string expected = index < kCount ? "k" + std::to_string(index) : "extra";
        // The result is gathered in one flag, so a wrong order gives one failure and not up to
        // 200,000 of them.
        ordered =
            ordered && expected == name && std::string(derived->getString()) == (index < kCount ? "d" : "1");
        ++index;
    }
    EXPECT_TRUE(ordered);
    // Without the count, a derived namespace with no properties at all would pass as ordered.
    EXPECT_EQ(index, kCount + 1);

    // Created here so that it counts the messages of the circle alone.
    LogCapture log;
    root.reset(Properties::createNonRefCounted(circlePath));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(log.count("leads back to itself"), 1u) << log.text();
    // a needs c, c needs b, and b leads back to a. So b keeps y, c becomes y and z, and a gets y,
    // z and then its own x.
    EXPECT_EQ(dumpTree(root->getNamespace("a")), "n a : c{y=2;z=3;x=1}");
    ax::FileUtils::destroyInstance();
}

TEST(PropertiesBombChild, ChainOfInheritance)
{
    if (!inPropertiesBombChild())
        GTEST_SKIP() << "runs in the child process of QuadraticInheritanceStopsWithinAMemoryBudget";
    // Each namespace inherits everything before it: 20,000 namespaces of one line each would
    // copy 200 million properties.
    TempDir dir;
    std::string text = "n n0 {\n  k0 = 0\n}\n";
    for (int i = 1; i < 20000; ++i)
        text += "n n" + std::to_string(i) + " : n" + std::to_string(i - 1) + " {\n  k" + std::to_string(i) +
                " = 1\n}\n";
    const std::string path = dir.write("bomb.properties", text);
    ax::FileUtils::getInstance();
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t(768) << 20));
    LogCapture log;
    std::unique_ptr<Properties> root(Properties::createNonRefCounted(path));
    // Reaching the copy limit stops the inheritance but not the load, so a root is still returned.
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(log.contains("inheritance would copy more than", kPropertiesTestError)) << log.text();
    // Thousands of namespaces remain after the limit is reached, yet the error must be logged
    // once.
    EXPECT_EQ(log.count("inheritance would copy more than"), 1u);
    ax::FileUtils::destroyInstance();
}

} // namespace
