#pragma once

// The one reader of outside JSON text. RapidJSON's own allocator returns null when memory runs
// out and the parser writes through it; the types here allocate through JsonAllocator, which
// throws std::bad_alloc instead, and readJson turns that, an oversized text and a syntax error
// into one failed result. Values and documents of other code take these types, not rapidjson's,
// and are written back as text through writeJson, which fails the same way.

#include <rapidjson/fwd.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ax
{

// RapidJSON's allocator concept over malloc; fails by throwing std::bad_alloc, never null.
class JsonAllocator
{
public:
    static const bool kNeedFree = true;
    void* Malloc(std::size_t size);
    void* Realloc(void* original, std::size_t originalSize, std::size_t newSize);
    static void Free(void* pointer);
};

using JsonValue =
    rapidjson::GenericValue<rapidjson::UTF8<char>, rapidjson::MemoryPoolAllocator<JsonAllocator>>;
using JsonDocument = rapidjson::GenericDocument<rapidjson::UTF8<char>,
                                                rapidjson::MemoryPoolAllocator<JsonAllocator>, JsonAllocator>;
using JsonSaxReader = rapidjson::GenericReader<rapidjson::UTF8<char>, rapidjson::UTF8<char>, JsonAllocator>;

// The largest JSON text read. A parsed value takes up to about sixteen times its text (sixteen
// bytes for each two-byte "0," on the parser's stack, then copied into its array), so this keeps
// one text's document near a gigabyte at worst. Callers with smaller documents pass less.
inline constexpr std::size_t kMaxJsonTextBytes = std::size_t{64} << 20;

struct JsonReadResult
{
    enum class Failure
    {
        None,
        TooLarge,
        OutOfMemory,
        Syntax,
    };
    Failure failure = Failure::None;
    // RapidJSON's ParseErrorCode and its offset, for Syntax.
    int parseCode = 0;
    std::size_t offset = 0;
    std::size_t size = 0;
    std::size_t maxBytes = 0;

    bool ok() const { return failure == Failure::None; }
    // Why it failed, for the caller's log line: "error 3 at offset 12 (Invalid value.)",
    // "130000000 bytes, more than the 67108864 a JSON text may have", "out of memory".
    std::string reason() const;
};

// Parses the text into the document, iteratively (nesting costs no stack). On failure the
// document holds null and keeps no memory. Writes no log line: the caller fails its own
// operation with one.
JsonReadResult readJson(JsonDocument& document, std::string_view text,
                        std::size_t maxBytes = kMaxJsonTextBytes);

// The same checks, building nothing: whether the text is one JSON document.
JsonReadResult checkJson(std::string_view text, std::size_t maxBytes = kMaxJsonTextBytes);

// The value as JSON text, indented when `pretty`; none when the text does not fit in memory or
// a value has no JSON text (a NaN or an infinity).
// Writes no log line: the caller fails its own operation with one.
std::optional<std::string> writeJson(const JsonValue& value, bool pretty = false);

} // namespace ax
