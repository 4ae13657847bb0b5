#pragma once

// A control of a kit window's tree, built from the skin (see WindowImplBase.h for the kit).

#include <memory>
#include <string>
#include <vector>

namespace DuiLib
{

struct RECT
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// - Owned by its window's tree; pointers stay valid until the window is destroyed.
// - Setters change the widget at once; call them on the main thread.
class CControlUI
{
public:
    CControlUI() = default;
    virtual ~CControlUI() = default;
    CControlUI(const CControlUI&) = delete;
    CControlUI& operator=(const CControlUI&) = delete;

    const std::string& GetName() const { return _name; }
    // The skin's element name ("Label", "Button", "VerticalLayout", ...).
    const std::string& GetClass() const { return _class; }
    const std::string& GetText() const { return _text; }
    void SetText(const std::string& text);
    // The control's own flag; what is drawn also needs every container above it shown and,
    // inside a tab layout, its page selected.
    bool IsVisible() const { return _visible; }
    void SetVisible(bool visible);
    RECT GetPos() const { return _pos; }
    // Progress: minimum, maximum and value.
    int GetMinValue() const { return _min; }
    int GetMaxValue() const { return _max; }
    int GetValue() const { return _value; }
    void SetValue(int value);
    // Tab layout: the page shown.
    int GetCurSel() const { return _selected; }
    bool SelectItem(int index);
    const std::vector<std::unique_ptr<CControlUI>>& Children() const { return _children; }

protected:
    // A skin attribute of a control that the control factory made, in skin order, before the
    // control's widget exists.
    virtual void SetAttribute(const std::string& name, const std::string& value);
    // The control's widget is made and placed (a GtkBox for a factory-made control).
    virtual void DoInit();
    // The GtkWidget*, null until DoInit.
    void* GetNativeWidget() const { return _widget; }

private:
    friend struct WinKitBuilder;
    friend struct WinKitTree;
    friend class CWindowWnd;
    std::string _name;
    std::string _class;
    std::string _text;
    bool _visible = true;
    bool _float = false;
    RECT _floatPos;
    int _fixedWidth = 0;
    int _fixedHeight = 0;
    RECT _pos;
    int _min = 0;
    int _max = 100;
    int _value = 0;
    int _selected = 0;
    std::string _bkColor;
    std::string _textColor;
    std::string _align;
    // The skin's image files (bkimage, normalimage, ...), which the kit does not draw.
    std::vector<std::string> _images;
    CControlUI* _parent = nullptr;
    std::vector<std::unique_ptr<CControlUI>> _children;
    void* _widget = nullptr; // GtkWidget*, or null for a control without one
};

} // namespace DuiLib
