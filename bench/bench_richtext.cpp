// Rich-text line breaking.
//
// formatText/<mode>/<n>: formatText (forced) of a wrapping rich text holding one chat
// paragraph of n characters (1,000, 10,000, 100,000; words of 2 to 9 letters with some
// punctuation) in DejaVuSans 16 at a width of 300 points, broken per word or per character.
// formatText/cjk_<font>/<n>: n CJK characters at a width of 50 points, a few to a line, in
// the CJK TrueType font or in a system font. The baseline lays the paragraph out in one label
// with the same maximum line width. Read the growth from 10,000 to 100,000 characters off
// the table: linear is 10 times.
// formatText/exact_<width>/<mode>/<n>: n letters 'a' (per char) or n / 3 words "ab " (per word)
// in DejaVuSans 16 at a width that a whole number of them fills exactly (50, 100, 200 points).
// Needs an X display (run under xvfb-run).

#include "engine/base/AutoreleasePool.h"
#include "engine/fonts/Label.h"
#include "engine/ui/RichElement.h"
#include "engine/ui/RichText.h"

#include "bench/BaselineReporter.h"
#include "bench/BenchDirectorView.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

const char* const kBenchRichFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kBenchRichCjkFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
const char* const kBenchRichSystemFont = "Verdana";
constexpr float kBenchRichWidth = 300.0f;
constexpr float kBenchRichSize = 16.0f;

// A chat paragraph: words of 2 to 9 letters, a comma or a full stop after some of them.
std::string benchRichParagraph(int length)
{
    std::string text;
    text.reserve(static_cast<size_t>(length));
    int word = 0;
    while (static_cast<int>(text.size()) < length)
    {
        const int letters = 2 + (word * 5) % 8;
        for (int i = 0; i < letters && static_cast<int>(text.size()) < length; ++i)
            text.push_back(static_cast<char>('a' + (word * 7 + i * 3) % 26));
        if (word % 7 == 6 && static_cast<int>(text.size()) < length)
            text.push_back(word % 14 == 13 ? '.' : ',');
        if (static_cast<int>(text.size()) < length)
            text.push_back(' ');
        ++word;
    }
    return text;
}

// n CJK characters of a short cycle, with a full stop after every 23rd.
std::string benchRichCjk(int length)
{
    static const char* const kCharacters[] = {"\xe4\xbd\xa0", "\xe5\xa5\xbd", "\xe4\xb8\x96", "\xe7\x95\x8c",
                                              "\xe4\xbb\x8a", "\xe5\xa4\xa9", "\xe6\xb0\x94", "\xe5\xbe\x88"};
    std::string text;
    text.reserve(static_cast<size_t>(length) * 3);
    for (int i = 0; i < length; ++i)
        text += i % 23 == 22 ? "\xe3\x80\x82" : kCharacters[(i * 5) % 8];
    return text;
}

enum class BenchRichText
{
    Paragraph,
    Cjk,
    Letters,
    ShortWords
};

std::string benchRichText(BenchRichText kind, int length)
{
    switch (kind)
    {
    case BenchRichText::Cjk:
        return benchRichCjk(length);
    case BenchRichText::Letters:
        return std::string(static_cast<size_t>(length), 'a');
    case BenchRichText::ShortWords:
    {
        std::string text;
        text.reserve(static_cast<size_t>(length) + 3);
        while (static_cast<int>(text.size()) < length)
            text += "ab ";
        return text;
    }
    case BenchRichText::Paragraph:
        break;
    }
    return benchRichParagraph(length);
}

void BM_FormatText(benchmark::State& state, int wrapMode, const char* font, float width, BenchRichText kind)
{
    if (!vorn::bench::directorView())
    {
        state.SkipWithError("no X display for an OpenGL context (run under xvfb-run)");
        return;
    }
    const int length = static_cast<int>(state.range(0));
    ax::ui::RichText* widget = ax::ui::RichText::create();
    widget->retain();
    widget->ignoreContentAdaptWithSize(false);
    widget->setContentSize(ax::Size(width, 100.0f));
    widget->setWrapMode(wrapMode);
    widget->pushBackElement(ax::ui::RichElementText::create(
        0, ax::Color3B(255, 255, 255), 255, benchRichText(kind, length), font, kBenchRichSize));
    widget->formatText(true);
    for (auto _ : state)
    {
        widget->formatText(true);
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * length);
    state.counters["renderers"] = static_cast<double>(widget->getProtectedChildren().size());
    state.counters["height"] = widget->getContentSize().height;
    widget->release();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

void BM_FormatTextBaseline(benchmark::State& state)
{
    if (!vorn::bench::directorView())
    {
        state.SkipWithError("no X display for an OpenGL context (run under xvfb-run)");
        return;
    }
    const int length = static_cast<int>(state.range(0));
    ax::Label* label = ax::Label::createWithTTF("a", kBenchRichFont, kBenchRichSize);
    if (!label)
    {
        state.SkipWithError("the font could not be made");
        return;
    }
    label->retain();
    label->setMaxLineWidth(kBenchRichWidth);
    const std::string texts[2] = {benchRichParagraph(length), benchRichParagraph(length) + "x"};
    label->setString(texts[1]);
    label->updateContent();
    int i = 0;
    for (auto _ : state)
    {
        label->setString(texts[i & 1]);
        label->updateContent();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ++i;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * length);
    state.counters["height"] = label->getContentSize().height;
    label->release();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

} // namespace

BENCHMARK_CAPTURE(BM_FormatText, per_word, ax::ui::RichText::WRAP_PER_WORD, kBenchRichFont, kBenchRichWidth,
                  BenchRichText::Paragraph)
    ->Name("formatText/per_word")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FormatText, per_char, ax::ui::RichText::WRAP_PER_CHAR, kBenchRichFont, kBenchRichWidth,
                  BenchRichText::Paragraph)
    ->Name("formatText/per_char")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FormatText, cjk_ttf, ax::ui::RichText::WRAP_PER_WORD, kBenchRichCjkFont, 50.0f,
                  BenchRichText::Cjk)
    ->Name("formatText/cjk_ttf")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FormatText, cjk_system, ax::ui::RichText::WRAP_PER_WORD, kBenchRichSystemFont, 50.0f,
                  BenchRichText::Cjk)
    ->Name("formatText/cjk_system")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FormatText, exact_50_per_char, ax::ui::RichText::WRAP_PER_CHAR, kBenchRichFont, 50.0f,
                  BenchRichText::Letters)
    ->Name("formatText/exact_50/per_char")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FormatText, exact_100_per_char, ax::ui::RichText::WRAP_PER_CHAR, kBenchRichFont, 100.0f,
                  BenchRichText::Letters)
    ->Name("formatText/exact_100/per_char")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FormatText, exact_200_per_char, ax::ui::RichText::WRAP_PER_CHAR, kBenchRichFont, 200.0f,
                  BenchRichText::Letters)
    ->Name("formatText/exact_200/per_char")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FormatText, exact_50_per_word, ax::ui::RichText::WRAP_PER_WORD, kBenchRichFont, 50.0f,
                  BenchRichText::ShortWords)
    ->Name("formatText/exact_50/per_word")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatTextBaseline)
    ->Name("formatText/baseline")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
