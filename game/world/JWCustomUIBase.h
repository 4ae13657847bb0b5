#pragma once

#include "engine/base/Value.h"

#include <functional>
#include <string>
#include <vector>

namespace ax::ui
{
class Widget;
}

// The mix-in of every custom-UI control: the element's items and what JWCustomView asks of
// a control to attach and configure it.
// - SetData loads the items; Apply (once, from the view's update) configures the widget
//   from them; a control never loaded applies nothing.
// - The link callback is the view's link handler; it never outlives the view (the view
//   makes it inert when it goes).
class JWCustomUIBase
{
public:
    using LinkCallback = std::function<void(const std::string&)>;

    // 5 for a list view, 0 otherwise.
    virtual int GetType();
    virtual std::string GetId();
    virtual bool IsBg();
    // Whether the id is one of the "children" item's ids: its first and last byte dropped,
    // the rest split at ",".
    virtual bool HasChild(const std::string& id);
    // The ids HasChild matches, worked out on first use.
    const std::vector<std::string>& GetChildrenIds();
    virtual bool SetData(const std::vector<std::string>& items);
    virtual void SetLinkCallback(LinkCallback callback);
    virtual ax::ui::Widget* GetWidget() = 0;
    virtual bool Apply() = 0;

    const ax::ValueMap& getItems() const { return items; }

protected:
    JWCustomUIBase() = default;
    ~JWCustomUIBase() = default;

    bool has(const char* key) const;
    const ax::Value& item(const char* key) const;
    // The size, anchor and position steps every control's Apply shares.
    void applyGeometry(bool position = true);
    void applyPosition();
    // Reports the "link" item through the link callback.
    void reportLink();

    ax::ValueMap items;
    std::vector<std::string> childrenIds;
    bool loaded = false;
    bool root = false;
    LinkCallback linkCallback;
    int type = 0;
};
