/*
 * Checks the batch helpers that move vertices by a matrix and shift indices by an offset, each
 * with a separate destination and in place. The expected values are worked out in the tests.
 */
#include "engine/base/VertexBatch.h"

#include "engine/base/Mat4.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

std::vector<ax::PosColorTexVertex> sampleVertices(size_t count)
{
    std::vector<ax::PosColorTexVertex> v(count);
    for (size_t i = 0; i < count; ++i)
    {
        const float f = static_cast<float>(i);
        v[i].position = ax::Vec3(f, 2 * f, -f);
        // The four channels differ from each other in the vertices used here, so a swapped channel
        // shows up.
        v[i].color = ax::Color4B(static_cast<uint8_t>(i), 200, static_cast<uint8_t>(255 - i), 7);
        v[i].texCoord = {f / 10, 1 - f / 10};
    }
    return v;
}

TEST(VertexBatch, LayoutIsTheRenderers)
{
    // Twelve bytes of position, four of colour and eight of texture coordinate make 24, with no
    // padding between.
    EXPECT_EQ(sizeof(ax::PosColorTexVertex), 24u);
    EXPECT_EQ(offsetof(ax::PosColorTexVertex, position), 0u);
    EXPECT_EQ(offsetof(ax::PosColorTexVertex, color), 12u);
    EXPECT_EQ(offsetof(ax::PosColorTexVertex, texCoord), 16u);
}

TEST(VertexBatch, TransformVerticesMovesPositionsAndCopiesTheRest)
{
    // Only the diagonal is set, so the test relies on a new matrix being the identity. Translation
    // times scale scales first: vertex 1 at (1, 2, -1) goes to (12, 26, 26).
    ax::Mat4 scale;
    scale.m[0] = 2;
    scale.m[5] = 3;
    scale.m[10] = 4;
    ax::Mat4 m;
    ax::Mat4::createTranslation(10, 20, 30, &m);
    m.multiply(scale);

    const auto source = sampleVertices(5);
    std::vector<ax::PosColorTexVertex> out(5);
    ax::transformVertices(out.data(), source.data(), source.size(), m);
    for (size_t i = 0; i < source.size(); ++i)
    {
        const ax::Vec3& p = source[i].position;
        EXPECT_EQ(out[i].position, ax::Vec3(2 * p.x + 10, 3 * p.y + 20, 4 * p.z + 30)) << i;
        EXPECT_EQ(out[i].color, source[i].color) << i;
        EXPECT_EQ(out[i].texCoord.u, source[i].texCoord.u) << i;
        EXPECT_EQ(out[i].texCoord.v, source[i].texCoord.v) << i;
    }

    // In place gives the same, and a zero count touches nothing.
    auto inPlace = source;
    ax::transformVertices(inPlace.data(), inPlace.data(), inPlace.size(), m);
    EXPECT_EQ(std::memcmp(inPlace.data(), out.data(), out.size() * sizeof(ax::PosColorTexVertex)), 0);
    auto untouched = source;
    ax::transformVertices(untouched.data(), out.data(), 0, m);
    EXPECT_EQ(std::memcmp(untouched.data(), source.data(), source.size() * sizeof(ax::PosColorTexVertex)), 0);
}

TEST(VertexBatch, TransformIndicesAddsTheOffsetWithWrapAround)
{
    // 1 + 65535 is 65536, which wraps to 0 in sixteen bits.
    EXPECT_EQ(static_cast<uint16_t>(0),
              []
              {
                  const uint16_t one = 1;
                  uint16_t out = 99;
                  ax::transformIndices(&out, &one, 1, 65535);
                  return out;
              }());

    // Eleven values: one block of eight and a tail of three, with wraps in both parts.
    const std::vector<uint16_t> source = {0, 1, 2, 65000, 4, 5, 6, 7, 8, 65534, 65535};
    std::vector<uint16_t> out(source.size(), 0xFFFF);
    ax::transformIndices(out.data(), source.data(), source.size(), 1000);
    // 65000 + 1000 is 66000, less 65536 gives 464, inside the block of eight. In the tail 65534
    // wraps to 998 and 65535 to 999.
    const std::vector<uint16_t> expected = {1000, 1001, 1002, 464, 1004, 1005, 1006, 1007, 1008, 998, 999};
    EXPECT_EQ(out, expected);

    auto inPlace = source;
    ax::transformIndices(inPlace.data(), inPlace.data(), inPlace.size(), 1000);
    EXPECT_EQ(inPlace, expected);
}

} // namespace
