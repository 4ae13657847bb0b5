#pragma once

#include "engine/base/Color.h"
#include "engine/base/IMEDispatcher.h"
#include "engine/ui/Widget.h"
#include "engine/ui/stimer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ax
{
class EventListenerKeyboard;
class EventListenerTouchOneByOne;
class Label;
class Sprite;
} // namespace ax

namespace ax::ui
{

// A one-line text input that edits on its own: a plain label shows the text (or bullets, or
// the placeholder) and a thin sprite is the caret, which stands anywhere in the text, follows
// the touch and moves with the arrow keys. Impossible edits beep.
//
// - enableIME makes the touch and key listeners; until then the field takes no input. A touch
//   ending inside opens input (and places the caret), one ending outside closes it.
// - Lengths are UTF-8 characters; max length 0 means no limit. The caret keeps its character
//   index, its byte offset in the input and its byte offset in the shown text, always on
//   character boundaries.
// - The control node given to enableIME is not held: it must outlive the field (null means
//   the field itself).
// - A pending long press is cancelled when the field leaves the scene or dies; the queued
//   label placement skips a field that died first. Main thread only.
class TextFieldEx : public Widget, public IMEDelegate
{
public:
    static TextFieldEx* create(std::string_view placeholder, std::string_view fontName, float fontSize,
                               float cursorWidth = 2.0f,
                               const Color4B& cursorColor = Color4B(255, 255, 255, 255));

    TextFieldEx();
    ~TextFieldEx() override;

    bool initWithPlaceHolder(std::string_view placeholder, std::string_view fontName, float fontSize,
                             float cursorWidth, const Color4B& cursorColor);

    void enableIME(Node* control);

    virtual void setPlaceHolderColor(const Color4B& color);
    virtual const Color4B& getPlaceHolderColor() const { return _colorSpaceHolder; }
    virtual void setTextColor(const Color4B& color);
    virtual const Color4B& getTextColor() const { return _colorText; }
    virtual void setString(std::string_view text);
    virtual const std::string& getString() const { return _inputText; }
    virtual void setPlaceHolder(std::string_view text);
    virtual const std::string& getPlaceHolder() const { return _placeHolder; }
    virtual void setPasswordEnabled(bool enabled);
    virtual bool isPasswordEnabled() const { return _secureTextEntry; }
    virtual int getMaxLength() const { return _maxLength; }
    virtual void setMaxLength(int maxLength) { _maxLength = maxLength; }

    void setCursorColor(const Color3B& color);
    void setEditable(bool editable) { _editable = editable; }
    bool isEditable() const { return _editable; }
    // Disabling closes input first. Unlike other widgets the field keeps its bright style:
    // Widget::setEnabled is deliberately not called.
    void setEnabled(bool enabled) override;

    void setOnTextModified(std::function<void()> callback) { _onTextModified = std::move(callback); }
    void setOnInputOpened(std::function<void()> callback) { _onInputOpened = std::move(callback); }
    void setOnInputClosed(std::function<void()> callback) { _onInputClosed = std::move(callback); }
    // Called once with the location where the touch began when a press on the open field lasts
    // the long-press delay.
    void setOnLongPress(std::function<void(const Vec2&)> callback) { _onLongPress = std::move(callback); }

    int getCharCount() const { return _charCount; }
    int getCursorIndex() const { return _insertPosUtf8; }
    int getCursorByteOffset() const { return _insertPos; }
    int getCursorDisplayOffset() const { return _cursorPos; }
    bool isCursorShown() const { return _cursorVisible; }
    Sprite* getCursor() const { return _cursor; }
    Label* getRenderLabel() const { return _renderLabel; }

    // IMEDelegate
    bool attachWithIME() override;
    bool detachWithIME() override;
    bool canAttachWithIME() override { return true; }
    bool canDetachWithIME() override { return true; }
    void insertText(const char* text, size_t len) override;
    void deleteBackward(size_t numChars) override;
    std::string_view getContentText() override { return _inputText; }
    void keyboardDidShow(IMEKeyboardInfo& info) override;
    void keyboardDidHide(IMEKeyboardInfo& info) override;

    void onExit() override;

    // The shared flag that keyboardDidShow sets; the desktop never sets it.
    static bool isKeyboardShown() { return s_keyboardVisible; }

protected:
    void createCursor(float width, float height, const Color4B& color);
    void refreshCaretAtEnd();
    void moveCaret(int delta);
    void placeCaretAt(float x);
    void placeCaretAtIndex(int index);
    void deleteAtCaret();
    void openInput();
    void closeInput();
    bool touchHasFocus(const Touch* touch);
    float measureWidth(std::string_view text) const;
    std::string shownText() const;
    void showInput();
    void killLongPress();
    void textModified();
    void setKeyboardState(bool open);

    int _maxLength = 2147483647;
    std::function<void()> _onTextModified;
    std::function<void()> _onInputOpened;
    std::function<void()> _onInputClosed;
    bool _systemFontUsed = false;
    std::string _fontName;
    float _fontSize = 24.0f;
    bool _editable = true;
    Label* _renderLabel = nullptr;
    int _charCount = 0;
    std::string _inputText;
    std::string _placeHolder;
    Color4B _colorSpaceHolder = Color4B(166, 166, 166, 255);
    Color4B _colorText = Color4B(255, 255, 255, 255);
    bool _secureTextEntry = false;
    Sprite* _cursor = nullptr;
    bool _cursorVisible = false;
    int _insertPosUtf8 = 0;
    int _insertPos = 0;
    int _cursorPos = 0;
    EventListenerTouchOneByOne* _touchListener = nullptr;
    EventListenerKeyboard* _kbdListener = nullptr;
    Node* _controlNode = nullptr;
    bool _cursorFollowsTouch = true;
    stimer::TIMER_ID _longPressTimer = 0;
    float _longPressDelay = 0.6f;
    std::function<void(const Vec2&)> _onLongPress;
    // Steps queued for later reach the field through this; it is cleared when the field dies.
    std::shared_ptr<TextFieldEx*> _selfToken;

    static bool s_keyboardVisible;
};

} // namespace ax::ui
