#include "launcher/LauncherText.h"

#include "launcher/Logger.h"
#include "platform/widechar/WideChar.h"

namespace launcher
{

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

std::u16string AnsiToWide(std::string_view text)
{
    return vorn::platform::utf8ToUtf16(text.substr(0, text.find('\0')));
}

std::string WideToMultiByte(unsigned codePage, std::u16string_view text)
{
    if (codePage != CP_ACP && codePage != CP_UTF8)
    {
        LAUNCHER_LOG(0, "WideToMultiByte: code page " + std::to_string(codePage) +
                            " has no Linux form (only 0 and 65001, both UTF-8); giving an empty text");
        return {};
    }
    return vorn::platform::utf16ToUtf8(text.substr(0, text.find(u'\0')));
}

void ReplaceAll(std::string& text, std::string_view search, std::string_view replacement)
{
    if (search.empty())
        return;
    size_t at = 0;
    while ((at = text.find(search, at)) != std::string::npos)
    {
        text.replace(at, search.size(), replacement);
        at += replacement.size();
    }
}

} // namespace launcher
