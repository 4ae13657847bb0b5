#pragma once

#include <cstddef>

namespace ax
{

// The target of a whole read: the reader sizes it once and writes straight into it.
class ResizableBuffer
{
public:
    virtual ~ResizableBuffer() = default;
    virtual void resize(size_t size) = 0;
    virtual void* buffer() const = 0;
    virtual size_t size() const = 0;
};

} // namespace ax
