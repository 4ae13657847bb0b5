// The SAX parser in all three text modes, from a copy and in place.
#include "fuzz/FuzzSupport.h"

#include "engine/base/SAXParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

// Touches every byte the parser hands out, so that a pointer past the document shows.
class FuzzSaxDelegator : public ax::SAXDelegator
{
public:
    void startElement(void*, const char* name, const char** atts) override
    {
        _sum += std::strlen(name);
        for (const char** a = atts; a && *a; ++a)
            _sum += std::strlen(*a);
    }
    void endElement(void*, const char* name) override { _sum += std::strlen(name); }
    void textHandler(void*, const char* s, size_t len) override
    {
        for (size_t i = 0; i < len; ++i)
            _sum += static_cast<unsigned char>(s[i]);
    }

private:
    size_t _sum = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    FuzzSaxDelegator delegator;
    ax::SAXParser parser;
    parser.setDelegator(&delegator);
    const char* text = reinterpret_cast<const char*>(data);
    for (auto mode :
         {ax::SAXParser::TextMode::KEEP, ax::SAXParser::TextMode::NORMALIZE, ax::SAXParser::TextMode::TRIM})
        parser.parse(text, size, mode);
    // In place over a buffer of exactly the document's size, as the rich-text reader does.
    std::vector<char> buffer(text, text + size);
    parser.parseInPlace(buffer.data(), buffer.size(), ax::SAXParser::TextMode::KEEP);
    return 0;
}
