#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>

// A small in-situ XML reader: it works inside a writable buffer, writes NULs behind
// names, attribute values and texts, expands character references in place and hands
// out pointers into the buffer. No node tree, no allocation per node.
namespace xsxml
{

// Where and why a parse stopped. Never thrown: the parse returns false and fills one in.
class parse_error : public std::exception
{
public:
    parse_error() = default;
    parse_error(const char* message, char* where) : _message(message), _where(where) {}
    ~parse_error() override;

    const char* what() const noexcept override;
    // Points into the document buffer at the byte where the fault was found.
    char* where() const { return _where; }

private:
    const char* _message = "";
    char* _where = nullptr;
};

enum class TextMode : int32_t
{
    Keep = 0,
    Normalize = 1,
    Trim = 2,
};

// The events of one parse. Any of them may be empty.
struct SaxHandler
{
    std::function<void(const char* name, size_t length)> startElement;
    std::function<void(const char* name, size_t nameLength, const char* value, size_t valueLength)> attribute;
    std::function<void()> endAttributes;
    std::function<void(const char* name, size_t length)> endElement;
    std::function<void(const char* text, size_t length)> text;
};

// Deepest element nesting accepted; each level is one level of recursion.
constexpr int32_t maxElementDepth = 256;

// Parses `length` bytes at `buffer` in place. The last byte is overwritten with the
// terminating NUL, so the document needs none of its own. Returns false and fills
// `error` on the first malformed construct; events already delivered stand.
bool parse(char* buffer, size_t length, TextMode mode, const SaxHandler& handler, parse_error& error);

} // namespace xsxml
