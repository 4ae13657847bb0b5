#pragma once

#include "engine/ui/Layout.h"

namespace ax
{
namespace ui
{

// A layout that is a row from the start: init sets its layout type.
class HBox : public Layout
{
public:
    static HBox* create();
    static HBox* create(const Size& size);

    HBox() = default;
    ~HBox() override = default;

    bool init() override;
    virtual bool initWithSize(const Size& size);
};

} // namespace ui
} // namespace ax
