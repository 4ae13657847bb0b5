#pragma once

#include "engine/base/Color.h"
#include "engine/base/Geometry.h"
#include "engine/base/Mat4.h"

#include <string>
#include <string_view>

namespace ax
{

class Renderer;

namespace ui
{

class EditBox;

// What an edit box asks of its platform editor. The box owns it for its whole life.
//
// Number codes: input mode 0 multi-line, 2, 3 and 5 digits only, others single line; input
// flag 0 password, 4 upper case, others plain; return type 1 to 4 end with action 3, 5 with
// action 1, others with action 0.
class EditBoxImpl
{
public:
    virtual ~EditBoxImpl() = default;

    virtual bool initWithSize(const Size& size) = 0;
    virtual void setFont(std::string_view fontName, int fontSize) = 0;
    virtual void setFontColor(const Color4B& color) = 0;
    virtual void setPlaceholderFont(std::string_view fontName, int fontSize) = 0;
    virtual void setPlaceholderFontColor(const Color4B& color) = 0;
    virtual void setInputMode(int inputMode) = 0;
    virtual void setInputFlag(int inputFlag) = 0;
    virtual void setMaxLength(int maxLength) = 0;
    virtual int getMaxLength() = 0;
    virtual void setTextHorizontalAlignment(int alignment) = 0;
    virtual void setTextVerticalAlignment(int alignment) = 0;
    virtual void setReturnType(int returnType) = 0;
    virtual bool isEditing() = 0;
    virtual void setText(const char* text) = 0;
    virtual const char* getText() = 0;
    virtual void setPlaceHolder(const char* text) = 0;
    virtual const char* getPlaceHolder() = 0;
    virtual const char* getFontName() = 0;
    virtual int getFontSize() = 0;
    virtual const Color4B& getFontColor() = 0;
    virtual const char* getPlaceholderFontName() = 0;
    virtual int getPlaceholderFontSize() = 0;
    virtual const Color4B& getPlaceholderFontColor() = 0;
    virtual int getInputMode() = 0;
    virtual int getInputFlag() = 0;
    virtual int getReturnType() = 0;
    virtual int getTextHorizontalAlignment() = 0;
    virtual int getTextVerticalAlignment() = 0;
    virtual void doAnimationWhenKeyboardMove(float duration, float distance) = 0;
    virtual void openKeyboard() = 0;
    virtual void closeKeyboard() = 0;
    virtual void setPosition(const Vec2& pos) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void setContentSize(const Size& size) = 0;
    virtual void setAnchorPoint(const Vec2& anchorPoint) = 0;
    virtual void setGlobalZOrder(float globalZOrder) = 0;
    virtual void draw(Renderer* renderer, const Mat4& transform, bool transformDirty) = 0;
    virtual void onEnter() = 0;
};

// The platform factory: on this system an EditBoxImplWin over the edit-control stand-in.
EditBoxImpl* createSystemEditBox(EditBox* editBox);

} // namespace ui
} // namespace ax
