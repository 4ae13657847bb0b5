#include "engine/ui/UrlTouchListenerComponent.h"

#include "engine/2d/Node.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/base/Touch.h"

#include <utility>

namespace ax
{
namespace ui
{

UrlTouchListenerComponent* UrlTouchListenerComponent::create(Node* parent, std::string_view url,
                                                             OpenHandler handleOpenUrl)
{
    auto* component = new UrlTouchListenerComponent(parent, url, std::move(handleOpenUrl));
    if (component->init())
    {
        component->autorelease();
        return component;
    }
    delete component;
    return nullptr;
}

UrlTouchListenerComponent::UrlTouchListenerComponent(Node* parent, std::string_view url,
                                                     OpenHandler handleOpenUrl)
    : _parent(parent), _url(url), _handleOpenUrl(std::move(handleOpenUrl))
{
}

UrlTouchListenerComponent::~UrlTouchListenerComponent()
{
    if (_touchListener)
    {
        if (_eventDispatcher)
            _eventDispatcher->removeEventListener(_touchListener);
        _touchListener->release();
        _touchListener = nullptr;
    }
    if (_eventDispatcher)
        _eventDispatcher->release();
}

bool UrlTouchListenerComponent::init()
{
    if (!Component::init())
        return false;
    setName(COMPONENT_NAME);

    _touchListener = EventListenerTouchOneByOne::create();
    _touchListener->retain();
    _touchListener->onTouchBegan = [this](Touch* touch, Event*)
    {
        if (!_parent)
            return false;
        const Vec2 local = _parent->convertToNodeSpace(touch->getLocation());
        const Size& size = _parent->getContentSize();
        return local.x >= 0.0f && local.x <= size.width && local.y >= 0.0f && local.y <= size.height;
    };
    _touchListener->onTouchEnded = [this](Touch*, Event*)
    {
        if (!_handleOpenUrl)
            return;
        // The handler may destroy the renderer and with it this component.
        const OpenHandler handler = _handleOpenUrl;
        const std::string url = _url;
        handler(url);
    };
    _touchListener->setSwallowTouches(true);

    // The director's dispatcher, kept until the listener is removed from it.
    Director* director = Director::getInstance();
    _eventDispatcher = director ? director->getEventDispatcher() : nullptr;
    if (_eventDispatcher && _parent)
    {
        _eventDispatcher->retain();
        _eventDispatcher->addEventListenerWithSceneGraphPriority(_touchListener, _parent);
    }
    else
        _eventDispatcher = nullptr;
    return true;
}

} // namespace ui
} // namespace ax
