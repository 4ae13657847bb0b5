#pragma once

// Stands in for MultiByteToWideChar and WideCharToMultiByte with the UTF-8 code page, which is
// also the ANSI code page here.
//
// Keeps: no flags, as the launcher calls them: a byte that starts no valid UTF-8 sequence
// (overlong forms, surrogates and cut sequences included) becomes one U+FFFD, and so does a
// lone surrogate on the way back. Characters outside the BMP are surrogate pairs.
//
// LIMITATIONS: no other code pages, no MB_ERR_INVALID_CHARS, no default character, no
// measuring calls with empty buffers; NUL is a character like any other.

#include <string>
#include <string_view>

namespace vorn::platform
{

std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);
// True when every byte belongs to a valid UTF-8 sequence.
bool isValidUtf8(std::string_view text);

} // namespace vorn::platform
