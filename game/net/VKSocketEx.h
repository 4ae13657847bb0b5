#pragma once

#include <cstdint>
#include <string>

// The probe socket of a multi-host connect race: resolves directly and connects in
// blocking mode, only to learn whether a host answers. Used by the probe thread that owns it.
class VKSocketEx
{
public:
    VKSocketEx();
    virtual ~VKSocketEx();
    VKSocketEx(const VKSocketEx&) = delete;
    VKSocketEx& operator=(const VKSocketEx&) = delete;

    // Blocks until connected or until the system's connect time-out.
    bool Connect(const std::string& host, uint16_t port);
    void Close();
    uint16_t GetLocalPort() const;
    int PollConnect() const;
    bool IsReadable() const;
    bool IsWritable() const;
    int Recv(void* buffer, int size);
    int Send(const void* data, int length);

private:
    int _handle = -1;
};
