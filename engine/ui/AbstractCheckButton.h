#pragma once

#include "engine/ui/Widget.h"

#include <string>
#include <string_view>

namespace ax
{

class Sprite;

namespace ui
{

// The base of the two-state buttons: a box, a box while pressed, a cross shown while
// selected, and disabled forms of box and cross, each a plain sprite.
//
// - setSelected only changes the state and the cross: it sends no event. Subclasses decide
//   when a tap changes the state and what they report (dispatchSelectionEvent).
// - The pressed and disabled pictures count as loaded when their names are not empty; a
//   missing file is not detected.
// - Disabled without both disabled pictures, the box and the cross draw grey.
class AbstractCheckButton : public Widget
{
public:
    ~AbstractCheckButton() override;

    bool init() override;
    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;
    void onSizeChanged() override;

    virtual bool init(std::string_view backGround, std::string_view backGroundSelected,
                      std::string_view cross, std::string_view backGroundDisabled,
                      std::string_view frontCrossDisabled, TextureResType texType = TextureResType::LOCAL);

    void loadTextures(std::string_view backGround, std::string_view backGroundSelected,
                      std::string_view cross, std::string_view backGroundDisabled,
                      std::string_view frontCrossDisabled, TextureResType texType = TextureResType::LOCAL);
    void loadTextureBackGround(std::string_view backGround, TextureResType type = TextureResType::LOCAL);
    void loadTextureBackGroundSelected(std::string_view backGroundSelected,
                                       TextureResType texType = TextureResType::LOCAL);
    void loadTextureFrontCross(std::string_view crossTextureName,
                               TextureResType texType = TextureResType::LOCAL);
    void loadTextureBackGroundDisabled(std::string_view backGroundDisabled,
                                       TextureResType texType = TextureResType::LOCAL);
    void loadTextureFrontCrossDisabled(std::string_view frontCrossDisabled,
                                       TextureResType texType = TextureResType::LOCAL);

    bool isSelected() const { return _isSelected; }
    void setSelected(bool selected);
    void setZoomScale(float scale) { _zoomScale = scale; }
    float getZoomScale() const { return _zoomScale; }

    ResourceData getBackNormalFile();
    ResourceData getBackPressedFile();
    ResourceData getBackDisabledFile();
    ResourceData getCrossNormalFile();
    ResourceData getCrossDisabledFile();

    Sprite* getRendererBackground() const { return _backGroundBoxRenderer; }
    Sprite* getRendererBackgroundSelected() const { return _backGroundSelectedBoxRenderer; }
    Sprite* getRendererFrontCross() const { return _frontCrossRenderer; }
    Sprite* getRendererBackgroundDisabled() const { return _backGroundBoxDisabledRenderer; }
    Sprite* getRendererFrontCrossDisabled() const { return _frontCrossDisabledRenderer; }

    // One renderer's step of adaptRenderers, without touching its adapt-dirty flag.
    void adaptBackGroundSelectedRenderer();
    void adaptFrontCrossRenderer();
    void adaptBackGroundDisabledRenderer();
    void adaptFrontCrossDisabledRenderer();

protected:
    AbstractCheckButton();

    void initRenderer() override;
    void onPressStateChangedToNormal() override;
    void onPressStateChangedToPressed() override;
    void onPressStateChangedToDisabled() override;
    void adaptRenderers() override;
    void copySpecialProperties(Widget* model) override;

    virtual void dispatchSelectionEvent(bool selected) = 0;

    void adaptBackgroundTextureRenderer();
    // Fits one renderer to the content size; the box remembers its scales.
    void fitCheckRenderer(Sprite* renderer, bool isBox);
    void setupBackgroundTexture();

    Sprite* _backGroundBoxRenderer = nullptr;
    Sprite* _backGroundSelectedBoxRenderer = nullptr;
    Sprite* _frontCrossRenderer = nullptr;
    Sprite* _backGroundBoxDisabledRenderer = nullptr;
    Sprite* _frontCrossDisabledRenderer = nullptr;
    bool _isSelected = true;
    bool _isBackgroundSelectedTextureLoaded = false;
    bool _isBackgroundDisabledTextureLoaded = false;
    bool _isFrontCrossDisabledTextureLoaded = false;
    TextureResType _backGroundTexType = TextureResType::LOCAL;
    TextureResType _backGroundSelectedTexType = TextureResType::LOCAL;
    TextureResType _frontCrossTexType = TextureResType::LOCAL;
    TextureResType _backGroundDisabledTexType = TextureResType::LOCAL;
    TextureResType _frontCrossDisabledTexType = TextureResType::LOCAL;
    float _zoomScale = 0.1f;
    float _backgroundTextureScaleX = 1.0f;
    float _backgroundTextureScaleY = 1.0f;
    bool _backGroundBoxRendererAdaptDirty = true;
    bool _backGroundSelectedBoxRendererAdaptDirty = true;
    bool _frontCrossRendererAdaptDirty = true;
    bool _backGroundBoxDisabledRendererAdaptDirty = true;
    bool _frontCrossDisabledRendererAdaptDirty = true;
    std::string _backGroundFileName;
    std::string _backGroundSelectedFileName;
    std::string _frontCrossFileName;
    std::string _backGroundDisabledFileName;
    std::string _frontCrossDisabledFileName;
};

} // namespace ui
} // namespace ax
