#pragma once

#include "engine/studio/WidgetPropertiesReader.h"

#include <string>

namespace axstudio
{

// The properties reader of UI files older than version 250 (or without one): it makes each
// widget from the editor's class name and applies its JSON options itself, key by key. It has
// no binary form: those operations give null.
//
// - Image names are the file path followed by the stored name, or with "useMergedTexture"
//   the stored name as a sheet frame.
// - Children are added plainly, without the anchor shift of the newer reader.
class WidgetPropertiesReader0250 : public WidgetPropertiesReader
{
public:
    ax::ui::Widget* widgetFromJsonObject(const ax::JsonValue& object) override;
    void forwardJsonOptions(WidgetReaderProtocol* reader, ax::ui::Widget* widget,
                            const ax::JsonValue& options) override;
    void applyCustomWidgetOptions(std::string_view className, ax::ui::Widget* widget,
                                  const ax::JsonValue& options) override;
    ax::ui::Widget* widgetFromBinaryDocument(AxonLoader* loader, stExpAxonNode* root,
                                             std::string_view fileName) override;
    ax::ui::Widget* widgetFromBinaryObject(AxonLoader* loader, stExpAxonNode* node) override;
    void forwardBinaryOptions(WidgetReaderProtocol* reader, ax::ui::Widget* widget, AxonLoader* loader,
                              stExpAxonNode* options) override;

    virtual void applyWidgetOptions(ax::ui::Widget* widget, const ax::JsonValue& options);
    virtual void applyColorOptions(ax::ui::Widget* widget, const ax::JsonValue& options);
    virtual void applyButtonOptions(ax::ui::Widget* widget, const ax::JsonValue& options);
    virtual void applyCheckBoxOptions(ax::ui::Widget* widget, const ax::JsonValue& options);
    virtual void applyImageViewOptions(ax::ui::Widget* widget, const ax::JsonValue& options);
    virtual void applyLabelOptions(ax::ui::Widget* widget, const ax::JsonValue& options);
    // Needs all five keys and a character map; the item size is divided by the content scale factor.
    virtual void applyLabelAtlasOptions(ax::ui::Widget* widget, const ax::JsonValue& options);
    virtual void applyLabelBMFontOptions(ax::ui::Widget* widget, const ax::JsonValue& options);
    virtual void applyLoadingBarOptions(ax::ui::Widget* widget, const ax::JsonValue& options);
    virtual void applySliderOptions(ax::ui::Widget* widget, const ax::JsonValue& options);
    virtual void applyTextFieldOptions(ax::ui::Widget* widget, const ax::JsonValue& options);
    // The widget and colour options too.
    virtual void applyLayoutOptions(ax::ui::Widget* widget, const ax::JsonValue& options);
    // The layout options, then its own, then the colour options a second time.
    virtual void applyScrollViewOptions(ax::ui::Widget* widget, const ax::JsonValue& options);

private:
    struct Texture
    {
        std::string name;
        int kind = 0;
    };
    Texture textureOf(const ax::JsonValue& options, const char* key) const;
};

} // namespace axstudio
