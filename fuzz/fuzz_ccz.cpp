// The CCZ container, plain ("CCZ!") and scrambled ("CCZp").
#include "fuzz/FuzzSupport.h"

#include "engine/base/ZipUtils.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    // Half the inputs get a valid signature, so the fuzzer spends its time behind the header.
    std::vector<uint8_t> input(data, data + size);
    if (size >= 5 && (data[4] & 1) && input.size() >= 4)
        std::memcpy(input.data(), (data[4] & 2) ? "CCZp" : "CCZ!", 4);
    uint8_t* out = nullptr;
    const int64_t length = ax::ZipUtils::inflateCCZData(input.data(), input.size(), &out);
    if (length < 0 && out != nullptr)
        std::abort();
    std::free(out);
    ax::ZipUtils::isCCZData(input.data(), input.size());
    return 0;
}
