// Typing into a text field.
//
// type_1000/textfield: 1,000 characters typed one by one into a ui::TextField with the
// cursor on and attached (each insertText, then the relayout the next frame would do). The
// baseline sets the same growing strings on a plain Label in the same font and lays each out
// (setString and updateContent). Goal: at most 1.5 times the baseline. Needs an X display
// (run under xvfb-run).

#include "bench/BenchDirectorView.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/fonts/Label.h"
#include "engine/ui/TextField.h"

#include "bench/BaselineReporter.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

const char* const kBenchTextInputTtf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kBenchTextInputCharacters = 1000;

// The letter typed at step i: words of five letters.
char benchTextInputLetter(int i)
{
    return i % 6 == 5 ? ' ' : static_cast<char>('a' + i % 26);
}

void BM_TypeBaseline(benchmark::State& state)
{
    if (!vorn::bench::directorView())
    {
        state.SkipWithError("no GL context");
        return;
    }
    ax::Label* label = ax::Label::createWithTTF("", kBenchTextInputTtf, 20);
    label->retain();
    for (auto _ : state)
    {
        std::string text;
        for (int i = 0; i < kBenchTextInputCharacters; ++i)
        {
            text.push_back(benchTextInputLetter(i));
            label->setString(text);
            label->updateContent();
        }
    }
    label->release();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

void BM_TypeTextField(benchmark::State& state)
{
    if (!vorn::bench::directorView())
    {
        state.SkipWithError("no GL context");
        return;
    }
    ax::ui::TextField* field = ax::ui::TextField::create("", kBenchTextInputTtf, 20);
    field->retain();
    field->setCursorEnabled(true);
    ax::ui::UICCTextField* renderer = field->getRenderer();
    for (auto _ : state)
    {
        state.PauseTiming();
        field->setString("");
        renderer->attachWithIME();
        state.ResumeTiming();
        for (int i = 0; i < kBenchTextInputCharacters; ++i)
        {
            const char letter = benchTextInputLetter(i);
            renderer->insertText(&letter, 1);
            renderer->updateContent();
        }
        state.PauseTiming();
        renderer->detachWithIME();
        state.ResumeTiming();
    }
    field->release();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

} // namespace

BENCHMARK(BM_TypeBaseline)->Name("type_1000/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeTextField)->Name("type_1000/textfield")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
