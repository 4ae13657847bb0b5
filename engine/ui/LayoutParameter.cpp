/*
 * Makes and copies the parameters that tell a layout how to place a child. A copy takes two
 * virtual steps: createCloneInstance picks the class, then copyProperties fills in the values,
 * with the derived classes first letting the base copy the margin. New objects are autoreleased,
 * so a caller that keeps one must retain it.
 */
#include "engine/ui/LayoutParameter.h"

namespace ax
{
namespace ui
{

const Margin Margin::ZERO{};

LayoutParameter* LayoutParameter::create()
{
    auto* parameter = new LayoutParameter();
    parameter->autorelease();
    return parameter;
}

LayoutParameter* LayoutParameter::clone()
{
    LayoutParameter* clone = createCloneInstance();
    clone->copyProperties(this);
    return clone;
}

LayoutParameter* LayoutParameter::createCloneInstance()
{
    return LayoutParameter::create();
}

void LayoutParameter::copyProperties(LayoutParameter* model)
{
    if (model)
        _margin = model->_margin;
}

LinearLayoutParameter* LinearLayoutParameter::create()
{
    auto* parameter = new LinearLayoutParameter();
    parameter->autorelease();
    return parameter;
}

LayoutParameter* LinearLayoutParameter::createCloneInstance()
{
    return LinearLayoutParameter::create();
}

void LinearLayoutParameter::copyProperties(LayoutParameter* model)
{
    LayoutParameter::copyProperties(model);
    // The cast gives null for a null model or one of another kind, so a relative model hands over
    // its margin alone and the gravity here stays as it was.
    if (auto* linear = dynamic_cast<LinearLayoutParameter*>(model))
        setGravity(linear->_linearGravity);
}

RelativeLayoutParameter* RelativeLayoutParameter::create()
{
    auto* parameter = new RelativeLayoutParameter();
    parameter->autorelease();
    return parameter;
}

LayoutParameter* RelativeLayoutParameter::createCloneInstance()
{
    return RelativeLayoutParameter::create();
}

void RelativeLayoutParameter::copyProperties(LayoutParameter* model)
{
    LayoutParameter::copyProperties(model);
    if (auto* relative = dynamic_cast<RelativeLayoutParameter*>(model))
    {
        setAlign(relative->_relativeAlign);
        setRelativeName(relative->_relativeLayoutName);
        setRelativeToWidgetName(relative->_relativeWidgetName);
    }
}

} // namespace ui
} // namespace ax
