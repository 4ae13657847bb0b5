/*
 * Checks the easing curves three ways: against precomputed double-precision values, against direct
 * calls of the named functions, and against the npm package "eases" run in node. One table of
 * named curves ties a name, a dispatcher number and a function pointer together, and three of the
 * tests walk it, so a new row is picked up by each of them. Comparisons that cross from double to
 * float go through one tolerance helper, while comparisons of two float routes mostly demand exact
 * equality. The remaining tests cover what the table cannot express: extra parameters, a zero
 * elastic period and the overshoot of the back curves.
 */
#include "engine/2d/Easing.h"

#include "tests/support/Command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace
{

namespace easing = ax::easing;

// Float results against values computed in double precision: a few float roundings of the
// arguments and of the result.
::testing::AssertionResult nearFloat(float actual, double expected, double tolerance = 3e-7)
{
    // NaN has to be matched explicitly, because every comparison with it is false. A NaN on one
    // side only falls through: the error becomes NaN, the test below fails, and the helper reports
    // a failure.
    if (std::isnan(expected) && std::isnan(actual))
        return ::testing::AssertionSuccess();
    // The subtraction is done in double so that it adds no float rounding of its own.
    const double error = std::fabs(static_cast<double>(actual) - expected);
    // The allowance is absolute near zero and grows with the size of the expected value: 3e-7 for
    // an expected 0, 1.8e-6 for an expected 5.
    if (error <= tolerance * (1.0 + std::fabs(expected)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got " << actual << ", expected " << expected << " (error " << error << ")";
}

// Four (x, y) points as animation files store them; the curve reads the y values only.
const float kBezierParams[8] = {0.0f, 0.1f, 0.33f, 0.9f, 0.66f, -0.4f, 1.0f, 1.2f};
// For the elastic types the dispatcher takes the period from the first parameter. With null
// parameters it uses 0.3, which is why the elastic rows of the named table below bind 0.3f.
const float kPeriodHalf[1] = {0.5f};
const float kPeriodZero[1] = {0.0f};

// One dispatcher call and its result. The rows list the type before t, whereas the call takes t
// first.
struct DispatchCase
{
    int type;
    float t;
    // Null selects the curve's defaults; for type -1 it means no Bezier curve, and t comes back
    // unchanged.
    const float* params;
    double expected;
};

// Type -1 with parameters is a cubic Bezier over the y values 0.1, 0.9, -0.4 and 1.2: at t 0.2 the
// terms are 0.0512 + 0.3456 - 0.0384 + 0.0096 = 0.368. The last four rows pin the fallback for
// unknown types: they expect 0.2061 at t 0.3, which is the sineInOut value of type 3, not the
// linear 0.3.
TEST(Easing, DispatcherTableMatchesCurveFormulas)
{
    // Expected values: each curve's formula evaluated in double precision at the float t.
    const DispatchCase cases[] = {
        {-1, 0.2f, nullptr, 0.200000003},
        {-1, 0.45f, nullptr, 0.449999988},
        {-1, 0.8f, nullptr, 0.800000012},
        {0, 0.2f, nullptr, 0.200000003},
        {0, 0.45f, nullptr, 0.449999988},
        {0, 0.8f, nullptr, 0.800000012},
        {1, 0.2f, nullptr, 0.0489434852},
        {1, 0.45f, nullptr, 0.239594022},
        {1, 0.8f, nullptr, 0.690983023},
        {2, 0.2f, nullptr, 0.309016999},
        {2, 0.45f, nullptr, 0.649448034},
        {2, 0.8f, nullptr, 0.951056522},
        {3, 0.2f, nullptr, 0.0954915056},
        {3, 0.45f, nullptr, 0.421782749},
        {3, 0.8f, nullptr, 0.904508508},
        {4, 0.2f, nullptr, 0.0400000012},
        {4, 0.45f, nullptr, 0.202499989},
        {4, 0.8f, nullptr, 0.640000019},
        {5, 0.2f, nullptr, 0.360000005},
        {5, 0.45f, nullptr, 0.697499987},
        {5, 0.8f, nullptr, 0.960000005},
        {6, 0.2f, nullptr, 0.0800000024},
        {6, 0.45f, nullptr, 0.404999979},
        {6, 0.8f, nullptr, 0.92000001},
        {7, 0.2f, nullptr, 0.00800000036},
        {7, 0.45f, nullptr, 0.0911249928},
        {7, 0.8f, nullptr, 0.512000023},
        {8, 0.2f, nullptr, 0.488000006},
        {8, 0.45f, nullptr, 0.833624989},
        {8, 0.8f, nullptr, 0.992000001},
        {9, 0.2f, nullptr, 0.0320000014},
        {9, 0.45f, nullptr, 0.364499971},
        {9, 0.8f, nullptr, 0.968000006},
        {10, 0.2f, nullptr, 0.0016000001},
        {10, 0.45f, nullptr, 0.0410062457},
        {10, 0.8f, nullptr, 0.409600024},
        {11, 0.2f, nullptr, 0.590400006},
        {11, 0.45f, nullptr, 0.908493742},
        {11, 0.8f, nullptr, 0.9984},
        {12, 0.2f, nullptr, 0.0128000008},
        {12, 0.45f, nullptr, 0.328049965},
        {12, 0.8f, nullptr, 0.987200003},
        {13, 0.2f, nullptr, 0.000320000024},
        {13, 0.45f, nullptr, 0.0184528101},
        {13, 0.8f, nullptr, 0.327680024},
        {14, 0.2f, nullptr, 0.672320006},
        {14, 0.45f, nullptr, 0.949671557},
        {14, 0.8f, nullptr, 0.99968},
        {15, 0.2f, nullptr, 0.00512000038},
        {15, 0.45f, nullptr, 0.295244961},
        {15, 0.8f, nullptr, 0.994880002},
        {16, 0.2f, nullptr, 0.00290625008},
        {16, 0.45f, nullptr, 0.0210970851},
        {16, 0.8f, nullptr, 0.249000021},
        {17, 0.2f, nullptr, 0.750000005},
        {17, 0.45f, nullptr, 0.955805823},
        {17, 0.8f, nullptr, 0.99609375},
        {18, 0.2f, nullptr, 0.00781250032},
        {18, 0.45f, nullptr, 0.249999959},
        {18, 0.8f, nullptr, 0.992187501},
        {19, 0.2f, nullptr, 0.0202041035},
        {19, 0.45f, nullptr, 0.106971439},
        {19, 0.8f, nullptr, 0.400000016},
        {20, 0.2f, nullptr, 0.600000004},
        {20, 0.45f, nullptr, 0.835164647},
        {20, 0.8f, nullptr, 0.9797959},
        {21, 0.2f, nullptr, 0.0417424318},
        {21, 0.45f, nullptr, 0.282055028},
        {21, 0.8f, nullptr, 0.958257575},
        {22, 0.2f, nullptr, -0.0019531275},
        {22, 0.45f, nullptr, 0.0110485386},
        {22, 0.8f, nullptr, -0.1250001},
        {23, 0.2f, nullptr, 1.12500002},
        {23, 0.45f, nullptr, 1.04419418},
        {23, 0.8f, nullptr, 1.00195313},
        {24, 0.2f, nullptr, 0.00781250032},
        {24, 0.45f, nullptr, -0.125000069},
        {24, 0.8f, nullptr, 0.992187501},
        {25, 0.2f, nullptr, -0.0464505611},
        {25, 0.45f, nullptr, -0.0983884738},
        {25, 0.8f, nullptr, 0.294197789},
        {26, 0.2f, nullptr, 0.705802247},
        {26, 0.45f, nullptr, 1.06525257},
        {26, 0.8f, nullptr, 1.04645056},
        {27, 0.2f, nullptr, -0.092555657},
        {27, 0.45f, nullptr, 0.259406117},
        {27, 0.8f, nullptr, 1.09255565},
        {28, 0.2f, nullptr, 0.0599999992},
        {28, 0.45f, nullptr, 0.249843749},
        {28, 0.8f, nullptr, 0.697500036},
        {29, 0.2f, nullptr, 0.302500009},
        {29, 0.45f, nullptr, 0.818906267},
        {29, 0.8f, nullptr, 0.939999997},
        {30, 0.2f, nullptr, 0.113750002},
        {30, 0.45f, nullptr, 0.462187482},
        {30, 0.8f, nullptr, 0.88625001},
        {-1, 0.2f, kBezierParams, 0.367999993},
        {-1, 0.45f, kBezierParams, 0.359874996},
        {-1, 0.8f, kBezierParams, 0.548000043},
        {22, 0.3f, kPeriodHalf, -0.0063204451},
        {22, 0.7f, kPeriodHalf, -0.101127105},
        {23, 0.3f, kPeriodHalf, 1.1011271},
        {23, 0.7f, kPeriodHalf, 1.00632045},
        {24, 0.3f, kPeriodHalf, 0.00965677377},
        {24, 0.7f, kPeriodHalf, 0.990343226},
        {24, 0.3f, kPeriodZero, 0.0239388817},
        {24, 0.7f, kPeriodZero, 0.976061118},
        {-2, 0.3f, nullptr, 0.206107389},
        {31, 0.3f, nullptr, 0.206107389},
        {1000, 0.3f, nullptr, 0.206107389},
        {-1000, 0.3f, nullptr, 0.206107389},
    };
    for (const DispatchCase& c : cases)
    {
        // The rows share one expectation line, so the trace is what identifies the failing row.
        SCOPED_TRACE(::testing::Message()
                     << "type " << c.type << ", t " << c.t << (c.params ? ", with params" : ", no params"));
        EXPECT_TRUE(nearFloat(easing::apply(c.t, c.type, c.params), c.expected));
    }
}

struct NamedCurve
{
    const char* name;
    // A negative number marks a curve that the dispatcher comparison skips.
    int type;
    // A plain function pointer accepts only lambdas without captures, so extra arguments such as a
    // period or an exponent are written as constants inside the lambda.
    float (*curve)(float);
};

// For the curves compared with the npm package, the name is also the property looked up in that
// module, so renaming such a row breaks the lookup.
const NamedCurve kNamedCurves[] = {
    {"sineIn", 1, easing::sineIn},
    {"sineOut", 2, easing::sineOut},
    {"sineInOut", 3, easing::sineInOut},
    {"quadIn", 4, easing::quadIn},
    {"quadOut", 5, easing::quadOut},
    {"quadInOut", 6, easing::quadInOut},
    {"cubicIn", 7, easing::cubicIn},
    {"cubicOut", 8, easing::cubicOut},
    {"cubicInOut", 9, easing::cubicInOut},
    {"quartIn", 10, easing::quartIn},
    {"quartOut", 11, easing::quartOut},
    {"quartInOut", 12, easing::quartInOut},
    {"quintIn", 13, easing::quintIn},
    {"quintOut", 14, easing::quintOut},
    {"quintInOut", 15, easing::quintInOut},
    {"expoIn", 16, easing::expoIn},
    {"expoOut", 17, easing::expoOut},
    {"expoInOut", 18, easing::expoInOut},
    {"circIn", 19, easing::circIn},
    {"circOut", 20, easing::circOut},
    {"circInOut", 21, easing::circInOut},
    {"elasticIn", 22, [](float t) { return easing::elasticIn(t, 0.3f); }},
    {"elasticOut", 23, [](float t) { return easing::elasticOut(t, 0.3f); }},
    {"elasticInOut", 24, [](float t) { return easing::elasticInOut(t, 0.3f); }},
    {"backIn", 25, easing::backIn},
    {"backOut", 26, easing::backOut},
    {"backInOut", 27, easing::backInOut},
    {"bounceIn", 28, easing::bounceIn},
    {"bounceOut", 29, easing::bounceOut},
    {"bounceInOut", 30, easing::bounceInOut},
    {"powerIn 2", -100, [](float t) { return easing::powerIn(t, 2.0f); }},
    {"powerOut 2", -100, [](float t) { return easing::powerOut(t, 2.0f); }},
    {"powerInOut 2", -100, [](float t) { return easing::powerInOut(t, 2.0f); }},
    {"powerInOut 0.5", -100, [](float t) { return easing::powerInOut(t, 0.5f); }},
};

TEST(Easing, DispatcherEntriesAreTheNamedCurves)
{
    for (const NamedCurve& named : kNamedCurves)
    {
        if (named.type < 0)
            continue;
        // Steps of 0.05 from -0.2 to 1.2 reach past both ends. The integer counter avoids
        // accumulated error, so 0 and 1 are hit exactly.
        for (int i = -4; i <= 24; ++i)
        {
            const float t = static_cast<float>(i) / 20.0f;
            // Both routes must return the identical float; a tolerance here would hide a
            // dispatcher entry that runs slightly different arithmetic or another default
            // parameter.
            const float viaApply = easing::apply(t, named.type, nullptr);
            const float direct = named.curve(t);
            // Outside 0..1 the circle curves give NaN both ways.
            EXPECT_TRUE(viaApply == direct || (std::isnan(viaApply) && std::isnan(direct)))
                << named.name << " at t " << t << ": " << viaApply << " vs " << direct;
        }
    }
}

TEST(Easing, CurvesMapZeroToZeroAndOneToOne)
{
    for (const NamedCurve& named : kNamedCurves)
    {
        SCOPED_TRACE(named.name);
        EXPECT_EQ(named.curve(0.0f), 0.0f);
        // expoIn ends at 0.999 and is recognised by its function address. For the others, 1e-7
        // admits the float just below 1 (about 6e-8 away) but not the one just above it (about
        // 1.2e-7 away).
        if (named.curve == easing::expoIn)
            EXPECT_EQ(named.curve(1.0f), 1.0f - 0.001f); // 2^0 - 0.001
        else
            EXPECT_NEAR(named.curve(1.0f), 1.0f, 1e-7);
    }
    // The last bounce segment lands on 1 exactly.
    EXPECT_EQ(easing::bounceOut(1.0f), 1.0f);
    // Type 0 has no row in the named table, so its ends are checked here.
    EXPECT_EQ(easing::apply(0.0f, 0, nullptr), 0.0f);
    EXPECT_EQ(easing::apply(1.0f, 0, nullptr), 1.0f);
}

// The expected values can be worked out by hand. powerOut uses the inverse exponent, so 0.25 with
// 2 gives 0.25^(1/2) = 0.5; powerInOut(0.25, 3) is half of 0.5^3, or 0.0625. At t 0.5 the Bezier
// weights are 1/8, 3/8, 3/8 and 1/8, so inner values of 1 give 0.75.
TEST(Easing, ParameterCurves)
{
    struct Case
    {
        const char* name;
        float actual;
        double expected;
    };
    // The curves are evaluated while this array is built. The circle rows take the root of a
    // negative number, as in 1 - 1.5^2, and rely on nearFloat accepting NaN on both sides.
    const Case cases[] = {
        {"powerIn(0.5, 3)", easing::powerIn(0.5f, 3.0f), 0.125},
        {"powerOut(0.25, 2)", easing::powerOut(0.25f, 2.0f), 0.5},
        {"powerInOut(0.25, 3)", easing::powerInOut(0.25f, 3.0f), 0.0625},
        {"powerInOut(0.75, 3)", easing::powerInOut(0.75f, 3.0f), 0.9375},
        {"powerIn(0.3, 0.5)", easing::powerIn(0.3f, 0.5f), std::sqrt(static_cast<double>(0.3f))},
        // t is the last argument.
        {"cubicBezier(0, 1, 1, 0, 0.5)", easing::cubicBezier(0.0f, 1.0f, 1.0f, 0.0f, 0.5f), 0.75},
        {"cubicBezier(2, 0, 0, 0, 0.5)", easing::cubicBezier(2.0f, 0.0f, 0.0f, 0.0f, 0.5f), 0.25},
        {"cubicBezier(0, 0, 0, 5, 1)", easing::cubicBezier(0.0f, 0.0f, 0.0f, 5.0f, 1.0f), 5.0},
        {"cubicBezier(0, 0, 0, 5, 0)", easing::cubicBezier(0.0f, 0.0f, 0.0f, 5.0f, 0.0f), 0.0},
        // Inputs are not clamped.
        {"quadIn(1.5)", easing::quadIn(1.5f), 2.25},
        {"cubicOut(-1)", easing::cubicOut(-1.0f), -7.0},
        {"circIn(1.5)", easing::circIn(1.5f), NAN},
        {"circOut(2.5)", easing::circOut(2.5f), NAN},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(nearFloat(c.actual, c.expected)) << c.name;
}

// elasticInOut swaps a zero period for 0.3 * 1.5, and the result must equal passing that product
// explicitly.
TEST(Easing, ElasticPeriodZero)
{
    // The float product is one step above the literal 0.45f. The next two checks pin this, since
    // the exact comparisons in the loop depend on using the same period bit for bit.
    const float replacement = 0.3f * 1.5f;
    EXPECT_EQ(replacement, 0.45000002f);
    EXPECT_NE(replacement, 0.45f);
    // The samples leave out 0 and 1, where a curve can return its end value without using the
    // period.
    for (float t : {0.1f, 0.3f, 0.5f, 0.7f, 0.9f})
    {
        SCOPED_TRACE(t);
        EXPECT_EQ(easing::elasticInOut(t, 0.0f), easing::elasticInOut(t, replacement));
        EXPECT_EQ(easing::apply(t, 24, kPeriodZero), easing::elasticInOut(t, replacement));
        // The in and out curves keep the zero period and divide by it.
        EXPECT_TRUE(std::isnan(easing::elasticIn(t, 0.0f)));
        EXPECT_TRUE(std::isnan(easing::elasticOut(t, 0.0f)));
    }
    // These ends stay exact even with a zero period, so the NaN from the division does not reach
    // them.
    EXPECT_EQ(easing::elasticIn(0.0f, 0.0f), 0.0f);
    EXPECT_EQ(easing::elasticOut(1.0f, 0.0f), 1.0f);
}

TEST(Easing, BackDipsAndOvershoots)
{
    // Starts above backIn(0), which is 0, so the first sample already replaces it.
    float lowest = 1.0f;
    float lowestAt = 0.0f;
    float highestOut = 0.0f;
    for (int i = 0; i <= 1000; ++i)
    {
        const float t = static_cast<float>(i) / 1000.0f;
        if (easing::backIn(t) < lowest)
        {
            lowest = easing::backIn(t);
            lowestAt = t;
        }
        highestOut = std::max(highestOut, easing::backOut(t));
    }
    EXPECT_LT(lowest, -0.09f);
    EXPECT_NEAR(lowestAt, 0.42f, 0.01f);
    EXPECT_GT(highestOut, 1.09f);
    EXPECT_LT(easing::backIn(0.1f), 0.0f);
}

// The npm package "eases", installed by scripts/install-deps under build/npm.
std::string easesModuleDir()
{
    // The path is normalised as text, without touching the disk, so this works even when the
    // package is not installed; the caller checks for that.
    return (std::filesystem::path(VORN_FIXTURES_DIR) / ".." / ".." / "build" / "npm" / "node_modules" /
            "eases")
        .lexically_normal()
        .string();
}

TEST(Easing, AgreesWithIndependentImplementation)
{
    // Its bounce uses another fit and its expo another offset: those two families are
    // checked against the formulas only.
    const NamedCurve* compared[21] = {};
    size_t count = 0;
    for (const NamedCurve& named : kNamedCurves)
    {
        // Types 1 to 21 without 16 to 18 give 18 curves, and the three back curves make 21. The
        // elastic types 22 to 24 match neither condition. The array has exactly 21 slots, so
        // widening a condition means enlarging it and the count below too.
        if (named.type >= 1 && named.type <= 21 && (named.type < 16 || named.type > 18))
            compared[count++] = &named;
        else if (named.type >= 25 && named.type <= 27)
            compared[count++] = &named;
    }
    ASSERT_EQ(count, 21u);

    const std::string moduleDir = easesModuleDir();
    ASSERT_TRUE(std::filesystem::exists(moduleDir + "/index.js"))
        << "the npm package eases is missing at " << moduleDir << ": run scripts/install-deps";

    // Builds the inside of a JavaScript array literal, such as "sineIn","sineOut".
    std::string names;
    for (size_t i = 0; i < count; ++i)
        names += std::string(i ? "," : "") + "\"" + compared[i]->name + "\"";
    // With node -e the first extra argument is process.argv[1], here the module folder.
    // Math.fround makes node evaluate at the same float t as the C++ curve, and 17 significant
    // digits carry a double through text without loss.
    const std::string script =
        "const e = require(process.argv[1]);\n"
        "for (const n of [" +
        names +
        "])\n"
        "  for (let i = 0; i <= 40; i++) {\n"
        "    const t = Math.fround(i / 40);\n"
        "    console.log(n + ' ' + t.toPrecision(17) + ' ' + e[n](t).toPrecision(17));\n"
        "  }\n";
    // Standard error is merged into the output so that a failure message can show it. As a
    // consequence, a warning from node would be read as a result line too.
    const vorn::test::CommandResult run = vorn::test::runCommand(
        "node -e " + vorn::test::shellQuote(script) + " " + vorn::test::shellQuote(moduleDir) + " 2>&1");
    ASSERT_EQ(run.status, 0) << "node failed (scripts/install-deps installs node and eases):\n" << run.output;

    size_t checked = 0;
    for (const std::string& line : vorn::test::splitLines(run.output))
    {
        std::istringstream in(line);
        std::string name;
        double t = 0.0;
        double expected = 0.0;
        // Extraction splits at whitespace, so the compared names must not contain spaces.
        ASSERT_TRUE(static_cast<bool>(in >> name >> t >> expected)) << "unreadable line: " << line;
        const NamedCurve* curve = nullptr;
        for (size_t i = 0; i < count; ++i)
            if (name == compared[i]->name)
                curve = compared[i];
        ASSERT_NE(curve, nullptr) << line;
        // The printed t was already rounded to float, so the cast back changes nothing.
        EXPECT_TRUE(nearFloat(curve->curve(static_cast<float>(t)), expected)) << name << " at t " << t;
        ++checked;
    }
    // Each curve prints 41 lines, for i from 0 to 40, so 861 are due; output cut short fails here
    // even if the lines that arrived agree.
    EXPECT_EQ(checked, count * 41);
}

} // namespace
