#pragma once

#include "engine/2d/MenuItem.h"

#include <string>
#include <string_view>

namespace ax
{

// An item showing a label that zooms to 1.2 x while pressed and greys while disabled.
//
// - The label becomes a child, anchored at its corner; the item takes its size.
// - setString and getString need a label that shows text (a LabelProtocol); otherwise they
//   are refused with one line.
class MenuItemLabel : public MenuItem
{
public:
    // The tag of the press zoom action.
    static constexpr int kZoomActionTag = static_cast<int>(0xC0C05002u);

    static MenuItemLabel* create(Node* label);
    static MenuItemLabel* create(Node* label, const ccMenuCallback& callback);

    MenuItemLabel() = default;
    ~MenuItemLabel() override;

    bool initWithLabel(Node* label, const ccMenuCallback& callback);

    void setString(std::string_view text);
    std::string getString() const;
    Node* getLabel() const { return _label; }
    void setLabel(Node* label);
    const Color3B& getDisabledColor() const { return _disabledColor; }
    void setDisabledColor(const Color3B& color) { _disabledColor = color; }

    void activate() override;
    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

protected:
    Color3B _colorBackup{0, 0, 0};
    float _originalScale = 0.0f;
    Color3B _disabledColor{0, 0, 0};
    Node* _label = nullptr;
};

} // namespace ax
