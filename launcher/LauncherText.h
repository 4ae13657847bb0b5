#pragma once

// Text conversions and replacement. The launcher keeps UTF-8 inside, and the ANSI code page of
// Windows is UTF-8 here; UTF-16 is made only where an interface is UTF-16.

#include <string>
#include <string_view>

namespace launcher
{

constexpr unsigned CP_ACP = 0;
constexpr unsigned CP_UTF8 = 65001;

// UTF-8 to UTF-16, up to the first NUL; a byte that starts no valid sequence becomes U+FFFD.
std::u16string AnsiToWide(std::string_view text);
// UTF-16 to UTF-8 (code pages CP_ACP and CP_UTF8), up to the first NUL; a lone surrogate
// becomes U+FFFD. Another code page logs one line and gives an empty text.
std::string WideToMultiByte(unsigned codePage, std::u16string_view text);
// Every `search` in `text` by `replacement`, searching on after each replacement; an empty
// `search` changes nothing.
// ASCII letters compared without regard to case, every other byte exactly.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
void ReplaceAll(std::string& text, std::string_view search, std::string_view replacement);

} // namespace launcher
