#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class IVKSocketListener;

// The script-facing operations of a game-server connection; VKSocketTCP is the one
// implementation that the socket manager accepts.
class IVKSocketTCP
{
public:
    using ConnectSuccessCall = std::function<void()>;
    // (code, text); the text is always empty.
    using StatusCall = std::function<void(int32_t code, const std::string& text)>;
    // (16 header bytes, head then body unmasked, headLength, bodyLength) → false refuses.
    using ReadMessageCall = std::function<bool(const uint8_t* header, const uint8_t* data, int32_t headLength,
                                               int32_t bodyLength)>;

    virtual ~IVKSocketTCP() = default;

    virtual bool ConnectHosts(const std::vector<std::string>& hosts, uint16_t port) = 0;
    virtual bool Connect(const std::string& host, uint16_t port) = 0;
    virtual void SetPublicIP(uint32_t value) = 0;
    virtual void SetSocketID(uint32_t value) = 0;
    virtual int SetDetectHeartTime(int seconds) = 0;
    virtual int64_t GetNetStatus() = 0;
    virtual bool IsConnected() = 0;
    virtual int ClientClose() = 0;
    virtual bool SetClientParam(uint16_t a, uint16_t b, uint16_t c, uint16_t d) = 0;
    virtual bool SendFirstMessageString() = 0;
    virtual bool SendVerifyMessageString(int value) = 0;
    virtual bool SendHardCodeString() = 0;
    virtual bool SendGameServerFirstMessage(const std::string& text1, const std::string& text2,
                                            int value) = 0;
    // The old-style header is the record VKByteArray builds; these scheme leftovers send nothing.
    virtual bool SendDataString(const void* header, const void* bytes, int32_t length) = 0;
    virtual bool SendDataString(const void* header) = 0;
    virtual bool SendGameData(int32_t ident, const void* header, const void* bytes, int32_t length) = 0;
    virtual bool SendGameData(int32_t ident, const void* header) = 0;
    virtual bool SendGameDataPb(const void* bytes, uint16_t headLength, uint16_t bodyLength) = 0;
    virtual uint16_t GetSecretKey(uint16_t value) = 0;
    virtual bool Release() = 0;
    virtual std::string PrintInfo() = 0;
    virtual void SetListener(IVKSocketListener* listener) = 0;
    virtual void SetConnectSuccessCall(ConnectSuccessCall callback) = 0;
    virtual void SetConnectFailedCall(StatusCall callback) = 0;
    virtual void SetShutDownCall(StatusCall callback) = 0;
    virtual void SetReadMessageCall(ReadMessageCall callback) = 0;
    virtual void Reset() = 0;
};

// An optional second sink of a connection's events.
class IVKSocketListener
{
public:
    virtual ~IVKSocketListener() = default;
    virtual void OnConnected(int32_t a, int32_t b) = 0;
    virtual void OnClosed(int32_t a, int32_t code, const std::string& text) = 0;
    virtual bool OnMessage(int32_t a, const uint8_t* data, int32_t headLength, int32_t bodyLength) = 0;
};
