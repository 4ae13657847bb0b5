#pragma once

#include "engine/ui/Layout.h"

namespace ax
{
namespace ui
{

// A layout that is a column from the start: init sets its layout type.
class VBox : public Layout
{
public:
    static VBox* create();
    static VBox* create(const Size& size);

    VBox() = default;
    ~VBox() override = default;

    bool init() override;
    virtual bool initWithSize(const Size& size);
};

} // namespace ui
} // namespace ax
