#pragma once

#include "engine/base/Object.h"
#include "engine/ui/extension/ScrollViewDelegate.h"

// A plain extension scroll view's delegate: a scroll or zoom sends the view's kind 21 or 22
// handler a common script event with an empty name and no source, so the handler receives
// "". Owned by the view as its user object.
class LuaScrollViewDelegate : public ax::Object, public ax::extension::ScrollViewDelegate
{
public:
    void scrollViewDidScroll(ax::extension::ScrollView* view) override;
    void scrollViewDidZoom(ax::extension::ScrollView* view) override;
};
