#pragma once

#include <cstdint>

struct lua_State;

// The older message header that the older send operations of a connection take.
struct OldHeadInfo
{
    int64_t Recog;
    uint16_t Ident;
    uint16_t Param;
    uint16_t Tag;
    uint16_t Series;
    uint32_t SessionID;
    int32_t Reserved; // always 0
};

// The one buffer through which a received game message reaches the scripts: its frame
// header, its protobuf head and body and their sizes, and the older header fields that
// scripts set and read back. Main thread only; created zeroed on first use and never
// destroyed.
class VKByteArray
{
public:
    static constexpr int32_t kCapacity = 102400;
    static constexpr int32_t kHeadSize = 16;

    static VKByteArray* GetInstance();
    virtual ~VKByteArray() = default;

    // Zeroes the buffer, the sizes and the older header; the frame header stays.
    void ResetBuffer();
    // Copies count bytes to the start; a count outside 0 .. kCapacity writes nothing and
    // returns false.
    bool WriteBuffer(const void* bytes, int32_t count);
    // False, and nothing changed, for sizes that do not fit in the buffer.
    bool SetPbSizes(int32_t headSize, int32_t bodySize);
    // False, and nothing copied, for a null pointer.
    bool SetDarvHead(const void* bytes);
    OldHeadInfo GetOldHeadInfo() const;

    const uint8_t* GetBuffer() const { return _buffer; }
    int32_t GetLength() const { return _length; }
    int32_t GetPbHeadSize() const { return _headSize; }
    int32_t GetPbBodySize() const { return _bodySize; }
    const uint8_t* GetDarvHead() const { return _darvHead; }

    int32_t GetRecog() const { return _recog; }
    uint16_t GetIdent() const { return _ident; }
    uint16_t GetParam() const { return _param; }
    uint16_t GetTag() const { return _tag; }
    uint16_t GetSeries() const { return _series; }
    uint32_t GetSessionId() const { return _sessionId; }
    void SetRecog(int32_t value) { _recog = value; }
    void SetIdent(uint16_t value) { _ident = value; }
    void SetParam(uint16_t value) { _param = value; }
    void SetTag(uint16_t value) { _tag = value; }
    void SetSeries(uint16_t value) { _series = value; }
    void SetSessionId(uint32_t value) { _sessionId = value; }

private:
    VKByteArray() = default;

    uint8_t _buffer[kCapacity]{};
    int32_t _written = 0; // the extent written since the last reset
    int32_t _length = 0;
    int32_t _headSize = 0;
    int32_t _bodySize = 0;
    int32_t _recog = 0;
    uint16_t _ident = 0;
    uint16_t _param = 0;
    uint16_t _tag = 0;
    uint16_t _series = 0;
    uint32_t _sessionId = 0;
    uint8_t _darvHead[kHeadSize]{};
};

// The metatable "VKByteArray" (which every light userdata then carries) and the global
// table VKByteArray with GetInstance. The stack top ends where it was.
void RegisterByteArray(lua_State* L);
