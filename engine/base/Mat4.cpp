/*
 * Builds, combines, inverts and takes apart 4x4 matrices whose sixteen floats lie column after
 * column, so the next element of a row is four places on. Products, scaling, transposition and
 * vector transforms are handed to the simd functions, while the inverse, the decomposition and the
 * factories work out their elements here. Inversion and decomposition take the determinant from
 * the same set of 2x2 minors. Nothing is kept between calls, and a null destination ends a call
 * before anything is written.
 */
#include "engine/base/Mat4.h"

#include "engine/base/Log.h"
#include "engine/base/MathSimd.h"
#include "engine/base/Quaternion.h"
#include "engine/base/Vec3.h"
#include "engine/base/Vec4.h"

#include <cmath>
#include <cstring>

namespace ax
{

namespace
{

// Below this a scale or determinant counts as zero.
constexpr float mat4Zero = 2e-37f;
// The threshold of the perspective check and of the rotation trace test.
constexpr float mat4Epsilon = 1e-6f;

constexpr float mat4Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The 2x2 minors of the upper (a) and lower (b) column pairs, shared by the determinant
// and the adjugate.
struct Mat4Minors
{
    // The suffix picks the row pair: 0 to 5 stand for rows 01, 02, 03, 12, 13 and 23, taken from
    // columns 0 and 1 for a and from columns 2 and 3 for b.
    explicit Mat4Minors(const float* m)
        : a0(m[0] * m[5] - m[1] * m[4]), a1(m[0] * m[6] - m[2] * m[4]), a2(m[0] * m[7] - m[3] * m[4]),
          a3(m[1] * m[6] - m[2] * m[5]), a4(m[1] * m[7] - m[3] * m[5]), a5(m[2] * m[7] - m[3] * m[6]),
          b0(m[8] * m[13] - m[9] * m[12]), b1(m[8] * m[14] - m[10] * m[12]), b2(m[8] * m[15] - m[11] * m[12]),
          b3(m[9] * m[14] - m[10] * m[13]), b4(m[9] * m[15] - m[11] * m[13]),
          b5(m[10] * m[15] - m[11] * m[14])
    {
    }

    // Laplace expansion along the first two columns: each a minor meets the b minor of the two
    // rows it leaves out, hence indices that add up to 5. For a diagonal of 2, 3, 4, 1 only a0 = 6
    // and b5 = 4 are non-zero, giving 24.
    float determinant() const { return a0 * b5 - a1 * b4 + a2 * b3 + a3 * b2 - a4 * b1 + a5 * b0; }

    float a0, a1, a2, a3, a4, a5;
    float b0, b1, b2, b3, b4, b5;
};

// The callers have ruled out null already. After this they write only the elements their formula
// defines and rely on the rest being zero.
void mat4Clear(Mat4* destination)
{
    std::memset(destination->m, 0, sizeof(destination->m));
}

} // namespace

Mat4::Mat4()
{
    setIdentity();
}

void Mat4::setIdentity()
{
    std::memcpy(m, mat4Identity, sizeof(m));
}

// Multiplying on the right means a vector meets other's transform first and the present one
// second.
void Mat4::multiply(const Mat4& other)
{
    multiply(*this, other, this);
}

void Mat4::multiply(const Mat4& m1, const Mat4& m2, Mat4* destination)
{
    if (!destination)
        return;
    simd::multiplyMatrix(m1.m, m2.m, destination->m);
}

void Mat4::multiply(const Mat4& matrix, float scalar, Mat4* destination)
{
    if (!destination)
        return;
    simd::multiplyMatrix(matrix.m, scalar, destination->m);
}

void Mat4::translate(const Vec3& vector)
{
    // Only the last column changes: it becomes M (x, y, z, 1).
    const float v[4] = {vector.x, vector.y, vector.z, 1.0f};
    // The output is a column of the input matrix, which works because transformVec4 finishes its
    // reads before it stores. With a scale of 2 and no translation yet, moving by x = 3 sets m[12]
    // to 6.
    simd::transformVec4(m, v, m + 12);
}

void Mat4::transpose()
{
    simd::transposeMatrix(m, m);
}

void Mat4::transformVector(const Vec3& vector, Vec3* destination) const
{
    transformVector(vector.x, vector.y, vector.z, 0.0f, destination);
}

void Mat4::transformVector(float x, float y, float z, float w, Vec3* destination) const
{
    if (!destination)
        return;
    const float v[4] = {x, y, z, w};
    // transformVec4 stores four floats, one more than a Vec3 has components, so the result cannot
    // go straight into the destination.
    float result[4];
    simd::transformVec4(m, v, result);
    // The fourth component is dropped without a divide, so a caller using a perspective matrix
    // needs the Vec4 form to get w.
    destination->x = result[0];
    destination->y = result[1];
    destination->z = result[2];
}

void Mat4::transformVector(const Vec4& vector, Vec4* destination) const
{
    if (!destination)
        return;
    const float v[4] = {vector.x, vector.y, vector.z, vector.w};
    float result[4];
    simd::transformVec4(m, v, result);
    *destination = Vec4(result[0], result[1], result[2], result[3]);
}

// The vector is both input and output; the called overload copies its components before it assigns
// the result.
void Mat4::transformVector(Vec4* vector) const
{
    if (vector)
        transformVector(*vector, vector);
}

// Divides the adjugate by the determinant. For a pure move of 5 along x the determinant is 1, b1
// is -5 and adjugate[12] becomes -5, the opposite move.
bool Mat4::inverse()
{
    const Mat4Minors k(m);
    const float det = k.determinant();
    // The bound applies to the determinant, not to the scale: a uniform scale of 1e-10 gives 1e-30
    // and passes, while 1e-13 gives 1e-39 and is refused.
    if (std::fabs(det) <= mat4Zero)
        return false;

    // Collected in a local array because later elements still read entries of m that earlier ones
    // would have replaced.
    float adjugate[16];
    adjugate[0] = m[5] * k.b5 - m[6] * k.b4 + m[7] * k.b3;
    adjugate[1] = -m[1] * k.b5 + m[2] * k.b4 - m[3] * k.b3;
    adjugate[2] = m[13] * k.a5 - m[14] * k.a4 + m[15] * k.a3;
    adjugate[3] = -m[9] * k.a5 + m[10] * k.a4 - m[11] * k.a3;
    adjugate[4] = -m[4] * k.b5 + m[6] * k.b2 - m[7] * k.b1;
    adjugate[5] = m[0] * k.b5 - m[2] * k.b2 + m[3] * k.b1;
    adjugate[6] = -m[12] * k.a5 + m[14] * k.a2 - m[15] * k.a1;
    adjugate[7] = m[8] * k.a5 - m[10] * k.a2 + m[11] * k.a1;
    adjugate[8] = m[4] * k.b4 - m[5] * k.b2 + m[7] * k.b0;
    adjugate[9] = -m[0] * k.b4 + m[1] * k.b2 - m[3] * k.b0;
    adjugate[10] = m[12] * k.a4 - m[13] * k.a2 + m[15] * k.a0;
    adjugate[11] = -m[8] * k.a4 + m[9] * k.a2 - m[11] * k.a0;
    adjugate[12] = -m[4] * k.b3 + m[5] * k.b1 - m[6] * k.b0;
    adjugate[13] = m[0] * k.b3 - m[1] * k.b1 + m[2] * k.b0;
    adjugate[14] = -m[12] * k.a3 + m[13] * k.a1 - m[14] * k.a0;
    adjugate[15] = m[8] * k.a3 - m[9] * k.a1 + m[10] * k.a0;
    simd::multiplyMatrix(adjugate, 1.0f / det, m);
    return true;
}

Mat4 Mat4::getInversed() const
{
    // The result of inverse is dropped, so a caller that must tell a singular matrix from an
    // inverted one has to call inverse itself.
    Mat4 copy(*this);
    copy.inverse();
    return copy;
}

// Takes the scales as the lengths of the first three columns, divides them out and turns the
// remaining axes into a quaternion. Outputs are written as they are found, so translation and
// scale are already set when a zero scale makes the call return false.
bool Mat4::decompose(Vec3* scale, Quaternion* rotation, Vec3* translation) const
{
    if (translation)
        *translation = Vec3(m[12], m[13], m[14]);
    if (!scale && !rotation)
        return true;

    Vec3 xAxis(m[0], m[1], m[2]);
    Vec3 yAxis(m[4], m[5], m[6]);
    Vec3 zAxis(m[8], m[9], m[10]);
    const float scaleX = xAxis.length();
    const float scaleY = yAxis.length();
    float scaleZ = zAxis.length();
    // Lengths carry no sign, so a mirrored matrix is recognised by its determinant and the flip is
    // put on z whichever axis held it. A matrix mirrored in x yields the scale (1, 1, -1) and a
    // half turn about y.
    if (Mat4Minors(m).determinant() < 0.0f)
        scaleZ = -scaleZ;
    if (scale)
        *scale = Vec3(scaleX, scaleY, scaleZ);
    if (!rotation)
        return true;

    // These scales are divisors below. Only scaleZ can be negative, so only it is compared by
    // absolute value.
    if (scaleX < mat4Zero || scaleY < mat4Zero || std::fabs(scaleZ) < mat4Zero)
        return false;

    xAxis *= 1.0f / scaleX;
    yAxis *= 1.0f / scaleY;
    // The signed scale also turns the z axis round for a mirrored matrix, which leaves a proper
    // rotation for the quaternion formulas.
    zAxis *= 1.0f / scaleZ;

    // For a rotation this sum equals 4w², which falls to zero at a half turn. The other branches
    // then start from the largest of x, y and z instead, so that s never divides by a vanishing
    // root.
    const float trace = xAxis.x + yAxis.y + zAxis.z + 1.0f;
    if (trace > mat4Epsilon)
    {
        // Here s is 1 / (4w), and each difference of mirrored elements is 4w times one component.
        // The identity has a sum of 4, so s is 0.25, w is 1 and the others are 0.
        const float s = 0.5f / std::sqrt(trace);
        rotation->w = 0.25f / s;
        rotation->x = (yAxis.z - zAxis.y) * s;
        rotation->y = (zAxis.x - xAxis.z) * s;
        rotation->z = (xAxis.y - yAxis.x) * s;
    }
    else if (xAxis.x > yAxis.y && xAxis.x > zAxis.z)
    {
        const float s = 0.5f / std::sqrt(1.0f + xAxis.x - yAxis.y - zAxis.z);
        rotation->w = (yAxis.z - zAxis.y) * s;
        rotation->x = 0.25f / s;
        rotation->y = (yAxis.x + xAxis.y) * s;
        rotation->z = (zAxis.x + xAxis.z) * s;
    }
    else if (yAxis.y > zAxis.z)
    {
        // A tie between x and y ends up here too. For the matrix mirrored in x the root is 2, s is
        // 0.25, and the result is y = 1 with w = 0.
        const float s = 0.5f / std::sqrt(1.0f + yAxis.y - xAxis.x - zAxis.z);
        rotation->w = (zAxis.x - xAxis.z) * s;
        rotation->x = (yAxis.x + xAxis.y) * s;
        rotation->y = 0.25f / s;
        rotation->z = (zAxis.y + yAxis.z) * s;
    }
    else
    {
        const float s = 0.5f / std::sqrt(1.0f + zAxis.z - xAxis.x - yAxis.y);
        rotation->w = (xAxis.y - yAxis.x) * s;
        rotation->x = (zAxis.x + xAxis.z) * s;
        rotation->y = (zAxis.y + yAxis.z) * s;
        rotation->z = 0.25f / s;
    }
    return true;
}

bool Mat4::getRotation(Quaternion* rotation) const
{
    return decompose(nullptr, rotation, nullptr);
}

void Mat4::createTranslation(const Vec3& translation, Mat4* destination)
{
    createTranslation(translation.x, translation.y, translation.z, destination);
}

void Mat4::createTranslation(float x, float y, float z, Mat4* destination)
{
    if (!destination)
        return;
    destination->setIdentity();
    destination->m[12] = x;
    destination->m[13] = y;
    destination->m[14] = z;
}

// Expects a unit quaternion, as nothing here normalises it. For (0, 0, 0.7071, 0.7071) both zz2
// and wz2 are about 1, so the x axis lands on y: a quarter turn about z.
void Mat4::createRotation(const Quaternion& q, Mat4* destination)
{
    if (!destination)
        return;
    const float x2 = q.x + q.x;
    const float y2 = q.y + q.y;
    const float z2 = q.z + q.z;
    const float xx2 = q.x * x2;
    const float yy2 = q.y * y2;
    const float zz2 = q.z * z2;
    const float xy2 = q.x * y2;
    const float xz2 = q.x * z2;
    const float yz2 = q.y * z2;
    const float wx2 = q.w * x2;
    const float wy2 = q.w * y2;
    const float wz2 = q.w * z2;
    mat4Clear(destination);
    float* d = destination->m;
    d[0] = 1.0f - yy2 - zz2;
    d[1] = xy2 + wz2;
    d[2] = xz2 - wy2;
    d[4] = xy2 - wz2;
    d[5] = 1.0f - xx2 - zz2;
    d[6] = yz2 + wx2;
    d[8] = xz2 + wy2;
    d[9] = yz2 - wx2;
    d[10] = 1.0f - xx2 - yy2;
    d[15] = 1.0f;
}

void Mat4::createRotation(const Vec3& axis, float angle, Mat4* destination)
{
    if (!destination)
        return;
    float x = axis.x;
    float y = axis.y;
    float z = axis.z;
    float n = x * x + y * y + z * z;
    // n serves as squared length, length and reciprocal in turn: the axis (0, 0, 2) gives 4, 2 and
    // 0.5, so z becomes 1. An axis no longer than the threshold is used as it stands, which avoids
    // dividing by zero.
    if (n != 1.0f)
    {
        n = std::sqrt(n);
        if (n > mat4Epsilon)
        {
            n = 1.0f / n;
            x *= n;
            y *= n;
            z *= n;
        }
    }
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1.0f - c;
    mat4Clear(destination);
    float* d = destination->m;
    // Rodrigues' formula: t weights the part along the axis, and the s terms, with opposite signs
    // across the diagonal, set the direction of the turn.
    d[0] = c + t * x * x;
    d[1] = t * x * y + s * z;
    d[2] = t * x * z - s * y;
    d[4] = t * x * y - s * z;
    d[5] = c + t * y * y;
    d[6] = t * y * z + s * x;
    d[8] = t * x * z + s * y;
    d[9] = t * y * z - s * x;
    d[10] = c + t * z * z;
    d[15] = 1.0f;
}

void Mat4::createRotationZ(float angle, Mat4* destination)
{
    if (!destination)
        return;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    destination->setIdentity();
    destination->m[0] = c;
    destination->m[1] = s;
    destination->m[4] = -s;
    destination->m[5] = c;
}

// The view looks down its negative z axis, so zAxis runs from the target back to the eye. The
// second cross product rebuilds the up direction at right angles to the other two, so up itself
// may be tilted.
void Mat4::createLookAt(const Vec3& eye, const Vec3& target, const Vec3& up, Mat4* destination)
{
    if (!destination)
        return;
    Vec3 upAxis(up);
    upAxis.normalize();
    Vec3 zAxis;
    Vec3::subtract(eye, target, &zAxis);
    zAxis.normalize();
    Vec3 xAxis;
    Vec3::cross(upAxis, zAxis, &xAxis);
    xAxis.normalize();
    Vec3 yAxis;
    Vec3::cross(zAxis, xAxis, &yAxis);
    yAxis.normalize();

    // The axes fill the rows, which is the transpose and hence the inverse of the camera's
    // rotation. The last column moves the eye to the origin: an eye at (0, 0, 10) looking at the
    // origin gives d[14] = -10.
    float* d = destination->m;
    d[0] = xAxis.x;
    d[1] = yAxis.x;
    d[2] = zAxis.x;
    d[3] = 0.0f;
    d[4] = xAxis.y;
    d[5] = yAxis.y;
    d[6] = zAxis.y;
    d[7] = 0.0f;
    d[8] = xAxis.z;
    d[9] = yAxis.z;
    d[10] = zAxis.z;
    d[11] = 0.0f;
    d[12] = -Vec3::dot(xAxis, eye);
    d[13] = -Vec3::dot(yAxis, eye);
    d[14] = -Vec3::dot(zAxis, eye);
    d[15] = 1.0f;
}

void Mat4::createLookAt(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ,
                        float upX, float upY, float upZ, Mat4* destination)
{
    createLookAt(Vec3(eyeX, eyeY, eyeZ), Vec3(targetX, targetY, targetZ), Vec3(upX, upY, upZ), destination);
}

void Mat4::createOrthographic(float width, float height, float zNear, float zFar, Mat4* destination)
{
    const float halfWidth = width / 2.0f;
    const float halfHeight = height / 2.0f;
    createOrthographicOffCenter(-halfWidth, halfWidth, -halfHeight, halfHeight, zNear, zFar, destination);
}

// Maps each range to -1..1, and the ranges must not be empty because their widths are divisors.
// With left 0 and right 960, d[12] is -1 and x = 960 comes out as 1.
void Mat4::createOrthographicOffCenter(float left, float right, float bottom, float top, float zNear,
                                       float zFar, Mat4* destination)
{
    if (!destination)
        return;
    mat4Clear(destination);
    float* d = destination->m;
    d[0] = 2.0f / (right - left);
    d[5] = 2.0f / (top - bottom);
    // Distances count along negative z: z = -zNear comes out as -1 and z = -zFar as 1.
    d[10] = 2.0f / (zNear - zFar);
    d[12] = (left + right) / (left - right);
    d[13] = (top + bottom) / (bottom - top);
    d[14] = (zNear + zFar) / (zNear - zFar);
    d[15] = 1.0f;
}

void Mat4::createPerspective(float fieldOfView, float aspectRatio, float zNear, float zFar, Mat4* destination)
{
    if (!destination)
        return;
    const float theta = fieldOfView * 0.017453292f * 0.5f;
    // Half-angles of 0 and a quarter turn are both caught: the first would make the tangent zero
    // and the factor infinite, the second has no tangent.
    if (std::fabs(std::fmod(theta, 1.5707964f)) < mat4Epsilon)
    {
        AXLOGE(
            "{}Invalid field of view value ({}) causes attempted calculation tan({}), which is undefined.\n",
            fieldOfView, theta);
        return;
    }
    const float factor = 1.0f / std::tan(theta);
    const float f = 1.0f / (zFar - zNear);
    mat4Clear(destination);
    float* d = destination->m;
    d[0] = factor / aspectRatio;
    d[5] = factor;
    d[10] = -(zFar + zNear) * f;
    // The -1 below puts -z into w, and after the divide by w the near plane lies at -1 and the far
    // plane at 1. With planes at 1 and 3, d[10] is -2 and d[14] is -3, so z = -3 gives 3 / 3 = 1.
    d[11] = -1.0f;
    d[14] = -2.0f * zFar * zNear * f;
}

} // namespace ax
