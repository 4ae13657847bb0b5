#pragma once

namespace ax::extension
{

class ScrollView;

// Hears every change of a scroll view's offset or zoom. Not owned by the view.
class ScrollViewDelegate
{
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView* /*view*/) {}
    virtual void scrollViewDidZoom(ScrollView* /*view*/) {}
};

} // namespace ax::extension
