/*
 * Replaces files by writing a randomly named temporary in the target's own folder and renaming it
 * over the target, so a reader finds the old content or the new. A FileReplacement goes through
 * begin, any number of writes or resizes, then commit; whatever ends earlier is abandoned and its
 * temporary removed. The writer's flock on the temporary links this to
 * removeAbandonedReplacements, which deletes only temporaries whose lock it can take. The
 * openFolderBeneath functions supply folder descriptors, walking down one name at a time.
 * FileReplacement and the content functions return 0 or an errno value; the folder functions
 * return -1 and set errno.
 */
#include "platform/replacefile/ReplaceFile.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::platform
{

int replaceFileContent(const std::string& path, std::string_view content, mode_t mode)
{
    // "a/b/c" splits into folder "a/b" and name "c", "/c" into "/" and "c", and a bare "c" into
    // "." and "c". A path that ends in "/" leaves an empty name, which begin refuses with EINVAL.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    int dir;
    do
        dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (dir < 0 && errno == EINTR);
    if (dir < 0)
        return errno;
    FileReplacement replacement;
    int error = replacement.begin(dir, name);
    if (error == 0)
        error = replacement.write(content.data(), content.size());
    // Each way out of these steps leaves the replacement without a folder, so its destructor,
    // which runs after dir is closed, does not touch that descriptor.
    if (error == 0)
        error = replacement.commit(true, static_cast<int>(mode));
    ::close(dir);
    return error;
}

namespace
{

bool replaceFileIsPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

int replaceFileOpenFolderAt(int parent, const std::string& name, bool create)
{
    // The first pass may find nothing and create the folder, the second opens it. EEXIST from
    // mkdirat means another process created it in between, which serves as well.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        int fd;
        do
            fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0 || errno != ENOENT || !create)
            return fd;
        if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST)
            return -1;
    }
    return -1;
}

constexpr char replaceFilePrefix[] = ".new-";
constexpr char replaceFileSuffix[] = ".tmp";
constexpr size_t replaceFileRandomDigits = 12;

// The writer holds its temporary's lock until the rename or its end, a kill included: a sweep
// that can take the lock knows the writer is gone. True when the lock is held on the file that
// still has the name (a sweep may have removed it in between).
bool replaceFileHoldTemporary(int folder, const char* temporary, int fd)
{
    // Only a lock held by someone else counts as lost. Where flock fails for another reason the
    // write goes on without it, and the sweep, which needs the lock, leaves such a file alone.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return false;
    struct stat held
    {
    };
    struct stat named
    {
    };
    return ::fstat(fd, &held) == 0 && ::fstatat(folder, temporary, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_ino == named.st_ino && held.st_dev == named.st_dev;
}

// Must agree with the name begin prints: 5 characters of prefix, 12 lower-case hex digits and 4 of
// suffix, 21 in all, as in ".new-00ff3a9b1c7e.tmp". Anything else is taken for a user's file and
// kept.
bool replaceFileIsTemporaryName(const char* name)
{
    const size_t length = std::strlen(name);
    const size_t prefix = sizeof replaceFilePrefix - 1;
    const size_t suffix = sizeof replaceFileSuffix - 1;
    if (length != prefix + replaceFileRandomDigits + suffix ||
        std::strncmp(name, replaceFilePrefix, prefix) != 0 ||
        std::strcmp(name + length - suffix, replaceFileSuffix) != 0)
        return false;
    for (size_t i = prefix; i < prefix + replaceFileRandomDigits; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i])) ||
            std::isupper(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

void replaceFileSweep(int folder, int depthLeft, size_t* entriesLeft, size_t* removed)
{
    // closedir closes the descriptor it was given, so the listing gets a duplicate and the
    // caller's folder stays open.
    const int listing = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (entries == nullptr)
    {
        if (listing >= 0)
            ::close(listing);
        return;
    }
    while (*entriesLeft > 0)
    {
        const dirent* entry = ::readdir(entries);
        if (entry == nullptr)
            break;
        // One budget is shared by the whole recursion, and "." and ".." count too: an empty folder
        // uses up two entries.
        --*entriesLeft;
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        if (replaceFileIsTemporaryName(name))
        {
            // O_NONBLOCK keeps a FIFO with a matching name from stalling the sweep; the S_ISREG
            // test then passes it over.
            const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            struct stat info
            {
            };
            // Removed only while its lock is ours: no live writer holds it.
            if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlinkat(folder, name, 0) == 0)
                ++*removed;
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        // Some file systems report DT_UNKNOWN for everything, so such entries are tried and
        // O_DIRECTORY decides. A depth of 0 sweeps the folder alone, 1 its direct subfolders too.
        if (depthLeft <= 0 || (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN))
            continue;
        const int child = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0)
        {
            replaceFileSweep(child, depthLeft - 1, entriesLeft, removed);
            ::close(child);
        }
    }
    ::closedir(entries);
}

} // namespace

size_t removeAbandonedReplacements(int folder, int maxDepth, size_t maxEntries)
{
    size_t removed = 0;
    if (folder >= 0)
        replaceFileSweep(folder, maxDepth, &maxEntries, &removed);
    return removed;
}

int openFolderBeneath(const std::string& root, std::string_view relative, bool create)
{
    int folder;
    do
        folder = ::open(root.empty() ? "." : root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (folder < 0 && errno == EINTR);
    if (folder < 0)
        return -1;
    // Links in root itself are followed; below it each name is opened with O_NOFOLLOW.
    const int beneath = openFolderBeneathAt(folder, relative, create);
    const int error = errno;
    ::close(folder);
    errno = error;
    return beneath;
}

int openFolderBeneathAt(int root, std::string_view relative, bool create)
{
    // The walk closes each level as it leaves it, so it starts on a duplicate and the caller keeps
    // root. An empty relative path returns that duplicate.
    int folder = ::fcntl(root, F_DUPFD_CLOEXEC, 0);
    if (folder < 0)
        return -1;
    size_t start = 0;
    while (start < relative.size())
    {
        size_t end = relative.find('/', start);
        if (end == std::string_view::npos)
            end = relative.size();
        const std::string part(relative.substr(start, end - start));
        start = end + 1;
        // Empty parts are skipped, so "/a//./b" opens "a" and then "b" beneath root, not an
        // absolute path.
        if (part.empty() || part == ".")
            continue;
        if (part == ".." || part.find('\0') != std::string::npos)
        {
            ::close(folder);
            errno = EINVAL;
            return -1;
        }
        const int next = replaceFileOpenFolderAt(folder, part, create);
        const int error = errno;
        ::close(folder);
        if (next < 0)
        {
            errno = error;
            return -1;
        }
        folder = next;
    }
    return folder;
}

FileReplacement::~FileReplacement()
{
    abandon();
}

// The folder descriptor is borrowed, not duplicated: it must stay open until commit or abandon.
// Work still pending from an earlier begin is dropped first.
int FileReplacement::begin(int folder, const std::string& name)
{
    abandon();
    if (folder < 0 || !replaceFileIsPlainName(name))
        return EINVAL;
    if (name.size() > NAME_MAX)
        return ENAMETOOLONG;
    for (int attempt = 0; attempt < 64; ++attempt)
    {
        unsigned char random[6] = {};
        if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random))
        {
            // getrandom may have nothing to give yet, and GRND_NONBLOCK makes it fail rather than
            // wait. The attempt number then changes the name on each retry; O_EXCL, not
            // randomness, is what prevents two writers sharing a file.
            const unsigned long mixed = static_cast<unsigned long>(::getpid()) * 2654435761UL + attempt;
            for (size_t i = 0; i < sizeof random; ++i)
                random[i] = static_cast<unsigned char>(mixed >> (8 * i));
        }
        char temporary[32];
        std::snprintf(temporary, sizeof temporary, ".new-%02x%02x%02x%02x%02x%02x.tmp", random[0], random[1],
                      random[2], random[3], random[4], random[5]);
        int fd;
        do
            fd = ::openat(folder, temporary, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0 && !replaceFileHoldTemporary(folder, temporary, fd))
        {
            // A start's sweep took it between the create and the lock: another name.
            ::close(fd);
            continue;
        }
        if (fd >= 0)
        {
            _folder = folder;
            _fd = fd;
            _name = name;
            _temporary = temporary;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

// Appends after the previous write, and a short write continues with the rest. After an error the
// temporary is gone, so a later write or commit returns EBADF.
int FileReplacement::write(const void* data, size_t size)
{
    if (_fd < 0)
        return EBADF;
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t wrote = ::write(_fd, bytes, size);
        if (wrote < 0)
        {
            if (errno == EINTR)
                continue;
            const int error = errno;
            abandon();
            return error;
        }
        bytes += wrote;
        size -= static_cast<size_t>(wrote);
    }
    return 0;
}

int FileReplacement::resize(off_t size)
{
    if (_fd < 0)
        return EBADF;
    // ftruncate does not move the write position, so the next write continues where the last one
    // ended. Added bytes read as zeros.
    if (::ftruncate(_fd, size) != 0)
    {
        const int error = errno;
        abandon();
        return error;
    }
    return 0;
}

int FileReplacement::commit(bool sync, int mode)
{
    if (_fd < 0)
        return EBADF;
    int error = 0;
    // fchmod is not subject to the umask, so the mode is set exactly; a negative one keeps what
    // the create gave.
    if (mode >= 0 && ::fchmod(_fd, static_cast<mode_t>(mode)) != 0)
        error = errno;
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete content.
    if (error == 0 && sync && ::fsync(_fd) != 0)
        error = errno;
    // The temporary stays locked until it has its name, through a second descriptor of the
    // same open file: another client's start removes every temporary whose lock it can take,
    // and would take this one between the close and the rename.
    const int held = ::fcntl(_fd, F_DUPFD_CLOEXEC, 0);
    // Closed before the rename so that a write error reported only by close still leaves the old
    // file in place.
    if (::close(_fd) != 0 && error == 0)
        error = errno;
    _fd = -1;
    if (error == 0 && ::renameat(_folder, _temporary.c_str(), _folder, _name.c_str()) != 0)
        error = errno;
    if (error != 0)
        ::unlinkat(_folder, _temporary.c_str(), 0);
    if (held >= 0)
        ::close(held);
    if (error != 0)
    {
        // With no folder set, abandon has nothing left to unlink when the destructor runs.
        _folder = -1;
        return error;
    }
    _folder = -1;
    _temporary.clear();
    return 0;
}

// Harmless to repeat, and does nothing after commit, since both leave _fd and _folder at -1.
void FileReplacement::abandon()
{
    if (_fd >= 0)
    {
        ::close(_fd);
        _fd = -1;
    }
    if (_folder >= 0 && !_temporary.empty())
        ::unlinkat(_folder, _temporary.c_str(), 0);
    _folder = -1;
    _temporary.clear();
}

int replaceFileContentAt(int folder, const std::string& name, std::string_view content, bool sync)
{
    FileReplacement replacement;
    int error = replacement.begin(folder, name);
    if (error == 0)
        error = replacement.write(content.data(), content.size());
    if (error == 0)
        error = replacement.commit(sync);
    return error;
}

} // namespace vorn::platform
