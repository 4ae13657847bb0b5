#include "engine/base/IMEDispatcher.h"

#include "engine/base/GLViewImpl.h"

#include <algorithm>

namespace ax
{

namespace
{

// Delegates die after the dispatcher at program exit; they must not reach it then.
bool imeDispatcherGone = false;

// What the window layer calls, forwarded to the dispatcher.
class IMEDispatcherReceiver : public GLViewImpl::IMEReceiver
{
public:
    explicit IMEDispatcherReceiver(IMEDispatcher* dispatcher) : _dispatcher(dispatcher) {}
    void insertText(const char* text, size_t length) override
    {
        _dispatcher->dispatchInsertText(text, length);
    }
    void deleteBackward(int count) override { _dispatcher->dispatchDeleteBackward(count); }
    void controlKey(int32_t keyCode) override { _dispatcher->dispatchControlKey(keyCode); }

private:
    IMEDispatcher* _dispatcher;
};

IMEDispatcherReceiver* imeDispatcherReceiver = nullptr;

} // namespace

IMEDelegate::IMEDelegate()
{
    if (!imeDispatcherGone)
        IMEDispatcher::sharedDispatcher()->registerDelegate(this);
}

IMEDelegate::~IMEDelegate()
{
    if (!imeDispatcherGone)
        IMEDispatcher::sharedDispatcher()->unregisterDelegate(this);
}

bool IMEDelegate::attachWithIME()
{
    return !imeDispatcherGone && IMEDispatcher::sharedDispatcher()->attachDelegate(this);
}

bool IMEDelegate::detachWithIME()
{
    return !imeDispatcherGone && IMEDispatcher::sharedDispatcher()->detachDelegate(this);
}

IMEDispatcher* IMEDispatcher::sharedDispatcher()
{
    static IMEDispatcher instance;
    return &instance;
}

IMEDispatcher::IMEDispatcher()
{
    imeDispatcherReceiver = new IMEDispatcherReceiver(this);
    GLViewImpl::setIMEReceiver(imeDispatcherReceiver);
}

IMEDispatcher::~IMEDispatcher()
{
    imeDispatcherGone = true;
    if (GLViewImpl::getIMEReceiver() == imeDispatcherReceiver)
        GLViewImpl::setIMEReceiver(nullptr);
    delete imeDispatcherReceiver;
    imeDispatcherReceiver = nullptr;
}

void IMEDispatcher::registerDelegate(IMEDelegate* delegate)
{
    if (!delegate || std::find(_delegates.begin(), _delegates.end(), delegate) != _delegates.end())
        return;
    _delegates.push_front(delegate);
}

void IMEDispatcher::unregisterDelegate(IMEDelegate* delegate)
{
    const auto it = std::find(_delegates.begin(), _delegates.end(), delegate);
    if (it == _delegates.end())
        return;
    // Silently: a half-destroyed delegate must not be notified.
    if (_attached == delegate)
        _attached = nullptr;
    _delegates.erase(it);
}

bool IMEDispatcher::attachDelegate(IMEDelegate* delegate)
{
    if (!delegate || std::find(_delegates.begin(), _delegates.end(), delegate) == _delegates.end())
        return false;
    if (_attached == delegate)
        return true;
    if (_attached)
    {
        if (!_attached->canDetachWithIME() || !delegate->canAttachWithIME())
            return false;
        IMEDelegate* old = _attached;
        _attached = nullptr;
        old->didDetachWithIME();
    }
    else if (!delegate->canAttachWithIME())
    {
        return false;
    }
    _attached = delegate;
    delegate->didAttachWithIME();
    return true;
}

bool IMEDispatcher::detachDelegate(IMEDelegate* delegate)
{
    if (!delegate || _attached != delegate || !delegate->canDetachWithIME())
        return false;
    _attached = nullptr;
    delegate->didDetachWithIME();
    return true;
}

void IMEDispatcher::dispatchInsertText(const char* text, size_t len)
{
    if (text && len != 0 && _attached)
        _attached->insertText(text, len);
}

void IMEDispatcher::dispatchDeleteBackward(int numChars)
{
    if (_attached)
        _attached->deleteBackward(static_cast<size_t>(numChars < 0 ? 0 : numChars));
}

void IMEDispatcher::dispatchControlKey(EventKeyboard::KeyCode keyCode)
{
    if (_attached)
        _attached->controlKey(keyCode);
}

} // namespace ax
