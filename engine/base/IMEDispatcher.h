#pragma once

#include "engine/base/EventKeyboard.h"
#include "engine/base/Geometry.h"

#include <cstddef>
#include <list>
#include <string_view>

namespace ax
{

// Where an on-screen keyboard starts and ends (world coordinates) and how long it moves.
// Nothing in the engine sends these; scripts do.
struct IMEKeyboardInfo
{
    Rect begin;
    Rect end;
    float duration = 0.0f;
};

// Anything that takes typed text. A delegate is registered with the dispatcher from
// construction to destruction; destroying the attached one leaves nothing attached.
// The base answers to canAttachWithIME and canDetachWithIME are false, so a delegate
// that does not override canAttachWithIME is never attached.
class IMEDelegate
{
public:
    virtual ~IMEDelegate();

    virtual bool attachWithIME();
    virtual bool detachWithIME();

    virtual bool canAttachWithIME() { return false; }
    virtual void didAttachWithIME() {}
    virtual bool canDetachWithIME() { return false; }
    virtual void didDetachWithIME() {}
    // Never called with an empty text.
    virtual void insertText(const char* /*text*/, size_t /*len*/) {}
    virtual void deleteBackward(size_t /*numChars*/) {}
    virtual void controlKey(EventKeyboard::KeyCode /*keyCode*/) {}
    virtual std::string_view getContentText() { return {}; }
    virtual void keyboardWillShow(IMEKeyboardInfo& /*info*/) {}
    virtual void keyboardDidShow(IMEKeyboardInfo& /*info*/) {}
    virtual void keyboardWillHide(IMEKeyboardInfo& /*info*/) {}
    virtual void keyboardDidHide(IMEKeyboardInfo& /*info*/) {}

protected:
    IMEDelegate();
    IMEDelegate(const IMEDelegate&) = delete;
    IMEDelegate& operator=(const IMEDelegate&) = delete;
};

// Hands what the window types to the one attached delegate.
//
// - The first call of sharedDispatcher installs it as the window layer's input-method
//   receiver (GLViewImpl::setIMEReceiver); it lives until program exit.
// - Attaching asks the attached delegate's canDetachWithIME, then the new one's
//   canAttachWithIME; the attached pointer changes before didDetachWithIME and
//   didAttachWithIME run, so those handlers see the new state and may attach again.
// - Owns no delegate. Main thread only.
class IMEDispatcher
{
public:
    static IMEDispatcher* sharedDispatcher();
    ~IMEDispatcher();
    IMEDispatcher(const IMEDispatcher&) = delete;
    IMEDispatcher& operator=(const IMEDispatcher&) = delete;

    void dispatchInsertText(const char* text, size_t len);
    void dispatchDeleteBackward(int numChars);
    void dispatchControlKey(EventKeyboard::KeyCode keyCode);

protected:
    friend class IMEDelegate;

    void registerDelegate(IMEDelegate* delegate);
    void unregisterDelegate(IMEDelegate* delegate);
    bool attachDelegate(IMEDelegate* delegate);
    bool detachDelegate(IMEDelegate* delegate);

private:
    IMEDispatcher();

    std::list<IMEDelegate*> _delegates;
    IMEDelegate* _attached = nullptr;
};

} // namespace ax
