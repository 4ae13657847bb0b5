#pragma once

#include "engine/studio/WidgetPropertiesReader.h"

namespace axstudio
{

// The properties reader of UI files of version 250 and later, in both forms: each widget's
// options go to the widget reader named after its class (or, for a custom class, after its
// widget's class, followed by the class's own parser with the parsed "customProperty").
class WidgetPropertiesReader0300 : public WidgetPropertiesReader
{
public:
    ax::ui::Widget* widgetFromJsonObject(const ax::JsonValue& object) override;
    void forwardJsonOptions(WidgetReaderProtocol* reader, ax::ui::Widget* widget,
                            const ax::JsonValue& options) override;
    void applyCustomWidgetOptions(std::string_view className, ax::ui::Widget* widget,
                                  const ax::JsonValue& options) override;
    // The sheets load by their stored names, without the folder in front.
    ax::ui::Widget* widgetFromBinaryDocument(AxonLoader* loader, stExpAxonNode* root,
                                             std::string_view fileName) override;
    ax::ui::Widget* widgetFromBinaryObject(AxonLoader* loader, stExpAxonNode* node) override;
    void forwardBinaryOptions(WidgetReaderProtocol* reader, ax::ui::Widget* widget, AxonLoader* loader,
                              stExpAxonNode* options) override;
    // Never called: the binary form's custom options go through the JSON parser.
    virtual void applyCustomWidgetBinaryOptions(std::string_view className, ax::ui::Widget* widget,
                                                AxonLoader* loader, stExpAxonNode* options);

private:
    void applyCustomText(std::string_view className, ax::ui::Widget* widget, const char* text);
};

} // namespace axstudio
