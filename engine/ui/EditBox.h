#pragma once

#include "engine/base/IMEDispatcher.h"
#include "engine/base/WeakRef.h"
#include "engine/ui/Widget.h"

#include <string>
#include <string_view>

namespace ax
{
namespace ui
{

class EditBox;
class EditBoxImpl;
class Scale9Sprite;

// Hears an edit box's editing; not owned by the box.
class EditBoxDelegate
{
public:
    virtual ~EditBoxDelegate() = default;
    virtual void editBoxEditingDidBegin(EditBox* /*editBox*/) {}
    virtual void editBoxTextChanged(EditBox* /*editBox*/, std::string_view /*text*/) {}
    virtual void editBoxReturn(EditBox* editBox) = 0;
    virtual void editBoxEditingDidEndWithAction(EditBox* /*editBox*/, int /*action*/) {}
};

// A text-entry widget that edits through the platform's edit control: a nine-slice background
// following the press state, labels for the idle text, the native control while typing.
//
// - A released touch opens the control; Enter, Tab, a click beside it or a loss of focus end
//   editing. Events reach the one script handler as "began", "changed", "ended" and
//   "return" with the box as source; a handler may remove the box.
// - The box never attaches to the input-method dispatcher; it only hears the keyboard
//   notifications scripts send.
// - The box owns its editor; the next box for Tab is not owned. Main thread only.
class EditBox : public Widget, public IMEDelegate
{
public:
    static EditBox* create(const Size& size, Scale9Sprite* normalSprite,
                           Scale9Sprite* pressedSprite = nullptr, Scale9Sprite* disabledSprite = nullptr);
    static EditBox* create(const Size& size, std::string_view normalImage, std::string_view pressedImage = {},
                           std::string_view disabledImage = {},
                           TextureResType texType = TextureResType::LOCAL);
    static EditBox* create(const Size& size, std::string_view normalImage, TextureResType texType);

    EditBox();
    ~EditBox() override;

    bool initWithSizeAndBackgroundSprite(const Size& size, Scale9Sprite* normalSprite);
    bool initWithSizeAndBackgroundSprite(const Size& size, Scale9Sprite* normalSprite,
                                         Scale9Sprite* pressedSprite, Scale9Sprite* disabledSprite);
    bool initWithSizeAndTexture(const Size& size, std::string_view normalImage, std::string_view pressedImage,
                                std::string_view disabledImage,
                                TextureResType texType = TextureResType::LOCAL);
    bool initWithSizeAndTexture(const Size& size, std::string_view normalImage,
                                TextureResType texType = TextureResType::LOCAL);

    void loadTextures(std::string_view normal, std::string_view pressed, std::string_view disabled,
                      TextureResType texType = TextureResType::LOCAL);
    void loadTextureNormal(std::string_view normal, TextureResType texType = TextureResType::LOCAL);
    void loadTexturePressed(std::string_view pressed, TextureResType texType = TextureResType::LOCAL);
    void loadTextureDisabled(std::string_view disabled, TextureResType texType = TextureResType::LOCAL);
    void setCapInsets(const Rect& capInsets);
    void setCapInsetsNormalRenderer(const Rect& capInsets);
    const Rect& getCapInsetsNormalRenderer() const { return _capInsetsNormal; }
    void setCapInsetsPressedRenderer(const Rect& capInsets);
    const Rect& getCapInsetsPressedRenderer() const { return _capInsetsPressed; }
    void setCapInsetsDisabledRenderer(const Rect& capInsets);
    const Rect& getCapInsetsDisabledRenderer() const { return _capInsetsDisabled; }

    void setDelegate(EditBoxDelegate* delegate) { _delegate = delegate; }
    EditBoxDelegate* getDelegate() const { return _delegate; }

    // Replaces (and removes from the script engine) the handler stored before.
    void registerScriptEditBoxHandler(int handler);
    void unregisterScriptEditBoxHandler();
    int getScriptEditBoxHandler() const { return _scriptEditBoxHandler; }

    void setText(const char* text);
    const char* getText() const;
    void setFont(const char* fontName, int fontSize);
    void setFontName(const char* fontName);
    const char* getFontName() const;
    void setFontSize(int fontSize);
    int getFontSize() const;
    void setFontColor(const Color3B& color);
    void setFontColor(const Color4B& color);
    const Color4B& getFontColor() const;
    void setPlaceholderFont(const char* fontName, int fontSize);
    void setPlaceholderFontName(const char* fontName);
    const char* getPlaceholderFontName() const;
    void setPlaceholderFontSize(int fontSize);
    int getPlaceholderFontSize() const;
    void setPlaceholderFontColor(const Color3B& color);
    void setPlaceholderFontColor(const Color4B& color);
    const Color4B& getPlaceholderFontColor() const;
    void setPlaceHolder(const char* text);
    const char* getPlaceHolder() const;
    void setInputMode(int inputMode);
    int getInputMode() const;
    void setInputFlag(int inputFlag);
    int getInputFlag() const;
    void setReturnType(int returnType);
    int getReturnType() const;
    void setMaxLength(int maxLength);
    int getMaxLength() const;
    void setTextHorizontalAlignment(int alignment);
    int getTextHorizontalAlignment() const;
    void setTextVerticalAlignment(int alignment);
    int getTextVerticalAlignment() const;
    void openKeyboard() const;
    void closeKeyboard() const;
    // The box Tab moves to. It is not retained: when it goes, this box tabs nowhere.
    void tabNextEditBox(EditBox* nextBox);
    EditBox* getNextEditBox() const { return _editBoxNext.get(); }
    EditBoxImpl* getImpl() const { return _editBoxImpl; }
    float getKeyboardAdjustHeight() const { return _adjustHeight; }

    // Node
    std::string getDescription() const override { return "EditBox"; }
    void setGlobalZOrder(float globalZOrder) override;
    using Widget::setPosition;
    void setPosition(const Vec2& pos) override;
    void setAnchorPoint(const Vec2& anchorPoint) override;
    void setContentSize(const Size& size) override;
    void setVisible(bool visible) override;
    void onEnter() override;
    void onExit() override;
    using Widget::draw;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    // IMEDelegate
    void keyboardWillShow(IMEKeyboardInfo& info) override;
    void keyboardWillHide(IMEKeyboardInfo& info) override;

    Scale9Sprite* getNormalRenderer() const { return _normalRenderer; }
    Scale9Sprite* getPressedRenderer() const { return _pressedRenderer; }
    Scale9Sprite* getDisabledRenderer() const { return _disabledRenderer; }

protected:
    void onSizeChanged() override;
    void initRenderer() override;
    void onPressStateChangedToNormal() override;
    void onPressStateChangedToPressed() override;
    void onPressStateChangedToDisabled() override;
    void releaseUpEvent() override;
    void adaptRenderers() override;

    bool initImpl(const Size& size);
    void loadTexture(Scale9Sprite* renderer, std::string_view name, TextureResType texType);

    WeakRef<EditBox> _editBoxNext;
    Scale9Sprite* _normalRenderer = nullptr;
    Scale9Sprite* _pressedRenderer = nullptr;
    Scale9Sprite* _disabledRenderer = nullptr;
    Rect _capInsetsNormal;
    Rect _capInsetsPressed;
    Rect _capInsetsDisabled;
    Size _normalTextureSize;
    Size _pressedTextureSize;
    Size _disabledTextureSize;
    bool _normalTextureLoaded = false;
    bool _pressedTextureLoaded = false;
    bool _disabledTextureLoaded = false;
    bool _normalTextureAdaptDirty = true;
    bool _pressedTextureAdaptDirty = true;
    bool _disabledTextureAdaptDirty = true;
    std::string _normalFileName;
    std::string _pressedFileName;
    std::string _disabledFileName;
    TextureResType _normalTexType = TextureResType::LOCAL;
    TextureResType _pressedTexType = TextureResType::LOCAL;
    TextureResType _disabledTexType = TextureResType::LOCAL;
    EditBoxImpl* _editBoxImpl = nullptr;
    EditBoxDelegate* _delegate = nullptr;
    float _adjustHeight = 0.0f;
    int _scriptEditBoxHandler = 0;
};

} // namespace ui
} // namespace ax
