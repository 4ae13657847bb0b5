#pragma once

#include "engine/base/Data.h"

#include <cstddef>
#include <string>

namespace ax
{

// The target of a whole-file read: the reader sizes it and fills its bytes.
class ResizableBuffer
{
public:
    virtual ~ResizableBuffer() = default;
    virtual void resize(size_t size) = 0;
    virtual void* buffer() const = 0;
    virtual size_t size() const = 0;
};

template <typename T>
class ResizableBufferAdapter;

// Fills an ax::Data it refers to but does not own.
template <>
class ResizableBufferAdapter<Data> : public ResizableBuffer
{
public:
    explicit ResizableBufferAdapter(Data* data) : _data(data) {}
    void resize(size_t size) override { _data->resize(size); }
    void* buffer() const override { return _data->getBytes(); }
    size_t size() const override { return _data->getSize(); }

private:
    Data* _data;
};

// Fills a byte string it refers to but does not own.
template <>
class ResizableBufferAdapter<std::string> : public ResizableBuffer
{
public:
    explicit ResizableBufferAdapter(std::string* text) : _text(text) {}
    void resize(size_t size) override { _text->resize(size); }
    void* buffer() const override { return _text->data(); }
    size_t size() const override { return _text->size(); }

private:
    std::string* _text;
};

} // namespace ax
