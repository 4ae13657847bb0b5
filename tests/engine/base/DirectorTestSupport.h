#pragma once

#include "tests/support/HeadlessGLView.h"

#include <functional>

namespace vorn::test
{

// What a HeadlessView saw; it may outlive the view.
struct HeadlessViewRecord
{
    int polls = 0;
    int swaps = 0;
    int ends = 0;
    bool destroyed = false;
};

// A headless view for driving the Director: it counts polls and swaps, closes when told,
// and ends its own life in end as a window does.
class HeadlessView : public HeadlessGLView
{
public:
    explicit HeadlessView(HeadlessViewRecord* record = nullptr) : _record(record ? record : &_ownRecord) {}
    ~HeadlessView() override { _record->destroyed = true; }

    void end() override
    {
        ++_record->ends;
        release();
    }
    bool isOpenGLReady() override { return glReady; }
    void swapBuffers() override
    {
        ++_record->swaps;
        if (onSwap)
            onSwap();
    }
    bool windowShouldClose() override { return shouldClose ? shouldClose() : false; }
    void pollEvents() override { ++_record->polls; }

    const HeadlessViewRecord& record() const { return *_record; }

    bool glReady = true;
    std::function<bool()> shouldClose;
    std::function<void()> onSwap;

private:
    HeadlessViewRecord _ownRecord;
    HeadlessViewRecord* _record;
};

} // namespace vorn::test
