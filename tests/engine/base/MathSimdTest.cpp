/*
 * Runs the vector routines and their scalar counterparts on the same pseudo-random input and
 * compares the results. The fixture owns the generator and fills the arrays, and expectFloatsClose
 * allows for differences in rounding. Separate tests pass an input as the destination, because
 * callers may work in place. Operations that just move data or add integers are compared exactly,
 * the index test at every length from 0 to 40.
 */
#include "engine/base/MathSimd.h"

#include "engine/base/VertexBatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{

// The vector path must equal the scalar formulas within float precision: a few units in
// the last place of the largest term.
void expectFloatsClose(const float* simd, const float* scalar, size_t n, const char* what)
{
    // The tolerance grows with the scalar result: about 4.8e-4 at 1000. Below a magnitude of 1 it
    // stays at about 4.8e-7, so results near zero are not held to an impossibly small difference.
    for (size_t i = 0; i < n; ++i)
    {
        const float tolerance =
            4 * std::numeric_limits<float>::epsilon() * std::max(1.0f, std::fabs(scalar[i]));
        EXPECT_NEAR(simd[i], scalar[i], tolerance) << what << " element " << i;
    }
}

class MathSimd : public ::testing::Test
{
protected:
    float randomFloat() { return std::uniform_real_distribution<float>(-100.0f, 100.0f)(_engine); }
    void fill(float* out, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            out[i] = randomFloat();
    }

    // The fixed seed replays the same inputs on each run, so a failing round can be reproduced.
    // Every test gets a new fixture and so starts the sequence afresh.
    std::mt19937 _engine{20240611u};
};

TEST_F(MathSimd, MatrixOperationsAgreeWithScalar)
{
    for (int round = 0; round < 200; ++round)
    {
        float a[16], b[16], v[4];
        fill(a, 16);
        fill(b, 16);
        fill(v, 4);
        const float factor = randomFloat();

        float simd[16], scalar[16];
        ax::simd::multiplyMatrix(a, b, simd);
        ax::scalar::multiplyMatrix(a, b, scalar);
        expectFloatsClose(simd, scalar, 16, "mat x mat");

        ax::simd::multiplyMatrix(a, factor, simd);
        ax::scalar::multiplyMatrix(a, factor, scalar);
        expectFloatsClose(simd, scalar, 16, "mat x scalar");

        ax::simd::transposeMatrix(a, simd);
        ax::scalar::transposeMatrix(a, scalar);
        expectFloatsClose(simd, scalar, 16, "transpose");

        ax::simd::transformVec4(a, v, simd);
        ax::scalar::transformVec4(a, v, scalar);
        // This result is four floats long; the rest of both arrays still holds the transposes from
        // the step before.
        expectFloatsClose(simd, scalar, 4, "mat x vec");
    }
}

TEST_F(MathSimd, MatrixOperationsAcceptAnInputAsDestination)
{
    float a[16], b[16], v[4];
    fill(a, 16);
    fill(b, 16);
    fill(v, 4);
    float expected[16];
    // The reference goes to a separate buffer before anything is overwritten, and both paths are
    // held against it.
    ax::scalar::multiplyMatrix(a, b, expected);

    for (const bool vectorPath : {true, false})
    {
        // multiplyMatrix is overloaded for a matrix and for a scalar factor, so the casts pick the
        // matrix form and give both branches one pointer type.
        auto multiply =
            vectorPath
                ? static_cast<void (*)(const float*, const float*, float*)>(ax::simd::multiplyMatrix)
                : static_cast<void (*)(const float*, const float*, float*)>(ax::scalar::multiplyMatrix);
        float first[16], second[16];
        std::memcpy(first, a, sizeof(a));
        std::memcpy(second, b, sizeof(b));
        multiply(first, b, first);
        multiply(a, second, second);
        expectFloatsClose(first, expected, 16, "into first");
        expectFloatsClose(second, expected, 16, "into second");

        float transposed[16];
        std::memcpy(transposed, a, sizeof(a));
        (vectorPath ? ax::simd::transposeMatrix : ax::scalar::transposeMatrix)(transposed, transposed);
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                EXPECT_EQ(transposed[4 * r + c], a[4 * c + r]);

        float vector[4];
        float vectorExpected[4];
        std::memcpy(vector, v, sizeof(v));
        ax::scalar::transformVec4(a, v, vectorExpected);
        (vectorPath ? ax::simd::transformVec4 : ax::scalar::transformVec4)(a, vector, vector);
        expectFloatsClose(vector, vectorExpected, 4, "vector in place");
    }
}

TEST_F(MathSimd, VertexTransformAgreesWithScalarAndKeepsColourAndTexture)
{
    float m[16];
    fill(m, 16);
    // The counts cover a single vertex, a short run, one more than a multiple of 16, and a large
    // exact multiple, so block loops run both with and without a remainder.
    for (size_t count : {size_t(1), size_t(3), size_t(17), size_t(256)})
    {
        std::vector<ax::PosColorTexVertex> source(count);
        for (auto& vertex : source)
        {
            vertex.position = ax::Vec3(randomFloat(), randomFloat(), randomFloat());
            vertex.color = ax::Color4B(static_cast<uint8_t>(_engine()), static_cast<uint8_t>(_engine()),
                                       static_cast<uint8_t>(_engine()), static_cast<uint8_t>(_engine()));
            vertex.texCoord = {randomFloat(), randomFloat()};
        }
        std::vector<ax::PosColorTexVertex> simd(count), scalar(count);
        ax::simd::transformVertices(simd.data(), source.data(), count, m);
        ax::scalar::transformVertices(scalar.data(), source.data(), count, m);
        for (size_t i = 0; i < count; ++i)
        {
            // Passing the address of x with a length of 3 relies on x, y and z lying next to each
            // other.
            expectFloatsClose(&simd[i].position.x, &scalar[i].position.x, 3, "vertex position");
            EXPECT_EQ(simd[i].color, source[i].color);
            EXPECT_EQ(std::memcmp(&simd[i].texCoord, &source[i].texCoord, sizeof(ax::Tex2F)), 0);
            // Twelve bytes from the colour take in the four colour bytes and the two texture
            // floats, which relies on texCoord following color directly.
            EXPECT_EQ(std::memcmp(&scalar[i].color, &source[i].color, 12), 0);
        }

        auto inPlace = source;
        ax::simd::transformVertices(inPlace.data(), inPlace.data(), count, m);
        EXPECT_EQ(std::memcmp(inPlace.data(), simd.data(), count * sizeof(ax::PosColorTexVertex)), 0);
    }
}

TEST_F(MathSimd, IndexOffsetAgreesWithScalarForEveryTailLength)
{
    // Lengths up to 40 reach every remainder for blocks of up to 16 indices. At length 0 the
    // source is empty and its data() may be null.
    for (size_t count = 0; count <= 40; ++count)
    {
        std::vector<uint16_t> source(count);
        for (auto& index : source)
            index = static_cast<uint16_t>(_engine());
        const auto offset = static_cast<uint16_t>(_engine());
        // One guard value past the end shows a block that ran over.
        std::vector<uint16_t> simd(count + 1, 0xABCD), scalar(count + 1, 0xABCD);
        ax::simd::transformIndices(simd.data(), source.data(), count, offset);
        ax::scalar::transformIndices(scalar.data(), source.data(), count, offset);
        EXPECT_EQ(simd, scalar) << count;
        EXPECT_EQ(simd[count], 0xABCD) << count;
        // This ties the scalar path to the formula itself, so the two paths cannot agree on a
        // wrong result. Sums wrap at 16 bits: 65000 + 1000 gives 464.
        for (size_t i = 0; i < count; ++i)
            ASSERT_EQ(scalar[i], static_cast<uint16_t>((source[i] + offset) & 0xFFFF));
    }
}

} // namespace
