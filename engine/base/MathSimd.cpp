/*
 * Multiplies, scales and transposes column-major matrices and runs them over vectors and vertex
 * arrays, and shifts arrays of 16-bit indices. The scalar versions are built in every
 * configuration; the simd versions use SSE4.1 where the compiler targets it and otherwise forward
 * to the scalar ones, so callers need no condition of their own. Both read an input before
 * overwriting it, by way of locals or registers, which is what lets a result replace its source.
 * No state is held between calls.
 */
#include "engine/base/MathSimd.h"

#include "engine/base/VertexBatch.h"

#include <cstring>

#if defined(__SSE4_1__)
#include <immintrin.h>
#endif

namespace ax
{

// The scalar sums run in the same order as the vector lanes (column 0 first), so both
// paths round alike.

void scalar::multiplyMatrix(const float* m1, const float* m2, float* destination)
{
    // Built aside because every product column reads all of m1, and the destination may be m1
    // itself.
    float product[16];
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 4; ++r)
        {
            // Column c of the product is m1 applied to column c of m2. Element (row 1, column 2),
            // for example, is product[9], made from m1[1], m1[5], m1[9], m1[13] and m2[8] to
            // m2[11].
            product[4 * c + r] = m1[r] * m2[4 * c] + m1[4 + r] * m2[4 * c + 1] + m1[8 + r] * m2[4 * c + 2] +
                                 m1[12 + r] * m2[4 * c + 3];
        }
    }
    std::memcpy(destination, product, sizeof(product));
}

void scalar::multiplyMatrix(const float* m, float factor, float* destination)
{
    // Each element depends on itself alone, so working in place needs no temporary.
    for (int i = 0; i < 16; ++i)
        destination[i] = m[i] * factor;
}

void scalar::transformVec4(const float* m, const float* v, float* destination)
{
    // The vector is read out before any store, so the destination may be v, or a column of m as in
    // Mat4::translate.
    const float x = v[0];
    const float y = v[1];
    const float z = v[2];
    const float w = v[3];
    float result[4];
    for (int r = 0; r < 4; ++r)
        result[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r] * w;
    std::memcpy(destination, result, sizeof(result));
}

void scalar::transposeMatrix(const float* m, float* destination)
{
    // Written in place, m[1] would go to m[4] before the old m[4] had been read. The temporary
    // keeps both.
    float transposed[16];
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 4; ++r)
            transposed[4 * r + c] = m[4 * c + r];
    }
    std::memcpy(destination, transposed, sizeof(transposed));
}

void scalar::transformVertices(PosColorTexVertex* destination, const PosColorTexVertex* source, size_t count,
                               const float* m)
{
    for (size_t i = 0; i < count; ++i)
    {
        // A copy of the whole vertex, because with the destination equal to the source the new x
        // would otherwise feed into y and z.
        const PosColorTexVertex in = source[i];
        const float x = in.position.x;
        const float y = in.position.y;
        const float z = in.position.z;
        PosColorTexVertex& out = destination[i];
        // Positions count as points with w = 1, so column 3 is added unscaled. The bottom row of
        // the matrix is not used and no divide takes place.
        out.position.x = m[0] * x + m[4] * y + m[8] * z + m[12];
        out.position.y = m[1] * x + m[5] * y + m[9] * z + m[13];
        out.position.z = m[2] * x + m[6] * y + m[10] * z + m[14];
        out.color = in.color;
        out.texCoord = in.texCoord;
    }
}

void scalar::transformIndices(uint16_t* destination, const uint16_t* source, size_t count, uint16_t offset)
{
    // The sum is made as an int and cut back to 16 bits, so it wraps: 65530 + 10 gives 4. The
    // arrays may be identical or separate, but a destination starting a little after the source
    // would overwrite indices not yet read.
    for (size_t i = 0; i < count; ++i)
        destination[i] = static_cast<uint16_t>(source[i] + offset);
}

#if defined(__SSE4_1__)

namespace
{

// m x (x, y, z, w) with the matrix already in four column registers.
inline __m128 mathSimdCombine(const __m128 (&column)[4], __m128 x, __m128 y, __m128 z, __m128 w)
{
    // Each of x, y, z and w holds one component repeated in four lanes, so each product scales a
    // whole column. Regrouping the additions could change the rounding and break the match with
    // the scalar sums.
    __m128 sum = _mm_mul_ps(column[0], x);
    sum = _mm_add_ps(sum, _mm_mul_ps(column[1], y));
    sum = _mm_add_ps(sum, _mm_mul_ps(column[2], z));
    return _mm_add_ps(sum, _mm_mul_ps(column[3], w));
}

inline void mathSimdLoadColumns(const float* m, __m128 (&column)[4])
{
    // Unaligned loads, so a plain float array will do without 16-byte alignment.
    for (int c = 0; c < 4; ++c)
        column[c] = _mm_loadu_ps(m + 4 * c);
}

} // namespace

void simd::multiplyMatrix(const float* m1, const float* m2, float* destination)
{
    __m128 column[4];
    mathSimdLoadColumns(m1, column);
    __m128 product[4];
    for (int c = 0; c < 4; ++c)
    {
        // The shuffles spread each component of this column over a full register, the form
        // mathSimdCombine takes.
        const __m128 other = _mm_loadu_ps(m2 + 4 * c);
        product[c] = mathSimdCombine(column, _mm_shuffle_ps(other, other, _MM_SHUFFLE(0, 0, 0, 0)),
                                     _mm_shuffle_ps(other, other, _MM_SHUFFLE(1, 1, 1, 1)),
                                     _mm_shuffle_ps(other, other, _MM_SHUFFLE(2, 2, 2, 2)),
                                     _mm_shuffle_ps(other, other, _MM_SHUFFLE(3, 3, 3, 3)));
    }
    // Storing starts once both inputs are fully read, so the destination may be either of them.
    for (int c = 0; c < 4; ++c)
        _mm_storeu_ps(destination + 4 * c, product[c]);
}

void simd::multiplyMatrix(const float* m, float factor, float* destination)
{
    const __m128 s = _mm_set1_ps(factor);
    for (int c = 0; c < 4; ++c)
        _mm_storeu_ps(destination + 4 * c, _mm_mul_ps(_mm_loadu_ps(m + 4 * c), s));
}

void simd::transformVec4(const float* m, const float* v, float* destination)
{
    __m128 column[4];
    mathSimdLoadColumns(m, column);
    const __m128 in = _mm_loadu_ps(v);
    _mm_storeu_ps(destination, mathSimdCombine(column, _mm_shuffle_ps(in, in, _MM_SHUFFLE(0, 0, 0, 0)),
                                               _mm_shuffle_ps(in, in, _MM_SHUFFLE(1, 1, 1, 1)),
                                               _mm_shuffle_ps(in, in, _MM_SHUFFLE(2, 2, 2, 2)),
                                               _mm_shuffle_ps(in, in, _MM_SHUFFLE(3, 3, 3, 3))));
}

void simd::transposeMatrix(const float* m, float* destination)
{
    __m128 c0 = _mm_loadu_ps(m);
    __m128 c1 = _mm_loadu_ps(m + 4);
    __m128 c2 = _mm_loadu_ps(m + 8);
    __m128 c3 = _mm_loadu_ps(m + 12);
    // The macro rewrites its four arguments in place, turning the columns into rows, which is why
    // they are not const. All of m is in registers by then, so the stores may go over it.
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    _mm_storeu_ps(destination, c0);
    _mm_storeu_ps(destination + 4, c1);
    _mm_storeu_ps(destination + 8, c2);
    _mm_storeu_ps(destination + 12, c3);
}

// Depends on the vertex layout: position in bytes 0 to 11, colour in 12 to 15 and texture
// coordinates in 16 to 23. A change to the struct has to be matched here.
void simd::transformVertices(PosColorTexVertex* destination, const PosColorTexVertex* source, size_t count,
                             const float* m)
{
    __m128 column[4];
    mathSimdLoadColumns(m, column);
    const __m128 one = _mm_set1_ps(1.0f);
    for (size_t i = 0; i < count; ++i)
    {
        // The first 16 bytes are x, y, z and the colour; the colour rides along in lane 3
        // untouched and goes back with the position in one store.
        const float* in = reinterpret_cast<const float*>(source + i);
        const __m128 head = _mm_loadu_ps(in);
        // Loaded before the stores, and only eight bytes wide so that it does not reach past the
        // last vertex.
        const __m128i tail = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 4));
        // Lane 3 of head is the colour, so w comes from the constant one and not from the loaded
        // register.
        const __m128 position = mathSimdCombine(column, _mm_shuffle_ps(head, head, _MM_SHUFFLE(0, 0, 0, 0)),
                                                _mm_shuffle_ps(head, head, _MM_SHUFFLE(1, 1, 1, 1)),
                                                _mm_shuffle_ps(head, head, _MM_SHUFFLE(2, 2, 2, 2)), one);
        float* out = reinterpret_cast<float*>(destination + i);
        // Mask 0x8 takes lane 3 from head and the other lanes from position, discarding the
        // computed w.
        _mm_storeu_ps(out, _mm_blend_ps(position, head, 0x8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4), tail);
    }
}

void simd::transformIndices(uint16_t* destination, const uint16_t* source, size_t count, uint16_t offset)
{
    // The cast to short keeps the bit pattern, and 16-bit addition wraps the same for either sign:
    // 65535 becomes -1 and still turns index 5 into 4, as in the scalar version.
    const __m128i add = _mm_set1_epi16(static_cast<short>(offset));
    size_t i = 0;
    // Testing i + 8 against count avoids subtracting from an unsigned count below 8. For 20
    // indices the blocks start at 0 and 8, and the tail handles 16 to 19.
    for (; i + 8 <= count; i += 8)
    {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), _mm_add_epi16(block, add));
    }
    for (; i < count; ++i)
        destination[i] = static_cast<uint16_t>(source[i] + offset);
}

#else

// Without SSE4.1 the vector path is the scalar one.

void simd::multiplyMatrix(const float* m1, const float* m2, float* destination)
{
    // The scalar product is finished in a temporary, so a destination that is also an input works
    // here too.
    scalar::multiplyMatrix(m1, m2, destination);
}

void simd::multiplyMatrix(const float* m, float s, float* destination)
{
    scalar::multiplyMatrix(m, s, destination);
}

void simd::transformVec4(const float* m, const float* v, float* destination)
{
    scalar::transformVec4(m, v, destination);
}

void simd::transposeMatrix(const float* m, float* destination)
{
    scalar::transposeMatrix(m, destination);
}

void simd::transformVertices(PosColorTexVertex* destination, const PosColorTexVertex* source, size_t count,
                             const float* m)
{
    scalar::transformVertices(destination, source, count, m);
}

void simd::transformIndices(uint16_t* destination, const uint16_t* source, size_t count, uint16_t offset)
{
    // The sums wrap at 16 bits exactly as the block version's do, so index results do not depend
    // on the build.
    scalar::transformIndices(destination, source, count, offset);
}

#endif

} // namespace ax
