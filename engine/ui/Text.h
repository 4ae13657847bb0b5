#pragma once

#include "engine/2d/TextureProtocol.h"
#include "engine/base/Color.h"
#include "engine/fonts/FontDefinition.h"
#include "engine/ui/Widget.h"

#include <string>
#include <string_view>

namespace ax
{

class Label;
class Sprite;
enum class LabelEffect;

namespace ui
{

// Text in a system font or a TrueType file, fitted to the widget's size.
//
// - A font name that is an existing file switches to TrueType (type 1); any other name is a
//   system font name (type 0).
// - Text-area sizes reach the label multiplied by the view's real-size zoom captured when the
//   widget was made; getAutoRenderSize does not apply it.
// - With touch scale change on, the label grows by 0.5 while pressed.
// - Describes itself as "Label", as the studio files expect.
class Text : public Widget, public BlendProtocol
{
public:
    enum class Type : int
    {
        SYSTEM = 0,
        TTF = 1,
    };

    static Text* create();
    static Text* create(std::string_view textContent, std::string_view fontName, float fontSize);
    // The creator the object factory registers under "Text".
    static Object* createInstance();

    Text();
    ~Text() override;

    std::string getDescription() const override;
    bool init() override;
    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;
    void onSizeChanged() override;

    virtual Size getAutoRenderSize();
    virtual Sprite* getLetter(int index);
    virtual bool init(std::string_view textContent, std::string_view fontName, float fontSize);

    void setString(std::string_view text);
    const std::string& getString() const;
    int getStringLength();
    void setFontSize(float size);
    float getFontSize() const { return _fontSize; }
    void setFontName(std::string_view name);
    const std::string& getFontName() const { return _fontName; }
    Type getType() const { return _type; }

    void setTouchScaleChangeEnabled(bool enabled) { _touchScaleChangeEnabled = enabled; }
    bool isTouchScaleChangeEnabled() const { return _touchScaleChangeEnabled; }

    void setTextAreaSize(const Size& size);
    const Size& getTextAreaSize() const;
    void setTextHorizontalAlignment(TextHAlignment alignment);
    TextHAlignment getTextHorizontalAlignment() const;
    void setTextVerticalAlignment(TextVAlignment alignment);
    TextVAlignment getTextVerticalAlignment() const;
    void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const;

    void enableShadow(const Color4B& shadowColor = Color4B(0, 0, 0, 255), const Size& offset = Size(2, -2),
                      int blurRadius = 0);
    void enableOutline(const Color4B& outlineColor, int outlineSize = 1);
    void enableGlow(const Color4B& glowColor);
    void disableEffect();
    void disableEffect(LabelEffect effect);
    bool isShadowEnabled() const;
    Size getShadowOffset() const;
    float getShadowBlurRadius() const;
    Color4B getShadowColor() const;
    int getOutlineSize() const;
    LabelEffect getLabelEffectType() const;
    Color4B getEffectColor() const;

    void setBlendFunc(const BlendFunc& blendFunc) override;
    const BlendFunc& getBlendFunc() const override;

    Label* getLabelRenderer() const { return _labelRenderer; }

protected:
    void initRenderer() override;
    void onPressStateChangedToNormal() override;
    void onPressStateChangedToPressed() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

    void labelScaleChangedWithSize();
    void applyTextArea(const Size& size);

    Label* _labelRenderer = nullptr;
    bool _touchScaleChangeEnabled = false;
    float _normalScaleValueX = 1.0f;
    float _normalScaleValueY = 1.0f;
    float _onSelectedScaleOffset = 0.5f;
    std::string _fontName = "Thonburi";
    float _fontSize = 10.0f;
    Type _type = Type::SYSTEM;
    bool _labelRendererAdaptDirty = true;
};

} // namespace ui
} // namespace ax
