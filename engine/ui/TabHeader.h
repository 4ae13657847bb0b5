#pragma once

#include "engine/base/Color.h"
#include "engine/ui/AbstractCheckButton.h"

#include <functional>
#include <string>
#include <string_view>

namespace ax
{

class Label;

namespace ui
{

class TabControl;

// The header of one tab: a check button with a title. A tap selects an unselected header and
// reports it to its tab control; a tap on a selected one does nothing.
//
// - Insertion into a control sets the owner and the tab-select function; removal, and the
//   control's destruction, clear both.
// - A title font name that is an existing file with ".fnt" anywhere in its lower-cased name
//   is a bitmap font; any other existing file is TrueType; anything else a system font.
class TabHeader : public AbstractCheckButton
{
public:
    enum class EventType : int
    {
        SELECTED = 0,
        UNSELECTED = 1,
    };
    using ccTabSelectCallback = std::function<void(int, EventType)>;

    static TabHeader* create();
    static TabHeader* create(std::string_view titleStr, std::string_view backGround, std::string_view cross,
                             TextureResType texType = TextureResType::LOCAL);
    static TabHeader* create(std::string_view titleStr, std::string_view backGround,
                             std::string_view backGroundSelected, std::string_view cross,
                             std::string_view backGroundDisabled, std::string_view frontCrossDisabled,
                             TextureResType texType = TextureResType::LOCAL);

    TabHeader();
    ~TabHeader() override;

    void onSizeChanged() override;

    int getIndexInTabControl() const;
    Label* getTitleRenderer() const { return _tabLabelRender; }
    void setTitleText(std::string_view text);
    std::string getTitleText() const;
    void setTitleColor(const Color4B& color);
    Color4B getTitleColor() const;
    void setTitleFontSize(float size);
    float getTitleFontSize() const { return _tabLabelFontSize; }
    void setTitleFontName(std::string_view fontName);
    std::string getTitleFontName() const;
    TabControl* getOwner() const { return _tabView; }

protected:
    void initRenderer() override;
    void releaseUpEvent() override;
    void copySpecialProperties(Widget* model) override;
    void dispatchSelectionEvent(bool selected) override;

    // The title's content-size refresh: the node takes the custom size and the size hooks run.
    void refreshTitleSize();

    Label* _tabLabelRender = nullptr;
    float _tabLabelFontSize = 12.0f;
    TabControl* _tabView = nullptr;
    ccTabSelectCallback _tabSelectedEvent;
    int _fontType = 0;

    friend class TabControl;
};

} // namespace ui
} // namespace ax
