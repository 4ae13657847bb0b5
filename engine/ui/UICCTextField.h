#pragma once

#include "engine/2d/TextFieldTTF.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace ax
{
namespace ui
{

// The label text field inside ui::TextField: adds a maximum length and the four flags the
// widget turns into events once per frame. It is its own delegate from its onEnter on.
//
// - Limits count characters as the label draws them: each ill-formed UTF-8 sequence is one
//   character (U+FFFD); a negative limit counts as 0. Text offered for insertion ends at its
//   first zero byte.
class UICCTextField : public TextFieldTTF, public TextFieldDelegate
{
public:
    static UICCTextField* create();

    UICCTextField() = default;
    ~UICCTextField() override;

    void onEnter() override;
    void insertText(const char* text, size_t len) override;

    bool onTextFieldAttachWithIME(TextFieldTTF* sender) override;
    bool onTextFieldDetachWithIME(TextFieldTTF* sender) override;
    bool onTextFieldInsertText(TextFieldTTF* sender, const char* text, size_t nLen) override;
    bool onTextFieldDeleteBackward(TextFieldTTF* sender, const char* delText, size_t nLen) override;

    void setMaxLengthEnabled(bool enable) { _maxLengthEnabled = enable; }
    bool isMaxLengthEnabled() const { return _maxLengthEnabled; }
    void setMaxLength(int length) { _maxLength = length; }
    int getMaxLength() const { return _maxLength; }
    // Shows the password style text once per character of the text, at most max length
    // times while the limit is on; the input text is left alone.
    void setPasswordText(std::string_view text);

    // Characters of the text as drawn, and its first count characters (ill-formed sequences
    // then given as U+FFFD): what the limits count and keep.
    static long characterCount(std::string_view text);
    static std::string firstCharacters(std::string_view text, size_t count);

    void setAttachWithIME(bool attach) { _attachWithIME = attach; }
    bool getAttachWithIME() const { return _attachWithIME; }
    void setDetachWithIME(bool detach) { _detachWithIME = detach; }
    bool getDetachWithIME() const { return _detachWithIME; }
    void setInsertText(bool insert) { _insertText = insert; }
    bool getInsertText() const { return _insertText; }
    void setDeleteBackward(bool deleteBackward) { _deleteBackward = deleteBackward; }
    bool getDeleteBackward() const { return _deleteBackward; }

private:
    int limit() const { return _maxLength < 0 ? 0 : _maxLength; }

    bool _maxLengthEnabled = false;
    int _maxLength = 0;
    bool _attachWithIME = false;
    bool _detachWithIME = false;
    bool _insertText = false;
    bool _deleteBackward = false;
};

} // namespace ui
} // namespace ax
