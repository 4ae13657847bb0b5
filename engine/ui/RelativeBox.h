#pragma once

#include "engine/ui/Layout.h"

namespace ax
{
namespace ui
{

// A layout that is a relative arrangement from the start: init sets its layout type.
class RelativeBox : public Layout
{
public:
    static RelativeBox* create();
    static RelativeBox* create(const Size& size);

    RelativeBox() = default;
    ~RelativeBox() override = default;

    bool init() override;
    virtual bool initWithSize(const Size& size);
};

} // namespace ui
} // namespace ax
