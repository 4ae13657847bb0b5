/*
 * Reads, writes and resizes one file through its descriptor, either in place or as a save that
 * replaces the old file. open and openReplacing first close what was held, then set _handle and
 * _operations; later reads, writes and seeks go through that table, and a null _operations means
 * the stream is closed. During a save the descriptor belongs to _replacement, so commit and close
 * clear _operations to keep the ordinary close away from it.
 */
#include "engine/base/FileStream.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "platform/regularfile/RegularFile.h"
#include "platform/replacefile/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace ax
{

// The calls a stream makes on its descriptor. On failure read, write and seek return -1 with errno
// set, size returns 0, and resize returns the error number itself.
struct FileStream::Operations
{
    int64_t (*read)(int fd, void* buffer, unsigned int size);
    int64_t (*write)(int fd, const void* buffer, unsigned int size, bool append);
    int64_t (*seek)(int fd, int64_t offset, int origin);
    int (*close)(int fd);
    int64_t (*size)(int fd);
    int (*resize)(int fd, int64_t size);
};

namespace
{

// A read of a regular file may return short (the kernel caps one call near 2 GiB), so the
// call is repeated until the count is reached or the file ends.
int64_t posixStreamRead(int fd, void* buffer, unsigned int size)
{
    auto* out = static_cast<char*>(buffer);
    uint64_t done = 0;
    while (done < size)
    {
        // Asks only for what is left: if 60 of 100 bytes arrive, the next call requests 40 and
        // stores them at offset 60.
        ssize_t n = ::read(fd, out + done, size - done);
        if (n < 0)
        {
            // A signal interrupted the call before it moved any bytes, which is no failure, so the
            // call is repeated.
            if (errno == EINTR)
                continue;
            errno = EACCES;
            return -1;
        }
        // End of file: the count so far is returned, so a short or zero result is not an error.
        if (n == 0)
            break;
        done += static_cast<uint64_t>(n);
    }
    return static_cast<int64_t>(done);
}

int64_t posixStreamWrite(int fd, const void* buffer, unsigned int size, bool append)
{
    // The descriptor is opened without O_APPEND, so each write moves to the end itself, wherever a
    // read or seek left the position.
    if (append && ::lseek(fd, 0, SEEK_END) < 0)
    {
        errno = EACCES;
        return -1;
    }
    const auto* in = static_cast<const char*>(buffer);
    uint64_t done = 0;
    while (done < size)
    {
        ssize_t n = ::write(fd, in + done, size - done);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            errno = EACCES;
            return -1;
        }
        done += static_cast<uint64_t>(n);
    }
    return static_cast<int64_t>(done);
}

int64_t posixStreamSeek(int fd, int64_t offset, int origin)
{
    // An unknown origin becomes -1, which skips lseek and ends in the same EINVAL as a failed
    // seek.
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
    off_t position = whence < 0 ? -1 : ::lseek(fd, static_cast<off_t>(offset), whence);
    if (position < 0)
    {
        errno = EINVAL;
        return -1;
    }
    return static_cast<int64_t>(position);
}

int posixStreamClose(int fd)
{
    ::close(fd);
    return 0;
}

int64_t posixStreamSize(int fd)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return 0;
    return static_cast<int64_t>(info.st_size);
}

int posixStreamResize(int fd, int64_t size)
{
    off_t position = ::lseek(fd, 0, SEEK_CUR);
    off_t end = ::lseek(fd, 0, SEEK_END);
    if (position < 0 || end < 0 || size < 0)
    {
        if (end >= 0 && position >= 0)
            ::lseek(fd, position, SEEK_SET);
        return EINVAL;
    }
    int result = 0;
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0)
        result = EACCES;
    // The probe for the end moved the position, so it is put back. After shrinking to 40 bytes, a
    // position of 100 becomes 40 and one of 10 stays; if ftruncate failed, the old position
    // returns unchanged.
    off_t restored = position > size && result == 0 ? static_cast<off_t>(size) : position;
    ::lseek(fd, restored, SEEK_SET);
    return result;
}

const FileStream::Operations posixFileOperations = {
    posixStreamRead, posixStreamWrite, posixStreamSeek, posixStreamClose, posixStreamSize, posixStreamResize,
};

} // namespace

FileStream::FileStream() = default;

// The source is left without operations, handle or folder, so its destructor closes nothing and
// each descriptor keeps a single owner.
FileStream::FileStream(FileStream&& other) noexcept
    : _handle(std::exchange(other._handle, -1)), _append(std::exchange(other._append, false)),
      _operations(std::exchange(other._operations, nullptr)), _replacement(std::move(other._replacement)),
      _replacementFolder(std::exchange(other._replacementFolder, -1)),
      _replacementPath(std::move(other._replacementPath))
{
}

FileStream& FileStream::operator=(FileStream&& other) noexcept
{
    // Without this test, moving a stream onto itself would close its own file.
    if (this != &other)
    {
        // Releases the target's own file before its members are overwritten; a save it had not
        // committed is abandoned.
        close();
        _handle = std::exchange(other._handle, -1);
        _append = std::exchange(other._append, false);
        _operations = std::exchange(other._operations, nullptr);
        _replacement = std::move(other._replacement);
        _replacementFolder = std::exchange(other._replacementFolder, -1);
        _replacementPath = std::move(other._replacementPath);
    }
    return *this;
}

FileStream::~FileStream()
{
    close();
}

bool FileStream::open(std::string_view path, Mode mode)
{
    // Reopening must not leak the file held before.
    close();
    // A NUL inside the name would silently open a different, shorter path.
    if (path.empty() || path.find('\0') != std::string_view::npos)
        return false;
    std::string native(path);
    for (char& c : native)
    {
        if (c == '\\')
            c = '/';
    }

    // Every write mode refuses a link at the name: its target may be any file of the user's,
    // outside the folder the name is in (a dangling one would make that file).
    int flags = 0;
    // Append and ReadWrite share the default case's flags; only _append, set below, tells them
    // apart.
    switch (static_cast<int>(mode) & 3)
    {
    case 0:
        flags = O_RDONLY;
        break;
    case 1:
        flags = O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW;
        break;
    default:
        flags = O_RDWR | O_CREAT | O_NOFOLLOW;
        break;
    }
    // Only a regular file is a file here: a FIFO put in a file's place would block the open
    // (or the first read) for good, a device would be read or written as if it were one.
    std::string why;
    const int fd = vorn::platform::openRegularFileWith(native, flags, 0666, &why);
    if (fd < 0)
    {
        // Saved before logging, which may change errno, and put back for the caller.
        const int error = errno;
        if (error == EINVAL)
            AXLOGW("{}FileStream: can't open \"{}\": {}\n", native, why);
        else if (error == ELOOP && (flags & O_NOFOLLOW) != 0)
            AXLOGW("{}FileStream: can't write \"{}\": it is a link, which a write never follows\n", native);
        errno = error;
        return false;
    }
    _handle = fd;
    _append = (static_cast<int>(mode) & 3) == 2;
    _operations = &posixFileOperations;
    return true;
}

// Collects the folder and the replacement in locals and stores them in the members only once each
// step has succeeded, so a failure leaves the stream closed. error carries the first failure, and
// later steps run only while it is 0.
bool FileStream::openReplacing(std::string_view path)
{
    close();
    const auto [native, folder, name] = FileUtils::splitSavePath(path);
    int error = native.find('\0') != std::string::npos || name.empty() ? EINVAL : 0;
    const int dir = error != 0 ? -1 : FileUtils::openSaveFolder(folder, false);
    if (error == 0 && dir < 0)
        error = errno;
    auto replacement = std::make_unique<vorn::platform::FileReplacement>();
    if (error == 0)
        error = replacement->begin(dir, name);
    if (error != 0)
    {
        if (dir >= 0)
            ::close(dir);
        AXLOGW("{}FileStream: can't save \"{}\": {}\n", native, std::strerror(error));
        return false;
    }
    _replacementFolder = dir;
    _replacementPath = native;
    // Borrowed from the replacement, which is why close must not close it through _operations.
    _handle = replacement->descriptor();
    _replacement = std::move(replacement);
    _append = false;
    _operations = &posixFileOperations;
    return true;
}

bool FileStream::commit()
{
    if (!_replacement)
    {
        AXLOGW("FileStream: commit without a save in progress\n");
        return false;
    }
    const int error = _replacement->commit(false);
    _replacement.reset();
    // Cleared before close, which then releases only the folder. With _operations still set, close
    // would act on a descriptor number the stream no longer holds and that may already belong to
    // another file.
    _operations = nullptr;
    _handle = -1;
    close();
    // close leaves _replacementPath alone, so the message can still name the file.
    if (error != 0)
        AXLOGW("{}FileStream: can't save \"{}\": {}; the file keeps what it held\n", _replacementPath,
               std::strerror(error));
    return error == 0;
}

int FileStream::close()
{
    if (_replacement)
    {
        // Not committed: the new file goes, the old one stays.
        _replacement->abandon();
        _replacement.reset();
        _operations = nullptr;
    }
    // The exchange clears the member as it closes, so a repeated close cannot close the same
    // number twice.
    if (_replacementFolder >= 0)
        ::close(std::exchange(_replacementFolder, -1));
    if (_operations != nullptr)
    {
        _operations->close(_handle);
        _operations = nullptr;
    }
    _handle = -1;
    _append = false;
    return 0;
}

int64_t FileStream::seek(int64_t offset, int origin)
{
    if (_operations == nullptr)
    {
        errno = EINVAL;
        return -1;
    }
    return _operations->seek(_handle, offset, origin);
}

int64_t FileStream::read(void* buffer, unsigned int size)
{
    // A null buffer is accepted only for a size of 0.
    if (_operations == nullptr || (buffer == nullptr && size != 0))
    {
        errno = EACCES;
        return -1;
    }
    return _operations->read(_handle, buffer, size);
}

int64_t FileStream::write(const void* buffer, unsigned int size)
{
    if (_operations == nullptr || (buffer == nullptr && size != 0))
    {
        errno = EACCES;
        return -1;
    }
    return _operations->write(_handle, buffer, size, _append);
}

int64_t FileStream::tell()
{
    // Moving by 0 from the current position returns it unchanged, or -1 when the stream is closed.
    return seek(0, 1);
}

int64_t FileStream::length()
{
    return _operations == nullptr ? 0 : _operations->size(_handle);
}

bool FileStream::truncate(int64_t size)
{
    if (_operations == nullptr)
        return false;
    // resize reports 0 for success and an error number otherwise; that number is not passed on.
    return _operations->resize(_handle, size) == 0;
}

bool FileStream::isOpen() const
{
    return _operations != nullptr;
}

int FileStream::nativeHandle() const
{
    return _operations != nullptr ? _handle : -1;
}

} // namespace ax
