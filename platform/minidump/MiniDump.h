#pragma once

// Stands in for the system's mini-dump writer (a dump of the failing process that a
// debugger opens later).
//
// Keeps: one call that writes, from inside a signal handler, what is needed to find the
// failing code offline: the signal and its si_code, the fault address, the instruction
// pointer, the kernel thread id, the general registers of the signal context, up to 64 KiB
// of the failing thread's stack from its stack pointer up, and a copy of /proc/self/maps
// (so the addresses can be mapped to modules and symbolised with gdb or addr2line).
// Only async-signal-safe calls are used (write, lseek, open, read, close, syscall); no
// heap, no locks, no standard streams.
//
// LIMITATIONS: no other threads, no handle data, no memory scan; the registers are those of
// x86-64 (other architectures record none and an instruction pointer of 0). The stack is
// copied straight from memory with write, which fails instead of faulting on an unmapped
// page: the copy stops at the first page that cannot be read.
//
// File layout (little-endian, as the machine writes it):
//   offset 0   8 bytes   magic "VORNDMP1"
//   offset 8   u32       format version (1)
//   offset 12  i32       signal number (0 when there was none: a terminate handler)
//   offset 16  i32       si_code
//   offset 20  u32       number of registers that follow the fixed part
//   offset 24  u64       fault address (si_addr)
//   offset 32  u64       instruction pointer
//   offset 40  u64       stack pointer (address of the first stack byte copied)
//   offset 48  u64       kernel thread id
//   offset 56  u64       number of stack bytes copied
//   offset 64  u64 x n   the general registers, in the order of <sys/ucontext.h> gregs
//   then the stack bytes, then the text of /proc/self/maps up to the end of the file.

#include <csignal>
#include <cstdint>

namespace vorn::minidump
{

inline constexpr char kMagic[8] = {'V', 'O', 'R', 'N', 'D', 'M', 'P', '1'};
inline constexpr uint32_t kFormatVersion = 1;
inline constexpr uint64_t kMaxStackBytes = 64 * 1024;

// The instruction pointer of a signal context (the void* a SA_SIGINFO handler receives),
// 0 when there is none.
uintptr_t instructionPointer(const void* signalContext);

// Writes the record into an open file. info and signalContext may be null (a report that
// did not come from a signal). Returns true when every part was written.
bool writeMiniDump(int fd, int signo, const siginfo_t* info, const void* signalContext);

} // namespace vorn::minidump
