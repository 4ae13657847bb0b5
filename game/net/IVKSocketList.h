#pragma once

#include <mutex>

class IVKSocketTCP;

// What a connection needs of the list that steps and dispatches it: its registration, and the
// recursive lock that the list holds around each step and dispatch, which a connection takes
// while it changes what a step uses. VKSocketManager is the list of the game.
class IVKSocketList
{
public:
    virtual bool AddSocket(IVKSocketTCP* connection) = 0;
    virtual bool RemoveSocket(IVKSocketTCP* connection) = 0;
    virtual std::recursive_mutex& SocketListLock() = 0;
    // Work for the stepping thread was queued (a frame to send, a connect, a close): a list
    // that waits between passes ends its wait. Any thread.
    virtual void WakeWorker() {}

protected:
    ~IVKSocketList() = default;
};
