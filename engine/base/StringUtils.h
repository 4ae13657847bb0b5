#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ax::StringUtils
{

// printf-style formatting into a new string; long results are never truncated.
std::string format(const char* formatText, ...) __attribute__((format(printf, 1, 2)));

// Strict conversions: any ill-formed input anywhere fails the whole call, returns false
// and leaves the output exactly as it was. Empty input clears the output.
bool UTF8ToUTF16(std::string_view inUtf8, std::u16string& outUtf16);
bool UTF16ToUTF8(std::u16string_view inUtf16, std::string& outUtf8);
bool UTF8ToUTF32(std::string_view inUtf8, std::u32string& outUtf32);
bool UTF32ToUTF8(std::u32string_view inUtf32, std::string& outUtf8);
// The lenient form, for text that is drawn: every ill-formed sequence (a bad lead byte with
// the continuation bytes read before the fault) becomes one U+FFFD, as the system-font
// rasteriser widens text. Replaces the output; returns the number of sequences replaced.
std::size_t UTF8ToUTF32Replacing(std::string_view inUtf8, std::u32string& outUtf32);

// Line-break rules of Chinese and Japanese text, shared by every text layout: a closing mark
// (full stop, comma, closing bracket, ellipsis...) never starts a line, and an opening mark
// (opening bracket or quote) never ends one.
bool isLineStartForbidden(char32_t ch);
bool isLineEndForbidden(char32_t ch);

// Characters in NUL-terminated UTF-8 text; 0 for null, empty or ill-formed text.
long getCharacterCountInUTF8String(const char* utf8);

bool isCJKUnicode(char32_t ch);
bool isUnicodeSpace(char32_t ch);
bool isUnicodeNonBreaking(char32_t ch);

// UTF-8 text held as one byte string per character, for editing by character position.
class StringUTF8
{
public:
    using CharUTF8Store = std::vector<std::string>;

    explicit StringUTF8(std::string_view newStr);
    ~StringUTF8();

    std::size_t length() const { return _str.size(); }
    // The characters, each the bytes of one code point.
    const CharUTF8Store& getString() const { return _str; }
    // Drops every character, then takes the new text; ill-formed text leaves it empty.
    // The text ends at its end or at its first NUL byte, whichever comes first.
    void replace(std::string_view newStr);
    // The bytes of at most len characters from pos; empty when pos is at or past the end.
    std::string getAsCharSequence(std::size_t pos = 0, std::size_t len = static_cast<std::size_t>(-1)) const;
    bool deleteChar(std::size_t pos);
    // Inserts the characters of the text before pos (appends when pos equals the length);
    // ill-formed text inserts nothing and still succeeds.
    bool insert(std::size_t pos, std::string_view insertStr);

private:
    CharUTF8Store _str;
};

} // namespace ax::StringUtils
