#pragma once

#include "engine/base/Geometry.h"
#include "engine/base/Object.h"
#include "engine/base/Vec2.h"
#include "engine/base/Vector.h"
#include "engine/base/WeakRef.h"
#include "engine/studio/ArmatureData.h"

#include <string_view>

namespace ax
{
class Node;
}

namespace axstudio
{

class Bone;
class DecorativeDisplay;

// A bone's display slots and the one shown.
//
// - Main thread only. The bone owns the manager; the manager holds one reference per slot
//   and one to the node shown, and none to its bone.
// - Display nodes are no scene children: the armature draws the node shown.
// - Indices come from files and scripts: an index at or beyond the slot count changes only
//   the force flag, removes nothing and finds no slot.
class DisplayManager : public ax::Object
{
public:
    static DisplayManager* create(Bone* bone);

    DisplayManager() = default;
    ~DisplayManager() override;

    virtual bool init(Bone* bone);
    virtual void buildDisplayList(BoneData* boneData);
    virtual void setCurrentDisplay(DecorativeDisplay* display);
    virtual DecorativeDisplay* getCurrentDisplay() const { return _currentDecoDisplay; }
    virtual DecorativeDisplay* getDisplayAt(int index) const;
    virtual void setVisible(bool visible);
    virtual bool isVisible() const { return _visible; }
    virtual bool containPoint(float x, float y);
    virtual bool containPoint(const ax::Vec2& point);
    virtual void setForceChangeDisplay(bool force) { _forceChangeDisplay = force; }
    virtual bool isForceChangeDisplay() const { return _forceChangeDisplay; }

    void addDisplay(DisplayData* displayData, int index);
    void addDisplay(ax::Node* display, int index);
    void removeDisplay(int index);
    void changeDisplayWithIndex(int index, bool force);
    void changeDisplayWithName(std::string_view name, bool force);

    const ax::Vector<DecorativeDisplay*>& getDecorativeDisplayList() const { return _decoDisplayList; }
    ax::Node* getDisplayRenderNode() const { return _displayRenderNode; }
    DisplayKind getDisplayRenderNodeType() const { return _displayType; }
    int getCurrentDisplayIndex() const { return _displayIndex; }

    ax::Size getContentSize() const;
    ax::Rect getBoundingBox() const;
    ax::Vec2 getAnchorPoint() const;
    ax::Vec2 getAnchorPointInPoints() const;

protected:
    // The slot at index when there is one, else a new slot appended.
    DecorativeDisplay* slotFor(int index);

    ax::Vector<DecorativeDisplay*> _decoDisplayList;
    ax::Node* _displayRenderNode = nullptr;
    DisplayKind _displayType = DisplayKind::None;
    DecorativeDisplay* _currentDecoDisplay = nullptr;
    int32_t _displayIndex = -1;
    bool _forceChangeDisplay = false;
    bool _visible = true;
    // The bone that owns this manager; a manager a script keeps after it reaches no bone.
    ax::WeakRef<Bone> _bone;
};

} // namespace axstudio
