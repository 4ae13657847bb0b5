/*
 * Each factory builds a box in two steps, allocation then init or initWithSize, and returns it
 * autoreleased, or deletes it and returns null when the second step fails.
 */
#include "engine/ui/HBox.h"

namespace ax
{
namespace ui
{

HBox* HBox::create()
{
    auto* box = new HBox();
    if (box->init())
    {
        box->autorelease();
        return box;
    }
    delete box;
    return nullptr;
}

HBox* HBox::create(const Size& size)
{
    auto* box = new HBox();
    if (box->initWithSize(size))
    {
        box->autorelease();
        return box;
    }
    delete box;
    return nullptr;
}

bool HBox::init()
{
    if (!Layout::init())
        return false;
    setLayoutType(Layout::Type::HORIZONTAL);
    return true;
}

bool HBox::initWithSize(const Size& size)
{
    if (!init())
        return false;
    // The size goes in after init(), because Layout::init resets the content size to zero.
    setContentSize(size);
    return true;
}

} // namespace ui
} // namespace ax
