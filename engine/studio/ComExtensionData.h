#pragma once

#include "engine/2d/Component.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace axstudio
{

namespace timeline
{
class ActionTimelineData;
} // namespace timeline

// The component "ComExtensionData": a node's free editor text and the action tag that ties
// it to its timelines. It holds its timeline data for its whole life.
class ComExtensionData : public ax::Component
{
public:
    static constexpr const char* kComponentName = "ComExtensionData";

    static ComExtensionData* create();
    // The object factory's creator.
    static ax::Object* createInstance();

    ComExtensionData();
    ~ComExtensionData() override;

    bool init() override;
    void onEnter() override {}
    void onExit() override {}
    void onAdd() override {}
    void onRemove() override {}
    void update(float) override {}

    virtual void setCustomProperty(std::string_view customProperty) { _customProperty = customProperty; }
    virtual const std::string& getCustomProperty() const { return _customProperty; }
    virtual void setActionTag(int32_t actionTag);
    virtual int32_t getActionTag() const;

    timeline::ActionTimelineData* getTimelineData() const { return _timelineData; }

private:
    std::string _customProperty;
    timeline::ActionTimelineData* _timelineData = nullptr;
};

} // namespace axstudio
