#pragma once

#include <string>
#include <string_view>

namespace ax
{

// Nodes that show a text: the char-map label and the labels; menu items set their text
// through it.
class LabelProtocol
{
public:
    virtual ~LabelProtocol() = default;
    virtual void setString(std::string_view text) = 0;
    virtual std::string_view getString() const = 0;
};

} // namespace ax
