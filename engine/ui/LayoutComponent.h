#pragma once

#include "engine/2d/Component.h"
#include "engine/base/Geometry.h"
#include "engine/base/Vec2.h"

namespace ax
{

class Node;

namespace ui
{

// Pins its owner to the owner's parent: to an edge with a fixed margin, at a fraction of the
// parent's size, or stretched between two margins. Attached under the name "__ui_layout".
//
// - bindLayoutComponent returns the node's component, making and adding one when it has none.
// - The setters switch each other off: an edge other than none turns the position percent of
//   that axis off and the position percent turns the edge off; the percent size turns the
//   stretch off and the stretch turns the percent size off.
// - refreshLayout places the owner from its parent's size and then re-applies the components
//   of the whole subtree below it (through Helper::doLayout).
class LayoutComponent : public Component
{
public:
    enum class HorizontalEdge : int
    {
        None = 0,
        Left = 1,
        Right = 2,
        Center = 3,
    };

    enum class VerticalEdge : int
    {
        None = 0,
        Bottom = 1,
        Top = 2,
        Center = 3,
    };

    static constexpr const char* kComponentName = "__ui_layout";

    static LayoutComponent* create();
    static LayoutComponent* bindLayoutComponent(Node* node);

    LayoutComponent();
    bool init() override;

    // Position.
    void setAnchorPosition(const Vec2& point);
    const Vec2& getAnchorPosition() const;
    void setPosition(const Vec2& position);
    const Vec2& getPosition() const;
    void setPositionPercentXEnabled(bool enable);
    bool isPositionPercentXEnabled() const { return _usingPositionPercentX; }
    void setPositionPercentX(float percentMargin);
    float getPositionPercentX() const { return _positionPercentX; }
    void setPositionPercentYEnabled(bool enable);
    bool isPositionPercentYEnabled() const { return _usingPositionPercentY; }
    void setPositionPercentY(float percentMargin);
    float getPositionPercentY() const { return _positionPercentY; }
    void setHorizontalEdge(HorizontalEdge edge);
    HorizontalEdge getHorizontalEdge() const { return _horizontalEdge; }
    void setVerticalEdge(VerticalEdge edge);
    VerticalEdge getVerticalEdge() const { return _verticalEdge; }
    void setLeftMargin(float margin) { _leftMargin = margin; }
    float getLeftMargin() const { return _leftMargin; }
    void setRightMargin(float margin) { _rightMargin = margin; }
    float getRightMargin() const { return _rightMargin; }
    void setTopMargin(float margin) { _topMargin = margin; }
    float getTopMargin() const { return _topMargin; }
    void setBottomMargin(float margin) { _bottomMargin = margin; }
    float getBottomMargin() const { return _bottomMargin; }

    // Size.
    void setSize(const Size& size);
    const Size& getSize() const;
    void setSizeWidth(float width);
    float getSizeWidth() const;
    void setSizeHeight(float height);
    float getSizeHeight() const;
    void setUsingPercentContentSize(bool enable);
    bool getUsingPercentContentSize() const { return _usingPercentWidth && _usingPercentHeight; }
    void setPercentContentSize(const Vec2& percent);
    Vec2 getPercentContentSize() const { return Vec2(_percentWidth, _percentHeight); }
    void setPercentWidthEnabled(bool enable);
    bool isPercentWidthEnabled() const { return _usingPercentWidth; }
    void setPercentWidth(float percentWidth);
    float getPercentWidth() const { return _percentWidth; }
    void setPercentHeightEnabled(bool enable);
    bool isPercentHeightEnabled() const { return _usingPercentHeight; }
    void setPercentHeight(float percentHeight);
    float getPercentHeight() const { return _percentHeight; }
    void setStretchWidthEnabled(bool enable);
    bool isStretchWidthEnabled() const { return _usingStretchWidth; }
    void setStretchHeightEnabled(bool enable);
    bool isStretchHeightEnabled() const { return _usingStretchHeight; }

    void setPercentOnlyEnabled(bool enable) { _isPercentOnly = enable; }
    bool isPercentOnlyEnabled() const { return _isPercentOnly; }
    void setActiveEnabled(bool enable) { _actived = enable; }
    bool isActiveEnabled() const { return _actived; }

    void refreshLayout();

protected:
    Node* getOwnerParent() const;
    void refreshHorizontalMargin();
    void refreshVerticalMargin();

    HorizontalEdge _horizontalEdge = HorizontalEdge::None;
    VerticalEdge _verticalEdge = VerticalEdge::None;
    float _leftMargin = 0.0f;
    float _rightMargin = 0.0f;
    float _bottomMargin = 0.0f;
    float _topMargin = 0.0f;
    bool _usingPositionPercentX = false;
    float _positionPercentX = 0.0f;
    bool _usingPositionPercentY = false;
    float _positionPercentY = 0.0f;
    bool _usingStretchWidth = false;
    bool _usingStretchHeight = false;
    float _percentWidth = 0.0f;
    bool _usingPercentWidth = false;
    float _percentHeight = 0.0f;
    bool _usingPercentHeight = false;
    bool _actived = true;
    bool _isPercentOnly = false;
};

} // namespace ui
} // namespace ax
