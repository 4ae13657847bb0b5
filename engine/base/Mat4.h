#pragma once

namespace ax
{

class Quaternion;
class Vec3;
class Vec4;

// A 4x4 matrix of column vectors: element (row r, column c) is m[4c + r], the translation
// is m[12], m[13], m[14], and a vector is multiplied on the right (p' = M p).
//
// - Every factory and static operation writes into the destination it is given and does
//   nothing with a null one; a destination may also be an input.
// - Products, transposes and transforms run on vector instructions where available.
class Mat4
{
public:
    // The identity.
    Mat4();

    void setIdentity();

    // this = this x other.
    void multiply(const Mat4& other);
    static void multiply(const Mat4& m1, const Mat4& m2, Mat4* destination);
    // Every element times the scalar.
    static void multiply(const Mat4& matrix, float scalar, Mat4* destination);

    // this = this x translation(vector).
    void translate(const Vec3& vector);
    void transpose();

    // Directions: w = 0, so the translation is ignored.
    void transformVector(const Vec3& vector, Vec3* destination) const;
    // The first three components of M (x, y, z, w); points use w = 1.
    void transformVector(float x, float y, float z, float w, Vec3* destination) const;
    void transformVector(const Vec4& vector, Vec4* destination) const;
    void transformVector(Vec4* vector) const;

    // False for a singular matrix (|determinant| <= 2e-37), which is left as it was.
    bool inverse();
    // An inverted copy, or an unchanged one when the matrix is singular.
    Mat4 getInversed() const;

    // Any output may be null. A negative determinant shows as a negative z scale. False
    // when a rotation is wanted and some scale is zero (the rotation is then not written).
    bool decompose(Vec3* scale, Quaternion* rotation, Vec3* translation) const;
    bool getRotation(Quaternion* rotation) const;

    static void createTranslation(const Vec3& translation, Mat4* destination);
    static void createTranslation(float x, float y, float z, Mat4* destination);
    static void createRotation(const Quaternion& rotation, Mat4* destination);
    // Angle in radians about the axis, which need not be of unit length.
    static void createRotation(const Vec3& axis, float angle, Mat4* destination);
    static void createRotationZ(float angle, Mat4* destination);
    static void createLookAt(const Vec3& eye, const Vec3& target, const Vec3& up, Mat4* destination);
    static void createLookAt(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ,
                             float upX, float upY, float upZ, Mat4* destination);
    static void createOrthographic(float width, float height, float zNear, float zFar, Mat4* destination);
    static void createOrthographicOffCenter(float left, float right, float bottom, float top, float zNear,
                                            float zFar, Mat4* destination);
    // Field of view in degrees. One whose half-angle is a multiple of pi/2 logs an error
    // and leaves the destination untouched.
    static void createPerspective(float fieldOfView, float aspectRatio, float zNear, float zFar,
                                  Mat4* destination);

    float m[16];
};

} // namespace ax
