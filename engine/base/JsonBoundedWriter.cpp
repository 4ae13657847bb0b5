#include "engine/base/JsonBoundedWriter.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <new>

namespace ax
{

namespace
{

using JsonBoundBuffer = rapidjson::GenericStringBuffer<rapidjson::UTF8<char>, JsonAllocator>;

// Forwards each event to the writer and ends the walk (a false result) once the text is past
// the bound: the text then holds at most one value more than the bound.
template <typename Writer>
class JsonBoundHandler
{
public:
    JsonBoundHandler(Writer& writer, const JsonBoundBuffer& buffer, std::size_t maxBytes)
        : _writer(writer), _buffer(buffer), _maxBytes(maxBytes)
    {
    }

    bool Null() { return within(_writer.Null()); }
    bool Bool(bool b) { return within(_writer.Bool(b)); }
    bool Int(int i) { return within(_writer.Int(i)); }
    bool Uint(unsigned u) { return within(_writer.Uint(u)); }
    bool Int64(int64_t i) { return within(_writer.Int64(i)); }
    bool Uint64(uint64_t u) { return within(_writer.Uint64(u)); }
    bool Double(double d) { return within(_writer.Double(d)); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool copy)
    {
        return within(_writer.RawNumber(s, n, copy));
    }
    bool String(const char* s, rapidjson::SizeType n, bool copy)
    {
        return within(_writer.String(s, n, copy));
    }
    bool StartObject() { return within(_writer.StartObject()); }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return within(_writer.Key(s, n, copy)); }
    bool EndObject(rapidjson::SizeType n) { return within(_writer.EndObject(n)); }
    bool StartArray() { return within(_writer.StartArray()); }
    bool EndArray(rapidjson::SizeType n) { return within(_writer.EndArray(n)); }

    bool over() const { return _over; }

private:
    bool within(bool written)
    {
        if (_buffer.GetSize() > _maxBytes)
            _over = true;
        return written && !_over;
    }

    Writer& _writer;
    const JsonBoundBuffer& _buffer;
    std::size_t _maxBytes;
    bool _over = false;
};

template <typename Writer>
BoundedJsonText jsonBoundWrite(const JsonValue& value, std::size_t maxBytes)
{
    BoundedJsonText result;
    JsonBoundBuffer buffer;
    Writer writer(buffer);
    JsonBoundHandler<Writer> handler(writer, buffer, maxBytes);
    const bool whole = value.Accept(handler);
    if (handler.over() || !whole || buffer.GetSize() > maxBytes)
    {
        result.failure = BoundedJsonText::Failure::TooLarge;
        return result;
    }
    result.text.emplace(buffer.GetString(), buffer.GetSize());
    return result;
}

} // namespace

BoundedJsonText writeJsonWithin(const JsonValue& value, bool pretty, std::size_t maxBytes)
{
    using Utf8 = rapidjson::UTF8<char>;
    try
    {
        if (pretty)
            return jsonBoundWrite<rapidjson::PrettyWriter<JsonBoundBuffer, Utf8, Utf8, JsonAllocator>>(
                value, maxBytes);
        return jsonBoundWrite<rapidjson::Writer<JsonBoundBuffer, Utf8, Utf8, JsonAllocator>>(value, maxBytes);
    }
    catch (const std::bad_alloc&)
    {
        BoundedJsonText result;
        result.failure = BoundedJsonText::Failure::OutOfMemory;
        return result;
    }
}

BoundedJsonText writeStoredJson(const JsonValue& value, std::size_t maxBytes)
{
    BoundedJsonText indented = writeJsonWithin(value, true, maxBytes);
    if (indented.failure != BoundedJsonText::Failure::TooLarge)
        return indented;
    return writeJsonWithin(value, false, maxBytes);
}

} // namespace ax
