// The Tarn game engine: "exts" and "skey" through entry 5 of its interface. VORN_FAKE_ENGINE_EXTS
// and VORN_FAKE_ENGINE_SKEY give the values; VORN_FAKE_ENGINE_SIZE, when set, is the size it
// answers (negative, zero, huge); VORN_FAKE_ENGINE_UNTERMINATED=1 fills the buffer without a
// terminator; VORN_FAKE_ENGINE_NO_INTERFACE=1 leaves the interface null.
#include "tests/sdk/fakes/FakeRecord.h"

#include <cstdint>
#include <cstring>

namespace
{

int fakeGetParam(void*, const char* name, char* buffer, int size)
{
    std::string value;
    if (std::strcmp(name, "exts") == 0)
        value = fake::answerText("VORN_FAKE_ENGINE_EXTS", "");
    else if (std::strcmp(name, "skey") == 0)
        value = fake::answerText("VORN_FAKE_ENGINE_SKEY", "");
    fake::record("GetParam", fake::text(name) + "," + (buffer ? "true" : "false") + "," + fake::number(size));
    const bool unterminated = fake::answer("VORN_FAKE_ENGINE_UNTERMINATED", 0) == 1;
    const int needed =
        fake::answer("VORN_FAKE_ENGINE_SIZE", static_cast<int>(value.size()) + (unterminated ? 0 : 1));
    if (!buffer)
        return value.empty() ? 0 : needed;
    std::memset(buffer, unterminated ? 'Z' : 0, static_cast<size_t>(size));
    std::memcpy(buffer, value.data(), std::min(value.size(), static_cast<size_t>(size)));
    return 1;
}

void* s_table[8] = {nullptr, nullptr, nullptr, nullptr, nullptr, reinterpret_cast<void*>(&fakeGetParam)};
struct FakeEngine
{
    void** table = s_table;
} s_engine;

} // namespace

FAKE_EXPORT int GameEngine_Init(const char* key, int mode, uintptr_t window)
{
    fake::record("GameEngine_Init", fake::text(key) + "," + fake::number(mode) + "," +
                                        fake::number(static_cast<long long>(window)));
    return 1;
}

FAKE_EXPORT int GameEngine_GetInterface(void** out)
{
    fake::record("GameEngine_GetInterface", "");
    *out = fake::answer("VORN_FAKE_ENGINE_NO_INTERFACE", 0) == 1 ? nullptr : &s_engine;
    return 1;
}

FAKE_EXPORT void GameEngine_Release()
{
    fake::record("GameEngine_Release", "");
}
