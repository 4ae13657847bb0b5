#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ax
{

// Receives one document's events. Names, attributes and texts point into the parse
// buffer and stay valid only until the parse call returns. The context is always the
// SAXParser that is parsing.
class SAXDelegator
{
public:
    virtual ~SAXDelegator();
    // `atts` alternates attribute names and values and ends with a null pointer.
    virtual void startElement(void* ctx, const char* name, const char** atts) = 0;
    virtual void endElement(void* ctx, const char* name) = 0;
    virtual void textHandler(void* ctx, const char* s, size_t len) = 0;
};

// Reports an XML document event by event to its delegator.
//
// - Set the delegator before parsing; a parse without one fails with a log line.
// - A malformed document stops the parse with one error line; events delivered before
//   the fault stand, and the delegator keeps what it built.
class SAXParser
{
public:
    enum class TextMode : int32_t
    {
        KEEP = 0,
        NORMALIZE = 1,
        TRIM = 2,
    };

    SAXParser();
    ~SAXParser();

    // Parses a private copy; the caller's bytes are never modified.
    bool parse(const char* xmlData, size_t dataLength, TextMode mode);
    // Reads the whole file through FileUtils (decrypting marked files); a missing or
    // empty file gives false.
    bool parse(std::string_view filename, TextMode mode);
    // Parses the caller's buffer itself, writing terminators and expanded references
    // into it.
    bool parseInPlace(char* xmlData, size_t dataLength, TextMode mode);
    void setDelegator(SAXDelegator* delegator);

private:
    SAXDelegator* _delegator;
};

} // namespace ax
