#include "engine/base/StringUtils.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

namespace ax::StringUtils
{

namespace
{

constexpr char32_t stringUtilsMaxCodePoint = 0x10FFFF;

constexpr bool stringUtilsIsSurrogate(char32_t ch)
{
    return ch >= 0xD800 && ch <= 0xDFFF;
}

// Decodes the well-formed UTF-8 sequence at the start of [p, p + avail) (the Unicode
// standard's table of well-formed byte sequences) and returns its length, or 0 when the
// bytes there are ill-formed or cut short.
std::size_t stringUtilsDecodeUtf8(const unsigned char* p, std::size_t avail, char32_t& cp)
{
    const unsigned char lead = p[0];
    if (lead < 0x80)
    {
        cp = lead;
        return 1;
    }
    std::size_t length = 0;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        length = 2;
        cp = lead & 0x1F;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        cp = lead & 0x0F;
        if (lead == 0xE0)
            secondLow = 0xA0; // shorter forms are overlong
        else if (lead == 0xED)
            secondHigh = 0x9F; // above are the surrogates
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        cp = lead & 0x07;
        if (lead == 0xF0)
            secondLow = 0x90; // shorter forms are overlong
        else if (lead == 0xF4)
            secondHigh = 0x8F; // above is past U+10FFFF
    }
    else
    {
        return 0;
    }
    if (avail < length)
        return 0;
    if (p[1] < secondLow || p[1] > secondHigh)
        return 0;
    cp = (cp << 6) | (p[1] & 0x3F);
    for (std::size_t i = 2; i < length; ++i)
    {
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    return length;
}

// Appends the UTF-8 form of a valid scalar value at out and returns the bytes written.
std::size_t stringUtilsEncodeUtf8(char32_t cp, char* out)
{
    if (cp < 0x80)
    {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800)
    {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000)
    {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// The number of characters in [p, p + size), or 0 when any of it is ill-formed.
std::size_t stringUtilsCountUtf8(const char* text, std::size_t size)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    std::size_t count = 0;
    std::size_t offset = 0;
    while (offset < size)
    {
        char32_t cp = 0;
        const std::size_t length = stringUtilsDecodeUtf8(p + offset, size - offset, cp);
        if (length == 0)
            return 0;
        offset += length;
        ++count;
    }
    return count;
}

// The text up to its first NUL byte, never past the end of the view.
std::string_view stringUtilsUntilNul(std::string_view text)
{
    const std::size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// Splits well-formed text into one string per character; ill-formed text gives none.
StringUTF8::CharUTF8Store stringUtilsSplitUtf8(std::string_view text)
{
    StringUTF8::CharUTF8Store chars;
    text = stringUtilsUntilNul(text);
    const std::size_t count = stringUtilsCountUtf8(text.data(), text.size());
    if (count == 0)
        return chars;
    chars.reserve(count);
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t offset = 0;
    while (offset < text.size())
    {
        char32_t cp = 0;
        const std::size_t length = stringUtilsDecodeUtf8(p + offset, text.size() - offset, cp);
        chars.emplace_back(text.substr(offset, length));
        offset += length;
    }
    return chars;
}

// Sizes the working string for the worst case; false when that exceeds what the string
// type can hold (only a failed allocation may throw).
template <typename String>
bool stringUtilsReserveWorst(String& work, std::size_t inputUnits, std::size_t unitsPerInput)
{
    if (inputUnits > work.max_size() / unitsPerInput)
        return false;
    work.resize(inputUnits * unitsPerInput);
    return true;
}

// Readers take the scalar value at the offset and step past it; false for ill-formed input.

bool stringUtilsReadUtf8(std::string_view in, std::size_t& offset, char32_t& cp)
{
    const std::size_t length = stringUtilsDecodeUtf8(
        reinterpret_cast<const unsigned char*>(in.data()) + offset, in.size() - offset, cp);
    offset += length;
    return length != 0;
}

bool stringUtilsReadUtf16(std::u16string_view in, std::size_t& offset, char32_t& cp)
{
    cp = in[offset++];
    if (cp >= 0xDC00 && cp <= 0xDFFF)
        return false;
    if (cp >= 0xD800 && cp <= 0xDBFF)
    {
        if (offset >= in.size())
            return false;
        const char32_t low = in[offset];
        if (low < 0xDC00 || low > 0xDFFF)
            return false;
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        ++offset;
    }
    return true;
}

bool stringUtilsReadUtf32(std::u32string_view in, std::size_t& offset, char32_t& cp)
{
    cp = in[offset++];
    return cp <= stringUtilsMaxCodePoint && !stringUtilsIsSurrogate(cp);
}

// Writers store a valid scalar value at out and return the units written.

std::size_t stringUtilsWriteUtf16(char32_t cp, char16_t* out)
{
    if (cp < 0x10000)
    {
        out[0] = static_cast<char16_t>(cp);
        return 1;
    }
    cp -= 0x10000;
    out[0] = static_cast<char16_t>(0xD800 + (cp >> 10));
    out[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    return 2;
}

std::size_t stringUtilsWriteUtf32(char32_t cp, char32_t* out)
{
    out[0] = cp;
    return 1;
}

// Converts the whole input, scalar value by scalar value, into a string sized for the
// worst case; the output changes only when all of the input is well-formed.
template <typename View, typename String, typename Read, typename Write>
bool stringUtilsConvert(View in, String& out, std::size_t unitsPerInput, Read read, Write write)
{
    if (in.empty())
    {
        out.clear();
        return true;
    }
    String work;
    if (!stringUtilsReserveWorst(work, in.size(), unitsPerInput))
        return false;
    std::size_t offset = 0;
    std::size_t produced = 0;
    while (offset < in.size())
    {
        char32_t cp = 0;
        if (!read(in, offset, cp))
            return false;
        produced += write(cp, work.data() + produced);
    }
    work.resize(produced);
    out = std::move(work);
    return true;
}

} // namespace

std::string format(const char* formatText, ...)
{
    constexpr std::size_t firstPassSize = 512;
    std::string result(firstPassSize, '\0');

    va_list args;
    va_start(args, formatText);
    va_list retryArgs;
    va_copy(retryArgs, args);
    // The string's own terminator slot takes the NUL, so 512 characters fit.
    const int n = std::vsnprintf(result.data(), firstPassSize + 1, formatText, args);
    va_end(args);

    if (n < 0)
    {
        result = "strfmt: an error is encountered!";
    }
    else if (static_cast<std::size_t>(n) <= firstPassSize)
    {
        result.resize(static_cast<std::size_t>(n));
    }
    else
    {
        result.resize(static_cast<std::size_t>(n));
        std::vsnprintf(result.data(), static_cast<std::size_t>(n) + 1, formatText, retryArgs);
    }
    va_end(retryArgs);
    return result;
}

bool UTF8ToUTF16(std::string_view inUtf8, std::u16string& outUtf16)
{
    // Every input byte yields at most one UTF-16 unit (four bytes yield a pair).
    return stringUtilsConvert(inUtf8, outUtf16, 1, stringUtilsReadUtf8, stringUtilsWriteUtf16);
}

bool UTF16ToUTF8(std::u16string_view inUtf16, std::string& outUtf8)
{
    // A BMP unit yields at most 3 bytes; a surrogate pair yields 4 from two units.
    return stringUtilsConvert(inUtf16, outUtf8, 3, stringUtilsReadUtf16, stringUtilsEncodeUtf8);
}

bool UTF8ToUTF32(std::string_view inUtf8, std::u32string& outUtf32)
{
    return stringUtilsConvert(inUtf8, outUtf32, 1, stringUtilsReadUtf8, stringUtilsWriteUtf32);
}

bool UTF32ToUTF8(std::u32string_view inUtf32, std::string& outUtf8)
{
    return stringUtilsConvert(inUtf32, outUtf8, 4, stringUtilsReadUtf32, stringUtilsEncodeUtf8);
}

std::size_t UTF8ToUTF32Replacing(std::string_view inUtf8, std::u32string& outUtf32)
{
    std::u32string out;
    out.reserve(inUtf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(inUtf8.data());
    const std::size_t n = inUtf8.size();
    std::size_t replaced = 0;
    std::size_t i = 0;
    while (i < n)
    {
        const unsigned char b = s[i];
        if (b < 0x80)
        {
            out += static_cast<char32_t>(b);
            ++i;
            continue;
        }
        char32_t c = 0;
        std::size_t len = 0;
        char32_t min = 0;
        if (b >= 0xC2 && b <= 0xDF)
            len = 2, c = b & 0x1F, min = 0x80;
        else if (b >= 0xE0 && b <= 0xEF)
            len = 3, c = b & 0x0F, min = 0x800;
        else if (b >= 0xF0 && b <= 0xF4)
            len = 4, c = b & 0x07, min = 0x10000;
        std::size_t used = 1;
        bool ok = len != 0;
        for (; ok && used < len; ++used)
        {
            if (i + used >= n || (s[i + used] & 0xC0) != 0x80)
            {
                ok = false;
                break;
            }
            c = (c << 6) | (s[i + used] & 0x3F);
        }
        if (!ok || c < min || c > stringUtilsMaxCodePoint || stringUtilsIsSurrogate(c))
        {
            out += U'\uFFFD';
            ++replaced;
            i += used;
            continue;
        }
        out += c;
        i += len;
    }
    outUtf32 = std::move(out);
    return replaced;
}

namespace
{

// The one table of the Chinese line-break rules.
// Closing marks: the ideographic comma and full stop, the full-width punctuation, closing
// quotes and brackets, the ellipsis and the small forms.
constexpr char32_t kLineStartForbidden[] = {
    0x2019, 0x201D, 0x2026, 0x3001, 0x3002, 0x3005, 0x3009, 0x300B, 0x300D, 0x300F,
    0x3011, 0x3015, 0x3017, 0x3019, 0x301B, 0x301E, 0x301F, 0xFE50, 0xFE51, 0xFE52,
    0xFE54, 0xFE55, 0xFE56, 0xFE57, 0xFE5A, 0xFE5C, 0xFE5E, 0xFF01, 0xFF09, 0xFF0C,
    0xFF0E, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D, 0xFF60, 0xFF61, 0xFF63, 0xFF64,
};
// Opening quotes and brackets.
constexpr char32_t kLineEndForbidden[] = {
    0x2018, 0x201C, 0x3008, 0x300A, 0x300C, 0x300E, 0x3010, 0x3014, 0x3016, 0x3018,
    0x301A, 0x301D, 0xFE59, 0xFE5B, 0xFE5D, 0xFF08, 0xFF3B, 0xFF5B, 0xFF5F, 0xFF62,
};

template <std::size_t N>
bool stringUtilsInTable(const char32_t (&table)[N], char32_t ch)
{
    for (char32_t entry : table)
        if (entry == ch)
            return true;
    return false;
}

} // namespace

bool isLineStartForbidden(char32_t ch)
{
    // Fast path: ordinary CJK ideographs and letters are in neither table.
    if (ch < 0x2019 || (ch >= 0x3400 && ch < 0xFE00))
        return false;
    return stringUtilsInTable(kLineStartForbidden, ch);
}

bool isLineEndForbidden(char32_t ch)
{
    if (ch < 0x2018 || (ch >= 0x3400 && ch < 0xFE00))
        return false;
    return stringUtilsInTable(kLineEndForbidden, ch);
}

long getCharacterCountInUTF8String(const char* utf8)
{
    if (utf8 == nullptr)
        return 0;
    return static_cast<long>(stringUtilsCountUtf8(utf8, std::strlen(utf8)));
}

bool isCJKUnicode(char32_t ch)
{
    return (ch >= 0x4E00 && ch <= 0x9FBF) || (ch >= 0x2E80 && ch <= 0x2FDF) ||
           (ch >= 0x2FF0 && ch <= 0x30FF) || (ch >= 0x3100 && ch <= 0x31BF) ||
           (ch >= 0xAC00 && ch <= 0xD7AF) || (ch >= 0xF900 && ch <= 0xFAFF) ||
           (ch >= 0xFE30 && ch <= 0xFE4F) || (ch >= 0x31C0 && ch <= 0x4DFF) ||
           (ch >= 0x1F004 && ch <= 0x1F682);
}

bool isUnicodeSpace(char32_t ch)
{
    return (ch >= 0x0009 && ch <= 0x000D) || ch == 0x0020 || ch == 0x0085 || ch == 0x00A0 || ch == 0x1680 ||
           (ch >= 0x2000 && ch <= 0x200A) || ch == 0x2028 || ch == 0x2029 || ch == 0x202F || ch == 0x205F ||
           ch == 0x3000;
}

bool isUnicodeNonBreaking(char32_t ch)
{
    return ch == 0x00A0 || ch == 0x2007 || ch == 0x202F || ch == 0x2060;
}

StringUTF8::StringUTF8(std::string_view newStr)
{
    replace(newStr);
}

StringUTF8::~StringUTF8() = default;

void StringUTF8::replace(std::string_view newStr)
{
    _str = stringUtilsSplitUtf8(newStr);
}

std::string StringUTF8::getAsCharSequence(std::size_t pos, std::size_t len) const
{
    std::string result;
    if (pos >= _str.size())
        return result;
    const std::size_t end = pos + std::min(len, _str.size() - pos);
    for (std::size_t i = pos; i < end; ++i)
        result += _str[i];
    return result;
}

bool StringUTF8::deleteChar(std::size_t pos)
{
    if (pos >= _str.size())
        return false;
    _str.erase(_str.begin() + static_cast<std::ptrdiff_t>(pos));
    return true;
}

bool StringUTF8::insert(std::size_t pos, std::string_view insertStr)
{
    if (pos > _str.size())
        return false;
    CharUTF8Store chars = stringUtilsSplitUtf8(insertStr);
    _str.insert(_str.begin() + static_cast<std::ptrdiff_t>(pos), std::make_move_iterator(chars.begin()),
                std::make_move_iterator(chars.end()));
    return true;
}

} // namespace ax::StringUtils
