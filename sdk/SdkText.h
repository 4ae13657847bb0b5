#pragma once

// The SDK's text services: percent-encoders, the UTF-8, UTF-16 and ANSI conversions (the
// ANSI code page is UTF-8 here; only ensureUtf8 reads non-UTF-8 input as GBK, the Windows
// game's bytes), the launch-text converter, the ini reader and the error box.
//
// - None of them throws or fails towards the caller: a failure gives the empty text or the
//   input, as each says. None touches the process's locale.
// - Any thread may call them.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace qznet
{

// RFC 3986 unreserved bytes are kept, every other byte becomes %XX (upper-case hex).
std::string urlEncode(std::string_view text);
// Letters and digits are kept.
std::string urlEncodeAlnum(std::string_view text);
// Letters, digits and -_.!~*'() are kept. A NUL-terminated buffer from malloc that the caller
// frees with free; null for a null text (or one too long to encode).
char* urlEncodeMarks(const char* text);

// The whole byte length, NULs included; each invalid byte becomes U+FFFD.
std::u16string utf8ToWide(std::string_view text);
// Up to the first NUL; invalid UTF-8 (or null) gives the empty text.
std::u16string utf8ToWide(const char* text);
// Up to the first NUL; null gives the empty text; an unpaired surrogate becomes U+FFFD.
std::string wideToUtf8(const char16_t* text);
// The strict form: the whole text, NULs included; an unpaired surrogate becomes U+FFFD.
std::string wideToUtf8(const std::u16string& text);
// The text up to its first NUL.
std::u16string ansiToWide(std::string_view text);
// The same as a NUL-terminated array.
std::unique_ptr<char16_t[]> ansiToWideArray(std::string_view text);
// Up to the first NUL; an unpaired surrogate becomes '?'.
std::string wideToAnsi(std::u16string_view text);
// Well-formed UTF-8 (overlong three-byte forms and surrogates allowed) comes back unchanged;
// anything else is read as GBK; the input comes back when that fails too.
std::string ensureUtf8(std::string_view text);

// Blank-separated words to key=value text: "a:1 extraInfo:b:2,c:3" gives "a=1&b=2&c=3".
std::string launchTextToParams(std::string_view text);

// The ini value (default "") into a buffer of 256 units, cut to 255; the number of units
// copied. Null texts count as empty; "\" in the path is a folder separator.
int readIniString(const char16_t* section, const char16_t* key, char16_t* out, const char16_t* path);
constexpr size_t kIniValueUnits = 256;

// No box here: the text goes to the SDK log (when it is on) and to standard error, and the
// call returns at once.
void showErrorBox(std::string_view text);

} // namespace qznet
