#pragma once

#include "engine/base/IMEDispatcher.h"
#include "engine/fonts/Label.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace ax
{

class Camera;
class Renderer;
class TextFieldTTF;

// Vetoes on a text field: true refuses (for onVisit: the listener drew the field already).
class TextFieldDelegate
{
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool onTextFieldAttachWithIME(TextFieldTTF* /*sender*/) { return false; }
    virtual bool onTextFieldDetachWithIME(TextFieldTTF* /*sender*/) { return false; }
    virtual bool onTextFieldInsertText(TextFieldTTF* /*sender*/, const char* /*text*/, size_t /*nLen*/)
    {
        return false;
    }
    virtual bool onTextFieldDeleteBackward(TextFieldTTF* /*sender*/, const char* /*delText*/, size_t /*nLen*/)
    {
        return false;
    }
    virtual bool onVisit(TextFieldTTF* /*sender*/, Renderer* /*renderer*/, const Mat4& /*transform*/,
                         uint32_t /*flags*/)
    {
        return false;
    }
};

// A label that edits its own text while it is attached to the input method.
//
// - Shows the input text, or the placeholder in its colour while the text is empty and the
//   cursor is off or the field detached; password mode repeats the style text once per
//   character. getString always answers the input text.
// - Characters are counted by their lead bytes up to the first zero byte, so ill-formed text
//   is kept and counted, never rejected.
// - The cursor mark is U+0008 plus the cursor character for TTF and BMFont labels (the layout
//   draws it without advancing), the character alone for other types; only the first two
//   blink: 1 s shown after each move, then half a second hidden, half a second shown.
// - The delegate is neither owned nor retained. Main thread only.
class TextFieldTTF : public Label, public IMEDelegate
{
public:
    TextFieldTTF();
    ~TextFieldTTF() override;

    TextFieldDelegate* getDelegate() const { return _delegate; }
    void setDelegate(TextFieldDelegate* delegate) { _delegate = delegate; }

    // Lead bytes up to the end or the first zero byte.
    static size_t countCharacters(std::string_view text);

    size_t getCharCount() const { return _charCount; }

    virtual const Color4B& getPlaceHolderColor() const { return _colorSpaceHolder; }
    virtual void setPlaceHolderColor(const Color4B& color);
    virtual void setPlaceHolderColor(const Color3B& color);
    virtual void appendText(std::string_view text) { insertText(text.data(), text.size()); }
    virtual void setPlaceHolder(std::string_view text);
    virtual const std::string& getPlaceHolder() const { return _placeHolder; }
    virtual void setPasswordEnabled(bool value);
    virtual void setPasswordStyleText(std::string_view text);
    virtual bool isPasswordEnabled() const { return _secureTextEntry; }
    const std::string& getPasswordStyleText() const { return _passwordStyleText; }
    // The style text once per character, never more than kMaxPasswordMaskBytes.
    std::string makePasswordMask(size_t count) const;
    static constexpr size_t kMaxPasswordMaskBytes = size_t(1) << 20;

    void setTextColor(const Color4B& color) override;
    const Color4B& getColorText() const { return _colorText; }

    void setCursorEnabled(bool enabled);
    bool isCursorEnabled() const { return _cursorEnabled; }
    void setCursorChar(char cursor);
    char getCursorChar() const { return _cursorChar; }
    void setCursorPosition(size_t cursorPosition);
    size_t getCursorPosition() const { return _cursorPosition; }
    void setCursorFromPoint(const Vec2& point, const Camera* camera);
    float getCursorShowingTime() const { return _cursorShowingTime; }
    bool isAttachedWithIME() const { return _isAttachWithIME; }

    // LabelProtocol
    void setString(std::string_view text) override;
    const std::string& getString() const override { return _inputText; }

    // Node
    using Label::visit;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void update(float delta) override;

    // IMEDelegate
    bool attachWithIME() override;
    bool detachWithIME() override;
    bool canAttachWithIME() override;
    void didAttachWithIME() override;
    bool canDetachWithIME() override;
    void didDetachWithIME() override;
    void insertText(const char* text, size_t len) override;
    void deleteBackward(size_t numChars) override;
    void controlKey(EventKeyboard::KeyCode keyCode) override;
    std::string_view getContentText() override { return _inputText; }

protected:
    // The colour goes to the node for BMFont labels, to the label's text colour otherwise.
    void applyColor(const Color4B& color);
    // Puts the cursor mark into the shown text while the cursor is on and the field attached.
    void makeStringSupportCursor(std::string& displayText) const;
    bool usesBlinkingCursor() const;

    TextFieldDelegate* _delegate = nullptr;
    size_t _charCount = 0;
    std::string _inputText;
    std::string _placeHolder;
    Color4B _colorSpaceHolder{127, 127, 127, 255};
    Color4B _colorText{255, 255, 255, 255};
    bool _secureTextEntry = false;
    std::string _passwordStyleText{"\xe2\x80\xa2"};
    bool _cursorEnabled = false;
    size_t _cursorPosition = 0;
    char _cursorChar = '|';
    float _cursorShowingTime = 0.0f;
    bool _isAttachWithIME = false;
};

} // namespace ax
