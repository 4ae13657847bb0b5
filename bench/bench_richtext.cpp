// Rich-text line breaking.
//
// formatText/<mode>/<n>: formatText (forced) of a wrapping rich text holding one chat
// paragraph of n characters (500, 2,000, 5,000; words of 2 to 9 letters with some
// punctuation) in DejaVuSans 16 at a width of 300 points, broken per word or per character.
// The baseline lays the same text out in one label with the same maximum line width. The
// split searches re-measure a label per candidate: read the growth from 500 to 5,000
// characters off the table (linear would be 10 times). Needs an X display (run under
// xvfb-run).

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

void BM_FormatText(benchmark::State& state, int wrapMode)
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
    widget->setContentSize(ax::Size(kBenchRichWidth, 100.0f));
    widget->setWrapMode(wrapMode);
    widget->pushBackElement(ax::ui::RichElementText::create(
        0, ax::Color3B(255, 255, 255), 255, benchRichParagraph(length), kBenchRichFont, kBenchRichSize));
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

BENCHMARK_CAPTURE(BM_FormatText, per_word, ax::ui::RichText::WRAP_PER_WORD)
    ->Name("formatText/per_word")
    ->Arg(500)
    ->Arg(2000)
    ->Arg(5000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FormatText, per_char, ax::ui::RichText::WRAP_PER_CHAR)
    ->Name("formatText/per_char")
    ->Arg(500)
    ->Arg(2000)
    ->Arg(5000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FormatTextBaseline)
    ->Name("formatText/baseline")
    ->Arg(500)
    ->Arg(2000)
    ->Arg(5000)
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
