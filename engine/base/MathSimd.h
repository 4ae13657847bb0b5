#pragma once

// The hot loops of the math types in two implementations: `simd` (4-wide single-precision
// vector instructions, one matrix column per register) is what the public types call, and
// `scalar` is the plain formula it must match, kept for tests and benchmarks. Matrices are
// 16 column-major floats. Every destination may be one of the inputs.

#include <cstddef>
#include <cstdint>

namespace ax
{

struct PosColorTexVertex;

namespace scalar
{
// destination = m1 x m2.
void multiplyMatrix(const float* m1, const float* m2, float* destination);
void multiplyMatrix(const float* m, float factor, float* destination);
// destination = m x (v[0], v[1], v[2], v[3]), four floats.
void transformVec4(const float* m, const float* v, float* destination);
void transposeMatrix(const float* m, float* destination);
void transformVertices(PosColorTexVertex* destination, const PosColorTexVertex* source, size_t count,
                       const float* m);
void transformIndices(uint16_t* destination, const uint16_t* source, size_t count, uint16_t offset);
} // namespace scalar

namespace simd
{
void multiplyMatrix(const float* m1, const float* m2, float* destination);
void multiplyMatrix(const float* m, float factor, float* destination);
void transformVec4(const float* m, const float* v, float* destination);
void transposeMatrix(const float* m, float* destination);
void transformVertices(PosColorTexVertex* destination, const PosColorTexVertex* source, size_t count,
                       const float* m);
// Blocks of eight 16-bit values, then a scalar tail.
void transformIndices(uint16_t* destination, const uint16_t* source, size_t count, uint16_t offset);
} // namespace simd

} // namespace ax
