#include "engine/2d/Menu.h"

#include "engine/2d/Camera.h"
#include "engine/2d/MenuItem.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/base/Log.h"
#include "engine/base/Touch.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <vector>

namespace ax
{

namespace
{

// max(current, size) truncated to an unsigned integer; a NaN size leaves current as it is.
unsigned int menuLayoutMax(unsigned int current, float size)
{
    if (std::isnan(size))
        return current;
    const float larger = std::max(static_cast<float>(current), size);
    return larger <= 0.0f ? 0u : static_cast<unsigned int>(larger);
}

} // namespace

Menu* Menu::create()
{
    return createWithArray(Vector<MenuItem*>());
}

Menu* Menu::create(MenuItem* item, ...)
{
    Vector<MenuItem*> items;
    va_list args;
    va_start(args, item);
    for (MenuItem* next = item; next; next = va_arg(args, MenuItem*))
        items.pushBack(next);
    va_end(args);
    return createWithArray(items);
}

Menu* Menu::createWithItem(MenuItem* item)
{
    return create(item, nullptr);
}

Menu* Menu::createWithArray(const Vector<MenuItem*>& items)
{
    auto* menu = new Menu();
    if (menu->initWithArray(items))
    {
        menu->autorelease();
        return menu;
    }
    delete menu;
    return nullptr;
}

Menu::~Menu() = default;

bool Menu::init()
{
    return initWithArray(Vector<MenuItem*>());
}

bool Menu::initWithArray(const Vector<MenuItem*>& items)
{
    if (!initLayer())
        return false;
    _enabled = true;
    const Size s = _director->getWinSize();
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(s);
    setPosition(s.width * 0.5f, s.height * 0.5f);

    int z = 0;
    for (MenuItem* item : items)
        addChild(item, z++);

    _selectedItem = nullptr;
    _state = State::WAITING;
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);

    auto* listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
    listener->onTouchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
    listener->onTouchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
    listener->onTouchCancelled = [this](Touch* touch, Event* event) { onTouchCancelled(touch, event); };
    if (_eventDispatcher)
        _eventDispatcher->addEventListenerWithSceneGraphPriority(listener, this);
    return true;
}

std::string Menu::getDescription() const
{
    return fmt::format("<Menu | Tag = {}>", _tag);
}

void Menu::addChild(Node* child)
{
    Node::addChild(child);
}

void Menu::addChild(Node* child, int zOrder)
{
    Node::addChild(child, zOrder);
}

void Menu::addChild(Node* child, int zOrder, int tag)
{
    Node::addChild(child, zOrder, tag);
}

void Menu::addChild(Node* child, int zOrder, std::string_view name)
{
    Node::addChild(child, zOrder, name);
}

void Menu::removeChild(Node* child, bool cleanup)
{
    if (child && child == _selectedItem)
        _selectedItem = nullptr;
    Node::removeChild(child, cleanup);
}

void Menu::onEnter()
{
    Node::onEnter();
}

void Menu::onExit()
{
    if (_state == State::TRACKING_TOUCH)
    {
        if (_selectedItem)
        {
            _selectedItem->unselected();
            _selectedItem = nullptr;
        }
        _state = State::WAITING;
    }
    Node::onExit();
}

bool Menu::onTouchBegan(Touch* touch, Event*)
{
    Camera* camera = Camera::getVisitingCamera();
    if (_state != State::WAITING || !_visible || !_enabled || !camera)
        return false;
    for (Node* ancestor = _parent; ancestor; ancestor = ancestor->getParent())
        if (!ancestor->isVisible())
            return false;
    _selectedItem = itemForTouch(touch, camera);
    if (!_selectedItem)
        return false;
    _state = State::TRACKING_TOUCH;
    _selectedWithCamera = camera;
    _selectedItem->selected();
    return true;
}

void Menu::onTouchMoved(Touch* touch, Event*)
{
    MenuItem* item = itemForTouch(touch, _selectedWithCamera);
    if (item == _selectedItem)
        return;
    if (_selectedItem)
        _selectedItem->unselected();
    _selectedItem = item;
    if (_selectedItem)
        _selectedItem->selected();
}

void Menu::onTouchEnded(Touch*, Event*)
{
    // An activated item may take the menu out of the scene.
    retain();
    if (_selectedItem)
    {
        _selectedItem->unselected();
        _selectedItem->activate();
    }
    _state = State::WAITING;
    _selectedWithCamera = nullptr;
    release();
}

void Menu::onTouchCancelled(Touch*, Event*)
{
    retain();
    if (_selectedItem)
        _selectedItem->unselected();
    _state = State::WAITING;
    release();
}

MenuItem* Menu::itemForTouch(Touch* touch, Camera* camera)
{
    if (!touch || !camera)
        return nullptr;
    const Vec2 location = touch->getLocation();
    for (Node* child : _children)
    {
        auto* item = dynamic_cast<MenuItem*>(child);
        if (!item || !item->isVisible() || !item->isEnabled())
            continue;
        const Rect rect(0.0f, 0.0f, item->getContentSize().width, item->getContentSize().height);
        if (isScreenPointInLocalRect(location, camera, item->getWorldToNodeTransform(), rect, nullptr))
            return item;
    }
    return nullptr;
}

void Menu::alignItemsVertically()
{
    alignItemsVerticallyWithPadding(5.0f);
}

void Menu::alignItemsVerticallyWithPadding(float padding)
{
    float height = -padding;
    for (Node* child : _children)
        height += child->getContentSize().height * child->getScaleY() + padding;
    float y = height / 2.0f;
    for (Node* child : _children)
    {
        const float h = child->getContentSize().height * child->getScaleY();
        child->setPosition(0.0f, y - h / 2.0f);
        y -= h + padding;
    }
}

void Menu::alignItemsHorizontally()
{
    alignItemsHorizontallyWithPadding(5.0f);
}

void Menu::alignItemsHorizontallyWithPadding(float padding)
{
    float width = -padding;
    for (Node* child : _children)
        width += child->getContentSize().width * child->getScaleX() + padding;
    float x = -width / 2.0f;
    for (Node* child : _children)
    {
        const float w = child->getContentSize().width * child->getScaleX();
        child->setPosition(x + w / 2.0f, 0.0f);
        x += w + padding;
    }
}

void Menu::alignItemsInColumns(const ValueVector& rows)
{
    std::vector<int> counts;
    counts.reserve(rows.size());
    for (const Value& value : rows)
    {
        counts.push_back(value.asInt());
        if (counts.back() < 1)
        {
            AXLOGE("{}Menu::alignItemsInColumns: refused the count {}: each count is 1 or more\n",
                   counts.back());
            return;
        }
    }

    // The children the counts place; the rest stay where they are.
    size_t placed = 0;
    {
        size_t row = 0;
        int columns = 0;
        for (size_t i = 0; i < _children.size() && row < counts.size(); ++i)
        {
            ++placed;
            if (++columns >= counts[row])
            {
                columns = 0;
                ++row;
            }
        }
        if (placed < _children.size() || columns != 0 || row != counts.size())
            AXLOGE("{}Menu::alignItemsInColumns: the {} counts do not add up to the {} children; the layout "
                   "stops at the last count\n",
                   counts.size(), _children.size());
    }

    int height = -5;
    unsigned int rowHeight = 0;
    int columnsOccupied = 0;
    size_t row = 0;
    for (size_t i = 0; i < placed; ++i)
    {
        const int rowColumns = counts[row];
        rowHeight = menuLayoutMax(rowHeight, _children[i]->getContentSize().height);
        ++columnsOccupied;
        if (columnsOccupied >= rowColumns)
        {
            height += static_cast<int>(rowHeight) + 5;
            columnsOccupied = 0;
            rowHeight = 0;
            ++row;
        }
    }

    // The second pass follows the first one's steps from the start.
    columnsOccupied = 0;
    const float w = _contentSize.width;
    row = 0;
    rowHeight = 0;
    int rowColumns = 0;
    float step = 0.0f;
    float x = 0.0f;
    auto y = static_cast<float>(height / 2);
    for (size_t i = 0; i < placed; ++i)
    {
        Node* child = _children[i];
        if (rowColumns == 0)
        {
            rowColumns = counts[row];
            // 64 bits: a count of INT_MAX plus one does not fit an int.
            step = w / static_cast<float>(static_cast<int64_t>(rowColumns) + 1);
            x = step;
        }
        rowHeight = menuLayoutMax(rowHeight, child->getContentSize().height);
        child->setPosition(x - w / 2.0f, y - child->getContentSize().height / 2.0f);
        x += step;
        ++columnsOccupied;
        if (columnsOccupied >= rowColumns)
        {
            y -= static_cast<float>(static_cast<int>(rowHeight) + 5);
            columnsOccupied = 0;
            rowColumns = 0;
            rowHeight = 0;
            ++row;
        }
    }
}

void Menu::alignItemsInRows(const ValueVector& columns)
{
    std::vector<int> counts;
    counts.reserve(columns.size());
    for (const Value& value : columns)
    {
        counts.push_back(value.asInt());
        if (counts.back() < 1)
        {
            AXLOGE("{}Menu::alignItemsInRows: refused the count {}: each count is 1 or more\n",
                   counts.back());
            return;
        }
    }

    size_t placed = 0;
    {
        size_t column = 0;
        int rows = 0;
        for (size_t i = 0; i < _children.size() && column < counts.size(); ++i)
        {
            ++placed;
            if (++rows >= counts[column])
            {
                rows = 0;
                ++column;
            }
        }
        if (placed < _children.size() || rows != 0 || column != counts.size())
            AXLOGE(
                "{}Menu::alignItemsInRows: the {} counts do not add up to the {} children; the layout stops "
                "at the last count\n",
                counts.size(), _children.size());
    }

    std::vector<int> columnWidths;
    std::vector<int> columnHeights;
    int width = -10;
    int columnHeight = -5;
    unsigned int columnWidth = 0;
    int rowsOccupied = 0;
    size_t column = 0;
    for (size_t i = 0; i < placed; ++i)
    {
        const int columnRows = counts[column];
        const Size& size = _children[i]->getContentSize();
        columnWidth = menuLayoutMax(columnWidth, size.width);
        columnHeight += static_cast<int>(size.height + 5.0f);
        ++rowsOccupied;
        if (rowsOccupied >= columnRows)
        {
            columnWidths.push_back(static_cast<int>(columnWidth));
            columnHeights.push_back(columnHeight);
            width += static_cast<int>(columnWidth) + 10;
            rowsOccupied = 0;
            columnWidth = 0;
            columnHeight = -5;
            ++column;
        }
    }
    // An incomplete last column still gets its measures.
    if (rowsOccupied != 0)
    {
        columnWidths.push_back(static_cast<int>(columnWidth));
        columnHeights.push_back(columnHeight);
    }
    rowsOccupied = 0;

    const float h = _contentSize.height;
    auto x = static_cast<float>(-(width / 2));
    float y = 0.0f;
    column = 0;
    int columnRows = 0;
    columnWidth = 0;
    for (size_t i = 0; i < placed; ++i)
    {
        Node* child = _children[i];
        if (columnRows == 0)
        {
            columnRows = counts[column];
            y = static_cast<float>(columnHeights[column]);
        }
        columnWidth = menuLayoutMax(columnWidth, child->getContentSize().width);
        child->setPosition(x + static_cast<float>(columnWidths[column] / 2), y - h / 2.0f);
        y -= child->getContentSize().height + 10.0f;
        ++rowsOccupied;
        if (rowsOccupied >= columnRows)
        {
            x += static_cast<float>(static_cast<int>(columnWidth) + 5);
            columnRows = 0;
            rowsOccupied = 0;
            columnWidth = 0;
            ++column;
        }
    }
}

} // namespace ax
