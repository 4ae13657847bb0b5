#pragma once

// Writing a JSON value back as text with a bound on the text's size: the writer stops as soon as
// its text passes the bound, so a document whose indented form would take far more than the
// text it was read from (deep nesting costs four spaces a level on every line) is refused
// before that text is made, not after.

#include "engine/base/JsonReader.h"

#include <cstddef>
#include <optional>
#include <string>

namespace ax
{

struct BoundedJsonText
{
    enum class Failure
    {
        None,
        TooLarge,
        OutOfMemory,
    };
    Failure failure = Failure::None;
    // The text, when it fits.
    std::optional<std::string> text;
};

// The value as JSON text, indented when `pretty`, at most maxBytes long. Writes no log line:
// the caller fails its own operation with one.
BoundedJsonText writeJsonWithin(const JsonValue& value, bool pretty, std::size_t maxBytes);

// The form a stored file takes: indented when that fits within maxBytes, else compact; fails
// (TooLarge) when neither fits.
BoundedJsonText writeStoredJson(const JsonValue& value, std::size_t maxBytes = kMaxJsonTextBytes);

} // namespace ax
