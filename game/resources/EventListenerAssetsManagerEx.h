#pragma once

#include "engine/base/EventListenerCustom.h"
#include "game/resources/EventAssetsManagerEx.h"

#include <functional>

namespace ax::extension
{

class AssetsManagerEx;

// Hears the events of one manager. It does not retain the manager: its owner removes the
// listener when it lets the manager go, since a later manager at the same address would
// share the name.
class EventListenerAssetsManagerEx : public EventListenerCustom
{
public:
    using Callback = std::function<void(EventAssetsManagerEx*)>;

    static EventListenerAssetsManagerEx* create(AssetsManagerEx* manager, const Callback& callback);

    EventListenerAssetsManagerEx();
    ~EventListenerAssetsManagerEx() override;

    bool init(const AssetsManagerEx* manager, const Callback& callback);
    // False without a manager or a callback, so the dispatcher refuses the listener.
    bool checkAvailable() override;
    EventListenerAssetsManagerEx* clone() override;

private:
    Callback _onAssetsManagerExEvent;
    const AssetsManagerEx* _assetsManagerEx = nullptr;
};

} // namespace ax::extension
