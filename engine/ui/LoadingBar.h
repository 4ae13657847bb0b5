#pragma once

#include "engine/ui/Widget.h"

#include <string>
#include <string_view>

namespace ax
{
namespace ui
{

class Scale9Sprite;

// A progress bar: one picture shown from one end up to a percentage of its length.
//
// - Direction 0 fills from the left, 1 from the right; a right-filling bar that is not
//   nine-sliced shows its picture mirrored.
// - Plain bars cut the picture's texture rectangle; nine-sliced bars stretch it to the
//   filled length. Nothing is cut until the bar has a length (after its first fit).
// - Percents are clamped to 0..100. A new bar shows 100; create with a name shows the
//   given percent (0 by default).
class LoadingBar : public Widget
{
public:
    enum class Direction : int
    {
        LEFT = 0,
        RIGHT = 1,
    };

    static LoadingBar* create();
    static LoadingBar* create(std::string_view textureName, float percentage = 0.0f);
    static LoadingBar* create(std::string_view textureName, TextureResType texType, float percentage = 0.0f);
    // The creator the object factory registers under "LoadingBar".
    static Object* createInstance();

    LoadingBar();
    ~LoadingBar() override;

    std::string getDescription() const override;
    void ignoreContentAdaptWithSize(bool ignore) override;
    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;
    void onSizeChanged() override;

    void loadTexture(std::string_view texture, TextureResType texType = TextureResType::LOCAL);
    void setPercent(float percent);
    float getPercent() const { return _percent; }
    void setDirection(int direction);
    void setDirection(Direction direction) { setDirection(static_cast<int>(direction)); }
    int getDirection() const { return _direction; }
    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return _scale9Enabled; }
    void setCapInsets(const Rect& capInsets);
    const Rect& getCapInsets() const { return _capInsets; }
    ResourceData getRenderFile();

    Scale9Sprite* getBarRenderer() const { return _barRenderer; }
    float getTotalLength() const { return _totalLength; }

protected:
    void initRenderer() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

    void applyScale9(bool enabled);
    void setupTexture();
    void barRendererScaleChangedWithSize();
    void updateProgressBar();

    int _direction = 0;
    float _percent = 100.0f;
    float _totalLength = 0.0f;
    Scale9Sprite* _barRenderer = nullptr;
    TextureResType _renderBarTexType = TextureResType::LOCAL;
    Size _barRendererTextureSize;
    Rect _originalRect;
    bool _scale9Enabled = false;
    bool _prevIgnoreSize = true;
    Rect _capInsets;
    bool _barRendererAdaptDirty = true;
    std::string _textureFile;
};

} // namespace ui
} // namespace ax
