#pragma once

#include "engine/ui/Widget.h"

#include <string_view>

namespace axstudio
{

// What a game's root class implements to receive the callbacks that a layout file names for
// its widgets. Each operation gives an empty function when it has nothing for the name.
class WidgetCallBackHandlerProtocol
{
public:
    virtual ~WidgetCallBackHandlerProtocol() = default;

    virtual ax::ui::Widget::ccWidgetTouchCallback findTouchCallback(std::string_view callBackName) = 0;
    virtual ax::ui::Widget::ccWidgetClickCallback findClickCallback(std::string_view callBackName) = 0;
    virtual ax::ui::Widget::ccWidgetEventCallback findEventCallback(std::string_view callBackName) = 0;
};

} // namespace axstudio
