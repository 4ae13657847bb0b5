/*
 * Converts text between UTF-8, UTF-16 and GBK, percent-encodes it, turns launch text into
 * parameters and reads ini values. One strict decoder of single UTF-8 sequences serves both the
 * lenient conversions, which put U+FFFD for bad bytes, and the pointer form of utf8ToWide, which
 * gives up on the whole text. The way back goes through one encoder whose callers choose the
 * replacement for unpaired surrogates. The functions keep no shared state, but urlEncodeMarks
 * returns memory that its caller must release.
 */
#include "sdk/SdkText.h"

#include "platform/profile/Profile.h"
#include "sdk/SdkLog.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace qznet
{

namespace
{

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Works byte by byte, so a character of several UTF-8 bytes gives several escapes; '/' (0x2F)
// becomes "%2F".
template <typename Keep>
std::string percentEncode(std::string_view text, Keep keep)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (const char c : text)
    {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (keep(byte))
            out.push_back(c);
        else
        {
            out.push_back('%');
            out.push_back(kHexDigits[byte >> 4]);
            out.push_back(kHexDigits[byte & 0x0F]);
        }
    }
    return out;
}

bool isAsciiAlnum(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// One UTF-8 sequence at the start of text: its code point and length, or nothing when it is
// invalid (overlong, surrogate, beyond U+10FFFF, cut).
std::optional<std::pair<char32_t, size_t>> decodeUtf8Sequence(std::string_view text)
{
    // The text must not be empty, since its first byte is read unchecked; both callers loop only
    // while text is left.
    const unsigned char lead = static_cast<unsigned char>(text[0]);
    size_t need;
    char32_t cp;
    if (lead < 0x80)
        return std::pair<char32_t, size_t>{lead, 1};
    // Leads 0xC0 and 0xC1 could only start overlong forms and those above 0xF4 only values past
    // U+10FFFF, so neither is accepted.
    if (lead >= 0xC2 && lead <= 0xDF)
        need = 1, cp = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
        need = 2, cp = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4)
        need = 3, cp = lead & 0x07;
    else
        return std::nullopt;
    if (text.size() <= need)
        return std::nullopt;
    for (size_t k = 1; k <= need; ++k)
    {
        const unsigned char next = static_cast<unsigned char>(text[k]);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        cp = (cp << 6) | (next & 0x3F);
    }
    // Some wrong forms have valid leads and show only in the result: E0 80 80 decodes to 0, below
    // the 0x800 a three-byte form must reach. Two-byte forms need no such test because their lead
    // starts at 0xC2.
    if ((need == 2 && cp < 0x800) || (cp >= 0xD800 && cp <= 0xDFFF) ||
        (need == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
        return std::nullopt;
    return std::pair<char32_t, size_t>{cp, need + 1};
}

void appendUtf16(std::u16string& out, char32_t cp)
{
    if (cp >= 0x10000)
    {
        // U+1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give 0xD83D and its lower ten,
        // 0x200, give 0xDE00.
        out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
    else
        out.push_back(static_cast<char16_t>(cp));
}

std::u16string decodeUtf8Lenient(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    while (!text.empty())
    {
        const auto sequence = decodeUtf8Sequence(text);
        appendUtf16(out, sequence ? sequence->first : U'\uFFFD');
        // Only one byte is skipped after a failure, so decoding picks up again at the next valid
        // lead. A sequence cut to E4 B8 therefore gives two U+FFFD.
        text.remove_prefix(sequence ? sequence->second : 1);
    }
    return out;
}

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80)
        out.push_back(static_cast<char>(cp));
    else if (cp < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else if (cp < 0x10000)
    {
        // U+4E2D becomes E4 B8 AD: the top four bits go into the lead, then six bits into each
        // following byte.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// UTF-16 to UTF-8; an unpaired surrogate becomes the given replacement.
std::string encodeUtf8(std::u16string_view text, char32_t replacement)
{
    std::string out;
    // Three bytes per unit is the upper bound, as a surrogate pair needs four bytes for its two
    // units.
    out.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
        {
            // Undoes the split in appendUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            // The low half is then skipped so that it is not taken for an unpaired one.
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        }
        else if (unit >= 0xD800 && unit <= 0xDFFF)
            appendUtf8(out, replacement);
        else
            appendUtf8(out, unit);
    }
    return out;
}

std::u16string_view untilNul(std::u16string_view text)
{
    return text.substr(0, text.find(u'\0'));
}

// The SDK's own rule for "is UTF-8" (looser than the decoder above).
bool looksLikeUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size())
    {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t need;
        if (lead < 0x80)
            need = 0;
        else if ((lead & 0xE0) == 0xC0 && lead >= 0xC2)
            need = 1;
        else if ((lead & 0xF0) == 0xE0)
            need = 2;
        else if ((lead & 0xF8) == 0xF0 && lead <= 0xF4)
            need = 3;
        else
            return false;
        // The last byte needed sits at i + need, so a sequence cut by the end of the text fails
        // before the loop reads past it.
        if (i + need >= text.size() && need > 0)
            return false;
        for (size_t k = 1; k <= need; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += need + 1;
    }
    return true;
}

// GBK to UTF-8 through iconv; nothing when any byte does not convert.
std::optional<std::string> gbkToUtf8(std::string_view text)
{
    iconv_t cd = ::iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1))
    {
        writeLog("ensureUtf8: iconv can't convert from GBK to UTF-8");
        return std::nullopt;
    }
    std::string out;
    char chunk[1024];
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    bool failed = false;
    while (inLeft > 0)
    {
        char* next = chunk;
        size_t outLeft = sizeof chunk;
        const size_t result = ::iconv(cd, &in, &inLeft, &next, &outLeft);
        out.append(chunk, sizeof chunk - outLeft);
        // E2BIG only means that the chunk is full: iconv has moved `in` and `inLeft` on, and the
        // next round continues with an empty chunk. An invalid or cut character fails the whole
        // conversion.
        if (result == size_t(-1) && errno != E2BIG)
        {
            failed = true;
            break;
        }
    }
    ::iconv_close(cd);
    if (failed)
        return std::nullopt;
    return out;
}

} // namespace

std::string urlEncode(std::string_view text)
{
    return percentEncode(text, [](unsigned char c)
                         { return isAsciiAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; });
}

std::string urlEncodeAlnum(std::string_view text)
{
    return percentEncode(text, isAsciiAlnum);
}

// The result comes from malloc and belongs to the caller, who releases it with free. Null comes
// back for a null text, one too long to encode, or lack of memory.
char* urlEncodeMarks(const char* text)
{
    if (!text)
        return nullptr;
    const size_t length = std::strlen(text);
    // Each byte can grow to three and the terminator adds one, so this limit keeps length * 3 + 1
    // from wrapping around.
    if (length > (SIZE_MAX - 1) / 3)
    {
        writeLog("urlEncodeMarks: a text of " + std::to_string(length) + " bytes is too long to encode");
        return nullptr;
    }
    char* out = static_cast<char*>(std::malloc(length * 3 + 1));
    if (!out)
    {
        writeLog("urlEncodeMarks: no memory for a text of " + std::to_string(length) + " bytes");
        return nullptr;
    }
    size_t at = 0;
    for (size_t i = 0; i < length; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // strchr would also match the terminator for a zero byte, but strlen ended the text before
        // any.
        if (isAsciiAlnum(c) || std::strchr("-_.!~*'()", c))
            out[at++] = static_cast<char>(c);
        else
        {
            out[at++] = '%';
            out[at++] = kHexDigits[c >> 4];
            out[at++] = kHexDigits[c & 0x0F];
        }
    }
    out[at] = '\0';
    return out;
}

std::u16string utf8ToWide(std::string_view text)
{
    return decodeUtf8Lenient(text);
}

// Unlike the string_view form, a single invalid sequence empties the whole result. A plain char
// pointer selects this overload, so callers wanting U+FFFD instead must pass a std::string_view.
std::u16string utf8ToWide(const char* text)
{
    if (!text)
        return {};
    std::string_view rest(text);
    std::u16string out;
    out.reserve(rest.size());
    while (!rest.empty())
    {
        const auto sequence = decodeUtf8Sequence(rest);
        if (!sequence)
            return {};
        appendUtf16(out, sequence->first);
        rest.remove_prefix(sequence->second);
    }
    return out;
}

std::string wideToUtf8(const char16_t* text)
{
    if (!text)
        return {};
    return encodeUtf8(std::u16string_view(text), U'\uFFFD');
}

std::string wideToUtf8(const std::u16string& text)
{
    return encodeUtf8(text, U'\uFFFD');
}

// The bytes are read as UTF-8, whatever the system's code page, and only up to the first NUL.
std::u16string ansiToWide(std::string_view text)
{
    return decodeUtf8Lenient(text.substr(0, text.find('\0')));
}

std::unique_ptr<char16_t[]> ansiToWideArray(std::string_view text)
{
    const std::u16string wide = ansiToWide(text);
    // make_unique zeroes the array, so the extra unit is already the terminator.
    auto out = std::make_unique<char16_t[]>(wide.size() + 1);
    std::copy(wide.begin(), wide.end(), out.get());
    return out;
}

std::string wideToAnsi(std::u16string_view text)
{
    // The conversion is done here rather than by the C library, whose multibyte functions
    // follow the process-wide locale that the client's other threads share.
    return encodeUtf8(untilNul(text), U'?');
}

// UTF-8 is tried first, so GBK bytes that happen to fit its pattern stay as they are. Text that is
// neither comes back unchanged, which means the result is not guaranteed to be UTF-8.
std::string ensureUtf8(std::string_view text)
{
    if (text.empty() || looksLikeUtf8(text))
        return std::string(text);
    std::optional<std::string> converted = gbkToUtf8(text);
    return converted ? std::move(*converted) : std::string(text);
}

// Blanks separate words, and each word's ':' and ',' become '=' and '&': "extraInfo:a:1,b:2 c:3"
// gives "a=1&b=2&c=3". Two blanks in a row leave an empty word and so "&&".
std::string launchTextToParams(std::string_view text)
{
    std::string result;
    size_t start = 0;
    while (true)
    {
        const size_t blank = text.find(' ', start);
        std::string word(
            text.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start));
        // The marker has ten characters, so shorter words cannot hold it. It must go before the
        // replacement below changes its colon; anything in front of it in the word is dropped too.
        if (word.size() > 9)
        {
            const size_t marker = word.find("extraInfo:");
            if (marker != std::string::npos)
                word.erase(0, marker + 10);
        }
        for (char& c : word)
        {
            if (c == ':')
                c = '=';
            else if (c == ',')
                c = '&';
        }
        result += word;
        result += '&';
        if (blank == std::string_view::npos)
            break;
        start = blank + 1;
    }
    if (!result.empty())
        result.pop_back();
    return result;
}

// Returns the number of units without the terminator, 0 for a null `out`. The buffer's size is not
// a parameter: kIniValueUnits is the limit given to the reader, and the caller's buffer must hold
// the value and its NUL.
int readIniString(const char16_t* section, const char16_t* key, char16_t* out, const char16_t* path)
{
    if (!out)
        return 0;
    std::string file = wideToUtf8(path);
    for (char& c : file)
        if (c == '\\')
            c = '/';
    const vorn::platform::ProfileString value = vorn::platform::Profile::readString(
        file, section ? section : u"", key ? key : u"", u"", kIniValueUnits);
    std::copy(value.value.begin(), value.value.end(), out);
    out[value.value.size()] = u'\0';
    return static_cast<int>(value.value.size());
}

// No window appears: the text goes to the log and, as one complete line, to stderr.
void showErrorBox(std::string_view text)
{
    writeLog(std::string("错误: ") + std::string(text));
    std::string line = "错误: " + std::string(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace qznet
