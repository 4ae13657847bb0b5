#pragma once

#include <cstdint>
#include <vector>

namespace ax
{
struct Acceleration;
class Event;
class EventListener;
class Touch;
} // namespace ax

namespace axstudio
{

// Switches an object's touch, keyboard and accelerometer listeners on and off; a subclass
// overrides the handlers to receive the events.
//
// - Listeners go to the Director's event dispatcher at fixed priorities (touch at the touch
//   priority, keyboard and accelerometer at -1), never at scene-graph priority.
// - The dispatcher owns a registered listener; the delegate keeps only its pointer, and
//   forgets it when it removes it, so nothing it holds outlives the dispatcher's reference.
// - Touch mode 0 takes all touches at once; any other mode takes them one by one and
//   swallows those `onTouchBegan` claims. A change of mode or priority while touch is on
//   replaces the listener.
// - The destructor removes what is still registered. Main thread only.
class InputDelegate
{
public:
    using KeyCode = int32_t;

    virtual ~InputDelegate();

    virtual bool isTouchEnabled() const { return _touchEnabled; }
    virtual void setTouchEnabled(bool enabled);
    virtual bool isAccelerometerEnabled() const { return _accelerometerEnabled; }
    virtual void setAccelerometerEnabled(bool enabled);
    virtual bool isKeypadEnabled() const { return _keypadEnabled; }
    virtual void setKeypadEnabled(bool enabled);
    virtual void setTouchMode(int mode);
    virtual int getTouchMode() const { return _touchMode; }
    virtual void setTouchPriority(int priority);
    virtual int getTouchPriority() const { return _touchPriority; }

    virtual void onAcceleration(ax::Acceleration*, ax::Event*) {}
    virtual void onKeyPressed(KeyCode, ax::Event*) {}
    virtual void onKeyReleased(KeyCode, ax::Event*) {}
    // Claims every touch unless overridden.
    virtual bool onTouchBegan(ax::Touch*, ax::Event*) { return true; }
    virtual void onTouchMoved(ax::Touch*, ax::Event*) {}
    virtual void onTouchEnded(ax::Touch*, ax::Event*) {}
    virtual void onTouchCancelled(ax::Touch*, ax::Event*) {}
    virtual void onTouchesBegan(const std::vector<ax::Touch*>&, ax::Event*) {}
    virtual void onTouchesMoved(const std::vector<ax::Touch*>&, ax::Event*) {}
    virtual void onTouchesEnded(const std::vector<ax::Touch*>&, ax::Event*) {}
    virtual void onTouchesCancelled(const std::vector<ax::Touch*>&, ax::Event*) {}

protected:
    InputDelegate() = default;
    InputDelegate(const InputDelegate&) = delete;
    InputDelegate& operator=(const InputDelegate&) = delete;

private:
    bool _touchEnabled = false;
    ax::EventListener* _touchListener = nullptr;
    bool _accelerometerEnabled = false;
    ax::EventListener* _accelerometerListener = nullptr;
    bool _keypadEnabled = false;
    ax::EventListener* _keyboardListener = nullptr;
    int _touchPriority = -1;
    int _touchMode = 0;
};

} // namespace axstudio
