#pragma once

// Chinese paragraphs with punctuation at random places, and the check of the line-break rules
// on the lines a layout made of one: no line starts with a closing mark, none ends with an
// opening one, and the lines hold every character of the paragraph in order.

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::test
{

// The marks of Chinese text the rules are about, as a reader knows them.
inline constexpr std::u32string_view kClosingMarks = U"，。、；：？！）」』】…";
inline constexpr std::u32string_view kOpeningMarks = U"（「『【";

inline bool isClosingMark(char32_t c)
{
    return kClosingMarks.find(c) != std::u32string_view::npos;
}

inline bool isOpeningMark(char32_t c)
{
    return kOpeningMarks.find(c) != std::u32string_view::npos;
}

inline std::string utf8Of(std::u32string_view text)
{
    std::string out;
    for (char32_t c : text)
    {
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800)
        {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A paragraph of 20 to 120 ideographs: after an ideograph a closing mark (an ellipsis is two
// of them, a full stop may close a quote as well), before one an opening mark whose
// closing mark follows a few ideographs later.
inline std::u32string chineseParagraph(std::mt19937& random)
{
    static constexpr std::u32string_view ideographs =
        U"玩家甲乙城门口等你今晚八点攻带上药水我们一起去打北方那座堡吧请注意集合足够的卷轴";
    static constexpr std::u32string_view closings = U"，。、；：？！";
    static constexpr std::u32string_view brackets[][2] = {
        {U"（", U"）"}, {U"「", U"」"}, {U"『", U"』"}, {U"【", U"】"}};
    std::uniform_int_distribution<int> length(20, 120);
    std::uniform_int_distribution<int> percent(0, 99);
    std::u32string text;
    const int count = length(random);
    int open = -1; // the bracket open, -1 none
    int sinceOpen = 0;
    for (int i = 0; i < count; ++i)
    {
        if (open < 0 && percent(random) < 10)
        {
            open = percent(random) % 4;
            text += brackets[open][0];
            sinceOpen = 0;
        }
        text += ideographs[static_cast<size_t>(percent(random)) % ideographs.size()];
        ++sinceOpen;
        const int roll = percent(random);
        if (open >= 0 && sinceOpen >= 2 && roll < 25)
        {
            if (roll < 5)
                text += U"。";
            text += brackets[open][1];
            open = -1;
        }
        else if (roll < 30)
            text += closings[static_cast<size_t>(roll) % closings.size()];
        else if (roll < 33)
            text += U"……";
    }
    if (open >= 0)
        text += brackets[open][1];
    return text;
}

// The faults of a layout's lines of the paragraph, empty when the rules hold and nothing
// is lost.
inline std::string lineBreakFaults(std::u32string_view paragraph, const std::vector<std::u32string>& lines)
{
    std::string faults;
    std::u32string joined;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const std::u32string& line = lines[i];
        joined += line;
        if (line.empty())
            continue;
        if (i > 0 && isClosingMark(line.front()))
            faults += "line " + std::to_string(i) + " starts with a closing mark: " + utf8Of(line) + "\n";
        if (i + 1 < lines.size() && isOpeningMark(line.back()))
            faults += "line " + std::to_string(i) + " ends with an opening mark: " + utf8Of(line) + "\n";
    }
    if (joined != paragraph)
        faults += "the lines hold " + utf8Of(joined) + "\ninstead of " + utf8Of(paragraph) + "\n";
    return faults;
}

} // namespace vorn::test
