#include "engine/base/JsonReader.h"

#include <fmt/format.h>
#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdlib>
#include <new>

namespace ax
{

void* JsonAllocator::Malloc(std::size_t size)
{
    if (size == 0)
        return nullptr;
    void* memory = std::malloc(size);
    if (memory == nullptr)
        throw std::bad_alloc();
    return memory;
}

void* JsonAllocator::Realloc(void* original, std::size_t, std::size_t newSize)
{
    if (newSize == 0)
    {
        std::free(original);
        return nullptr;
    }
    void* memory = std::realloc(original, newSize);
    if (memory == nullptr)
        throw std::bad_alloc();
    return memory;
}

void JsonAllocator::Free(void* pointer)
{
    std::free(pointer);
}

std::string JsonReadResult::reason() const
{
    switch (failure)
    {
    case Failure::None:
        return "no error";
    case Failure::TooLarge:
        return fmt::format("{} bytes, more than the {} a JSON text may have", size, maxBytes);
    case Failure::OutOfMemory:
        return "out of memory";
    case Failure::Syntax:
        return fmt::format("error {} at offset {} ({})", parseCode, offset,
                           rapidjson::GetParseError_En(static_cast<rapidjson::ParseErrorCode>(parseCode)));
    }
    return "unknown failure";
}

namespace
{

JsonReadResult jsonReaderStart(std::string_view text, std::size_t maxBytes)
{
    JsonReadResult result;
    result.size = text.size();
    result.maxBytes = maxBytes;
    if (text.size() > maxBytes)
        result.failure = JsonReadResult::Failure::TooLarge;
    return result;
}

void jsonReaderSyntax(JsonReadResult& result, rapidjson::ParseErrorCode code, std::size_t offset)
{
    result.failure = JsonReadResult::Failure::Syntax;
    result.parseCode = static_cast<int>(code);
    result.offset = offset;
}

} // namespace

JsonReadResult readJson(JsonDocument& document, std::string_view text, std::size_t maxBytes)
{
    JsonReadResult result = jsonReaderStart(text, maxBytes);
    if (result.ok())
    {
        try
        {
            document.Parse<rapidjson::kParseIterativeFlag>(text.data() != nullptr ? text.data() : "",
                                                           text.size());
            if (document.HasParseError())
                jsonReaderSyntax(result, document.GetParseError(), document.GetErrorOffset());
        }
        catch (const std::bad_alloc&)
        {
            result.failure = JsonReadResult::Failure::OutOfMemory;
        }
    }
    if (!result.ok())
    {
        // A fresh document's pool: the failed parse's chunks go now, not with the document.
        JsonDocument empty;
        document.Swap(empty);
    }
    return result;
}

JsonReadResult checkJson(std::string_view text, std::size_t maxBytes)
{
    JsonReadResult result = jsonReaderStart(text, maxBytes);
    if (!result.ok())
        return result;
    try
    {
        rapidjson::MemoryStream bytes(text.data() != nullptr ? text.data() : "", text.size());
        rapidjson::EncodedInputStream<rapidjson::UTF8<char>, rapidjson::MemoryStream> stream(bytes);
        rapidjson::BaseReaderHandler<rapidjson::UTF8<char>> handler;
        JsonSaxReader reader;
        const rapidjson::ParseResult parsed = reader.Parse<rapidjson::kParseIterativeFlag>(stream, handler);
        if (parsed.IsError())
            jsonReaderSyntax(result, parsed.Code(), parsed.Offset());
    }
    catch (const std::bad_alloc&)
    {
        result.failure = JsonReadResult::Failure::OutOfMemory;
    }
    return result;
}

std::optional<std::string> writeJson(const JsonValue& value, bool pretty)
{
    using Buffer = rapidjson::GenericStringBuffer<rapidjson::UTF8<char>, JsonAllocator>;
    using Utf8 = rapidjson::UTF8<char>;
    try
    {
        Buffer buffer;
        // The writer stops at a value JSON has no text for (a NaN or an infinity) and says so
        // only through Accept's result: the text it left is cut there.
        bool whole;
        if (pretty)
        {
            rapidjson::PrettyWriter<Buffer, Utf8, Utf8, JsonAllocator> writer(buffer);
            whole = value.Accept(writer);
        }
        else
        {
            rapidjson::Writer<Buffer, Utf8, Utf8, JsonAllocator> writer(buffer);
            whole = value.Accept(writer);
        }
        if (!whole)
            return std::nullopt;
        return std::string(buffer.GetString(), buffer.GetSize());
    }
    catch (const std::bad_alloc&)
    {
        return std::nullopt;
    }
}

} // namespace ax
