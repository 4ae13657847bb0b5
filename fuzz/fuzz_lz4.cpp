// LZ4 frame files through UtilEx::lz4DecompressFile: the input is read from memory, the output
// goes to a counting sink.
#include "fuzz/FuzzSupport.h"

#include "game/shell/UtilEx.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    if (size == 0)
        return 0;
    // fmemopen reads from the fuzzer's bytes; a copy, since it wants a writable buffer.
    std::vector<uint8_t> bytes(data, data + size);
    std::FILE* in = ::fmemopen(bytes.data(), bytes.size(), "rb");
    cookie_io_functions_t sink{};
    sink.write = [](void*, const char*, size_t length) -> ssize_t { return static_cast<ssize_t>(length); };
    std::FILE* out = ::fopencookie(nullptr, "wb", sink);
    if (in == nullptr || out == nullptr)
        __builtin_trap();
    (void)UtilEx::lz4DecompressFile(in, out);
    std::fclose(in);
    std::fclose(out);
    return 0;
}
