#pragma once

#include "engine/ui/Widget.h"

#include <functional>
#include <string>
#include <string_view>

namespace ax
{

class Sprite;

namespace ui
{

class Scale9Sprite;

// The horizontal slider: a bar, a progress bar from the left end up to the value, and a ball
// at the value. The value is an integer percent from 0 to the max percent (100).
//
// - Only touches on the ball or the bar are taken. A touch jumps the value to the touch point;
//   drags move it without the widget's own move handling (no touch callback on moves).
// - Listeners hear 0 (percent changed), 1 (ball down), 2 (ball up), 3 (cancelled); the studio
//   callback always gets 0.
// - Percents from touches are truncated before they are clamped. Before the first fit the bar
//   has no length and a touch leaves the percent as it was.
class Slider : public Widget
{
public:
    enum class EventType : int
    {
        ON_PERCENTAGE_CHANGED = 0,
        ON_SLIDEBALL_DOWN = 1,
        ON_SLIDEBALL_UP = 2,
        ON_SLIDEBALL_CANCEL = 3,
    };
    using ccSliderCallback = std::function<void(Object*, EventType)>;

    static Slider* create();
    static Slider* create(std::string_view barTextureName, std::string_view normalBallTextureName,
                          TextureResType resType = TextureResType::LOCAL);
    // The creator the object factory registers under "Slider".
    static Object* createInstance();

    Slider();
    ~Slider() override;

    std::string getDescription() const override;
    bool init() override;
    bool hitTest(const Vec2& point, const Camera* camera, Vec3* hitPoint) const override;
    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;
    void ignoreContentAdaptWithSize(bool ignore) override;
    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;
    void onSizeChanged() override;

    void loadBarTexture(std::string_view fileName, TextureResType resType = TextureResType::LOCAL);
    void loadProgressBarTexture(std::string_view fileName, TextureResType resType = TextureResType::LOCAL);
    void loadSlidBallTextures(std::string_view normal, std::string_view pressed = "",
                              std::string_view disabled = "", TextureResType texType = TextureResType::LOCAL);
    void loadSlidBallTextureNormal(std::string_view normal, TextureResType resType = TextureResType::LOCAL);
    void loadSlidBallTexturePressed(std::string_view pressed, TextureResType resType = TextureResType::LOCAL);
    void loadSlidBallTextureDisabled(std::string_view disabled,
                                     TextureResType resType = TextureResType::LOCAL);

    void setPercent(int percent);
    int getPercent() const { return _percent; }
    void setMaxPercent(int percent) { _maxPercent = percent; }
    int getMaxPercent() const { return _maxPercent; }
    void updateVisualSlider();

    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return _scale9Enabled; }
    void setCapInsets(const Rect& capInsets);
    void setCapInsetsBarRenderer(const Rect& capInsets);
    const Rect& getCapInsetsBarRenderer() const { return _capInsetsBarRenderer; }
    void setCapInsetProgressBarRenderer(const Rect& capInsets);
    const Rect& getCapInsetsProgressBarRenderer() const { return _capInsetsProgressBarRenderer; }
    void setZoomScale(float scale) { _zoomScale = scale; }
    float getZoomScale() const { return _zoomScale; }

    void addEventListener(const ccSliderCallback& callback) { _eventCallback = callback; }

    Sprite* getSlidBallNormalRenderer() const { return _slidBallNormalRenderer; }
    Sprite* getSlidBallPressedRenderer() const { return _slidBallPressedRenderer; }
    Sprite* getSlidBallDisabledRenderer() const { return _slidBallDisabledRenderer; }
    Node* getSlidBallRenderer() const { return _slidBallRenderer; }
    Scale9Sprite* getBarRenderer() const { return _barRenderer; }
    Scale9Sprite* getProgressBarRenderer() const { return _progressBarRenderer; }
    float getBarLength() const { return _barLength; }

    ResourceData getBackFile();
    ResourceData getProgressBarFile();
    ResourceData getBallNormalFile();
    ResourceData getBallPressedFile();
    ResourceData getBallDisabledFile();

protected:
    void initRenderer() override;
    void onPressStateChangedToNormal() override;
    void onPressStateChangedToPressed() override;
    void onPressStateChangedToDisabled() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

    void applyScale9(bool enabled);
    void setupBarTexture();
    void setupProgressBarTexture();
    void percentFromTouch(const Vec2& location);
    void sendSliderEvent(EventType type);

    Scale9Sprite* _barRenderer = nullptr;
    Scale9Sprite* _progressBarRenderer = nullptr;
    Node* _slidBallRenderer = nullptr;
    Sprite* _slidBallNormalRenderer = nullptr;
    Sprite* _slidBallPressedRenderer = nullptr;
    Sprite* _slidBallDisabledRenderer = nullptr;
    Size _barTextureSize;
    Rect _originalBarRect;
    Size _progressBarTextureSize;
    Rect _originalProgressBarRect;
    float _barLength = 0.0f;
    int _percent = 0;
    int _maxPercent = 100;
    bool _scale9Enabled = false;
    bool _prevIgnoreSize = true;
    float _zoomScale = 0.1f;
    bool _isSliderBallPressedTextureLoaded = false;
    bool _isSliderBallDisabledTexturedLoaded = false;
    Rect _capInsetsBarRenderer;
    Rect _capInsetsProgressBarRenderer;
    ccSliderCallback _eventCallback;
    TextureResType _barTexType = TextureResType::LOCAL;
    TextureResType _progressBarTexType = TextureResType::LOCAL;
    TextureResType _ballNTexType = TextureResType::LOCAL;
    TextureResType _ballPTexType = TextureResType::LOCAL;
    TextureResType _ballDTexType = TextureResType::LOCAL;
    bool _barRendererAdaptDirty = true;
    bool _progressBarRendererDirty = true;
    std::string _textureFile;
    std::string _progressBarTextureFile;
    std::string _slidBallNormalTextureFile;
    std::string _slidBallPressedTextureFile;
    std::string _slidBallDisabledTextureFile;
};

} // namespace ui
} // namespace ax
