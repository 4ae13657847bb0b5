#include "engine/ui/EditBoxImplWin.h"

#include "engine/base/Director.h"
#include "engine/base/GLView.h"
#include "engine/base/Log.h"
#include "engine/base/StringUtils.h"
#include "engine/fonts/Label.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Helper.h"

#include <cstring>

namespace ax
{
namespace ui
{

namespace ec = vorn::editcontrol;

namespace
{

// Shared by every editor, as the one game window is.
bool editBoxWinHooked = false;
ec::Handle editBoxWinFocusedWindow = ec::kGameWindow;
ec::WindowProc editBoxWinPrevGameWndProc;
int editBoxWinNextControlId = 100;

// The end action Enter reports for a return type.
int editBoxWinEndAction(int returnType)
{
    if (returnType >= 1 && returnType <= 4)
        return 3;
    return returnType == 5 ? 1 : 0;
}

} // namespace

EditBoxImpl* createSystemEditBox(EditBox* editBox)
{
    return new EditBoxImplWin(editBox);
}

EditBoxImplWin::EditBoxImplWin(EditBox* editBox) : EditBoxImplCommon(editBox)
{
    if (!editBoxWinHooked)
    {
        ec::setStyle(ec::kGameWindow, ec::getStyle(ec::kGameWindow) | ec::WS_CLIPCHILDREN);
        editBoxWinHooked = true;
        editBoxWinFocusedWindow = ec::kGameWindow;
        editBoxWinPrevGameWndProc = ec::setWindowProc(ec::kGameWindow, hookGameWindowProc);
    }
    editBoxWinNextControlId += 4;
    _controlId = editBoxWinNextControlId;
}

EditBoxImplWin::~EditBoxImplWin()
{
    dismantleEditCtrl();
}

void EditBoxImplWin::dismantleEditCtrl()
{
    if (_hwndEdit == ec::kNoWindow)
        return;
    ec::setWindowProc(_hwndEdit, _prevWndProc);
    ec::destroyWindow(_hwndEdit);
    if (editBoxWinFocusedWindow == _hwndEdit)
        editBoxWinFocusedWindow = ec::kGameWindow;
    _ignoreChange = false;
    _hasFocus = false;
    _editingMode = false;
    _hwndEdit = ec::kNoWindow;
}

void EditBoxImplWin::createEditCtrl(bool singleLine)
{
    dismantleEditCtrl();
    uint32_t style = ec::WS_CHILD | ec::WS_BORDER | ec::WS_TABSTOP | ec::ES_PASSWORD | ec::ES_AUTOHSCROLL;
    if (!singleLine)
        style |= ec::ES_MULTILINE | ec::ES_AUTOVSCROLL;
    _hwndEdit = ec::createEditControl(style, _controlId);
    ec::setUserData(_hwndEdit, this);
    _prevWndProc = ec::setWindowProc(_hwndEdit, controlProc);
    ec::sendMessage(_hwndEdit, ec::EM_LIMITTEXT, static_cast<uintptr_t>(static_cast<intptr_t>(_maxLength)),
                    0);
    editBoxWinFocusedWindow = ec::kGameWindow;
    setNativeFont(getNativeDefaultFontName(), _fontSize);
    setNativeText(_text.c_str());
}

void EditBoxImplWin::createNativeControl(const Rect& /*frame*/)
{
    createEditCtrl(false);
}

void EditBoxImplWin::setNativeFont(std::string_view /*fontName*/, int fontSize)
{
    float scaleX = 1.0f;
    if (GLView* view = Director::getInstance()->getGLView())
        scaleX = view->getScaleX();
    ec::sendMessage(_hwndEdit, ec::WM_SETFONT,
                    static_cast<uintptr_t>(static_cast<intptr_t>(fontSize * scaleX)), 1);
}

void EditBoxImplWin::setNativeInputMode(int inputMode)
{
    if (inputMode == 0)
    {
        createEditCtrl(false);
    }
    else if (inputMode == 2 || inputMode == 3 || inputMode == 5)
    {
        createEditCtrl(true);
        ec::setStyle(_hwndEdit, ec::getStyle(_hwndEdit) | ec::ES_NUMBER);
    }
    else
    {
        createEditCtrl(true);
    }
    if (_editBoxInputFlag != 0)
        ec::postMessage(_hwndEdit, ec::EM_SETPASSWORDCHAR, 0, 0);
}

void EditBoxImplWin::setNativeInputFlag(int inputFlag)
{
    if (inputFlag == 0)
    {
        createEditCtrl(true);
        return;
    }
    if (_editBoxInputMode == 0)
        return;
    createEditCtrl(true);
    if (inputFlag == 4)
        ec::setStyle(_hwndEdit, ec::getStyle(_hwndEdit) | ec::ES_UPPERCASE);
    ec::postMessage(_hwndEdit, ec::EM_SETPASSWORDCHAR, 0, 0);
}

void EditBoxImplWin::setNativeTextHorizontalAlignment(int alignment)
{
    uint32_t style = ec::getStyle(_hwndEdit);
    if (alignment == 0)
        style &= ~(ec::ES_CENTER | ec::ES_RIGHT);
    else if (alignment == 1)
        style = (style | ec::ES_CENTER) & ~ec::ES_RIGHT;
    else if (alignment == 2)
        style = (style | ec::ES_RIGHT) & ~ec::ES_CENTER;
    else
        return;
    ec::setStyle(_hwndEdit, style);
}

void EditBoxImplWin::setNativeText(const char* text)
{
    std::u16string wide;
    StringUtils::UTF8ToUTF16(text, wide);
    _ignoreChange = true;
    ec::setWindowText(_hwndEdit, wide);
    const auto length = static_cast<uintptr_t>(std::strlen(text));
    ec::sendMessage(_hwndEdit, ec::EM_SETSEL, length, static_cast<intptr_t>(length));
    if (_editBoxInputMode == 0)
        ec::sendMessage(_hwndEdit, ec::EM_SCROLLCARET, 0, 0);
}

void EditBoxImplWin::setNativeVisible(bool visible)
{
    ec::showWindow(_hwndEdit, visible);
}

void EditBoxImplWin::updateNativeFrame(const Rect& rect)
{
    ec::setWindowPos(_hwndEdit, static_cast<int>(rect.origin.x), static_cast<int>(rect.origin.y),
                     static_cast<int>(rect.size.width), static_cast<int>(rect.size.height));
}

void EditBoxImplWin::nativeOpenKeyboard()
{
    ec::postMessage(_hwndEdit, ec::WM_SETFOCUS, editBoxWinFocusedWindow, 0);
    if (!editBoxEditingDidBegin())
        return;
    updateNativeFrame(Helper::convertBoundingBoxToScreen(_editBox));
}

void EditBoxImplWin::setNativeMaxLength(int maxLength)
{
    ec::sendMessage(_hwndEdit, ec::EM_LIMITTEXT, static_cast<uintptr_t>(static_cast<intptr_t>(maxLength)), 0);
}

std::string EditBoxImplWin::getNativeText() const
{
    const int length = ec::getWindowTextLength(_hwndEdit);
    std::u16string wide = ec::getWindowText(_hwndEdit);
    wide.resize(static_cast<size_t>(length));
    std::string text;
    if (!StringUtils::UTF16ToUTF8(wide, text))
    {
        AXLOGW("{}warning, editbox input text conversion error.\n");
        return {};
    }
    return text;
}

void EditBoxImplWin::draw(Renderer* renderer, const Mat4& transform, bool transformDirty)
{
    EditBoxImplCommon::draw(renderer, transform, transformDirty);
    const bool shown = ec::isWindowVisible(_hwndEdit);
    if (!shown && !_liveLabel)
        return;
    if (!_liveLabel)
    {
        _liveLabel = Label::create();
        _liveLabel->setAnchorPoint(Vec2(0.0f, 1.0f));
        _liveLabel->setTextColor(_colText);
        _editBox->addChild(_liveLabel, 9999);
    }
    _liveLabel->setVisible(shown);
    if (!shown)
        return;
    std::u16string wide = ec::getShownText(_hwndEdit);
    const int caret = ec::getSelection(_hwndEdit).second;
    wide.insert(std::min(wide.size(), static_cast<size_t>(caret < 0 ? 0 : caret)), 1, u'|');
    std::string text;
    StringUtils::UTF16ToUTF8(wide, text);
    _liveLabel->setSystemFontName(_fontName);
    if (_fontSize > 0)
        _liveLabel->setSystemFontSize(static_cast<float>(_fontSize));
    _liveLabel->setPosition(_label->getPosition());
    _liveLabel->setString(text);
}

intptr_t EditBoxImplWin::controlProc(ec::Handle hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    auto* impl = static_cast<EditBoxImplWin*>(ec::getUserData(hwnd));
    if (!impl)
        return 0;
    // Copied and held first: a handler may remove the box, which deletes this editor.
    const ec::WindowProc previous = impl->_prevWndProc;
    EditBox* box = impl->_editBox;
    box->retain();
    impl->handleControlMessage(hwnd, message, wParam);
    intptr_t result = 0;
    if (box->getReferenceCount() > 1)
        result = ec::callWindowProc(previous, hwnd, message, wParam, lParam);
    box->release();
    return result;
}

void EditBoxImplWin::handleControlMessage(ec::Handle hwnd, uint32_t message, uintptr_t wParam)
{
    switch (message)
    {
    case ec::WM_SETFOCUS:
        if (hwnd != editBoxWinFocusedWindow)
        {
            ec::postMessage(hwnd, ec::WM_ACTIVATE, editBoxWinFocusedWindow, 0);
            ec::postMessage(hwnd, ec::WM_SETCURSOR, editBoxWinFocusedWindow, 0);
            if (_isFirstFocus && _editBoxInputMode != 0)
            {
                // The caret goes to the end, nothing selected.
                if (ec::getWindowTextLength(hwnd) > 0)
                {
                    const std::u16string text = ec::getWindowText(hwnd);
                    _ignoreChange = true;
                    ec::setWindowText(hwnd, text);
                    ec::sendMessage(hwnd, ec::EM_SETSEL, text.size(), -1);
                    ec::sendMessage(hwnd, ec::EM_SETSEL, static_cast<uintptr_t>(-1), -1);
                }
                _isFirstFocus = false;
            }
            editBoxWinFocusedWindow = hwnd;
            _ignoreChange = false;
            _hasFocus = true;
        }
        break;
    case ec::WM_KILLFOCUS:
        _hasFocus = false;
        if (_editingMode && !ec::isWindowVisible(hwnd))
            editBoxEditingDidEnd(getNativeText(), _endAction);
        break;
    case ec::WM_KEYDOWN:
        if (_hasFocus && wParam == 'A' && ec::getKeyState(ec::VK_CONTROL) < 0)
            ec::sendMessage(hwnd, ec::EM_SETSEL, 0, -1);
        break;
    case ec::WM_CHAR:
        if (wParam == '\r')
        {
            if (_editBoxInputMode != 0 && editBoxWinFocusedWindow != ec::kGameWindow)
            {
                _endAction = editBoxWinEndAction(_keyboardReturnType);
                const ec::Handle focused = editBoxWinFocusedWindow;
                // The ended event arrives through the control's WM_KILLFOCUS.
                ec::showWindow(focused, false);
                ec::sendMessage(ec::kGameWindow, ec::WM_SETFOCUS, focused, 0);
                editBoxWinFocusedWindow = ec::kGameWindow;
            }
        }
        else if (wParam == '\t')
        {
            _hasFocus = false;
            if (_editingMode && ec::isWindowVisible(hwnd))
            {
                if (!editBoxEditingDidEnd(getNativeText(), 0))
                    return;
                if (EditBox* next = _editBox->getNextEditBox())
                    if (EditBoxImpl* nextImpl = next->getImpl())
                        nextImpl->openKeyboard();
            }
        }
        break;
    default:
        break;
    }
}

intptr_t EditBoxImplWin::hookGameWindowProc(ec::Handle hwnd, uint32_t message, uintptr_t wParam,
                                            intptr_t lParam)
{
    if (message == ec::WM_COMMAND && ((wParam >> 16) & 0xFFFF) == ec::EN_CHANGE)
    {
        const auto control = static_cast<ec::Handle>(lParam);
        auto* impl = static_cast<EditBoxImplWin*>(ec::getUserData(control));
        if (impl && !impl->_ignoreChange)
            impl->editBoxEditingChanged(impl->getNativeText());
    }
    else if (message == ec::WM_LBUTTONDOWN && editBoxWinFocusedWindow != ec::kGameWindow)
    {
        const ec::Handle control = editBoxWinFocusedWindow;
        ec::showWindow(control, false);
        // Read again: hiding may have ended editing, and a handler may have removed the box.
        auto* impl = static_cast<EditBoxImplWin*>(ec::getUserData(control));
        if (!impl || impl->_hasFocus)
            ec::postMessage(ec::kGameWindow, ec::WM_SETFOCUS, control, 0);
        else if (impl->_editingMode && !ec::isWindowVisible(control))
            impl->editBoxEditingDidEnd(impl->getNativeText(), 0);
        editBoxWinFocusedWindow = ec::kGameWindow;
    }
    return ec::callWindowProc(editBoxWinPrevGameWndProc, hwnd, message, wParam, lParam);
}

} // namespace ui
} // namespace ax
