#pragma once

#include "engine/ui/UICCTextField.h"
#include "engine/ui/Widget.h"

#include <functional>
#include <string>
#include <string_view>

namespace ax
{
namespace ui
{

// The text-input widget: a touch on it attaches its label text field to the input method, a
// touch elsewhere detaches it. What happened to the field arrives once per frame as events,
// in the order detach, attach, delete, insert.
//
// - The event callback and the studio callback run with the widget retained; either may
//   remove the widget.
// - Main thread only.
class TextField : public Widget
{
public:
    enum class EventType
    {
        ATTACH_WITH_IME = 0,
        DETACH_WITH_IME = 1,
        INSERT_TEXT = 2,
        DELETE_BACKWARD = 3,
    };
    using ccTextFieldCallback = std::function<void(Object*, EventType)>;

    static TextField* create();
    static TextField* create(std::string_view placeholder, std::string_view fontName, int fontSize);
    static Object* createInstance();

    TextField();
    ~TextField() override;

    std::string getDescription() const override { return "TextField"; }
    void onEnter() override;
    void update(float dt) override;
    bool init() override;
    bool hitTest(const Vec2& pt, const Camera* camera, Vec3* p) const override;
    bool onTouchBegan(Touch* touch, Event* unusedEvent) override;
    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;

    void setTouchSize(const Size& size);
    Size getTouchSize() const { return Size(_touchWidth, _touchHeight); }
    void setTouchAreaEnabled(bool enable) { _useTouchArea = enable; }

    void setPlaceHolder(std::string_view value);
    const std::string& getPlaceHolder() const;
    const Color4B& getPlaceHolderColor() const;
    void setPlaceHolderColor(const Color3B& color);
    void setPlaceHolderColor(const Color4B& color);
    const Color4B& getTextColor() const;
    void setTextColor(const Color4B& textColor);
    void setFontSize(int size);
    int getFontSize() const { return _fontSize; }
    void setFontName(std::string_view name);
    const std::string& getFontName() const { return _fontName; }

    virtual void didNotSelectSelf();

    void setString(std::string_view text);
    const std::string& getString() const;
    int getStringLength() const;

    void setMaxLengthEnabled(bool enable);
    bool isMaxLengthEnabled() const;
    void setMaxLength(int length);
    int getMaxLength() const;
    void setPasswordEnabled(bool enable);
    bool isPasswordEnabled() const;
    void setPasswordStyleText(std::string_view styleText);
    const std::string& getPasswordStyleText() const;

    bool getAttachWithIME() const;
    void setAttachWithIME(bool attach);
    bool getDetachWithIME() const;
    void setDetachWithIME(bool detach);
    bool getInsertText() const;
    void setInsertText(bool insertText);
    bool getDeleteBackward() const;
    void setDeleteBackward(bool deleteBackward);

    void addEventListener(const ccTextFieldCallback& callback) { _eventCallback = callback; }

    virtual Size getAutoRenderSize();
    void setTextAreaSize(const Size& size) { setContentSize(size); }
    void setTextHorizontalAlignment(TextHAlignment alignment);
    TextHAlignment getTextHorizontalAlignment() const;
    void setTextVerticalAlignment(TextVAlignment alignment);
    TextVAlignment getTextVerticalAlignment() const;

    void attachWithIME();
    void detachWithIME();
    void setCursorEnabled(bool enabled);
    void setCursorChar(char cursor);
    void setCursorFromPoint(const Vec2& point, const Camera* camera);

    UICCTextField* getRenderer() const { return _textFieldRenderer; }

protected:
    void initRenderer() override;
    void onSizeChanged() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

    void textfieldRendererScaleChangedWithSize();
    void updateContentSizeFromRenderer();
    void notify(EventType type);

    enum class FontType
    {
        SYSTEM = 0,
        TTF = 1,
        BMFONT = 2,
    };

    UICCTextField* _textFieldRenderer = nullptr;
    float _touchWidth = 0.0f;
    float _touchHeight = 0.0f;
    bool _useTouchArea = false;
    ccTextFieldCallback _eventCallback;
    bool _textFieldRendererAdaptDirty = true;
    std::string _fontName{"Thonburi"};
    int _fontSize = 10;
    FontType _fontType = FontType::SYSTEM;
};

} // namespace ui
} // namespace ax
