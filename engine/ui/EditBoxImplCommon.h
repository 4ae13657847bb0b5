#pragma once

#include "engine/ui/EditBoxImpl.h"

#include <string>
#include <string_view>

namespace ax
{

class Label;

namespace ui
{

// The part of an edit box's editor every platform shares: all settings, the idle text and
// placeholder labels (children of the box at local z 9999), and the editing events.
//
// - Events go to the box's listener and, with a handler, to scripts as common events
//   ("began", "changed", "ended", "return"). The box is retained around each dispatch: a
//   handler may remove it, and then neither this object nor its control is touched again.
// - The platform operations run right after the matching setting is stored.
class EditBoxImplCommon : public EditBoxImpl
{
public:
    explicit EditBoxImplCommon(EditBox* editBox);
    ~EditBoxImplCommon() override;

    bool initWithSize(const Size& size) override;
    void setFont(std::string_view fontName, int fontSize) override;
    void setFontColor(const Color4B& color) override;
    void setPlaceholderFont(std::string_view fontName, int fontSize) override;
    void setPlaceholderFontColor(const Color4B& color) override;
    void setInputMode(int inputMode) override;
    void setInputFlag(int inputFlag) override;
    void setMaxLength(int maxLength) override;
    int getMaxLength() override { return _maxLength; }
    void setTextHorizontalAlignment(int alignment) override;
    void setTextVerticalAlignment(int alignment) override;
    void setReturnType(int returnType) override;
    bool isEditing() override { return false; }
    void setText(const char* text) override;
    const char* getText() override { return _text.c_str(); }
    void setPlaceHolder(const char* text) override;
    const char* getPlaceHolder() override { return _placeHolder.c_str(); }
    const char* getFontName() override { return _fontName.c_str(); }
    int getFontSize() override { return _fontSize; }
    const Color4B& getFontColor() override { return _colText; }
    const char* getPlaceholderFontName() override { return _placeholderFontName.c_str(); }
    int getPlaceholderFontSize() override { return _placeholderFontSize; }
    const Color4B& getPlaceholderFontColor() override { return _colPlaceHolder; }
    int getInputMode() override { return _editBoxInputMode; }
    int getInputFlag() override { return _editBoxInputFlag; }
    int getReturnType() override { return _keyboardReturnType; }
    int getTextHorizontalAlignment() override { return _alignment; }
    int getTextVerticalAlignment() override { return _verticalAlignment; }
    void doAnimationWhenKeyboardMove(float /*duration*/, float /*distance*/) override {}
    void openKeyboard() override;
    void closeKeyboard() override;
    void setPosition(const Vec2& /*pos*/) override {}
    void setVisible(bool visible) override;
    void setContentSize(const Size& size) override;
    void setAnchorPoint(const Vec2& /*anchorPoint*/) override {}
    void setGlobalZOrder(float globalZOrder) override;
    void draw(Renderer* renderer, const Mat4& transform, bool transformDirty) override;
    void onEnter() override;

    virtual void refreshInactiveText();
    virtual void finishEditing(const char* text, int length);

    // Editing events, sent by the platform part. Each answers whether the box is still alive;
    // after false the caller must not touch this object or its control.
    bool editBoxEditingDidBegin();
    bool editBoxEditingChanged(std::string_view text);
    bool editBoxEditingDidEnd(std::string_view text, int action);

    EditBox* getEditBox() const { return _editBox; }
    Label* getTextLabel() const { return _label; }
    Label* getPlaceHolderLabel() const { return _labelPlaceHolder; }
    bool isEditingNow() const { return _editingMode; }

protected:
    virtual void createNativeControl(const Rect& frame) = 0;
    virtual void setNativeFont(std::string_view fontName, int fontSize) = 0;
    virtual void setNativeFontColor(const Color4B& /*color*/) {}
    virtual void setNativePlaceholderFont(std::string_view /*fontName*/, int /*fontSize*/) {}
    virtual void setNativePlaceholderFontColor(const Color4B& /*color*/) {}
    virtual void setNativeInputMode(int inputMode) = 0;
    virtual void setNativeInputFlag(int inputFlag) = 0;
    virtual void setNativeReturnType(int /*returnType*/) {}
    virtual void setNativeTextHorizontalAlignment(int alignment) = 0;
    virtual void setNativeText(const char* text) = 0;
    virtual void setNativePlaceHolder(const char* /*text*/) {}
    virtual void setNativeVisible(bool visible) = 0;
    virtual void updateNativeFrame(const Rect& rect) = 0;
    virtual const char* getNativeDefaultFontName() = 0;
    virtual void nativeOpenKeyboard() = 0;
    virtual void nativeCloseKeyboard() {}
    virtual void setNativeMaxLength(int /*maxLength*/) {}

    void placeInactiveLabels(const Size& size);
    void setInactiveText(const char* text);
    // The box retained, the script event sent; false when the box dies on release.
    void sendScriptEvent(const char* name);

    EditBox* _editBox;
    Label* _label = nullptr;
    Label* _labelPlaceHolder = nullptr;
    int _editBoxInputMode = 6;
    int _editBoxInputFlag = 4;
    int _keyboardReturnType = 0;
    int _alignment = 0;
    int _verticalAlignment = 1;
    std::string _text;
    std::string _placeHolder;
    std::string _fontName;
    std::string _placeholderFontName;
    int _fontSize = -1;
    int _placeholderFontSize = -1;
    Color4B _colText{255, 255, 255, 255};
    Color4B _colPlaceHolder{166, 166, 166, 255};
    int _maxLength = -1;
    Size _contentSize;
    bool _editingMode = false;
};

} // namespace ui
} // namespace ax
