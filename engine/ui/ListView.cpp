/*
 * Keeps an ordered array of items beside the scroll view's inner container and turns the list's
 * settings into margins, a content size and snap positions. Changes to spacing and single adds or
 * removals raise a dirty flag; doLayout then writes z orders and margins into the items, sizes the
 * inner container and has it place them. Position queries and magnetic scrolling work from the
 * positions that pass leaves behind. The array and the container have to change together, and the
 * array owns a reference of its own to each item.
 */
#include "engine/ui/ListView.h"

#include "engine/base/Log.h"
#include "engine/ui/LayoutParameter.h"

#include <algorithm>

namespace ax
{
namespace ui
{

namespace
{

using ListGravity = LinearLayoutParameter::LinearGravity;

} // namespace

ListView* ListView::create()
{
    auto* view = new ListView();
    if (view->init())
    {
        view->autorelease();
        return view;
    }
    delete view;
    return nullptr;
}

Object* ListView::createInstance()
{
    return create();
}

ListView::ListView()
{
    setTouchEnabled(true);
}

ListView::~ListView()
{
    for (Widget* item : _items)
        item->release();
    _items.clear();
    // The model may be a list with a model of its own: it goes in the loop that frees nodes.
    Widget* model = _model;
    _model = nullptr;
    releaseHeld(model);
}

std::string ListView::getDescription() const
{
    return "ListView";
}

bool ListView::init()
{
    if (!ScrollView::init())
        return false;
    // Goes through the override below, so the layout type is set together with the direction.
    setDirection(Direction::Vertical);
    return true;
}

void ListView::setDirection(Direction direction)
{
    // Values outside 0..3 are ignored. Only the two single directions choose a layout type;
    // another value keeps the previous one, and doLayout then sets no margins and no inner size.
    if (static_cast<int>(direction) > 3 || static_cast<int>(direction) < 0)
        return;
    if (direction == Direction::Vertical)
        setLayoutType(Type::VERTICAL);
    else if (direction == Direction::Horizontal)
        setLayoutType(Type::HORIZONTAL);
    ScrollView::setDirection(direction);
}

// ---- Items ----

void ListView::setItemModel(Widget* model)
{
    if (!model)
        return;
    // Retained before the old model is released, so setting the same model again cannot free it in
    // between.
    model->retain();
    if (_model)
        _model->release();
    _model = model;
}

void ListView::pushBackDefaultItem()
{
    if (!_model)
        return;
    pushBackCustomItem(_model->clone());
}

void ListView::insertDefaultItem(ssize_t index)
{
    if (!_model)
        return;
    insertCustomItem(_model->clone(), index);
}

void ListView::pushBackCustomItem(Widget* item)
{
    if (!item)
        return;
    // The item is not in the array yet, so its index is -1 and the margins written here are
    // provisional. The layout requested below writes the ones for its real index.
    remedyLayoutParameter(item);
    addChild(item);
    requestDoLayout();
}

void ListView::insertCustomItem(Widget* item, ssize_t index)
{
    if (!item)
        return;
    if (index < 0 || index > static_cast<ssize_t>(_items.size()))
    {
        AXLOGW("{}ListView::insertCustomItem: index {} is outside 0..{}; nothing inserted\n", index,
               _items.size());
        return;
    }
    // The selection stays on the same item: with index 2 selected, an insert at 1 or at 2 moves it
    // to 3, while an insert at 3 leaves it at 2.
    if (_curSelectedIndex != -1 && _curSelectedIndex >= index)
        ++_curSelectedIndex;
    // The item enters the array at its index before it becomes a child. If the base call comes
    // back through an addChild override, appendItem sees the flag and does not add the item a
    // second time at the end.
    _items.insert(_items.begin() + index, item);
    item->retain();
    onItemListChanged();
    _inserting = true;
    ScrollView::addChild(item);
    _inserting = false;
    // Runs after the array insert, so the lookup finds the item's real index and the margins fit
    // it.
    remedyLayoutParameter(item);
    requestDoLayout();
}

// Adds a freshly added child to the end of the array. A node that is not a widget stays a plain
// child of the scroll view, without an index or list margins.
void ListView::appendItem(Node* child)
{
    if (_inserting)
        return;
    if (auto* widget = dynamic_cast<Widget*>(child))
    {
        _items.push_back(widget);
        widget->retain();
        onItemListChanged();
    }
}

void ListView::addChild(Node* child)
{
    if (!child)
        return;
    // The shorter forms end in the three-argument form of this class, so the child reaches
    // appendItem by one path and becomes one item. The qualified name keeps a subclass override
    // out of the chain.
    ListView::addChild(child, child->getLocalZOrder(), child->getTag());
}

void ListView::addChild(Node* child, int localZOrder)
{
    if (!child)
        return;
    ListView::addChild(child, localZOrder, child->getTag());
}

void ListView::addChild(Node* child, int localZOrder, int tag)
{
    if (!child)
        return;
    ScrollView::addChild(child, localZOrder, tag);
    appendItem(child);
}

void ListView::addChild(Node* child, int localZOrder, std::string_view name)
{
    if (!child)
        return;
    ScrollView::addChild(child, localZOrder, name);
    appendItem(child);
}

void ListView::removeChild(Node* child, bool cleanup)
{
    if (!child)
        return;
    if (auto* widget = dynamic_cast<Widget*>(child))
    {
        const ssize_t index = getIndex(widget);
        if (_curSelectedIndex != -1)
        {
            if (index < _curSelectedIndex)
                --_curSelectedIndex;
            else if (index == _curSelectedIndex)
                _curSelectedIndex = -1;
        }
        if (index >= 0)
        {
            _items.erase(_items.begin() + index);
            // The inner container holds it until the removal below.
            ScrollView::removeChild(child, cleanup);
            // The array's reference goes last, so the widget outlives its removal from the
            // container. This may destroy it, so nothing below touches it.
            widget->release();
            onItemListChanged();
            requestDoLayout();
            return;
        }
        onItemListChanged();
    }
    ScrollView::removeChild(child, cleanup);
    requestDoLayout();
}

void ListView::removeAllChildrenWithCleanup(bool cleanup)
{
    // The array still holds its references here, so the items stay alive while the base removes
    // them; the loop below then gives those references up.
    ScrollView::removeAllChildrenWithCleanup(cleanup);
    _curSelectedIndex = -1;
    for (Widget* item : _items)
        item->release();
    _items.clear();
    onItemListChanged();
}

void ListView::removeLastItem()
{
    if (!_items.empty())
        removeItem(static_cast<ssize_t>(_items.size()) - 1);
}

void ListView::removeItem(ssize_t index)
{
    if (Widget* item = getItem(index))
        removeChild(item, true);
}

void ListView::removeAllItems()
{
    removeAllChildren();
}

Widget* ListView::getItem(ssize_t index) const
{
    if (index < 0 || index >= static_cast<ssize_t>(_items.size()))
        return nullptr;
    return _items[static_cast<size_t>(index)];
}

ssize_t ListView::getIndex(Widget* item) const
{
    if (!item)
        return -1;
    const auto found = std::find(_items.begin(), _items.end(), item);
    return found == _items.end() ? -1 : found - _items.begin();
}

// The cached out-of-boundary amount depends on the sizes of the first and last items, so a change
// to the array makes it stale.
void ListView::onItemListChanged()
{
    _outOfBoundaryAmountDirty = true;
}

// Writes the list's gravity and spacing into the item's parameter. An item carries the gap before
// it: the first has the leading padding, later ones the items margin, and the last of several also
// the trailing padding. With top padding 10, items margin 5 and bottom padding 20, three items get
// top margins 10, 5, 5 and bottom margins 0, 0, 20. A single item gets no trailing margin;
// doLayout still counts that padding in the total.
void ListView::remedyLayoutParameter(Widget* item)
{
    auto* lp = static_cast<LinearLayoutParameter*>(item->getLayoutParameter());
    const bool fresh = lp == nullptr;
    if (fresh)
        lp = LinearLayoutParameter::create();
    // A layout pass names the index it is at, so that the pass stays linear in the items.
    const ssize_t i = (_layoutIndexHint >= 0 && static_cast<size_t>(_layoutIndexHint) < _items.size() &&
                       _items[static_cast<size_t>(_layoutIndexHint)] == item)
                          ? _layoutIndexHint
                          : getIndex(item);
    const ssize_t n = static_cast<ssize_t>(_items.size());
    if (_direction == Direction::Vertical)
    {
        // A gravity that does not act across a vertical list, such as the default CenterVertical,
        // leaves the parameter's own gravity as it is; in a new parameter that is NONE.
        switch (_gravity)
        {
        case Gravity::Left:
            lp->setGravity(ListGravity::LEFT);
            break;
        case Gravity::Right:
            lp->setGravity(ListGravity::RIGHT);
            break;
        case Gravity::CenterHorizontal:
            lp->setGravity(ListGravity::CENTER_HORIZONTAL);
            break;
        default:
            break;
        }
        if (i == 0)
            lp->setMargin(Margin(_leftPadding, _topPadding, _rightPadding, 0.0f));
        else
            lp->setMargin(
                Margin(_leftPadding, _itemsMargin, _rightPadding, i == n - 1 ? _bottomPadding : 0.0f));
    }
    else if (_direction == Direction::Horizontal)
    {
        switch (_gravity)
        {
        case Gravity::Top:
            lp->setGravity(ListGravity::TOP);
            break;
        case Gravity::Bottom:
            lp->setGravity(ListGravity::BOTTOM);
            break;
        case Gravity::CenterVertical:
            lp->setGravity(ListGravity::CENTER_VERTICAL);
            break;
        default:
            break;
        }
        if (i == 0)
            lp->setMargin(Margin(_leftPadding, _topPadding, 0.0f, _bottomPadding));
        else
            lp->setMargin(
                Margin(_itemsMargin, _topPadding, i == n - 1 ? _rightPadding : 0.0f, _bottomPadding));
    }
    // An existing parameter was edited in place. A new one is autoreleased, so it has to be handed
    // to the item to outlive the current pool.
    if (fresh)
        item->setLayoutParameter(lp);
}

// ---- Layout ----

void ListView::setGravity(Gravity gravity)
{
    // An unchanged value returns early and costs no layout pass; the padding setters do the same.
    if (_gravity == gravity)
        return;
    _gravity = gravity;
    requestDoLayout();
}

void ListView::setItemsMargin(float margin)
{
    if (_itemsMargin == margin)
        return;
    _itemsMargin = margin;
    requestDoLayout();
}

void ListView::setPadding(float l, float t, float r, float b)
{
    if (l == _leftPadding && t == _topPadding && r == _rightPadding && b == _bottomPadding)
        return;
    _leftPadding = l;
    _topPadding = t;
    _rightPadding = r;
    _bottomPadding = b;
    requestDoLayout();
}

void ListView::setLeftPadding(float l)
{
    if (l == _leftPadding)
        return;
    _leftPadding = l;
    requestDoLayout();
}

void ListView::setTopPadding(float t)
{
    if (t == _topPadding)
        return;
    _topPadding = t;
    requestDoLayout();
}

void ListView::setRightPadding(float r)
{
    if (r == _rightPadding)
        return;
    _rightPadding = r;
    requestDoLayout();
}

void ListView::setBottomPadding(float b)
{
    if (b == _bottomPadding)
        return;
    _bottomPadding = b;
    requestDoLayout();
}

void ListView::requestDoLayout()
{
    _innerContainerDoLayoutDirty = true;
}

// The inner container takes its size across the list from the view, so a resize needs a new pass
// even when no item changed.
void ListView::onSizeChanged()
{
    ScrollView::onSizeChanged();
    requestDoLayout();
}

void ListView::doLayout()
{
    if (_innerContainer == nullptr)
        return;
    if (!_innerContainerDoLayoutDirty)
        return;
    for (size_t i = 0; i < _items.size(); ++i)
    {
        // An item inserted in the middle joins the container after the existing children. A z
        // order equal to the array index sorts it into its place in the stack.
        _items[i]->setLocalZOrder(static_cast<int>(i));
        _layoutIndexHint = static_cast<ssize_t>(i);
        remedyLayoutParameter(_items[i]);
    }
    _layoutIndexHint = -1;
    const size_t n = _items.size();
    const Size view = getContentSize();
    if (_direction == Direction::Vertical)
    {
        float total = 0.0f;
        if (n > 0)
        {
            // Has to match the margins written by remedyLayoutParameter. Three items 40 high with
            // items margin 5 and paddings 10 and 20 give 2 * 5 + 30 + 120 = 160. The check for n >
            // 0 matters because n is unsigned and n - 1 would wrap; an empty list gets length 0,
            // paddings included.
            total = static_cast<float>(n - 1) * _itemsMargin + (_bottomPadding + _topPadding);
            for (Widget* item : _items)
                total += item->getContentSize().height * item->getScaleY();
        }
        setInnerContainerSize(Size(view.width, total));
    }
    else if (_direction == Direction::Horizontal)
    {
        float total = 0.0f;
        if (n > 0)
        {
            total = static_cast<float>(n - 1) * _itemsMargin + (_rightPadding + _leftPadding);
            for (Widget* item : _items)
                total += item->getContentSize().width * item->getScaleX();
        }
        setInnerContainerSize(Size(total, view.height));
    }
    // The container places the items once it has its new size. The flag is cleared last, so
    // requests raised by the pass itself do not cause another one.
    _innerContainer->forceDoLayout();
    _innerContainerDoLayoutDirty = false;
}

// ---- Jumps lay the list out first ----

void ListView::jumpToBottom()
{
    // The edges to jump to depend on the inner container's size, which lags behind added or
    // removed items until a pass has run. On a clean list the call returns at once.
    doLayout();
    ScrollView::jumpToBottom();
}

void ListView::jumpToTop()
{
    doLayout();
    ScrollView::jumpToTop();
}

void ListView::jumpToLeft()
{
    doLayout();
    ScrollView::jumpToLeft();
}

void ListView::jumpToRight()
{
    doLayout();
    ScrollView::jumpToRight();
}

void ListView::jumpToTopLeft()
{
    doLayout();
    ScrollView::jumpToTopLeft();
}

void ListView::jumpToTopRight()
{
    doLayout();
    ScrollView::jumpToTopRight();
}

void ListView::jumpToBottomLeft()
{
    doLayout();
    ScrollView::jumpToBottomLeft();
}

void ListView::jumpToBottomRight()
{
    doLayout();
    ScrollView::jumpToBottomRight();
}

void ListView::jumpToPercentVertical(float percent)
{
    doLayout();
    ScrollView::jumpToPercentVertical(percent);
}

void ListView::jumpToPercentHorizontal(float percent)
{
    doLayout();
    ScrollView::jumpToPercentHorizontal(percent);
}

void ListView::jumpToPercentBothDirection(const Vec2& percent)
{
    doLayout();
    ScrollView::jumpToPercentBothDirection(percent);
}

void ListView::jumpToItem(ssize_t itemIndex, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint)
{
    Widget* item = getItem(itemIndex);
    if (!item)
        return;
    // The destination is computed from the item's position, so the pass has to come first.
    doLayout();
    Vec2 destination = calculateItemDestination(positionRatioInView, item, itemAnchorPoint);
    // Without bouncing the list must not come to rest past its limits. The query takes a move, not
    // a position, hence the subtraction. A destination 20 past a limit gives a correction of -20
    // and ends on the limit.
    if (!_bounceEnabled)
        destination += getHowMuchOutOfBoundary(destination - getInnerContainerPosition());
    jumpToDestination(destination);
}

void ListView::scrollToItem(ssize_t itemIndex, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint)
{
    scrollToItem(itemIndex, positionRatioInView, itemAnchorPoint, _scrollDuration);
}

void ListView::scrollToItem(ssize_t itemIndex, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint,
                            float timeInSec)
{
    Widget* item = getItem(itemIndex);
    if (!item)
        return;
    ScrollView::scrollToItem(item, positionRatioInView, itemAnchorPoint, timeInSec);
}

// ---- Queries ----

Widget* ListView::getClosestItemToPosition(const Vec2& targetPosition, const Vec2& itemAnchorPoint) const
{
    if (_items.empty())
        return nullptr;
    auto distance = [&](ssize_t i)
    {
        return (targetPosition -
                calculateItemPositionWithAnchor(_items[static_cast<size_t>(i)], itemAnchorPoint))
            .length();
    };
    // A bisection: the items lie in list order along the direction.
    ssize_t a = 0;
    ssize_t b = static_cast<ssize_t>(_items.size()) - 1;
    float da = distance(a);
    float db = distance(b);
    // Each step replaces the farther end with the middle. With item anchors at 0, 100, 200, 300,
    // 400 and a target at 130, the end distances 130 and 270 move b to 2; then 130 against 70
    // moves a to 1, and item 1 wins with 30 against 70. On a tie the earlier item is taken.
    while (b - a > 1)
    {
        const ssize_t m = (a + b) / 2;
        const float dm = distance(m);
        if (da <= db)
        {
            b = m;
            db = dm;
        }
        else
        {
            a = m;
            da = dm;
        }
    }
    if (a == b)
        return _items[static_cast<size_t>(a)];
    return _items[static_cast<size_t>(da <= db ? a : b)];
}

Widget* ListView::getClosestItemToPositionInCurrentView(const Vec2& positionRatioInView,
                                                        const Vec2& itemAnchorPoint) const
{
    const Size view = getContentSize();
    const Vec2& p = getInnerContainerPosition();
    // Turns a point of the view into inner container coordinates by taking off the container's
    // position. With a view 200 high, ratio 0.5 and the container at y -300, the point is 100 +
    // 300 = 400.
    return getClosestItemToPosition(
        Vec2(view.width * positionRatioInView.x - p.x, view.height * positionRatioInView.y - p.y),
        itemAnchorPoint);
}

Widget* ListView::getCenterItemInCurrentView() const
{
    return getClosestItemToPositionInCurrentView(Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f));
}

Widget* ListView::getLeftmostItemInCurrentView() const
{
    if (_direction != Direction::Horizontal)
        return nullptr;
    return getClosestItemToPositionInCurrentView(Vec2(0.0f, 0.5f), Vec2(0.5f, 0.5f));
}

Widget* ListView::getRightmostItemInCurrentView() const
{
    if (_direction != Direction::Horizontal)
        return nullptr;
    return getClosestItemToPositionInCurrentView(Vec2(1.0f, 0.5f), Vec2(0.5f, 0.5f));
}

Widget* ListView::getTopmostItemInCurrentView() const
{
    if (_direction != Direction::Vertical)
        return nullptr;
    // Y grows upward, so ratio 1 is the top edge. Items are compared by their centres, so the
    // result may be partly cut off by that edge.
    return getClosestItemToPositionInCurrentView(Vec2(0.5f, 1.0f), Vec2(0.5f, 0.5f));
}

Widget* ListView::getBottommostItemInCurrentView() const
{
    if (_direction != Direction::Vertical)
        return nullptr;
    return getClosestItemToPositionInCurrentView(Vec2(0.5f, 0.0f), Vec2(0.5f, 0.5f));
}

// ---- Magnetic scrolling ----

Vec2 ListView::getAnchorPointByMagneticType(MagneticType type)
{
    // The result serves both as a ratio in the view and as an anchor on the item: (0.5, 1) puts
    // the item's top centre on the view's top centre. BothEnd gives the top left corner, the start
    // of the list in either direction.
    switch (type)
    {
    case MagneticType::Center:
        return Vec2(0.5f, 0.5f);
    case MagneticType::BothEnd:
        return Vec2(0.0f, 1.0f);
    case MagneticType::Left:
        return Vec2(0.0f, 0.5f);
    case MagneticType::Right:
        return Vec2(1.0f, 0.5f);
    case MagneticType::Top:
        return Vec2(0.5f, 1.0f);
    case MagneticType::Bottom:
        return Vec2(0.5f, 0.0f);
    default:
        return Vec2(0.0f, 0.0f);
    }
}

void ListView::setMagneticType(MagneticType type)
{
    _magneticType = type;
    // The magnetic type shifts the boundaries, so the cached amount has to be dropped before the
    // snap below can ask for it.
    _outOfBoundaryAmountDirty = true;
    startMagneticScroll();
}

// Returns the correction that brings the content back within its limits after a move by addition,
// or zero when it stays inside. The limits are shifted so that the first and last items can reach
// the snap point.
Vec2 ListView::getHowMuchOutOfBoundary(const Vec2& addition)
{
    if (!_magneticAllowedOutOfBoundary || _items.empty() || _magneticType == MagneticType::None ||
        _magneticType == MagneticType::BothEnd)
        return ScrollView::getHowMuchOutOfBoundary(addition);

    // Only the answer for the current position is cached; a query with a real move is worked out
    // afresh.
    const bool zero = addition.x == 0.0f && addition.y == 0.0f;
    if (zero && !_outOfBoundaryAmountDirty)
        return _outOfBoundaryAmount;

    const Size view = getContentSize();
    const Size first = _items.front()->getContentSize();
    const Size last = _items.back()->getContentSize();
    float leftBoundary = _leftBoundary;
    float rightBoundary = _rightBoundary;
    float topBoundary = _topBoundary;
    float bottomBoundary = _bottomBoundary;
    switch (_magneticType)
    {
    case MagneticType::Center:
        // With a view 300 wide and a first item 100 wide the limit moves in by 100, so that item
        // can rest in the middle of the view.
        leftBoundary += (view.width - first.width) / 2;
        rightBoundary -= (view.width - last.width) / 2;
        topBoundary -= (view.height - first.height) / 2;
        bottomBoundary += (view.height - last.height) / 2;
        break;
    case MagneticType::Left:
    case MagneticType::Top:
        // Lets the last item travel to the leading edge: with a view 300 wide and a last item 100
        // wide, the content may end 200 before the right edge.
        rightBoundary -= view.width - last.width;
        bottomBoundary += view.height - last.height;
        break;
    case MagneticType::Right:
    case MagneticType::Bottom:
        leftBoundary += view.width - first.width;
        topBoundary -= view.height - first.height;
        break;
    default:
        break;
    }

    Vec2 result;
    const float left = _innerContainer->getLeftBoundary();
    const float right = _innerContainer->getRightBoundary();
    const float top = _innerContainer->getTopBoundary();
    const float bottom = _innerContainer->getBottomBoundary();
    // With the limit at 100, a left edge that would reach 130 gives -30. The left and top edges
    // are tested first, so content too short to meet both limits is aligned to the left or the
    // top.
    if (left + addition.x > leftBoundary)
        result.x = leftBoundary - (left + addition.x);
    else if (right + addition.x < rightBoundary)
        result.x = rightBoundary - (right + addition.x);
    if (top + addition.y < topBoundary)
        result.y = topBoundary - (top + addition.y);
    else if (bottom + addition.y > bottomBoundary)
        result.y = bottomBoundary - (bottom + addition.y);

    if (zero)
    {
        _outOfBoundaryAmount = result;
        _outOfBoundaryAmountDirty = false;
    }
    return result;
}

void ListView::startMagneticScroll()
{
    if (_items.empty() || _magneticType == MagneticType::None)
        return;
    const Vec2 a = getAnchorPointByMagneticType(_magneticType);
    const Size view = getContentSize();
    const Vec2& p = getInnerContainerPosition();
    // The snap point in inner container coordinates. The item chosen for it is then scrolled until
    // its own anchor lies on that point.
    const Vec2 target(-p.x + view.width * a.x, -p.y + view.height * a.y);
    if (Widget* item = getClosestItemToPosition(target, a))
        ScrollView::scrollToItem(item, a, a, _scrollDuration);
}

void ListView::startAttenuatingAutoScroll(const Vec2& deltaMove, const Vec2& initialVelocity)
{
    Vec2 delta = deltaMove;
    if (!_items.empty() && _magneticType != MagneticType::None)
    {
        const Vec2 d = flattenVectorByDirection(deltaMove);
        // Only a fling that ends within the limits is adjusted; one that would overshoot goes to
        // the base with its move unchanged.
        const Vec2 out = getHowMuchOutOfBoundary(d);
        if (out.x == 0.0f && out.y == 0.0f)
        {
            MagneticType type = _magneticType;
            // BothEnd snaps to the side the content moves toward: a move to the right brings
            // earlier items in, so they line up with the left edge.
            if (type == MagneticType::BothEnd)
            {
                if (_direction == Direction::Horizontal)
                    type = d.x > 0.0f ? MagneticType::Left : MagneticType::Right;
                else if (_direction == Direction::Vertical)
                    type = d.y > 0.0f ? MagneticType::Bottom : MagneticType::Top;
            }
            const Vec2 a = getAnchorPointByMagneticType(type);
            const Size view = getContentSize();
            const Vec2& p = getInnerContainerPosition();
            // After the move the container stands at p + d, so the snap point is taken relative to
            // that. With a snap height of 150, p.y -400 and d.y 100 the target is 450. An item
            // anchored at 430 makes the move 450 + 100 - 430 = 120, so the container stops at -280
            // and the anchor at 150.
            const Vec2 target(view.width * a.x - p.x - d.x, view.height * a.y - p.y - d.y);
            // The fling ends with that item's anchor exactly at the snap point.
            if (Widget* item = getClosestItemToPosition(target, a))
                delta = target + d - calculateItemPositionWithAnchor(item, a);
        }
    }
    ScrollView::startAttenuatingAutoScroll(delta, initialVelocity);
}

void ListView::handleReleaseLogic(Touch* touch)
{
    ScrollView::handleReleaseLogic(touch);
    // The base may have started a fling, which startAttenuatingAutoScroll already aims at an item.
    // A second scroll from here would replace it.
    if (!_autoScrolling)
        startMagneticScroll();
}

// ---- Selection ----

void ListView::addEventListener(const ccListViewCallback& callback)
{
    _listEventCallback = callback;
}

void ListView::setCurSelectedIndex(int index)
{
    // An index without an item is ignored, so -1 does not clear the selection. A valid one
    // notifies the listeners even if it was already selected.
    if (!getItem(index))
        return;
    _curSelectedIndex = index;
    selectedItemEvent(TouchEventType::ENDED);
}

void ListView::selectedItemEvent(TouchEventType event)
{
    // A callback may drop the last outside reference to the list. This one keeps it alive until
    // both callbacks have run.
    retain();
    const EventType type =
        event == TouchEventType::BEGAN ? EventType::OnSelectedItemStart : EventType::OnSelectedItemEnd;
    if (_listEventCallback)
        _listEventCallback(this, type);
    if (_ccEventCallback)
        _ccEventCallback(this, static_cast<int>(type));
    release();
}

void ListView::interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch)
{
    ScrollView::interceptTouchEvent(event, sender, touch);
    if (!isTouchEnabled() || event == TouchEventType::MOVED || sender == nullptr || touch == nullptr)
        return;
    Widget* widget = sender;
    // The touched widget may lie deep inside an item. The climb stops at the direct child of the
    // inner container, which is the item itself; if there is none, the selection stays as it was.
    while (widget)
    {
        if (widget->getParent() == _innerContainer)
        {
            _curSelectedIndex = getIndex(widget);
            break;
        }
        widget = dynamic_cast<Widget*>(widget->getParent());
    }
    // The index has changed by now in any case; the listeners hear of it only while the sender is
    // highlighted.
    if (sender->isHighlighted())
        selectedItemEvent(event);
}

// ---- Cloning ----

Widget* ListView::createCloneInstance()
{
    return create();
}

void ListView::copySpecialProperties(Widget* widget)
{
    auto* model = dynamic_cast<ListView*>(widget);
    if (!model)
        return;
    ScrollView::copySpecialProperties(widget);
    // The model widget is shared, not cloned: both lists hold a reference to it, and a null model
    // leaves the current one in place.
    setItemModel(model->_model);
    setItemsMargin(model->_itemsMargin);
    setGravity(model->_gravity);
    _listEventCallback = model->_listEventCallback;
}

void ListView::copyClonedWidgetChildren(Widget* model)
{
    auto* list = dynamic_cast<ListView*>(model);
    if (!list)
        return;
    // Copies the items in array order, so a copy appended to an empty list gets the same index as
    // its source.
    for (Widget* item : list->_items)
    {
        Widget* copy = item->clone();
        remedyLayoutParameter(copy);
        addChild(copy);
        requestDoLayout();
    }
}

} // namespace ui
} // namespace ax
