#pragma once

#include "engine/base/Color.h"
#include "engine/fonts/FontDefinition.h"
#include "engine/ui/Widget.h"

#include <string>
#include <string_view>

namespace ax
{

class Label;

namespace ui
{

class Scale9Sprite;

// The push button: normal, pressed and disabled images (each drawn plain or nine-sliced), an
// optional title made on first use, and a zoom while pressed.
//
// - A non-empty name counts as loaded even when the file or frame is missing.
// - Cap insets are stored clamped to each state's texture size and reach a renderer only
//   while nine-slicing is on. Enabling nine-slicing forces the content size to be followed
//   and remembers the ignore-size flag; a request to ignore while sliced does nothing.
// - Without a pressed image the normal image zooms to 1 + zoom scale at once on press, even
//   with the pressed action off.
// - The title getters work without a title: "", -1 and white.
class Button : public Widget
{
public:
    static Button* create();
    static Button* create(std::string_view normalImage, std::string_view selectedImage = "",
                          std::string_view disableImage = "", TextureResType texType = TextureResType::LOCAL);
    // The creator the object factory registers under "Button".
    static Object* createInstance();

    Button();
    ~Button() override;

    std::string getDescription() const override;
    bool init() override;
    void ignoreContentAdaptWithSize(bool ignore) override;
    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;
    void onSizeChanged() override;

    virtual void setScale9Enabled(bool enabled);
    virtual bool init(std::string_view normalImage, std::string_view selectedImage = "",
                      std::string_view disableImage = "", TextureResType texType = TextureResType::LOCAL);
    virtual Size getNormalTextureSize() const { return _normalTextureSize; }

    // ---- Textures ----
    void loadTextures(std::string_view normal, std::string_view selected, std::string_view disabled = "",
                      TextureResType texType = TextureResType::LOCAL);
    void loadTextureNormal(std::string_view normal, TextureResType texType = TextureResType::LOCAL);
    void loadTexturePressed(std::string_view selected, TextureResType texType = TextureResType::LOCAL);
    void loadTextureDisabled(std::string_view disabled, TextureResType texType = TextureResType::LOCAL);
    void resetNormalRender();
    void resetPressedRender();
    void resetDisabledRender();
    ResourceData getNormalFile();
    ResourceData getPressedFile();
    ResourceData getDisabledFile();
    Scale9Sprite* getRendererNormal() const { return _buttonNormalRenderer; }
    Scale9Sprite* getRendererClicked() const { return _buttonClickedRenderer; }
    Scale9Sprite* getRendererDisabled() const { return _buttonDisabledRenderer; }

    // ---- Nine-slice ----
    bool isScale9Enabled() const { return _scale9Enabled; }
    void setCapInsets(const Rect& capInsets);
    void setCapInsetsNormalRenderer(const Rect& capInsets);
    void setCapInsetsPressedRenderer(const Rect& capInsets);
    void setCapInsetsDisabledRenderer(const Rect& capInsets);
    const Rect& getCapInsetsNormalRenderer() const { return _capInsetsNormal; }
    const Rect& getCapInsetsPressedRenderer() const { return _capInsetsPressed; }
    const Rect& getCapInsetsDisabledRenderer() const { return _capInsetsDisabled; }

    // ---- Title ----
    void setTitleText(std::string_view text);
    std::string getTitleText() const;
    void setTitleColor(const Color3B& color);
    Color3B getTitleColor() const;
    void setTitleFontSize(float size);
    float getTitleFontSize() const;
    void setTitleFontName(std::string_view fontName);
    std::string getTitleFontName() const;
    void setTitleAlignment(TextHAlignment hAlignment);
    void setTitleAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment);
    // Null releases the held title and leaves the button without one.
    void setTitleLabel(Label* label);
    Label* getTitleLabel() const { return _titleRenderer; }
    Label* getTitleRenderer() const { return _titleRenderer; }

    // ---- Pressing ----
    void setPressedActionEnabled(bool enabled) { _pressedActionEnabled = enabled; }
    bool isPressedActionEnabled() const { return _pressedActionEnabled; }
    void setZoomScale(float scale) { _zoomScale = scale; }
    float getZoomScale() const { return _zoomScale; }

    virtual void updateTitleLocation();
    virtual void createTitleRenderer();
    virtual Size getNormalSize() const;

protected:
    void initRenderer() override;
    void onPressStateChangedToNormal() override;
    void onPressStateChangedToPressed() override;
    void onPressStateChangedToDisabled() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

    void setupNormalTexture(bool textureLoaded);
    void setupPressedTexture(bool textureLoaded);
    void setupDisabledTexture(bool textureLoaded);
    void updateContentSize();

    Scale9Sprite* _buttonNormalRenderer = nullptr;
    Scale9Sprite* _buttonClickedRenderer = nullptr;
    Scale9Sprite* _buttonDisabledRenderer = nullptr;
    Label* _titleRenderer = nullptr;
    float _zoomScale = 0.1f;
    bool _prevIgnoreSize = true;
    bool _scale9Enabled = false;
    bool _pressedActionEnabled = false;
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
    std::string _clickedFileName;
    std::string _disabledFileName;
    TextureResType _normalTexType = TextureResType::LOCAL;
    TextureResType _pressedTexType = TextureResType::LOCAL;
    TextureResType _disabledTexType = TextureResType::LOCAL;
};

} // namespace ui
} // namespace ax
