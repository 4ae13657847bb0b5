#include "platform/widechar/WideChar.h"

#include <cstdint>

namespace vorn::platform
{

namespace
{

constexpr char16_t kReplacementCharacter = 0xFFFD;

// The code point of the UTF-8 sequence at `at` and its length; 0 when none starts there.
size_t wideCharDecode(std::string_view text, size_t at, uint32_t& code)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    if (lead < 0x80)
    {
        code = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, code = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, code = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, code = lead & 0x07;
    else
        return 0;
    if (at + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k)
    {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
        return 0;
    return length;
}

void wideCharAppendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80)
        out += static_cast<char>(code);
    else if (code < 0x800)
    {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    else if (code < 0x10000)
    {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace

std::u16string utf8ToUtf16(std::string_view text)
{
    std::u16string wide;
    wide.reserve(text.size());
    size_t at = 0;
    while (at < text.size())
    {
        uint32_t code = 0;
        const size_t length = wideCharDecode(text, at, code);
        if (length == 0)
        {
            wide += kReplacementCharacter;
            ++at;
            continue;
        }
        if (code >= 0x10000)
        {
            wide += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            wide += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        }
        else
            wide += static_cast<char16_t>(code);
        at += length;
    }
    return wide;
}

std::string utf16ToUtf8(std::u16string_view text)
{
    std::string narrow;
    narrow.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
        {
            wideCharAppendUtf8(narrow, 0x10000 + ((static_cast<uint32_t>(unit) - 0xD800) << 10) +
                                           (static_cast<uint32_t>(text[i + 1]) - 0xDC00));
            ++i;
        }
        else if (unit >= 0xD800 && unit <= 0xDFFF)
            wideCharAppendUtf8(narrow, kReplacementCharacter);
        else
            wideCharAppendUtf8(narrow, unit);
    }
    return narrow;
}

bool isValidUtf8(std::string_view text)
{
    uint32_t code = 0;
    for (size_t at = 0; at < text.size();)
    {
        const size_t length = wideCharDecode(text, at, code);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

} // namespace vorn::platform
