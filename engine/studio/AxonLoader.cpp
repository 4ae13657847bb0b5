/*
 * Opens a binary file by copying or inflating its body into memory of its own, then reads a tree
 * of nodes straight out of those bytes. The body holds class descriptors, attribute descriptors,
 * nodes and strings, in that order, and records refer to one another by offset or index.
 * attachBuffer has to succeed first: validateBody checks those references there, and the accessors
 * follow them unchecked. Nodes are views into the body, so they work only with the loader that
 * attached them and do not outlive it.
 */
#include "engine/studio/AxonLoader.h"

#include "engine/base/Log.h"

#include <zlib.h>

#include <cstring>
#include <new>
#include <vector>

namespace axstudio
{

namespace
{

// A class descriptor has its name offset at byte 4 and its attribute list offset at byte 8; an
// attribute descriptor has its kind letter at byte 0 and its name offset at byte 4.
constexpr size_t kObjectDescriptorSize = 12;
constexpr size_t kAttributeDescriptorSize = 8;
constexpr size_t kNodeSize = sizeof(stExpAxonNode);
constexpr int kKindFalse = 1;
constexpr int kKindTrue = 2;
constexpr int kKindObject = 3;
constexpr int kKindArray = 4;
constexpr int kKindString = 5;

// What getValue hands out for a string that reads "null": the body is never written.
constexpr char kEmptyText[] = "";

// Reads little-endian whatever the machine's byte order, and one byte at a time, so the address
// needs no alignment. The bytes 10 01 00 00 (hex) give 0x110, which is 272.
uint32_t axonU32(const unsigned char* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// Signed, because a negative index means "none": the bytes FF FF give -1.
int16_t axonI16(const unsigned char* at)
{
    return static_cast<int16_t>(uint16_t(at[0]) | uint16_t(at[1]) << 8);
}

// One node's fields, decoded. The signs of the two indexes give its shape: both set is a member of
// a class, class alone an object, attribute alone a plain array element, neither an array. The
// shape decides how childByte and childOffset are read.
struct AxonRecord
{
    int objectIndex;
    int attributeIndex;
    int childByte;
    uint32_t valueOffset;
    uint32_t childOffset;
};

AxonRecord axonRecordOf(const stExpAxonNode& node)
{
    const unsigned char* r = node._record;
    return {axonI16(r), axonI16(r + 2), r[4], axonU32(r + 8), axonU32(r + 12)};
}

} // namespace

AxonLoader::AxonLoader() = default;

AxonLoader::~AxonLoader() = default;

bool AxonLoader::attachBuffer(const unsigned char* bytes, size_t size)
{
    // A loader takes one body in its life: once attached, further calls report success without
    // looking at their bytes.
    if (_body != nullptr)
        return true;
    if (bytes == nullptr || size < kHeaderSize)
    {
        AXLOGW("{}AxonLoader::attachBuffer: a file of {} bytes is shorter than its {}-byte header\n", size,
               kHeaderSize);
        return false;
    }
    const uint32_t bodySize = axonU32(bytes + 64);
    const uint32_t compressedSize = axonU32(bytes + 68);
    const uint64_t storedSize = compressedSize != 0 ? compressedSize : bodySize;
    // The subtraction cannot wrap, since a size below the header's was turned away above. A
    // compressed size of 0 means the body is stored as it is.
    if (storedSize > size - kHeaderSize)
    {
        AXLOGW("{}AxonLoader::attachBuffer: a file of {} bytes stores a body of {} bytes past its end\n",
               size, storedSize);
        return false;
    }
    // Checked before allocating, so a small file cannot demand a huge buffer. The product is taken
    // in 64 bits, where two 32-bit sizes cannot overflow it.
    if (bodySize > kMaxBodySize ||
        (compressedSize != 0 && uint64_t(bodySize) > uint64_t(compressedSize) * kMaxInflateRatio))
    {
        AXLOGW("{}AxonLoader::attachBuffer: a file of {} bytes claims a body of {} bytes from {} stored\n",
               size, bodySize, storedSize);
        return false;
    }

    std::unique_ptr<unsigned char[]> body(new (std::nothrow) unsigned char[bodySize == 0 ? 1 : bodySize]);
    if (body == nullptr)
    {
        AXLOGW("{}AxonLoader::attachBuffer: no memory for a body of {} bytes\n", bodySize);
        return false;
    }
    if (compressedSize != 0)
    {
        // On entry this is the room in the buffer, on return the number of bytes written. A stream
        // that ends early can still report Z_OK, hence the comparison with bodySize.
        uLongf inflated = bodySize;
        const int status = uncompress(body.get(), &inflated, bytes + kHeaderSize, compressedSize);
        if (status != Z_OK || inflated != bodySize)
        {
            AXLOGW("{}AxonLoader::attachBuffer: a file of {} bytes does not inflate to its {}-byte body "
                   "(zlib {})\n",
                   size, bodySize, status);
            return false;
        }
    }
    else if (bodySize != 0)
    {
        std::memcpy(body.get(), bytes + kHeaderSize, bodySize);
    }

    // The fields are filled in before the check because validateBody reads them. The header
    // pointer refers to the caller's bytes, whereas the body is a copy.
    _header = bytes;
    _bodySize = bodySize;
    _attributeArea = axonU32(bytes + 76);
    _nodeArea = axonU32(bytes + 80);
    _stringArea = axonU32(bytes + 84);
    _body = std::move(body);
    _objects = _body.get();
    if (!validateBody(size))
    {
        // A set _body marks the loader as attached, so it has to go for a later call to try again.
        _body.reset();
        _objects = nullptr;
        _header = nullptr;
        return false;
    }
    _root = reinterpret_cast<stExpAxonNode*>(_body.get() + _nodeArea);
    return true;
}

// Every record is checked once here, so that the node operations need no checks of their own.
bool AxonLoader::validateBody(size_t fileSize) const
{
    auto reject = [fileSize](const char* what, uint64_t where)
    {
        AXLOGW("{}AxonLoader::attachBuffer: a file of {} bytes is rejected: {} ({})\n", fileSize, what,
               where);
        return false;
    };
    // Neighbouring borders may be equal, so a file may have no classes or no attributes; the node
    // and string areas are required by the two checks below.
    if (!(_attributeArea <= _nodeArea && _nodeArea <= _stringArea && _stringArea <= _bodySize))
        return reject("its areas do not lie inside the body in order", _bodySize);
    if (_stringArea - _nodeArea < kNodeSize)
        return reject("its node area holds no root", _stringArea - _nodeArea);
    // With a final zero every string-area offset starts a terminated text.
    if (_stringArea == _bodySize || _body[_bodySize - 1] != 0)
        return reject("its string area does not end with a zero", _bodySize);

    const size_t stringAreaSize = _bodySize - _stringArea;
    const size_t objectCount = _attributeArea / kObjectDescriptorSize;
    const size_t attributeCount = (_nodeArea - _attributeArea) / kAttributeDescriptorSize;
    const size_t nodeAreaSize = _stringArea - _nodeArea;
    const size_t nodeCount = nodeAreaSize / kNodeSize;

    for (size_t i = 0; i < attributeCount; ++i)
    {
        const unsigned char* attribute = _body.get() + _attributeArea + i * kAttributeDescriptorSize;
        if (axonU32(attribute + 4) >= stringAreaSize)
            return reject("an attribute name lies outside the string area", i);
    }
    for (size_t i = 0; i < objectCount; ++i)
    {
        const unsigned char* object = _body.get() + i * kObjectDescriptorSize;
        const uint32_t listOffset = axonU32(object + 8);
        if (axonU32(object + 4) >= stringAreaSize)
            return reject("a class name lies outside the string area", i);
        // An offset equal to the end is allowed, for a class without attributes: with 5 attributes
        // of 8 bytes, 40 passes and 48 does not. Members that use the list are checked with the
        // nodes.
        if (listOffset % kAttributeDescriptorSize != 0 ||
            listOffset > attributeCount * kAttributeDescriptorSize)
            return reject("a class's attribute list lies outside the attribute area", i);
    }
    // Each record may be the child of one node at most, and the root of none: the nodes then
    // form a tree, and a walk from the root meets every record once at most. Overlapping
    // child ranges would let a small file make a walk of exponential length.
    std::vector<bool> claimed(nodeCount, false);
    for (size_t i = 0; i < nodeCount; ++i)
    {
        const auto& node = *reinterpret_cast<const stExpAxonNode*>(_body.get() + _nodeArea + i * kNodeSize);
        const AxonRecord r = axonRecordOf(node);
        if (r.valueOffset >= stringAreaSize)
            return reject("a value lies outside the string area", i);
        if (r.objectIndex >= 0 && size_t(r.objectIndex) >= objectCount)
            return reject("a node's class index is outside the class list", i);
        if (r.objectIndex >= 0 && r.attributeIndex >= 0)
        {
            // The class's list start is turned into an index and the member's index added: a list
            // offset of 16 is attribute 2, so member 3 is attribute 5 and needs at least 6
            // attributes.
            const uint64_t first =
                axonU32(_body.get() + r.objectIndex * kObjectDescriptorSize + 8) / kAttributeDescriptorSize;
            if (first + uint64_t(r.attributeIndex) >= attributeCount)
                return reject("a member's attribute index is outside the attribute area", i);
        }
        if (r.objectIndex < 0 && r.attributeIndex >= 0)
        {
            // A plain array element: its name sits where the children would.
            if (r.childOffset >= stringAreaSize)
                return reject("an element's name lies outside the string area", i);
        }
        else if (r.childByte != 0 &&
                 (r.childOffset % kNodeSize != 0 ||
                  uint64_t(r.childOffset) + uint64_t(r.childByte) * kNodeSize > nodeAreaSize))
        {
            // The sum in the condition is taken in 64 bits, as a child offset near the 32-bit
            // limit would otherwise wrap around and pass.
            return reject("a node's children reach outside the node area", i);
        }
        else if (r.childByte != 0)
        {
            // The range check above keeps every index here below nodeCount, so claimed is not read
            // past its end. Index 0 is the root.
            for (size_t child = r.childOffset / kNodeSize, end = child + r.childByte; child < end; ++child)
            {
                if (child == 0 || claimed[child])
                    return reject("a node is the child of more than one node", i);
                claimed[child] = true;
            }
        }
    }
    return true;
}

const char* AxonLoader::stringAt(uint32_t offset) const
{
    return reinterpret_cast<const char*>(_body.get() + _stringArea + offset);
}

const unsigned char* AxonLoader::objectDescriptor(int index) const
{
    // Descriptors start at the first byte of the body, so index 2 is at byte 24. The index must
    // not be negative; callers test the node's shape first.
    return _objects + size_t(index) * kObjectDescriptorSize;
}

const unsigned char* AxonLoader::attributeDescriptor(int objectIndex, int attributeIndex) const
{
    const uint32_t listOffset = axonU32(objectDescriptor(objectIndex) + 8);
    return _body.get() + _attributeArea + listOffset + size_t(attributeIndex) * kAttributeDescriptorSize;
}

// The count is a single byte in the record, so a node has at most 255 children.
int stExpAxonNode::getChildCount() const
{
    const AxonRecord r = axonRecordOf(*this);
    // A plain array element's byte is its kind, not a count: it has no children.
    if (r.objectIndex < 0 && r.attributeIndex >= 0)
        return 0;
    return r.childByte;
}

// Children lie next to each other, so the result is indexed from 0 up to getChildCount. Without
// children it is the root rather than null, so the count must be tested first.
stExpAxonNode* stExpAxonNode::getChildArray(AxonLoader* loader)
{
    const AxonRecord r = axonRecordOf(*this);
    if (getChildCount() == 0)
        return loader->_root;
    return reinterpret_cast<stExpAxonNode*>(loader->_body.get() + loader->_nodeArea + r.childOffset);
}

const char* stExpAxonNode::getName(AxonLoader* loader) const
{
    const AxonRecord r = axonRecordOf(*this);
    if (r.objectIndex >= 0 && r.attributeIndex >= 0)
        return loader->stringAt(axonU32(loader->attributeDescriptor(r.objectIndex, r.attributeIndex) + 4));
    if (r.objectIndex >= 0)
    {
        // An object with an empty value text goes by the name of its class.
        const char* value = loader->stringAt(r.valueOffset);
        return value[0] != 0 ? value : loader->stringAt(axonU32(loader->objectDescriptor(r.objectIndex) + 4));
    }
    if (r.attributeIndex >= 0)
        return loader->stringAt(r.childOffset);
    return loader->stringAt(r.valueOffset);
}

// The kind by the node's shape, before the value text decides a boolean.
int stExpAxonNode::shapeKind(const AxonLoader* loader) const
{
    const AxonRecord r = axonRecordOf(*this);
    // Kind letters count up from 'N': 'O' gives 1 (kKindFalse) and 'S' gives 5 (kKindString).
    if (r.objectIndex >= 0 && r.attributeIndex >= 0)
        return int(loader->attributeDescriptor(r.objectIndex, r.attributeIndex)[0]) - 'N';
    if (r.objectIndex >= 0)
        return kKindObject;
    if (r.attributeIndex >= 0)
        return r.childByte;
    return kKindArray;
}

int stExpAxonNode::getType(AxonLoader* loader) const
{
    const AxonRecord r = axonRecordOf(*this);
    const int kind = shapeKind(loader);
    // For either boolean kind the text decides, by its first character alone: "0" is false, "1" is
    // true, and so is an empty text.
    if (kind == kKindFalse || kind == kKindTrue)
        return loader->stringAt(r.valueOffset)[0] == '0' ? kKindFalse : kKindTrue;
    return kind;
}

const char* stExpAxonNode::getValue(AxonLoader* loader) const
{
    const AxonRecord r = axonRecordOf(*this);
    const char* text = loader->stringAt(r.valueOffset);
    // Other kinds return the text "null" unchanged. The result points into the body or to a
    // constant, so the caller must not free it.
    if (text[0] == 'n' && std::strcmp(text, "null") == 0 && shapeKind(loader) == kKindString)
        return kEmptyText;
    return text;
}

} // namespace axstudio
