#pragma once

// Opening a file in a folder that a user or another process can change.
//
// Stands in for what CreateFileW with OPEN_EXISTING gives a Windows reader for free: there, a
// named pipe or a device never takes the place of a file in a user's folder, so opening one
// never waits. Here a FIFO, a device, a directory or a socket can stand under any name, and a
// plain open() of a FIFO blocks until a writer comes.
//
// Keeps: every path is opened without blocking, checked on the open descriptor (no window
// between the check and the open), and kept only when it is a regular file; the descriptor is
// then blocking again, so reads behave as usual. Whole-file reads stop at a byte bound the caller
// gives, before anything past it is allocated, and an allocation failure is a failure, not an
// exception.
//
// LIMITATIONS: nothing is logged here: callers name their operation and the path in their own
// line, with the reason these functions give. Links are followed (a settings file may be a link
// the user made); a link loop fails as the open does.

#include <cstddef>
#include <cstdio>
#include <string>

namespace vorn::platform
{

// A descriptor open for reading on the regular file `path` (O_CLOEXEC), or -1 with the reason in
// *why ("a FIFO, not a regular file", or the system's text for the failed open).
int openRegularFile(const std::string& path, std::string* why = nullptr);

// The same for other open flags (O_RDWR, O_CREAT, O_TRUNC...; O_NONBLOCK, O_NOCTTY and O_CLOEXEC are
// added): -1 with the reason when the path is not a regular file, errno then EISDIR for a
// directory and EINVAL for any other kind, so a FIFO never blocks and a device is never written.
int openRegularFileWith(const std::string& path, int flags, unsigned int mode, std::string* why = nullptr);

// The same as a stdio stream opened "rb", or nullptr with the reason.
std::FILE* openRegularFileStream(const std::string& path, std::string* why = nullptr);

// True when `path` names a regular file now (links followed), without opening it: for callers
// that must hand the path on (dlopen). False with the reason otherwise.
bool isRegularFile(const std::string& path, std::string* why = nullptr);

// Reads the whole regular file into *out, in blocks. False with the reason when the file is not a
// regular file, cannot be read, holds more than maxBytes, or its bytes cannot be allocated; *out
// is then empty.
bool readRegularFile(const std::string& path, std::string* out, std::size_t maxBytes,
                     std::string* why = nullptr);

} // namespace vorn::platform
