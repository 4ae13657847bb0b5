#include "game/resources/EventAssetsManagerEx.h"

#include <fmt/format.h>

namespace ax::extension
{

EventAssetsManagerEx::EventAssetsManagerEx(std::string_view eventName, AssetsManagerEx* manager,
                                           const EventCode& code, float percent, float percentByFile,
                                           std::string_view assetId, std::string_view message, int curleCode,
                                           int curlmCode)
    : EventCustom(eventName), _code(code), _manager(manager), _message(message), _assetId(assetId),
      _curleCode(curleCode), _curlmCode(curlmCode), _percent(percent), _percentByFile(percentByFile)
{
}

EventAssetsManagerEx::~EventAssetsManagerEx() = default;

std::string assetsManagerEventName(const AssetsManagerEx* manager)
{
    return fmt::format("__cc_assets_manager_{}", fmt::ptr(manager));
}

EventListenerAssetsManagerEx* EventListenerAssetsManagerEx::create(AssetsManagerEx* manager,
                                                                   const Callback& callback)
{
    auto* listener = new EventListenerAssetsManagerEx();
    if (!listener->init(manager, callback))
    {
        delete listener;
        return nullptr;
    }
    listener->autorelease();
    return listener;
}

EventListenerAssetsManagerEx::EventListenerAssetsManagerEx() = default;

EventListenerAssetsManagerEx::~EventListenerAssetsManagerEx() = default;

bool EventListenerAssetsManagerEx::init(const AssetsManagerEx* manager, const Callback& callback)
{
    _assetsManagerEx = manager;
    _onAssetsManagerExEvent = callback;
    return EventListenerCustom::init(assetsManagerEventName(manager),
                                     [this](EventCustom* event)
                                     {
                                         auto* updateEvent = dynamic_cast<EventAssetsManagerEx*>(event);
                                         if (_onAssetsManagerExEvent)
                                             _onAssetsManagerExEvent(updateEvent);
                                     });
}

bool EventListenerAssetsManagerEx::checkAvailable()
{
    return EventListenerCustom::checkAvailable() && _assetsManagerEx != nullptr && _onAssetsManagerExEvent;
}

EventListenerAssetsManagerEx* EventListenerAssetsManagerEx::clone()
{
    return create(const_cast<AssetsManagerEx*>(_assetsManagerEx), _onAssetsManagerExEvent);
}

} // namespace ax::extension
