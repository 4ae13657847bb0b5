/*
 * Writes a crash record in one forward pass: a 64-byte head, the registers, raw stack bytes and
 * the text of the memory map. The stack's length is known only after the copy, so the head first
 * goes out with zero there and is patched by seeking back, which needs a seekable descriptor. All
 * buffers are locals, so nothing is allocated.
 */
#include "platform/minidump/MiniDump.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/ucontext.h>
#include <unistd.h>

#include <cstring>

namespace vorn::minidump
{
namespace
{

// Continues after partial writes and gives up at the first error or zero result.
bool writeAllMiniDump(int fd, const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t n = ::write(fd, bytes, size);
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void putU32MiniDump(unsigned char* at, uint32_t v)
{
    // memcpy puts the value in machine byte order and asks no alignment of the target.
    std::memcpy(at, &v, 4);
}
void putU64MiniDump(unsigned char* at, uint64_t v)
{
    std::memcpy(at, &v, 8);
}

} // namespace

uintptr_t instructionPointer(const void* signalContext)
{
#if defined(__x86_64__)
    if (signalContext)
        return static_cast<uintptr_t>(
            static_cast<const ucontext_t*>(signalContext)->uc_mcontext.gregs[REG_RIP]);
#else
    (void)signalContext;
#endif
    return 0;
}

bool writeMiniDump(int fd, int signo, const siginfo_t* info, const void* signalContext)
{
    unsigned char head[64] = {};
    std::memcpy(head, kMagic, sizeof kMagic);
    putU32MiniDump(head + 8, kFormatVersion);
    const int32_t sig = signo;
    const int32_t code = info ? info->si_code : 0;
    std::memcpy(head + 12, &sig, 4);
    std::memcpy(head + 16, &code, 4);

    uint32_t registerCount = 0;
    uint64_t registers[NGREG > 0 ? NGREG : 1] = {};
    uint64_t stackPointer = 0;
#if defined(__x86_64__)
    if (signalContext)
    {
        const auto* uc = static_cast<const ucontext_t*>(signalContext);
        registerCount = NGREG;
        for (int i = 0; i < NGREG; ++i)
            registers[i] = static_cast<uint64_t>(uc->uc_mcontext.gregs[i]);
        stackPointer = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RSP]);
    }
#endif
    if (stackPointer == 0)
    {
        // No signal context: the stack of the reporting call itself.
        int here = 0;
        // The address of a local lies in the current frame, so the copy starts there and runs up
        // through the callers.
        stackPointer = reinterpret_cast<uintptr_t>(&here);
    }
    putU32MiniDump(head + 20, registerCount);
    putU64MiniDump(head + 24, info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0);
    putU64MiniDump(head + 32, instructionPointer(signalContext));
    putU64MiniDump(head + 40, stackPointer);
    putU64MiniDump(head + 48, static_cast<uint64_t>(::syscall(SYS_gettid)));
    // The stack length is patched in once the copy has ended.
    if (!writeAllMiniDump(fd, head, sizeof head) ||
        !writeAllMiniDump(fd, registers, registerCount * sizeof(uint64_t)))
        return false;

    // Page by page, so the copy ends cleanly at the top of the mapped stack. The raw system
    // call: the bytes are an image of memory, read by the kernel, which a library's write()
    // may check as program data (the address sanitizer's refuses its redzones).
    const uint64_t pageSize = 4096;
    uint64_t copied = 0;
    uint64_t at = stackPointer;
    while (copied < kMaxStackBytes)
    {
        // The first chunk only reaches the end of its page. From an address ending in 0xf30 it is
        // 208 bytes, then come fifteen full pages, and the limit cuts the last chunk to 3888,
        // 65536 in all.
        uint64_t chunk = pageSize - (at % pageSize);
        if (chunk > kMaxStackBytes - copied)
            chunk = kMaxStackBytes - copied;
        const ssize_t n = ::syscall(SYS_write, fd, reinterpret_cast<const void*>(at), chunk);
        // Running into an unmapped page is a normal end of the copy and doesn't make the result
        // false.
        if (n <= 0)
            break;
        copied += static_cast<uint64_t>(n);
        at += static_cast<uint64_t>(n);
        if (static_cast<uint64_t>(n) < chunk)
            break;
    }
    // The end is remembered because the patch moves the file position, and the map text must
    // follow the stack bytes.
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    unsigned char length[8];
    putU64MiniDump(length, copied);
    bool ok = ::lseek(fd, 56, SEEK_SET) == 56 && writeAllMiniDump(fd, length, sizeof length) &&
              ::lseek(fd, end, SEEK_SET) == end;

    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0)
        return false;
    char buffer[4096];
    for (;;)
    {
        const ssize_t n = ::read(maps, buffer, sizeof buffer);
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        if (!writeAllMiniDump(fd, buffer, static_cast<size_t>(n)))
        {
            // A failure here still leaves the parts already written in the file; only the result
            // tells of it.
            ok = false;
            break;
        }
    }
    ::close(maps);
    return ok;
}

} // namespace vorn::minidump
