#pragma once

#include "engine/ui/Widget.h"

#include <string>
#include <string_view>

namespace ax
{

class Label;

namespace ui
{

// Text drawn from a character-map image: fixed-size cells in character order from a start
// character (the first byte of the start string; 0 when it is empty).
class TextAtlas : public Widget
{
public:
    static TextAtlas* create();
    static TextAtlas* create(std::string_view stringValue, std::string_view charMapFile, int itemWidth,
                             int itemHeight, std::string_view startCharMap);
    // The creator the object factory registers under "TextAtlas".
    static Object* createInstance();

    TextAtlas();
    ~TextAtlas() override;

    std::string getDescription() const override;
    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;
    void onSizeChanged() override;

    void setProperty(std::string_view stringValue, std::string_view charMapFile, int itemWidth,
                     int itemHeight, std::string_view startCharMap);
    void setString(std::string_view value);
    const std::string& getString() const;
    int getStringLength();
    ResourceData getRenderFile();

    Label* getLabelRenderer() const { return _labelAtlasRenderer; }
    // Public for scripts, which refresh the atlas label after changing it.
    void adaptRenderers() override;

protected:
    void initRenderer() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

    Label* _labelAtlasRenderer = nullptr;
    std::string _stringValue;
    std::string _charMapFileName;
    int _itemWidth = 0;
    int _itemHeight = 0;
    std::string _startCharMap;
    bool _labelAtlasRendererAdaptDirty = true;
};

} // namespace ui
} // namespace ax
