#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace axstudio
{

class AxonLoader;

// One 16-byte node record of the binary JSON-era form, read in place inside the loader's
// body (so it has no alignment of its own). Names, kinds and values follow the node's shape,
// given by the signs of its object and attribute indices.
//
// - A node pointer stays valid while its loader lives; records are never copied out.
// - Every offset and index of every record was checked when the body was attached, so these
//   reads stay inside the body.
struct stExpAxonNode
{
    int getChildCount() const;
    stExpAxonNode* getChildArray(AxonLoader* loader);
    const char* getName(AxonLoader* loader) const;
    int getType(AxonLoader* loader) const;
    const char* getValue(AxonLoader* loader) const;

    unsigned char _record[16];

private:
    int shapeKind(const AxonLoader* loader) const;
};
static_assert(sizeof(stExpAxonNode) == 16);

// The binary form of a JSON-era document (UI layout, scene, armature configuration): an
// 88-byte header, then the body, raw or as one zlib stream, holding class descriptors,
// attribute descriptors, node records and a string area, all reached by offset.
//
// - Attach once; the body is copied or inflated then. The caller's bytes must outlive the
//   loader (the header is read where it lies).
// - A file that is damaged, truncated or whose sizes are out of bounds is rejected with one
//   log line and leaves no root, so consumers, which test the root's kind, decode nothing.
// - Consumers that recurse into members stop at `kMaxNodeDepth`: child ranges may form cycles.
class AxonLoader
{
public:
    static constexpr size_t kHeaderSize = 88;
    // Far above any editor document; keeps a forged header from claiming memory.
    static constexpr uint32_t kMaxBodySize = 256u * 1024u * 1024u;
    // zlib cannot expand a stream by more than about 1032 times.
    static constexpr uint64_t kMaxInflateRatio = 1032;
    static constexpr int kMaxNodeDepth = 64;

    AxonLoader();
    ~AxonLoader();
    AxonLoader(const AxonLoader&) = delete;
    AxonLoader& operator=(const AxonLoader&) = delete;

    // The whole file. True once a body is held: a loader that holds one already keeps it.
    bool attachBuffer(const unsigned char* bytes, size_t size);
    bool attachBuffer(const char* bytes, size_t size)
    {
        return attachBuffer(reinterpret_cast<const unsigned char*>(bytes), size);
    }

    // Null until a file was accepted.
    stExpAxonNode* getRootNode() const { return _root; }

private:
    friend struct stExpAxonNode;

    bool validateBody(size_t fileSize) const;
    const char* stringAt(uint32_t offset) const;
    const unsigned char* objectDescriptor(int index) const;
    const unsigned char* attributeDescriptor(int objectIndex, int attributeIndex) const;

    const unsigned char* _header = nullptr;
    stExpAxonNode* _root = nullptr;
    const unsigned char* _objects = nullptr;
    std::unique_ptr<unsigned char[]> _body;

    uint32_t _attributeArea = 0;
    uint32_t _nodeArea = 0;
    uint32_t _stringArea = 0;
    uint32_t _bodySize = 0;
};

} // namespace axstudio
