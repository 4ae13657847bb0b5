/*
 * Turns a custom-UI text into a tree of widgets and configures them over several frames. OnFlush
 * splits the text, drops its hold on the old controls and has buildControls create and attach the
 * new ones; update then calls Apply on them in list order. Attaching comes first because a
 * control's position depends on its parent's height. Link callbacks reach the view through a
 * shared cell, not through a bare pointer.
 */
#include "game/world/JWCustomView.h"

#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/ui/ListView.h"
#include "game/world/CustomUIText.h"
#include "game/world/JWCustomUIBase.h"
#include "game/world/JWCustomUIControls.h"

#include <unordered_map>
#include <utility>

namespace
{

// True when `node` is `ancestor` or lies below it.
bool jwCustomViewWithin(const ax::Node* node, const ax::Node* ancestor)
{
    for (; node; node = node->getParent())
        if (node == ancestor)
            return true;
    return false;
}

} // namespace

JWCustomView* JWCustomView::create()
{
    auto* view = new JWCustomView();
    // The result needs no check, as init returns true on its one path.
    view->init();
    view->autorelease();
    return view;
}

JWCustomView::JWCustomView() : _self(std::make_shared<JWCustomView*>(this)) {}

JWCustomView::~JWCustomView()
{
    *_self = nullptr;
    clearControls();
}

bool JWCustomView::init()
{
    // Not the layout's own init: the view keeps the state the layout's constructor gave it.
    setContentSize(ax::Director::getInstance()->getVisibleSize());
    OnFlush(ax::FileUtils::getInstance()->getStringFromFile("customUI.txt"));
    scheduleUpdate();
    return true;
}

void JWCustomView::clearControls()
{
    // Balances the retain in buildControls; a widget that is still attached lives on through its
    // parent.
    for (JWCustomUIBase* control : _controls)
        control->GetWidget()->release();
    _controls.clear();
}

void JWCustomView::OnFlush(const std::string& text)
{
    _text = text;
    // A refused text leaves the present controls and the configuring progress as they are.
    if (!CustomUIText::splitElements(text, _elements))
        return;
    clearControls();
    buildControls();
    _state = CustomViewState::Configuring;
    _nextControl = 0;
}

void JWCustomView::buildControls()
{
    // The callbacks hold the cell weakly. Once the view is gone the lock fails, and while the view
    // is being destroyed the cell already holds null; in both cases the link is dropped.
    const std::weak_ptr<JWCustomView*> self = _self;
    for (const std::string& element : _elements)
    {
        JWCustomUIBase* control = createCustomControl(element);
        if (!control)
            continue;
        control->SetLinkCallback(
            [self](const std::string& link)
            {
                if (auto view = self.lock(); view && *view)
                    (*view)->OnLink(link);
            });
        // This reference keeps the control valid in _controls even if it is detached before update
        // reaches it.
        control->GetWidget()->retain();
        _controls.push_back(control);
    }
    // The first two claimants of every id in list order: the first other claimant of a
    // control's id is then one lookup, so a text of many elements attaches in linear time.
    std::unordered_map<std::string, std::pair<JWCustomUIBase*, JWCustomUIBase*>> claimants;
    for (JWCustomUIBase* control : _controls)
        for (const std::string& child : control->GetChildrenIds())
        {
            auto& [first, second] = claimants[child];
            if (!first)
                first = control;
            else if (!second && first != control)
                second = control;
        }
    ax::Node* root = nullptr;
    for (JWCustomUIBase* control : _controls)
    {
        ax::ui::Widget* widget = control->GetWidget();
        if (control->IsBg())
        {
            // A background control goes straight into the view and becomes the fallback parent for
            // the controls after it; a later background control takes over that role.
            addChild(widget);
            root = widget;
            continue;
        }
        JWCustomUIBase* parent = nullptr;
        const std::string id = control->GetId();
        // A control is never its own parent: if A and B both list the id "a" and A itself has that
        // id, A goes into B. An empty id matches no one.
        if (const auto found = claimants.find(id); !id.empty() && found != claimants.end())
            parent = found->second.first != control ? found->second.first : found->second.second;
        // Before any root, a control with nowhere to go joins the view itself.
        ax::Node* fallback = root ? root : this;
        // Attaching must not close a loop. If A lists "b" and B lists "a", A is put into B first;
        // B would then go into A, which already lies below it, so B joins the fallback.
        if (parent && jwCustomViewWithin(parent->GetWidget(), widget))
        {
            AXLOGW("{}JWCustomView: control \"{}\" would contain its own parent; it joins the root instead\n",
                   id);
            parent = nullptr;
        }
        if (!parent)
            fallback->addChild(widget);
        else if (parent->GetType() == 5)
            static_cast<ax::ui::ListView*>(parent->GetWidget())->pushBackCustomItem(widget);
        else
            parent->GetWidget()->addChild(widget);
    }
}

void JWCustomView::update(float /*dt*/)
{
    if (_state != CustomViewState::Configuring)
        return;
    // Spreads the work over frames. Ten controls take three updates: five, five, and one that
    // finds the end and finishes.
    for (int i = 0; i < 5; ++i)
    {
        if (static_cast<size_t>(_nextControl) >= _controls.size())
        {
            // The lists are laid out only now, when their entries have received their sizes.
            _state = CustomViewState::Configured;
            for (JWCustomUIBase* control : _controls)
                if (control->GetType() == 5)
                    static_cast<ax::ui::ListView*>(control->GetWidget())->forceDoLayout();
            return;
        }
        // The order is that of the text, so a child's "y" is measured against the height its
        // parent has at this moment.
        _controls[static_cast<size_t>(_nextControl++)]->Apply();
    }
}

void JWCustomView::OnLink(const std::string& link)
{
    // Removal may drop the last reference and delete the view, so nothing here may use a member
    // afterwards.
    if (link == "@exit")
        removeFromParent();
}
