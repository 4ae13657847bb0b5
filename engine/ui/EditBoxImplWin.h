#pragma once

#include "engine/ui/EditBoxImplCommon.h"
#include "platform/editcontrol/EditControl.h"

#include <string>

namespace ax
{

class Label;

namespace ui
{

// The edit box's platform editor: one edit control per box over the game window, whose
// procedure and the game window's hook turn Enter, Tab, Ctrl+A, clicks on the game and text
// changes into the box's editing events.
//
// - All boxes share the hook on the game window, installed with the first editor and kept
//   for the rest of the program; each editor takes the next child id (104, 108, ...).
// - The control procedure holds the box while it handles a message, and runs the control's
//   previous procedure afterwards only when the box is still alive.
// - While the control is shown, one label over the box shows its text (or mask) and a caret.
// - Main thread only.
class EditBoxImplWin : public EditBoxImplCommon
{
public:
    explicit EditBoxImplWin(EditBox* editBox);
    ~EditBoxImplWin() override;

    vorn::editcontrol::Handle getNativeControl() const { return _hwndEdit; }
    int getControlId() const { return _controlId; }
    bool hasFocus() const { return _hasFocus; }
    // The control's text as UTF-8; empty, with a warning, when it does not convert.
    std::string getNativeText() const;
    Label* getLiveLabel() const { return _liveLabel; }

    void draw(Renderer* renderer, const Mat4& transform, bool transformDirty) override;

protected:
    void createNativeControl(const Rect& frame) override;
    void setNativeFont(std::string_view fontName, int fontSize) override;
    void setNativeInputMode(int inputMode) override;
    void setNativeInputFlag(int inputFlag) override;
    void setNativeTextHorizontalAlignment(int alignment) override;
    void setNativeText(const char* text) override;
    void setNativeVisible(bool visible) override;
    void updateNativeFrame(const Rect& rect) override;
    const char* getNativeDefaultFontName() override { return "Arial"; }
    void nativeOpenKeyboard() override;
    void setNativeMaxLength(int maxLength) override;

private:
    void createEditCtrl(bool singleLine);
    void dismantleEditCtrl();
    void handleControlMessage(vorn::editcontrol::Handle hwnd, uint32_t message, uintptr_t wParam);
    static intptr_t controlProc(vorn::editcontrol::Handle hwnd, uint32_t message, uintptr_t wParam,
                                intptr_t lParam);
    static intptr_t hookGameWindowProc(vorn::editcontrol::Handle hwnd, uint32_t message, uintptr_t wParam,
                                       intptr_t lParam);

    bool _isFirstFocus = true;
    vorn::editcontrol::Handle _hwndEdit = vorn::editcontrol::kNoWindow;
    vorn::editcontrol::WindowProc _prevWndProc;
    bool _ignoreChange = false;
    bool _hasFocus = false;
    int _endAction = 0;
    int _controlId = 0;
    Label* _liveLabel = nullptr;
};

} // namespace ui
} // namespace ax
