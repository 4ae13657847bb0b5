/*
 * Positions a layout's child widgets from their layout parameters, as a vertical or horizontal run
 * or by relative alignment. The linear managers differ in axis and in where the run begins: each
 * picks a starting boundary and hands it to a shared helper, which moves it past one child after
 * another. The relative manager gathers its children first and places them in repeated passes,
 * because a child aligned to a sibling needs that sibling's final box. Children that are not
 * widgets, or whose parameter is of another kind, are passed over and keep their position.
 */
#include "engine/ui/LayoutManager.h"

#include "engine/ui/Layout.h"
#include "engine/ui/LayoutParameter.h"
#include "engine/ui/Widget.h"

#include <vector>

namespace ax
{
namespace ui
{

namespace
{

// The object comes back autoreleased, so a caller that keeps it beyond the current pool drain must
// retain it.
template <class Manager>
Manager* createLayoutManagerOf()
{
    auto* manager = new Manager();
    manager->autorelease();
    return manager;
}

// The child and its linear parameter when it takes part in a linear run.
LinearLayoutParameter* linearParameterOf(Node* child, Widget** widget)
{
    *widget = dynamic_cast<Widget*>(child);
    // The out pointer is already written here, and it can be non-null while the result is null, so
    // callers test the returned parameter.
    if (!*widget)
        return nullptr;
    // A widget without a parameter also gives null, because dynamic_cast of a null pointer yields
    // null.
    return dynamic_cast<LinearLayoutParameter*>((*widget)->getLayoutParameter());
}

// Stacks children downwards from topBoundary, in element order. With a boundary of 100, a child 20
// high with anchor y 0.5, top margin 5 and bottom margin 3 lands at y = 100 - 10 - 5 = 85, and the
// next child starts from 85 - 10 - 3 = 72.
void layoutVerticalFrom(LayoutProtocol* layout, float topBoundary)
{
    const Size layoutSize = layout->getLayoutContentSize();
    for (Node* child : layout->getLayoutElements())
    {
        Widget* widget = nullptr;
        LinearLayoutParameter* parameter = linearParameterOf(child, &widget);
        if (!parameter)
            continue;
        const Vec2 anchor = widget->getAnchorPoint();
        const Size size = widget->getBoundingBox().size;
        // A position refers to the anchor point, so the anchor's share of the size is added to put
        // the left edge at 0. This is the result for gravities not handled in the switch.
        float x = anchor.x * size.width;
        float y = topBoundary - (1.0f - anchor.y) * size.height;
        switch (parameter->getGravity())
        {
        case LinearLayoutParameter::LinearGravity::RIGHT:
            x = layoutSize.width - (1.0f - anchor.x) * size.width;
            break;
        case LinearLayoutParameter::LinearGravity::CENTER_HORIZONTAL:
            // Centres the box whatever the anchor: with layout width 200, width 40 and anchor x
            // 0.25, x = 100 - 40 * 0.25 = 90, so the box spans 80 to 120.
            x = layoutSize.width / 2.0f - size.width * (0.5f - anchor.x);
            break;
        default:
            break;
        }
        const Margin& margin = parameter->getMargin();
        // The left margin shifts x under every gravity; the right margin is not read in a vertical
        // run.
        x += margin.left;
        y -= margin.top;
        // The two-coordinate form: the widget's position percent is left as it was.
        widget->setPosition(x, y);
        // A move keeps the box's size: the height measured above still holds.
        topBoundary = widget->getPosition().y - widget->getAnchorPoint().y * size.height - margin.bottom;
    }
}

// Horizontal counterpart of layoutVerticalFrom: the boundary travels right, and gravity chooses
// the vertical place, with the top edge as the default.
void layoutHorizontalFrom(LayoutProtocol* layout, float leftBoundary)
{
    const Size layoutSize = layout->getLayoutContentSize();
    for (Node* child : layout->getLayoutElements())
    {
        Widget* widget = nullptr;
        LinearLayoutParameter* parameter = linearParameterOf(child, &widget);
        if (!parameter)
            continue;
        const Vec2 anchor = widget->getAnchorPoint();
        // Box and position are both taken before the move, because the next boundary is found by
        // shifting this old box by the distance the widget travelled.
        const Rect box = widget->getBoundingBox();
        const Size size = box.size;
        const Vec2 before = widget->getPosition();
        float x = leftBoundary + anchor.x * size.width;
        float y = layoutSize.height - (1.0f - anchor.y) * size.height;
        switch (parameter->getGravity())
        {
        case LinearLayoutParameter::LinearGravity::BOTTOM:
            y = anchor.y * size.height;
            break;
        case LinearLayoutParameter::LinearGravity::CENTER_VERTICAL:
            y = layoutSize.height / 2.0f - size.height * (0.5f - anchor.y);
            break;
        default:
            break;
        }
        const Margin& margin = parameter->getMargin();
        x += margin.left;
        y -= margin.top;
        widget->setPosition(Vec2(x, y));
        // The right boundary after the move: the box measured above, shifted with the widget.
        leftBoundary = box.origin.x + (widget->getPosition().x - before.x) + size.width + margin.right;
    }
}

} // namespace

LinearVerticalLayoutManager* LinearVerticalLayoutManager::create()
{
    return createLayoutManagerOf<LinearVerticalLayoutManager>();
}

void LinearVerticalLayoutManager::doLayout(LayoutProtocol* layout)
{
    layoutVerticalFrom(layout, layout->getLayoutContentSize().height);
}

LinearHorizontalLayoutManager* LinearHorizontalLayoutManager::create()
{
    return createLayoutManagerOf<LinearHorizontalLayoutManager>();
}

void LinearHorizontalLayoutManager::doLayout(LayoutProtocol* layout)
{
    layoutHorizontalFrom(layout, 0.0f);
}

LinearCenterVerticalLayoutManager* LinearCenterVerticalLayoutManager::create()
{
    return createLayoutManagerOf<LinearCenterVerticalLayoutManager>();
}

void LinearCenterVerticalLayoutManager::doLayout(LayoutProtocol* layout)
{
    // First pass: adds up the heights with the same child filter and margins as the placing pass.
    // The two must stay in step or the run ends up off centre.
    float total = 0.0f;
    for (Node* child : layout->getLayoutElements())
    {
        Widget* widget = nullptr;
        LinearLayoutParameter* parameter = linearParameterOf(child, &widget);
        if (!parameter)
            continue;
        const Margin& margin = parameter->getMargin();
        total += widget->getBoundingBox().size.height + margin.top + margin.bottom;
    }
    const float height = layout->getLayoutContentSize().height;
    // Half of the free space goes above the run: height 100 and total 60 start it at 80, so it
    // ends at 20. A total of 140 starts at 120 and overflows equally at both ends.
    layoutVerticalFrom(layout, height - (height - total) * 0.5f);
}

LinearCenterHorizontalLayoutManager* LinearCenterHorizontalLayoutManager::create()
{
    return createLayoutManagerOf<LinearCenterHorizontalLayoutManager>();
}

void LinearCenterHorizontalLayoutManager::doLayout(LayoutProtocol* layout)
{
    float total = 0.0f;
    for (Node* child : layout->getLayoutElements())
    {
        Widget* widget = nullptr;
        LinearLayoutParameter* parameter = linearParameterOf(child, &widget);
        if (!parameter)
            continue;
        const Margin& margin = parameter->getMargin();
        total += widget->getBoundingBox().size.width + margin.left + margin.right;
    }
    // Width 200 and total 120 start the run at 40; a total larger than the width gives a negative
    // start.
    layoutHorizontalFrom(layout, (layout->getLayoutContentSize().width - total) * 0.5f);
}

// ---- Relative --------------------------------------------------------------------------------

namespace
{

// Plain pointers without ownership of their own; doLayout holds a reference to both objects for as
// long as the entries are in use. Neither pointer is null.
struct RelativeEntry
{
    Widget* widget;
    RelativeLayoutParameter* parameter;
};

using RelativeAlign = RelativeLayoutParameter::RelativeAlign;

// Values 10 to 21 align to a sibling, lower ones to the layout itself. This range and both
// switches below rely on the enum's numeric values, so renumbering it means changing all three.
bool relativeIsLocationAlign(RelativeAlign align)
{
    return static_cast<int>(align) >= 10 && static_cast<int>(align) <= 21;
}

// The position of one widget before its margins; false while the sibling it is placed against
// has not been placed yet.
bool relativeCalculateFinalPosition(const RelativeEntry& entry, const std::vector<RelativeEntry>& entries,
                                    const Size& layoutSize, Vec2* result)
{
    Widget* widget = entry.widget;
    const RelativeAlign align = entry.parameter->getAlign();
    const Vec2 ap = widget->getAnchorPoint();
    const Size cs = widget->getBoundingBox().size;
    const float W = layoutSize.width;
    const float H = layoutSize.height;
    float x = 0.0f;
    float y = 0.0f;

    const RelativeEntry* relative = nullptr;
    const std::string& relativeName = entry.parameter->getRelativeToWidgetName();
    if (!relativeName.empty())
    {
        for (const RelativeEntry& candidate : entries)
        {
            // The first match wins when several siblings share a name. Only gathered entries are
            // searched, so a sibling without a relative parameter is not found.
            if (candidate.parameter->getRelativeName() == relativeName)
            {
                relative = &candidate;
                break;
            }
        }
    }
    if (relativeIsLocationAlign(align))
    {
        // An unknown or empty sibling name does not block the layout: the widget goes to the
        // origin, its margins are still applied, and it counts as placed for others.
        if (!relative)
        {
            *result = Vec2(0.0f, 0.0f);
            return true;
        }
        // The sibling's boundaries are read from where it stands now, so using them before it is
        // placed would align to an outdated position.
        if (!relative->parameter->isPlaced())
            return false;
    }

    float L = 0.0f, R = 0.0f, B = 0.0f, T = 0.0f, rw = 0.0f, rh = 0.0f;
    if (relative)
    {
        Widget* r = relative->widget;
        L = r->getLeftBoundary();
        R = r->getRightBoundary();
        B = r->getBottomBoundary();
        T = r->getTopBoundary();
        const Size rs = r->getBoundingBox().size;
        rw = rs.width;
        rh = rs.height;
    }

    switch (static_cast<int>(align))
    {
    // In the layout-aligned cases, ap * size puts the left or bottom edge on 0, and subtracting (1
    // - ap) * size puts the right or top edge on W or H.
    case 0:
    case 1:
        x = ap.x * cs.width;
        y = H - (1.0f - ap.y) * cs.height;
        break;
    case 2:
        x = W * 0.5f - cs.width * (0.5f - ap.x);
        y = H - (1.0f - ap.y) * cs.height;
        break;
    case 3:
        x = W - (1.0f - ap.x) * cs.width;
        y = H - (1.0f - ap.y) * cs.height;
        break;
    case 4:
        x = ap.x * cs.width;
        y = H * 0.5f - cs.height * (0.5f - ap.y);
        break;
    case 5:
        x = W * 0.5f - cs.width * (0.5f - ap.x);
        y = H * 0.5f - cs.height * (0.5f - ap.y);
        break;
    case 6:
        x = W - (1.0f - ap.x) * cs.width;
        y = H * 0.5f - cs.height * (0.5f - ap.y);
        break;
    case 7:
        x = ap.x * cs.width;
        y = ap.y * cs.height;
        break;
    case 8:
        x = W * 0.5f - cs.width * (0.5f - ap.x);
        y = ap.y * cs.height;
        break;
    case 9:
        x = W - (1.0f - ap.x) * cs.width;
        y = ap.y * cs.height;
        break;
    // From here the sibling's edges replace the layout's. Cases 10 to 12 rest the widget's bottom
    // edge on the sibling's top, lined up left, centre and right.
    case 10:
        x = L + ap.x * cs.width;
        y = T + ap.y * cs.height;
        break;
    case 11:
        x = L + rw * 0.5f + ap.x * cs.width - cs.width * 0.5f;
        y = T + ap.y * cs.height;
        break;
    case 12:
        x = R - (1.0f - ap.x) * cs.width;
        y = T + ap.y * cs.height;
        break;
    // Cases 13 to 15 put the widget's right edge on the sibling's left: with L = 50, width 40 and
    // anchor x 0.5, x = 30 and the box spans 10 to 50.
    case 13:
        x = L - (1.0f - ap.x) * cs.width;
        y = T - (1.0f - ap.y) * cs.height;
        break;
    case 14:
        x = L - (1.0f - ap.x) * cs.width;
        y = B + rh * 0.5f + ap.y * cs.height - cs.height * 0.5f;
        break;
    case 15:
        x = L - (1.0f - ap.x) * cs.width;
        y = B + ap.y * cs.height;
        break;
    // Cases 16 to 18 mirror this on the sibling's right side, and 19 to 21 hang the widget below
    // it.
    case 16:
        x = R + ap.x * cs.width;
        y = T - (1.0f - ap.y) * cs.height;
        break;
    case 17:
        x = R + ap.x * cs.width;
        y = B + rh * 0.5f + ap.y * cs.height - cs.height * 0.5f;
        break;
    case 18:
        x = R + ap.x * cs.width;
        y = B + ap.y * cs.height;
        break;
    case 19:
        x = L + ap.x * cs.width;
        y = B - (1.0f - ap.y) * cs.height;
        break;
    case 20:
        x = L + rw * 0.5f + ap.x * cs.width - cs.width * 0.5f;
        y = B - (1.0f - ap.y) * cs.height;
        break;
    case 21:
        x = R - (1.0f - ap.x) * cs.width;
        y = B - (1.0f - ap.y) * cs.height;
        break;
    // An unlisted value keeps (0, 0) and is still reported as a valid position.
    default:
        break;
    }
    *result = Vec2(x, y);
    return true;
}

// Margins push the widget away from the edge it is aligned to, and an axis that is centred gets
// none. Only the widget's own margin counts here; the sibling's is already part of the sibling's
// position.
Vec2 relativeApplyMargin(RelativeAlign align, const Margin& m, Vec2 p)
{
    switch (static_cast<int>(align))
    {
    case 0:
    case 1:
        p.x += m.left;
        p.y -= m.top;
        break;
    case 2:
        p.y -= m.top;
        break;
    case 3:
        p.x -= m.right;
        p.y -= m.top;
        break;
    case 4:
        p.x += m.left;
        break;
    case 5:
        break;
    case 6:
        p.x -= m.right;
        break;
    case 7:
        p.x += m.left;
        p.y += m.bottom;
        break;
    case 8:
        p.y += m.bottom;
        break;
    case 9:
        p.x -= m.right;
        p.y += m.bottom;
        break;
    case 10:
        p.x += m.left;
        p.y += m.bottom;
        break;
    case 11:
        p.y += m.bottom;
        break;
    case 12:
        p.x -= m.right;
        p.y += m.bottom;
        break;
    // Left of a sibling, the right margin makes the gap: x = 30 with a right margin of 10 becomes
    // 20.
    case 13:
        p.x -= m.right;
        p.y -= m.top;
        break;
    case 14:
        p.x -= m.right;
        break;
    case 15:
        p.x -= m.right;
        p.y += m.bottom;
        break;
    case 16:
        p.x += m.left;
        p.y -= m.top;
        break;
    case 17:
        p.x += m.left;
        break;
    case 18:
        p.x += m.left;
        p.y += m.bottom;
        break;
    case 19:
        p.x += m.left;
        p.y -= m.top;
        break;
    case 20:
        p.y -= m.top;
        break;
    case 21:
        p.x -= m.right;
        p.y -= m.top;
        break;
    default:
        break;
    }
    return p;
}

} // namespace

RelativeLayoutManager* RelativeLayoutManager::create()
{
    return createLayoutManagerOf<RelativeLayoutManager>();
}

void RelativeLayoutManager::doLayout(LayoutProtocol* layout)
{
    std::vector<RelativeEntry> entries;
    for (Node* child : layout->getLayoutElements())
    {
        auto* widget = dynamic_cast<Widget*>(child);
        if (!widget)
            continue;
        auto* parameter = dynamic_cast<RelativeLayoutParameter*>(widget->getLayoutParameter());
        if (!parameter)
            continue;
        // The flag lives on the parameter and survives from an earlier layout, so it is cleared
        // for every entry before the first pass reads it.
        parameter->setPlaced(false);
        // These references keep the stored pointers valid through the passes, even if moving a
        // widget leads to a child being removed.
        widget->retain();
        parameter->retain();
        entries.push_back({widget, parameter});
    }

    const Size layoutSize = layout->getLayoutContentSize();
    size_t unplaced = entries.size();
    // As many passes as entries cover the worst order: if C follows B, B follows A and the list is
    // C, B, A, the passes place A, then B, then C. Widgets that wait on each other in a ring are
    // never placed; the limit ends the loop and they stay where they were.
    for (size_t pass = 0; pass < entries.size() && unplaced > 0; ++pass)
    {
        for (const RelativeEntry& entry : entries)
        {
            if (entry.parameter->isPlaced())
                continue;
            Vec2 position;
            if (!relativeCalculateFinalPosition(entry, entries, layoutSize, &position))
                continue;
            entry.widget->setPosition(
                relativeApplyMargin(entry.parameter->getAlign(), entry.parameter->getMargin(), position));
            // Set only after the move, since later entries, even in this same pass, take it as
            // leave to read this widget's boundaries.
            entry.parameter->setPlaced(true);
            --unplaced;
        }
    }

    // Balances the retains for every entry, placed or not, so no early return may be added above
    // without releasing too.
    for (const RelativeEntry& entry : entries)
    {
        entry.parameter->release();
        entry.widget->release();
    }
}

} // namespace ui
} // namespace ax
