#pragma once

#include "engine/base/Object.h"

namespace ax
{
namespace ui
{

class LayoutProtocol;

// Places the widget children of one layout for one run; keeps nothing between runs. Only
// widget children whose current layout parameter is of the manager's class take part; the
// others keep their positions.
class LayoutManager : public Object
{
public:
    ~LayoutManager() override = default;
    virtual void doLayout(LayoutProtocol* layout) = 0;
};

// A column from the top: each child below the previous one, its gravity across.
class LinearVerticalLayoutManager : public LayoutManager
{
public:
    static LinearVerticalLayoutManager* create();
    void doLayout(LayoutProtocol* layout) override;
};

// A row from the left: each child right of the previous one, its gravity across.
class LinearHorizontalLayoutManager : public LayoutManager
{
public:
    static LinearHorizontalLayoutManager* create();
    void doLayout(LayoutProtocol* layout) override;
};

// The vertical column, centred as a whole in the layout's height.
class LinearCenterVerticalLayoutManager : public LayoutManager
{
public:
    static LinearCenterVerticalLayoutManager* create();
    void doLayout(LayoutProtocol* layout) override;
};

// The horizontal row, centred as a whole in the layout's width.
class LinearCenterHorizontalLayoutManager : public LayoutManager
{
public:
    static LinearCenterHorizontalLayoutManager* create();
    void doLayout(LayoutProtocol* layout) override;
};

// Places each widget against the layout's edges or against a sibling found by its relative
// name; as many passes as widgets, so a widget placed against a later sibling waits for it.
// Widgets in a cycle are never placed and keep their positions.
class RelativeLayoutManager : public LayoutManager
{
public:
    static RelativeLayoutManager* create();
    void doLayout(LayoutProtocol* layout) override;
};

} // namespace ui
} // namespace ax
