#pragma once

#include <cstdint>

// A receiver of listener-hub messages. The payload is valid only during the call; the hub
// ignores the result.
class IVKListener
{
public:
    virtual ~IVKListener() = default;
    virtual bool OnMessage(int32_t id, const void* data, int32_t length) = 0;
};
