/*
 * Keeps the three references of a display slot balanced. Each setter goes through
 * decorativeDisplayReplace, and the destructor gives back what is still held.
 */
#include "engine/studio/DecorativeDisplay.h"

#include "engine/2d/Node.h"
#include "engine/studio/ArmatureData.h"
#include "engine/studio/ColliderDetector.h"

namespace axstudio
{

namespace
{

template <typename T>
void decorativeDisplayReplace(T*& field, T* value)
{
    if (field == value)
        return;
    // The new object is retained before the old one is released, because the old one may hold the
    // last reference to it.
    if (value)
        value->retain();
    if (field)
        field->release();
    field = value;
}

} // namespace

DecorativeDisplay* DecorativeDisplay::create()
{
    auto* display = new DecorativeDisplay();
    if (display->init())
    {
        // The caller gets an autoreleased slot and must retain it to keep it.
        display->autorelease();
        return display;
    }
    delete display;
    return nullptr;
}

DecorativeDisplay::~DecorativeDisplay()
{
    if (_colliderDetector)
        _colliderDetector->release();
    if (_display)
        _display->release();
    if (_displayData)
        _displayData->release();
}

void DecorativeDisplay::setDisplay(ax::Node* display)
{
    decorativeDisplayReplace(_display, display);
}

void DecorativeDisplay::setColliderDetector(ColliderDetector* detector)
{
    decorativeDisplayReplace(_colliderDetector, detector);
}

void DecorativeDisplay::setDisplayData(DisplayData* data)
{
    decorativeDisplayReplace(_displayData, data);
}

} // namespace axstudio
