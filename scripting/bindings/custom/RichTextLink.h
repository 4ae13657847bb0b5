#pragma once

#include <string_view>

namespace ax::ui
{
class RichText;
} // namespace ax::ui

// The link callback that a script's setOpenUrlHandler installs in a rich text.
// - Holds the rich text unretained (the rich text owns the callback) and a Lua handler id;
//   the id belongs to the script handler registry as a custom handler of the rich text and
//   goes with it.
// - When a link opens, the handler receives the address and the rich text; its results are
//   ignored, and the Lua stack top found before the call is restored, so a handler run from
//   inside a binding (rt:openUrl) leaves that binding's values in place.
// - Handler 0 (the argument was no function) calls nothing.
class RichTextLink
{
public:
    RichTextLink(ax::ui::RichText* richText, int handler) : _richText(richText), _handler(handler) {}

    void operator()(std::string_view url) const;

    int handler() const { return _handler; }

private:
    ax::ui::RichText* _richText;
    int _handler;
};
