/*
 * Keeps a bone's list of display slots and shows at most one of them as the render node. Slots
 * come from the bone's data in init or from the addDisplay overloads; the changeDisplay methods
 * pick one by index or name and hand it to setCurrentDisplay. That method does the switch: it
 * turns colliders off and on, tells the bone, and moves the manager's own reference from the old
 * node to the new. An index of -1 means that nothing is shown.
 */
#include "engine/studio/DisplayManager.h"

#include "engine/2d/ParticleSystemQuad.h"
#include "engine/base/Log.h"
#include "engine/studio/Armature.h"
#include "engine/studio/Bone.h"
#include "engine/studio/ColliderDetector.h"
#include "engine/studio/DecorativeDisplay.h"
#include "engine/studio/DisplayFactory.h"
#include "engine/studio/Skin.h"

namespace axstudio
{

DisplayManager* DisplayManager::create(Bone* bone)
{
    auto* manager = new DisplayManager();
    if (manager->init(bone))
    {
        manager->autorelease();
        return manager;
    }
    delete manager;
    return nullptr;
}

DisplayManager::~DisplayManager()
{
    // The node on show outlives its slot here, because setCurrentDisplay took a separate reference
    // to it, dealt with below.
    _decoDisplayList.clear();
    if (_displayRenderNode)
    {
        if (Bone* bone = _bone.get())
            bone->holdDisplay(_displayRenderNode, nullptr);
        _displayRenderNode->removeFromParentAndCleanup(true);
        if (_displayRenderNode->getReferenceCount() > 0)
            _displayRenderNode->release();
    }
}

bool DisplayManager::init(Bone* bone)
{
    _bone.reset(bone);
    // A null bone, or one without data, leaves the list empty and init still succeeds.
    buildDisplayList(bone ? bone->getBoneData() : nullptr);
    return true;
}

void DisplayManager::buildDisplayList(BoneData* boneData)
{
    _decoDisplayList.clear();
    if (!boneData)
        return;
    for (DisplayData* displayData : boneData->displays)
    {
        DecorativeDisplay* slot = DecorativeDisplay::create();
        // The slot shares the bone data's own record here, while DisplayFactory::addDisplay gives
        // its slot a copy.
        slot->setDisplayData(displayData);
        DisplayFactory::createDisplay(_bone.get(), slot);
        _decoDisplayList.pushBack(slot);
    }
}

// An index in range gives the existing slot, to be refilled. Any other appends one at the end,
// whatever number was asked: with 3 slots, index 7 makes slot 3.
DecorativeDisplay* DisplayManager::slotFor(int index)
{
    if (index >= 0 && static_cast<size_t>(index) < _decoDisplayList.size())
        return _decoDisplayList.at(static_cast<size_t>(index));
    DecorativeDisplay* slot = DecorativeDisplay::create();
    _decoDisplayList.pushBack(slot);
    return slot;
}

void DisplayManager::addDisplay(DisplayData* displayData, int index)
{
    if (!displayData)
    {
        AXLOGW("{}DisplayManager::addDisplay: null display data for slot {}\n", index);
        return;
    }
    DecorativeDisplay* slot = slotFor(index);
    DisplayFactory::addDisplay(_bone.get(), slot, displayData);
    if (index == _displayIndex)
    {
        // changeDisplayWithIndex returns at once for the index already shown, so the index is
        // reset to make it take up the slot's new display.
        _displayIndex = -1;
        changeDisplayWithIndex(index, false);
    }
}

void DisplayManager::addDisplay(ax::Node* display, int index)
{
    if (!display)
    {
        AXLOGW("{}DisplayManager::addDisplay: null display node for slot {}\n", index);
        return;
    }
    // The bone's own ancestor (or one that reaches it) as its display would be drawn inside itself.
    if (_bone.get() && _bone->refusesDisplay(display, "DisplayManager::addDisplay"))
        return;
    DecorativeDisplay* slot = slotFor(index);
    DisplayData* displayData = nullptr;
    if (auto* skin = dynamic_cast<Skin*>(display))
    {
        skin->setBone(_bone.get());
        auto* spriteData = SpriteDisplayData::create();
        displayData = spriteData;
        DisplayFactory::initSpriteDisplay(_bone.get(), slot, skin->getDisplayName(), skin);
        // A sprite already in this slot comes first, so a replacement keeps its transform. This
        // must be read before setDisplayData below replaces the record.
        const SpriteDisplayData* source = dynamic_cast<SpriteDisplayData*>(slot->getDisplayData());
        // The nearest earlier sprite slot lends its transform, searching from the one before last.
        for (ptrdiff_t i = static_cast<ptrdiff_t>(_decoDisplayList.size()) - 2; !source && i >= 0; --i)
            source = dynamic_cast<SpriteDisplayData*>(
                _decoDisplayList.at(static_cast<size_t>(i))->getDisplayData());
        if (source)
        {
            skin->setSkinData(source->imageTransform);
            spriteData->copy(const_cast<SpriteDisplayData*>(source));
        }
        else
        {
            // No sprite slot was found to borrow from, so the skin gets a default transform.
            skin->setSkinData(BaseData());
        }
    }
    else if (dynamic_cast<ax::ParticleSystemQuad*>(display))
    {
        displayData = ParticleDisplayData::create();
        // Same preparation as in DisplayFactory::createParticleDisplay: detached, then given the
        // armature as parent without becoming its child.
        display->removeFromParent();
        display->cleanup();
        if (Armature* armature = _bone.get() ? _bone->getArmature() : nullptr)
            display->setParent(armature);
    }
    else if (auto* armature = dynamic_cast<Armature*>(display))
    {
        auto* armatureData = ArmatureDisplayData::create();
        armatureData->displayName = armature->getName();
        displayData = armatureData;
        // The parent bone is the link that DisplayFactory climbs to find armatures nested in
        // themselves.
        armature->setParentBone(_bone.get());
    }
    else
    {
        displayData = DisplayData::create();
    }
    // If this slot is on show, its old node lives on through the manager's own reference until
    // setCurrentDisplay lets it go.
    slot->setDisplay(display);
    slot->setDisplayData(displayData);
    if (index == _displayIndex)
    {
        _displayIndex = -1;
        changeDisplayWithIndex(index, false);
    }
}

void DisplayManager::removeDisplay(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= _decoDisplayList.size())
        return;
    if (index == _displayIndex)
    {
        // Done while the slot is still in the list, because setCurrentDisplay reads the old slot
        // to switch off its detector.
        setCurrentDisplay(nullptr);
        _displayIndex = -1;
    }
    _decoDisplayList.erase(static_cast<size_t>(index));
}

void DisplayManager::changeDisplayWithIndex(int index, bool force)
{
    // Stored before the checks, so the flag changes even when the display does not.
    _forceChangeDisplay = force;
    if (index == _displayIndex)
        return;
    // An index past the end is ignored and the current display stays; a negative one goes on and
    // hides it.
    if (index >= 0 && static_cast<size_t>(index) >= _decoDisplayList.size())
        return;
    // A display may have come to reach the bone since it was added; the one shown stays.
    if (index >= 0 && _bone.get() &&
        _bone->refusesDisplay(_decoDisplayList.at(static_cast<size_t>(index))->getDisplay(),
                              "DisplayManager::changeDisplayWithIndex"))
        return;
    _displayIndex = index;
    if (index < 0)
    {
        if (_displayRenderNode)
        {
            _displayRenderNode->removeFromParentAndCleanup(true);
            setCurrentDisplay(nullptr);
        }
        return;
    }
    setCurrentDisplay(_decoDisplayList.at(static_cast<size_t>(index)));
}

void DisplayManager::changeDisplayWithName(std::string_view name, bool force)
{
    // The first slot with the name wins when several share it; an unknown name changes nothing.
    for (size_t i = 0; i < _decoDisplayList.size(); ++i)
    {
        const DisplayData* data = _decoDisplayList.at(i)->getDisplayData();
        if (data && data->displayName == name)
        {
            changeDisplayWithIndex(static_cast<int>(i), force);
            return;
        }
    }
}

void DisplayManager::setCurrentDisplay(DecorativeDisplay* display)
{
    // Old off, then new on: when both are the same slot, its detector ends up active.
    if (_currentDecoDisplay && _currentDecoDisplay->getColliderDetector())
        _currentDecoDisplay->getColliderDetector()->setActive(false);
    _currentDecoDisplay = display;
    if (_currentDecoDisplay && _currentDecoDisplay->getColliderDetector())
        _currentDecoDisplay->getColliderDetector()->setActive(true);

    ax::Node* displayRenderNode = _currentDecoDisplay ? _currentDecoDisplay->getDisplay() : nullptr;
    // Before the release below, which may end the display shown until now.
    if (_bone.get())
        _bone->holdDisplay(_displayRenderNode, displayRenderNode);
    if (_displayRenderNode)
    {
        // The bone's child armature is cleared before the release, which may delete that armature.
        if (dynamic_cast<Armature*>(_displayRenderNode) && _bone.get())
            _bone->setChildArmature(nullptr);
        _displayRenderNode->removeFromParentAndCleanup(true);
        _displayRenderNode->release();
    }
    _displayRenderNode = displayRenderNode;
    if (!_displayRenderNode)
    {
        _displayType = DisplayKind::None;
        return;
    }
    if (auto* armature = dynamic_cast<Armature*>(_displayRenderNode))
    {
        if (_bone.get())
            _bone->setChildArmature(armature);
        armature->setParentBone(_bone.get());
    }
    else if (auto* particles = dynamic_cast<ax::ParticleSystemQuad*>(_displayRenderNode))
    {
        // A particle system starts over each time it is put on show.
        particles->resetSystem();
    }
    if (_bone.get())
    {
        // The new node takes the bone's colour and opacity as they stand now.
        _displayRenderNode->setColor(_bone->getDisplayedColor());
        _displayRenderNode->setOpacity(_bone->getDisplayedOpacity());
    }
    // The manager's own reference, besides the slot's. It is released at the next switch or in the
    // destructor, so refilling the slot cannot end the node on show.
    _displayRenderNode->retain();
    // The visibility last set carries over from one display to the next.
    _displayRenderNode->setVisible(_visible);
    _displayType = _currentDecoDisplay->getDisplayData() ? _currentDecoDisplay->getDisplayData()->displayType
                                                         : DisplayKind::None;
}

DecorativeDisplay* DisplayManager::getDisplayAt(int index) const
{
    if (index < 0)
        return nullptr;
    return _decoDisplayList.at(static_cast<size_t>(index));
}

void DisplayManager::setVisible(bool visible)
{
    if (!_displayRenderNode)
        return;
    _visible = visible;
    _displayRenderNode->setVisible(visible);
}

bool DisplayManager::containPoint(const ax::Vec2& point)
{
    if (!_visible || _displayIndex < 0 || !_currentDecoDisplay)
        return false;
    const DisplayData* data = _currentDecoDisplay->getDisplayData();
    // Only sprite slots can be hit; a nested armature, a particle system or a slot without data
    // gives false.
    if (!data || data->displayType != DisplayKind::Sprite)
        return false;
    ax::Node* display = _currentDecoDisplay->getDisplay();
    if (!display)
        return false;
    // A child tagged 0, if there is one, takes the hit test in place of the display itself.
    ax::Node* target = display->getChildByTag(0);
    return (target ? target : display)->hitTest(point);
}

bool DisplayManager::containPoint(float x, float y)
{
    return containPoint(ax::Vec2(x, y));
}

ax::Size DisplayManager::getContentSize() const
{
    // With no display shown, this and the three getters below answer with zeros, so callers need
    // no check of their own.
    return _displayRenderNode ? _displayRenderNode->getContentSize() : ax::Size(0.0f, 0.0f);
}

ax::Rect DisplayManager::getBoundingBox() const
{
    return _displayRenderNode ? _displayRenderNode->getBoundingBox() : ax::Rect(0.0f, 0.0f, 0.0f, 0.0f);
}

ax::Vec2 DisplayManager::getAnchorPoint() const
{
    return _displayRenderNode ? _displayRenderNode->getAnchorPoint() : ax::Vec2(0.0f, 0.0f);
}

ax::Vec2 DisplayManager::getAnchorPointInPoints() const
{
    return _displayRenderNode ? _displayRenderNode->getAnchorPointInPoints() : ax::Vec2(0.0f, 0.0f);
}

} // namespace axstudio
