/*
 * Copies the triangle, point and line vertex buffers of a draw node out as raw bytes, so that two
 * nodes can be compared by vector equality.
 */
#pragma once

#include "engine/2d/DrawNode.h"

#include <cstdint>
#include <vector>

namespace vorn::test
{

// A draw node whose vertex buffers a test can compare.
class ProbeDrawNode : public ax::DrawNode
{
public:
    static ProbeDrawNode* make()
    {
        auto* node = new ProbeDrawNode();
        node->init();
        // The pool takes over the reference from new, so a caller that keeps the node longer must
        // retain it.
        node->autorelease();
        return node;
    }

    static std::vector<unsigned char> bytes(const VertexBuffer& buffer)
    {
        const auto* data = reinterpret_cast<const unsigned char*>(buffer.data);
        return std::vector<unsigned char>(data, data + buffer.count * sizeof(Vertex));
    }

    std::vector<unsigned char> triangles() const { return bytes(_triangles); }
    std::vector<unsigned char> points() const { return bytes(_points); }
    std::vector<unsigned char> lines() const { return bytes(_lines); }
    uint32_t total() const { return _triangles.count + _points.count + _lines.count; }
};

} // namespace vorn::test
