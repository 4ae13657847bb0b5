/*
 * Checks ax::Mat4 against GLM by building the same transform in both libraries and comparing the
 * sixteen floats. sampleA and sampleB supply the inputs, toMat4 carries them across, and the two
 * expect helpers compare matrices and quaternions. A tolerance of zero stands where a result is a
 * plain copy or exactly representable, a small one where rounding may differ. Many factory calls
 * write into a destination already filled with sampleB, so an element left unwritten shows up. The
 * failure cases also check which outputs stay untouched.
 */
#include "engine/base/Mat4.h"

#include "engine/base/Quaternion.h"
#include "engine/base/Vec3.h"
#include "engine/base/Vec4.h"
#include "tests/support/LogCapture.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace
{

constexpr float pi = std::numbers::pi_v<float>;

// GLM keeps its columns one after another, so the address of the first element opens a run of
// sixteen floats in column order. The pointer refers into the argument and is valid no longer than
// that matrix lives.
const float* elements(const glm::mat4& g)
{
    return &g[0][0];
}

ax::Mat4 toMat4(const glm::mat4& g)
{
    ax::Mat4 m;
    // m.m is an array member, so sizeof covers all sixteen floats. The plain copy relies on both
    // libraries storing columns first.
    std::memcpy(m.m, elements(g), sizeof(m.m));
    return m;
}

// Index i is column i / 4, row i % 4: element 14 is column 3, row 2, the z translation. A NaN
// fails at any tolerance, and zero demands equal values.
void expectMatrixNear(const ax::Mat4& actual, const glm::mat4& expected, float tolerance)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], elements(expected)[i], tolerance) << "element " << i;
}

// The sign comes from the four-component dot product. For q = (0, 0, 0, -1) and an expected w of 1
// the dot is -1, so the expected value is negated and the two agree.
void expectQuaternionNearUpToSign(const ax::Quaternion& q, const glm::quat& expected, float tolerance)
{
    // q and -q are the same rotation.
    const float sign =
        (q.x * expected.x + q.y * expected.y + q.z * expected.z + q.w * expected.w) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(q.x, sign * expected.x, tolerance);
    EXPECT_NEAR(q.y, sign * expected.y, tolerance);
    EXPECT_NEAR(q.z, sign * expected.z, tolerance);
    EXPECT_NEAR(q.w, sign * expected.w, tolerance);
}

// A general matrix: rotation, non-uniform scale, translation and a projective row.
glm::mat4 sampleA()
{
    // Each GLM call multiplies on the right, so the result is T * R * S and a point is scaled
    // first, then rotated, then moved.
    glm::mat4 g = glm::translate(glm::mat4(1.0f), glm::vec3(3, -2, 5));
    g = glm::rotate(g, 0.7f, glm::vec3(1, 2, -0.5f));
    g = glm::scale(g, glm::vec3(1.5f, 0.5f, 2));
    // The first index is the column, so these three writes fill the bottom row. The point (1, 2,
    // 3, 1) then gets w = 0.1 - 0.4 + 0.15 + 1 = 0.85, which exposes code that assumes a bottom
    // row of 0, 0, 0, 1.
    g[0][3] = 0.1f;
    g[1][3] = -0.2f;
    g[2][3] = 0.05f;
    return g;
}

glm::mat4 sampleB()
{
    glm::mat4 g;
    // Column 2, row 1 gives (14 + 3) % 11 - 4.5 = 1.5, while column 1, row 2 gives -2.5, so
    // swapped indices are noticed. The values run from -4.5 to 5.5 in whole steps: exact in float,
    // and none equal to 0 or 1.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            g[c][r] = static_cast<float>((c * 7 + r * 3) % 11) - 4.5f;
    return g;
}

TEST(Mat4, DefaultIsIdentityAndSetIdentityRestoresIt)
{
    const ax::Mat4 m;
    expectMatrixNear(m, glm::mat4(1.0f), 0.0f);
    // No element of sampleB matches the identity, so setIdentity has to write all sixteen.
    ax::Mat4 changed = toMat4(sampleB());
    changed.setIdentity();
    expectMatrixNear(changed, glm::mat4(1.0f), 0.0f);
}

TEST(Mat4, MultiplyMatchesGlmAndAcceptsAnInputAsDestination)
{
    const ax::Mat4 a = toMat4(sampleA());
    const ax::Mat4 b = toMat4(sampleB());
    // In column-vector terms this product applies sampleB first and sampleA second.
    const glm::mat4 expected = sampleA() * sampleB();

    ax::Mat4 d;
    ax::Mat4::multiply(a, b, &d);
    expectMatrixNear(d, expected, 1e-5f);

    // With the destination also an input, writing results straight into it would overwrite
    // elements that later sums still read. Both operand positions are tried because each is read
    // in a different pattern.
    ax::Mat4 intoFirst = a;
    ax::Mat4::multiply(intoFirst, b, &intoFirst);
    expectMatrixNear(intoFirst, expected, 1e-5f);

    ax::Mat4 intoSecond = b;
    ax::Mat4::multiply(a, intoSecond, &intoSecond);
    expectMatrixNear(intoSecond, expected, 1e-5f);

    // The member form multiplies on the right: member becomes member * b.
    ax::Mat4 member = a;
    member.multiply(b);
    expectMatrixNear(member, expected, 1e-5f);

    // Order matters: b x a is a different product.
    ax::Mat4 reversed;
    ax::Mat4::multiply(b, a, &reversed);
    expectMatrixNear(reversed, sampleB() * sampleA(), 1e-5f);

    // A null destination has to be tolerated. Nothing is compared here; the call just has to
    // return.
    ax::Mat4::multiply(a, b, nullptr);
}

TEST(Mat4, MultiplyByScalarScalesEveryElement)
{
    const ax::Mat4 b = toMat4(sampleB());
    ax::Mat4 d;
    ax::Mat4::multiply(b, -2.5f, &d);
    // Halves times -2.5 or 0.5 stay exact in float, for example 5.5 * -2.5 = -13.75, so no
    // tolerance is needed.
    expectMatrixNear(d, sampleB() * -2.5f, 0.0f);
    ax::Mat4 inPlace = b;
    ax::Mat4::multiply(inPlace, 0.5f, &inPlace);
    expectMatrixNear(inPlace, sampleB() * 0.5f, 0.0f);
}

TEST(Mat4, TranslateAndTransposeMatchGlm)
{
    ax::Mat4 m = toMat4(sampleA());
    // translate also multiplies on the right: the offset passes through the matrix's rotation and
    // scale instead of being added to the last column as it is.
    m.translate(ax::Vec3(1, -7, 0.5f));
    expectMatrixNear(m, glm::translate(sampleA(), glm::vec3(1, -7, 0.5f)), 1e-5f);

    ax::Mat4 t = toMat4(sampleB());
    t.transpose();
    expectMatrixNear(t, glm::transpose(sampleB()), 0.0f);
    t.transpose();
    expectMatrixNear(t, sampleB(), 0.0f);
}

TEST(Mat4, TransformVectorFormsMatchGlm)
{
    const ax::Mat4 m = toMat4(sampleA());
    // w decides how much of the last column is added: none for 0, once for 1, twice for the
    // general vector with w = 2.
    const glm::vec4 direction = sampleA() * glm::vec4(1, 2, 3, 0);
    const glm::vec4 point = sampleA() * glm::vec4(1, 2, 3, 1);
    const glm::vec4 general = sampleA() * glm::vec4(-1, 0.5f, 4, 2);

    ax::Vec3 d;
    m.transformVector(ax::Vec3(1, 2, 3), &d);
    EXPECT_NEAR(d.x, direction.x, 1e-5f);
    EXPECT_NEAR(d.y, direction.y, 1e-5f);
    EXPECT_NEAR(d.z, direction.z, 1e-5f);

    ax::Vec3 p;
    // The result is not divided by w. This point has w = 0.85, and the x, y and z expected below
    // are the undivided ones.
    m.transformVector(1, 2, 3, 1, &p);
    EXPECT_NEAR(p.x, point.x, 1e-5f);
    EXPECT_NEAR(p.y, point.y, 1e-5f);
    EXPECT_NEAR(p.z, point.z, 1e-5f);

    ax::Vec4 v4;
    m.transformVector(ax::Vec4(-1, 0.5f, 4, 2), &v4);
    ax::Vec4 inPlace(-1, 0.5f, 4, 2);
    // The one-argument form writes over its input, so it must read all four components before
    // storing any. Its result is held against the two-argument form, which is itself compared with
    // GLM below.
    m.transformVector(&inPlace);
    EXPECT_EQ(inPlace, v4);
    EXPECT_NEAR(v4.x, general.x, 1e-5f);
    EXPECT_NEAR(v4.y, general.y, 1e-5f);
    EXPECT_NEAR(v4.z, general.z, 1e-5f);
    EXPECT_NEAR(v4.w, general.w, 1e-5f);

    // A direction ignores the translation.
    ax::Mat4 move;
    ax::Mat4::createTranslation(10, 20, 30, &move);
    ax::Vec3 unmoved;
    move.transformVector(ax::Vec3(1, 2, 3), &unmoved);
    EXPECT_EQ(unmoved, ax::Vec3(1, 2, 3));
}

TEST(Mat4, InverseMatchesGlm)
{
    ax::Mat4 m = toMat4(sampleA());
    // inverse works in place and reports success, so the test stops here on failure; the
    // comparisons below would otherwise look at an uninverted matrix.
    ASSERT_TRUE(m.inverse());
    expectMatrixNear(m, glm::inverse(sampleA()), 1e-5f);

    // Multiplying back to the identity checks the inverse without leaning on GLM's own.
    ax::Mat4 product;
    ax::Mat4::multiply(toMat4(sampleA()), m, &product);
    expectMatrixNear(product, glm::mat4(1.0f), 1e-5f);

    const ax::Mat4 copy = toMat4(sampleA()).getInversed();
    expectMatrixNear(copy, glm::inverse(sampleA()), 1e-5f);
}

TEST(Mat4, InverseOfASingularMatrixFailsAndLeavesItUnchanged)
{
    glm::mat4 zeroColumn = sampleA();
    // A zero z column makes every term of the determinant zero.
    zeroColumn[2] = glm::vec4(0.0f);
    // Every scale 1e-13: a determinant of 1e-39, below the zero threshold.
    const glm::mat4 tiny = glm::scale(glm::mat4(1.0f), glm::vec3(1e-13f));
    // Row 3 becomes a copy of row 1, so the rows are dependent. The entries are small multiples of
    // one half, so their products are exact in float and cancel to exactly zero.
    glm::mat4 repeatedRow = sampleB();
    for (int c = 0; c < 4; ++c)
        repeatedRow[c][3] = repeatedRow[c][1];

    for (const glm::mat4& g : {zeroColumn, tiny, repeatedRow})
    {
        ax::Mat4 m = toMat4(g);
        EXPECT_FALSE(m.inverse());
        expectMatrixNear(m, g, 0.0f);
        // getInversed returns just a matrix, so for a singular input it hands back the original
        // values. A caller that has to know about the failure needs inverse().
        expectMatrixNear(toMat4(g).getInversed(), g, 0.0f);
    }
}

TEST(Mat4, DecomposeReportsANegativeDeterminantAsNegativeZScale)
{
    glm::mat4 g = glm::translate(glm::mat4(1.0f), glm::vec3(7, 8, 9));
    g = glm::scale(g, glm::vec3(2, 3, -4));
    const ax::Mat4 m = toMat4(g);

    ax::Vec3 scale;
    // Starting from an all-zero quaternion makes an unwritten rotation fail, because the expected
    // w is 1.
    ax::Quaternion rotation(0, 0, 0, 0);
    ax::Vec3 translation;
    ASSERT_TRUE(m.decompose(&scale, &rotation, &translation));
    // Column lengths alone would give 2, 3 and 4. The determinant is 2 * 3 * -4 = -24, and its
    // sign is placed on z, which leaves the identity as the rotation.
    EXPECT_EQ(scale, ax::Vec3(2, 3, -4));
    EXPECT_EQ(translation, ax::Vec3(7, 8, 9));
    // GLM's constructor takes w first, so this is the identity rotation.
    expectQuaternionNearUpToSign(rotation, glm::quat(1, 0, 0, 0), 1e-6f);
}

TEST(Mat4, DecomposeRecoversTranslationRotationAndScale)
{
    // A small angle takes the trace branch; half turns about each axis take the others.
    // Just short of a half turn the trace is tiny and its square root costs digits.
    struct Case
    {
        float angle;
        glm::vec3 axis;
        float tolerance;
    };
    // A rotation matrix has trace 1 + 2 cos(angle): 0.4 gives about 2.84, a half turn gives -1. At
    // a half turn w = cos(angle / 2) is about zero and cannot serve as a divisor, so the largest
    // diagonal element has to lead instead. At 3.1, w is only about 0.02, hence the looser
    // tolerance.
    const Case cases[] = {
        {0.4f, {1, 2, 3}, 1e-5f},       {pi, {1, 0, 0}, 1e-5f},         {pi, {0, 1, 0}, 1e-5f},
        {pi, {0, 0, 1}, 1e-5f},         {2.9f, {0.2f, 1, 0.1f}, 1e-5f}, {3.0f, {0.1f, 0.2f, 1}, 1e-5f},
        {3.1f, {1, 0.3f, 0.1f}, 1e-4f},
    };
    for (const Case& c : cases)
    {
        const glm::quat q = glm::angleAxis(c.angle, glm::normalize(c.axis));
        // With scale applied first, each column is a rotated unit axis times 0.5, 2 or 3, so its
        // length gives the scale back.
        const glm::mat4 g = glm::translate(glm::mat4(1.0f), glm::vec3(-1, 2, -3)) * glm::mat4_cast(q) *
                            glm::scale(glm::mat4(1.0f), glm::vec3(0.5f, 2, 3));
        const ax::Mat4 m = toMat4(g);
        ax::Vec3 scale, translation;
        ax::Quaternion rotation;
        ASSERT_TRUE(m.decompose(&scale, &rotation, &translation)) << c.angle;
        EXPECT_NEAR(scale.x, 0.5f, 1e-5f);
        EXPECT_NEAR(scale.y, 2.0f, 1e-5f);
        EXPECT_NEAR(scale.z, 3.0f, 1e-5f);
        // The translation is the last column taken as it is, so it is compared without a
        // tolerance.
        EXPECT_EQ(translation, ax::Vec3(-1, 2, -3));
        // Failures raised inside the helper do not know the case; the trace adds its angle to
        // their message.
        SCOPED_TRACE(c.angle);
        expectQuaternionNearUpToSign(rotation, q, c.tolerance);

        ax::Quaternion onlyRotation;
        ASSERT_TRUE(m.getRotation(&onlyRotation));
        EXPECT_EQ(onlyRotation, rotation);
        // decompose, getRotation and the quaternion constructor must give equal answers for one
        // matrix.
        EXPECT_EQ(ax::Quaternion(m), rotation);
    }
}

TEST(Mat4, DecomposeWithAZeroScaleStillReportsTranslationAndScale)
{
    glm::mat4 g = glm::translate(glm::mat4(1.0f), glm::vec3(4, 5, 6));
    g = glm::scale(g, glm::vec3(2, 0, 1));
    const ax::Mat4 m = toMat4(g);

    ax::Vec3 scale, translation;
    // An unusual starting value shows that a failed decompose does not write the rotation.
    const ax::Quaternion untouched(0.1f, 0.2f, 0.3f, 0.4f);
    ax::Quaternion rotation = untouched;
    // The y column has length zero and cannot be normalised, so there is no rotation to report.
    // The call returns false, yet the other two outputs are filled.
    EXPECT_FALSE(m.decompose(&scale, &rotation, &translation));
    EXPECT_EQ(rotation, untouched);
    EXPECT_EQ(translation, ax::Vec3(4, 5, 6));
    EXPECT_EQ(scale, ax::Vec3(2, 0, 1));

    // Without a rotation wanted nothing fails.
    EXPECT_TRUE(m.decompose(&scale, nullptr, nullptr));
    EXPECT_TRUE(m.decompose(nullptr, nullptr, &translation));
    EXPECT_FALSE(m.getRotation(&rotation));
    // The constructor has no way to report failure, so it ends up equal to a default quaternion.
    EXPECT_EQ(ax::Quaternion(m), ax::Quaternion());
}

TEST(Mat4, RotationFactoriesMatchGlm)
{
    const glm::quat q = glm::normalize(glm::quat(0.8f, 0.3f, -0.4f, 0.2f));
    ax::Mat4 fromQuaternion = toMat4(sampleB());
    // The engine's constructor takes x, y, z, w, while GLM's above takes w first.
    ax::Mat4::createRotation(ax::Quaternion(q.x, q.y, q.z, q.w), &fromQuaternion);
    expectMatrixNear(fromQuaternion, glm::mat4_cast(q), 1e-6f);

    // The axis need not be of unit length.
    ax::Mat4 fromAxis = toMat4(sampleB());
    ax::Mat4::createRotation(ax::Vec3(2, -1, 3), 1.1f, &fromAxis);
    expectMatrixNear(fromAxis, glm::rotate(glm::mat4(1.0f), 1.1f, glm::vec3(2, -1, 3)), 1e-6f);

    ax::Mat4 aboutZ = toMat4(sampleB());
    ax::Mat4::createRotationZ(-0.6f, &aboutZ);
    expectMatrixNear(aboutZ, glm::rotate(glm::mat4(1.0f), -0.6f, glm::vec3(0, 0, 1)), 1e-6f);

    ax::Mat4 translation = toMat4(sampleB());
    ax::Mat4::createTranslation(ax::Vec3(1, 2, 3), &translation);
    expectMatrixNear(translation, glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)), 0.0f);

    // A zero axis is left as it is rather than divided by zero.
    ax::Mat4 zeroAxis;
    ax::Mat4::createRotation(ax::Vec3(0, 0, 0), 0.5f, &zeroAxis);
    // Just the absence of NaN is required here; the resulting matrix is not pinned to particular
    // values.
    for (float e : zeroAxis.m)
        EXPECT_FALSE(std::isnan(e));
}

TEST(Mat4, LookAtMatchesGlm)
{
    const glm::mat4 expected =
        glm::lookAt(glm::vec3(3, 4, 10), glm::vec3(-1, 0.5f, 0), glm::vec3(0, 2, 0.3f));
    ax::Mat4 m;
    // The up vector is neither of unit length nor perpendicular to the view direction, so
    // createLookAt has to derive its own orthogonal axes.
    ax::Mat4::createLookAt(ax::Vec3(3, 4, 10), ax::Vec3(-1, 0.5f, 0), ax::Vec3(0, 2, 0.3f), &m);
    expectMatrixNear(m, expected, 1e-5f);
    ax::Mat4 fromFloats;
    ax::Mat4::createLookAt(3, 4, 10, -1, 0.5f, 0, 0, 2, 0.3f, &fromFloats);
    expectMatrixNear(fromFloats, expected, 1e-5f);
}

TEST(Mat4, OrthographicMatchesGlm)
{
    ax::Mat4 offCenter = toMat4(sampleB());
    // The arguments run left, right, bottom, top, near, far. For x the scale is 2 / (30 + 10) =
    // 0.05 and the offset -(30 - 10) / 40 = -0.5.
    ax::Mat4::createOrthographicOffCenter(-10, 30, 5, 25, -1, 100, &offCenter);
    expectMatrixNear(offCenter, glm::ortho(-10.0f, 30.0f, 5.0f, 25.0f, -1.0f, 100.0f), 1e-6f);

    ax::Mat4 centred = toMat4(sampleB());
    // Width and height are split evenly about the origin: 960 by 640 becomes -480 to 480 and -320
    // to 320.
    ax::Mat4::createOrthographic(960, 640, -1024, 1024, &centred);
    expectMatrixNear(centred, glm::ortho(-480.0f, 480.0f, -320.0f, 320.0f, -1024.0f, 1024.0f), 1e-6f);
}

TEST(Mat4, PerspectiveMatchesGlmAndTheKnownValues)
{
    ax::Mat4 m = toMat4(sampleB());
    ax::Mat4::createPerspective(60, 1.5f, 1, 1000, &m);
    expectMatrixNear(m, glm::perspective(glm::radians(60.0f), 1.5f, 1.0f, 1000.0f), 1e-6f);

    // The angle is in degrees and vertical: 1 / tan(30°) = 1.7320508 scales y, and dividing by the
    // aspect 1.5 gives 1.1547005 for x. Depth uses -(1000 + 1) / 999 and -2 * 1000 / 999. The -1
    // at element 11 puts -z into w.
    const float expected[16] = {1.1547005f, 0, 0,          0,  0, 1.7320508f, 0,          0,
                                0,          0, -1.002002f, -1, 0, 0,          -2.002002f, 0};
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(m.m[i], expected[i]) << "element " << i;
}

TEST(Mat4, PerspectiveWithAnUndefinedTangentLogsAndLeavesTheDestination)
{
    vorn::test::LogCapture cap;
    const ax::Mat4 before = toMat4(sampleB());
    ax::Mat4 m = before;
    ax::Mat4::createPerspective(0, 1.5f, 1, 1000, &m);
    // The destination is compared byte by byte, so even a partial write before the angle check
    // would fail.
    EXPECT_EQ(std::memcmp(m.m, before.m, sizeof(m.m)), 0);
    const auto lines = cap.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, static_cast<int>(ax::LogLevel::Error));
    EXPECT_EQ(lines[0].text,
              "Invalid field of view value (0) causes attempted calculation tan(0), which is undefined.\n");

    // A straight angle halves to pi/2, where the tangent is undefined as well.
    cap.clear();
    ax::Mat4::createPerspective(180, 1.5f, 1, 1000, &m);
    EXPECT_EQ(std::memcmp(m.m, before.m, sizeof(m.m)), 0);
    // The match stops after a few digits of pi/2, so it does not depend on how the rest is
    // rounded.
    EXPECT_TRUE(
        cap.contains("Invalid field of view value (180) causes attempted calculation tan(1.57079", 4));
}

} // namespace
