#pragma once

#include <string>
#include <string_view>

namespace ax
{

// Nodes that show one UTF-8 string.
class LabelProtocol
{
public:
    virtual ~LabelProtocol() = default;
    virtual void setString(std::string_view label) = 0;
    virtual const std::string& getString() const = 0;
};

} // namespace ax
