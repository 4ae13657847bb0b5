#pragma once

#include "engine/2d/Component.h"
#include "engine/studio/InputDelegate.h"

namespace axstudio
{

// The controller of a scene's game object: once entered or added it switches on its owner's
// per-frame update, and it takes input through the delegate. Subclasses override `update`
// and the input handlers.
class ComController : public ax::Component, public InputDelegate
{
public:
    static constexpr const char* kComponentName = "AXComController";

    static ComController* create();
    // The object factory's creator.
    static ax::Object* createInstance();

    ComController();

    void onEnter() override;
    void onExit() override {}
    void onAdd() override;
    void onRemove() override {}
    void update(float) override {}
};

} // namespace axstudio
