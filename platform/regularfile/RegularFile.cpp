/*
 * Opens paths that may name anything and hands back only regular files, as a descriptor, a stdio
 * stream or the whole content. openRegularFileWith does the real work; the other openers and the
 * whole-file read go through it, so its check on the open descriptor covers them too, while
 * isRegularFile asks by name alone. Failure comes back as -1, nullptr or false, with the reason
 * put into the caller's optional string. No state is kept between calls, and a returned descriptor
 * or stream is the caller's to close.
 */
#include "platform/regularfile/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::platform
{

namespace
{

// Called only with modes that failed S_ISREG, so the last return covers whatever has no name of
// its own here.
const char* regularFileKindName(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a plain file";
}

void regularFileSetWhy(std::string* why, std::string text)
{
    if (why)
        *why = std::move(text);
}

std::string regularFileKindWhy(mode_t mode)
{
    return std::string(regularFileKindName(mode)) + ", not a regular file";
}

} // namespace

int openRegularFile(const std::string& path, std::string* why)
{
    return openRegularFileWith(path, O_RDONLY, 0, why);
}

int openRegularFileWith(const std::string& path, int flags, unsigned int mode, std::string* why)
{
    // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer, a tape or terminal
    // device does not wait for its carrier. O_NOCTTY: a terminal never becomes ours.
    int fd;
    do
        fd = ::open(path.c_str(), (flags & ~O_TRUNC) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                    static_cast<mode_t>(mode));
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        regularFileSetWhy(why, std::strerror(errno));
        return -1;
    }
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0)
    {
        // close may change errno, so the value is saved first and put back for the caller.
        const int error = errno;
        regularFileSetWhy(why, std::strerror(error));
        ::close(fd);
        errno = error;
        return -1;
    }
    if (!S_ISREG(info.st_mode))
    {
        regularFileSetWhy(why, regularFileKindWhy(info.st_mode));
        ::close(fd);
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    // Cut only once it is known to be a regular file: the open's own O_TRUNC would cut
    // whatever stood at the name first.
    if ((flags & O_TRUNC) != 0 && ::ftruncate(fd, 0) != 0)
    {
        const int error = errno;
        regularFileSetWhy(why, std::strerror(error));
        ::close(fd);
        errno = error;
        return -1;
    }
    // O_NONBLOCK was needed only for the open, so it is cleared here, even when the caller's own
    // flags asked for it.
    const int current = ::fcntl(fd, F_GETFL);
    if (current >= 0)
        ::fcntl(fd, F_SETFL, current & ~O_NONBLOCK);
    return fd;
}

std::FILE* openRegularFileStream(const std::string& path, std::string* why)
{
    const int fd = openRegularFile(path, why);
    if (fd < 0)
        return nullptr;
    // On success the stream owns the descriptor and fclose closes it; on failure it is still ours
    // to close.
    std::FILE* stream = ::fdopen(fd, "rb");
    if (!stream)
    {
        regularFileSetWhy(why, std::strerror(errno));
        ::close(fd);
    }
    return stream;
}

bool isRegularFile(const std::string& path, std::string* why)
{
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0)
    {
        regularFileSetWhy(why, std::strerror(errno));
        return false;
    }
    if (!S_ISREG(info.st_mode))
    {
        regularFileSetWhy(why, regularFileKindWhy(info.st_mode));
        return false;
    }
    return true;
}

bool readRegularFile(const std::string& path, std::string* out, std::size_t maxBytes, std::string* why)
{
    out->clear();
    const int fd = openRegularFile(path, why);
    if (fd < 0)
        return false;
    bool ok = true;
    try
    {
        struct stat info
        {
        };
        // A size of 0 is not taken as an empty file: files under /proc report 0 yet have content,
        // so the loop below reads until end of file in either case.
        if (::fstat(fd, &info) == 0 && info.st_size > 0)
        {
            const auto announced = static_cast<unsigned long long>(info.st_size);
            if (announced > maxBytes)
            {
                regularFileSetWhy(why, "holds " + std::to_string(announced) + " bytes, more than the " +
                                           std::to_string(maxBytes) + " allowed");
                ::close(fd);
                return false;
            }
            out->reserve(static_cast<std::size_t>(announced));
        }
        // The size is a hint only: the file may grow or shrink while it is read.
        char block[64 * 1024];
        for (;;)
        {
            const ssize_t got = ::read(fd, block, sizeof block);
            if (got < 0)
            {
                if (errno == EINTR)
                    continue;
                regularFileSetWhy(why, std::strerror(errno));
                ok = false;
                break;
            }
            if (got == 0)
                break;
            // out never holds more than maxBytes, so the subtraction cannot wrap. With maxBytes
            // 100 and 90 bytes held, a block of 10 is taken and one of 11 is refused.
            if (static_cast<std::size_t>(got) > maxBytes - out->size())
            {
                regularFileSetWhy(why, "holds more than the " + std::to_string(maxBytes) + " bytes allowed");
                ok = false;
                break;
            }
            out->append(block, static_cast<std::size_t>(got));
        }
    }
    catch (const std::bad_alloc&)
    {
        regularFileSetWhy(why, "not enough memory to read it");
        ok = false;
    }
    ::close(fd);
    // The swap gives the memory back as well; clear may keep the capacity reserved for a file that
    // was then refused.
    if (!ok)
        std::string().swap(*out);
    return ok;
}

} // namespace vorn::platform
