#pragma once

#include "engine/base/Object.h"

namespace ax
{
class Node;
}

namespace axstudio
{

class ColliderDetector;
class DisplayData;

// One display slot of a bone: its drawable node, its display data and, for a skin whose
// texture has contours, its collider detector.
//
// - Each setter retains the new object and releases the old one; giving the current one
//   changes nothing. The destructor releases all three.
class DecorativeDisplay : public ax::Object
{
public:
    static DecorativeDisplay* create();

    DecorativeDisplay() = default;
    ~DecorativeDisplay() override;

    virtual bool init() { return true; }
    virtual void setDisplay(ax::Node* display);
    virtual ax::Node* getDisplay() const { return _display; }
    virtual void setColliderDetector(ColliderDetector* detector);
    virtual ColliderDetector* getColliderDetector() const { return _colliderDetector; }
    virtual void setDisplayData(DisplayData* data);
    virtual DisplayData* getDisplayData() const { return _displayData; }

protected:
    ax::Node* _display = nullptr;
    ColliderDetector* _colliderDetector = nullptr;
    DisplayData* _displayData = nullptr;
};

} // namespace axstudio
