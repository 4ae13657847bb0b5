/*
 * Holds one custom-UI element as a map of key and value and applies the parts the controls have in
 * common. SetData fills the map, and the other methods look keys up in it and convert the value
 * when they need it. A control's Apply runs the geometry steps here, which reach the actual widget
 * through GetWidget. A key that is absent leaves the widget's present value or a stated default in
 * force.
 */
#include "game/world/JWCustomUIBase.h"

#include "engine/ui/Widget.h"
#include "game/world/CustomUIText.h"

int JWCustomUIBase::GetType()
{
    return type;
}

std::string JWCustomUIBase::GetId()
{
    return has("id") ? item("id").asString() : std::string();
}

bool JWCustomUIBase::IsBg()
{
    return root;
}

bool JWCustomUIBase::HasChild(const std::string& id)
{
    for (const std::string& child : GetChildrenIds())
        if (child == id)
            return true;
    return false;
}

const std::vector<std::string>& JWCustomUIBase::GetChildrenIds()
{
    // An empty list counts as not worked out yet, so the ids are split once and then reused.
    // "[a,b]" loses its brackets and gives "a" and "b"; below two bytes the unsigned length size()
    // - 2 would wrap around.
    if (childrenIds.empty() && has("children"))
    {
        const std::string children = item("children").asString();
        if (children.size() >= 2)
            childrenIds =
                CustomUIText::splitParts(std::string_view(children).substr(1, children.size() - 2), ',');
    }
    return childrenIds;
}

bool JWCustomUIBase::SetData(const std::vector<std::string>& list)
{
    items.clear();
    // The ids were derived from the old items, so they must go with them.
    childrenIds.clear();
    for (const std::string& entry : list)
    {
        auto [key, value] = CustomUIText::splitItem(entry);
        // A key given twice keeps its last value.
        items[key] = ax::Value(value);
    }
    if (has("bg") && item("bg").asInt() > 0)
        root = true;
    loaded = true;
    return true;
}

void JWCustomUIBase::SetLinkCallback(LinkCallback callback)
{
    linkCallback = std::move(callback);
}

bool JWCustomUIBase::has(const char* key) const
{
    return items.find(key) != items.end();
}

const ax::Value& JWCustomUIBase::item(const char* key) const
{
    // The result is a reference, so a missing key needs a value that outlives the call.
    static const ax::Value none;
    const auto found = items.find(key);
    return found == items.end() ? none : found->second;
}

void JWCustomUIBase::applyGeometry(bool position)
{
    ax::ui::Widget* widget = GetWidget();
    ax::Size size = widget->getContentSize();
    if (has("width"))
        size.width = item("width").asFloat();
    if (has("height"))
        size.height = item("height").asFloat();
    widget->setContentSize(size);
    // Top-left by default, to match "x" and "y", which are measured from the parent's top-left
    // corner.
    ax::Vec2 anchor(0.0f, 1.0f);
    if (has("ax"))
        anchor.x = item("ax").asFloat();
    if (has("ay"))
        anchor.y = item("ay").asFloat();
    widget->setAnchorPoint(anchor);
    if (position)
        applyPosition();
}

void JWCustomUIBase::applyPosition()
{
    ax::ui::Widget* widget = GetWidget();
    ax::Vec2 at = widget->getPosition();
    if (has("x"))
        at.x = item("x").asFloat();
    if (has("y"))
    {
        // "y" counts down from the parent's top.
        const float parentHeight = widget->getParent() ? widget->getParent()->getContentSize().height : 0.0f;
        // With a parent 600 high, "y" 20 gives 580. The height is read now, so the widget must be
        // attached before this runs.
        at.y = parentHeight - item("y").asFloat();
    }
    widget->setPosition(at);
}

void JWCustomUIBase::reportLink()
{
    if (linkCallback)
        linkCallback(item("link").asString());
}
