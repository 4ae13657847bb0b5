#pragma once

#include "engine/base/EventListener.h"

#include <functional>
#include <string>
#include <vector>

namespace ax
{

class Event;
class Touch;

// Receives each touch on its own. A listener sees moved, ended and cancelled only for the
// touches its onTouchBegan claimed (returned true for); with swallowing on, a claimed
// touch is hidden from the all-at-once listeners.
class EventListenerTouchOneByOne : public EventListener
{
public:
    static const std::string LISTENER_ID;

    static EventListenerTouchOneByOne* create();

    bool checkAvailable() override;
    EventListenerTouchOneByOne* clone() override;

    void setSwallowTouches(bool needSwallow) { _needSwallow = needSwallow; }
    bool isSwallowTouches() const { return _needSwallow; }
    // The touches claimed at began and not yet ended or cancelled.
    const std::vector<Touch*>& getClaimedTouches() const { return _claimedTouches; }

    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

    // Scripts construct listeners with new and then call init.
    EventListenerTouchOneByOne();
    bool init();

private:
    std::vector<Touch*> _claimedTouches;
    bool _needSwallow = false;

    friend class EventDispatcher;
};

// Receives all the touches of an event at once (those no swallowing one-by-one listener
// claimed).
class EventListenerTouchAllAtOnce : public EventListener
{
public:
    static const std::string LISTENER_ID;

    static EventListenerTouchAllAtOnce* create();

    bool checkAvailable() override;
    EventListenerTouchAllAtOnce* clone() override;

    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesBegan;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesMoved;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesEnded;
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesCancelled;

    // Scripts construct listeners with new and then call init.
    EventListenerTouchAllAtOnce();
    bool init();
};

} // namespace ax
