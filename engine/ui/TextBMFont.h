#pragma once

#include "engine/ui/Widget.h"

#include <string>
#include <string_view>

namespace ax
{

class Label;

namespace ui
{

// Text in a bitmap font. An empty font name keeps the previous font; resetRender replaces the
// label with an empty one while the stored file and string stay.
class TextBMFont : public Widget
{
public:
    static TextBMFont* create();
    static TextBMFont* create(std::string_view text, std::string_view filename);
    // The creator the object factory registers under "TextBMFont".
    static Object* createInstance();

    TextBMFont();
    ~TextBMFont() override;

    std::string getDescription() const override;
    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;
    void onSizeChanged() override;

    void setFntFile(std::string_view fileName);
    void setString(std::string_view value);
    const std::string& getString() const { return _stringValue; }
    int getStringLength();
    void resetRender();
    ResourceData getRenderFile();

    Label* getLabelRenderer() const { return _labelBMFontRenderer; }

protected:
    void initRenderer() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

    Label* _labelBMFontRenderer = nullptr;
    std::string _fntFileName;
    std::string _stringValue;
    bool _labelBMFontRendererAdaptDirty = true;
};

} // namespace ui
} // namespace ax
