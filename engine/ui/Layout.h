#pragma once

#include "engine/ui/Widget.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ax
{

class DrawNode;
class LayerColor;
class LayerGradient;
class StencilStateManager;

namespace ui
{

class LayoutManager;
class Scale9Sprite;

// What a layout manager reads of its container.
class LayoutProtocol
{
public:
    virtual ~LayoutProtocol() = default;
    virtual LayoutManager* createLayoutManager() = 0;
    virtual Size getLayoutContentSize() const = 0;
    virtual const std::vector<Node*>& getLayoutElements() const = 0;
    virtual void doLayout() = 0;
};

// The container widget: a background (colour, gradient, image), optional clipping of its
// children, a layout type that picks the manager placing the children, and focus passing.
//
// - Adding a widget child gives it a fresh layout parameter of the class the layout type
//   needs, and the layout's global z order. Children are placed once, at the next visit after
//   a change (forceDoLayout places them at once).
// - Scissor clipping clips to the intersection of every enclosing clipping layout's rectangle.
// - Stencil clipping draws the content size into the next stencil bit, shared with the
//   clipping nodes' levels. The colour and gradient layers need classes this build does not
//   have yet; those calls log one line naming themselves and draw no background.
class Layout : public Widget, public LayoutProtocol
{
public:
    enum class Type : int
    {
        ABSOLUTE = 0,
        VERTICAL = 1,
        HORIZONTAL = 2,
        RELATIVE = 3,
        CENTER_VERTICAL = 4,
        CENTER_HORIZONTAL = 5,
    };

    enum class ClippingType : int
    {
        STENCIL = 0,
        SCISSOR = 1,
    };

    enum class BackGroundColorType : int
    {
        NONE = 0,
        SOLID = 1,
        GRADIENT = 2,
    };

    static Layout* create();
    // The reader factory's form of create: a new autoreleased layout, or null.
    static Object* createInstance();

    Layout();
    ~Layout() override;

    // ---- Node ----
    std::string getDescription() const override;
    void setGlobalZOrder(float globalZOrder) override;
    void addChild(Node* child, int localZOrder, std::string_view name) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildren() override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void onEnter() override;
    void onExit() override;
    using Widget::visit;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    using Widget::setCameraMask;
    void setCameraMask(unsigned short mask, bool applyChildren = true) override;
    bool init() override;

    // ---- Widget ----
    Widget* findNextFocusedWidget(FocusDirection direction, Widget* current) override;
    void onSizeChanged() override;

    // ---- Layout ----
    virtual void setClippingEnabled(bool enabled);
    virtual bool isClippingEnabled() const { return _clippingEnabled; }
    virtual void setLayoutType(Type type);
    virtual Type getLayoutType() const { return _layoutType; }
    virtual void forceDoLayout();
    virtual void requestDoLayout() { _doLayoutDirty = true; }

    // ---- LayoutProtocol ----
    LayoutManager* createLayoutManager() override;
    Size getLayoutContentSize() const override { return getContentSize(); }
    const std::vector<Node*>& getLayoutElements() const override { return getChildren(); }
    void doLayout() override;

    // ---- Background image ----
    void setBackGroundImage(std::string_view fileName, TextureResType texType = TextureResType::LOCAL);
    void setBackGroundImageScale9Enabled(bool enabled);
    bool isBackGroundImageScale9Enabled() const { return _backGroundScale9Enabled; }
    void setBackGroundImageCapInsets(const Rect& capInsets);
    const Rect& getBackGroundImageCapInsets() const { return _backGroundImageCapInsets; }
    void setBackGroundImageColor(const Color3B& color);
    const Color3B& getBackGroundImageColor() const { return _backGroundImageColor; }
    void setBackGroundImageOpacity(uint8_t opacity);
    uint8_t getBackGroundImageOpacity() const { return _backGroundImageOpacity; }
    void removeBackGroundImage();
    const Size& getBackGroundImageTextureSize() const { return _backGroundImageTextureSize; }
    Scale9Sprite* getBackGroundImage() const { return _backGroundImage; }
    // The image's texture type and file name.
    ResourceData getRenderFile() const;

    // ---- Background colour ----
    void setBackGroundColorType(BackGroundColorType type);
    BackGroundColorType getBackGroundColorType() const { return _colorType; }
    void setBackGroundColor(const Color3B& color);
    const Color3B& getBackGroundColor() const { return _cColor; }
    void setBackGroundColor(const Color3B& startColor, const Color3B& endColor);
    const Color3B& getBackGroundStartColor() const { return _gStartColor; }
    const Color3B& getBackGroundEndColor() const { return _gEndColor; }
    void setBackGroundColorOpacity(uint8_t opacity);
    uint8_t getBackGroundColorOpacity() const { return _cOpacity; }
    void setBackGroundColorVector(const Vec2& vector);
    const Vec2& getBackGroundColorVector() const { return _alongVector; }

    // ---- Clipping ----
    void setClippingType(ClippingType type);
    ClippingType getClippingType() const { return _clippingType; }
    // In world coordinates, intersected with every enclosing clipping layout's rectangle.
    const Rect& getClippingRect();

    // ---- Focus ----
    void setLoopFocus(bool loop) { _loopFocus = loop; }
    bool isLoopFocus() const { return _loopFocus; }
    void setPassFocusToChild(bool pass) { _passFocusToChild = pass; }
    bool isPassFocusToChild() const { return _passFocusToChild; }
    void setFocusPassing(bool passing) { _isFocusPassing = passing; }
    bool isFocusPassing() const { return _isFocusPassing; }

    std::function<int(FocusDirection, Widget*)> onPassFocusToChild;

    // Used by the scroll views.
    void setInterceptTouch(bool intercept) { _isInterceptTouch = intercept; }
    bool isInterceptTouch() const { return _isInterceptTouch; }

    // The focus searches, public for the scroll views and the tests.
    int findNearestChildWidgetIndex(FocusDirection direction, Widget* baseWidget);
    int findFarthestChildWidgetIndex(FocusDirection direction, Widget* baseWidget);
    Widget* passFocusToChild(FocusDirection direction, Widget* current);

protected:
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;
    void copyClonedWidgetChildren(Widget* model) override;

    void supplyTheLayoutParameterLackToChild(Widget* child);
    void addBackGroundImage();
    void setStencilClippingSize(const Size& size);
    void stencilClippingVisit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
    void scissorClippingVisit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
    void onBeforeVisitScissor();
    void onAfterVisitScissor();
    Layout* getClippingParentLayout();

    // Focus helpers.
    Widget* getChildWidgetByIndex(int index) const;
    Widget* findFirstNonLayoutWidget();
    Vec2 getWorldCenterPoint(Widget* widget) const;
    Size getLayoutAccumulatedSize() const;
    float calculateNearestDistance(Widget* baseWidget);
    float calculateFarthestDistance(Widget* baseWidget);
    int findChildWidgetIndex(FocusDirection direction, Widget* baseWidget, bool nearest);
    void findProperSearchingFunctor(FocusDirection direction, Widget* baseWidget);
    Widget* getPreviousFocusedWidget(FocusDirection direction, Widget* current);
    Widget* getNextFocusedWidget(FocusDirection direction, Widget* current);
    Widget* continueSearchFrom(FocusDirection direction, Widget* candidate, Widget* current, bool forward);
    bool isLastWidgetInContainer(Widget* widget, FocusDirection direction) const;
    bool isWidgetAncestorSupportLoopFocus(Widget* widget, FocusDirection direction) const;
    bool checkFocusEnabledChild() const;
    Widget* edgeRule(FocusDirection direction, Widget* current);

    bool _backGroundScale9Enabled = false;
    Scale9Sprite* _backGroundImage = nullptr;
    std::string _backGroundImageFileName;
    Rect _backGroundImageCapInsets;
    BackGroundColorType _colorType = BackGroundColorType::NONE;
    // Protected children while the colour type is solid or gradient.
    LayerColor* _colorRender = nullptr;
    LayerGradient* _gradientRender = nullptr;
    TextureResType _bgImageTexType = TextureResType::LOCAL;
    Size _backGroundImageTextureSize;
    Color3B _backGroundImageColor{255, 255, 255};
    uint8_t _backGroundImageOpacity = 255;
    Color3B _cColor{255, 255, 255};
    Color3B _gStartColor{255, 255, 255};
    Color3B _gEndColor{255, 255, 255};
    Vec2 _alongVector{0.0f, -1.0f};
    uint8_t _cOpacity = 255;
    bool _clippingEnabled = false;
    // Exists while stencil clipping is enabled.
    DrawNode* _clippingStencil = nullptr;
    // Made with the first stencil clipping, since it needs the renderer's programs.
    std::unique_ptr<StencilStateManager> _stencilStateManager;
    Type _layoutType = Type::ABSOLUTE;
    ClippingType _clippingType = ClippingType::STENCIL;
    bool _scissorOldState = false;
    Rect _clippingOldRect;
    Rect _clippingRect;
    Layout* _clippingParent = nullptr;
    bool _clippingRectDirty = true;
    bool _doLayoutDirty = true;
    bool _isInterceptTouch = false;
    bool _loopFocus = false;
    bool _passFocusToChild = true;
    bool _isFocusPassing = false;
};

} // namespace ui
} // namespace ax
