#pragma once

#include "engine/base/JsonReader.h"

namespace ax::ui
{
class Widget;
} // namespace ax::ui

namespace axstudio
{

class AxonLoader;
struct stExpAxonNode;

// How the UI files of the earlier editor reach a widget reader: their JSON options, or the
// same options in the binary form that `AxonLoader` reads.
class WidgetReaderProtocol
{
public:
    virtual ~WidgetReaderProtocol() = default;

    virtual void applyJsonOptions(ax::ui::Widget* widget, const ax::JsonValue& options) = 0;
    virtual void applyBinaryOptions(ax::ui::Widget* widget, AxonLoader* loader, stExpAxonNode* options) = 0;
};

} // namespace axstudio
