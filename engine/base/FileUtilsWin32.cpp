/*
 * Answers file queries and changes files through POSIX calls, while search and path-cache work
 * stays in the base class. Queries go through one stat helper; the operations that change files
 * convert the path themselves with toNativePath, which refuses a path holding NUL before any
 * system call sees it. The search hooks only rewrite separators and pass the work on. The
 * executable's folder serves as resource root and, until a writable path is set, as the writable
 * folder too. Failures come back as false, -1 or an empty string.
 */
#include "engine/base/FileUtilsWin32.h"

#include "engine/base/Log.h"
#include "engine/base/StringUtils.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace ax
{

namespace
{

std::string win32ForwardSlashes(std::string_view path)
{
    std::string result(path);
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

// Cuts the program's own path after its last slash, so "/opt/game/app" gives "/opt/game/". The
// slash is kept because folder paths end with one. Empty when the link cannot be read.
std::string win32ExecutableFolder()
{
    std::vector<char> name(4096, '\0');
    // readlink writes no terminating zero, so only the returned length says where the path ends.
    ssize_t length = ::readlink("/proc/self/exe", name.data(), name.size() - 1);
    if (length <= 0)
        return {};
    std::string path(name.data(), static_cast<size_t>(length));
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return path.substr(0, slash + 1);
}

const std::string& win32CachedExecutableFolder()
{
    // Worked out on the first call and kept for the whole run, an empty result included.
    static const std::string folder = win32ExecutableFolder();
    return folder;
}

// False covers an empty path, a refused one and a failed stat alike; read info only after true.
// stat follows links, so a link to a file counts as that file.
bool win32Stat(std::string_view path, struct stat& info)
{
    std::string native;
    return !path.empty() && FileUtils::toNativePath(path, native) && ::stat(native.c_str(), &info) == 0;
}

} // namespace

FileUtilsWin32::FileUtilsWin32() = default;

bool FileUtilsWin32::init()
{
    // Set before the base initialisation runs, so the root is already in place there.
    _defaultResRootPath = win32CachedExecutableFolder();
    return FileUtils::init();
}

std::string FileUtilsWin32::getWritablePath() const
{
    return getNativeWritableAbsolutePath();
}

std::string FileUtilsWin32::getNativeWritableAbsolutePath() const
{
    if (!_writablePath.empty())
        return _writablePath;
    return win32ExecutableFolder();
}

std::string FileUtilsWin32::locateInSearchPath(std::string_view filename, std::string_view searchPath) const
{
    // The converted strings are temporaries that live until the base call returns, so the views
    // passed on stay valid.
    return FileUtils::locateInSearchPath(win32ForwardSlashes(filename), win32ForwardSlashes(searchPath));
}

std::string FileUtilsWin32::existingFileInDirectory(std::string_view dirPath, std::string_view filename) const
{
    return FileUtils::existingFileInDirectory(win32ForwardSlashes(dirPath), win32ForwardSlashes(filename));
}

bool FileUtilsWin32::isFileExistInternal(std::string_view filePath) const
{
    struct stat info;
    // A FIFO or a device is no file to read: counting one would send a reader into a
    // blocking open.
    return win32Stat(filePath, info) && S_ISREG(info.st_mode);
}

bool FileUtilsWin32::isDirectoryExistInternal(std::string_view dirPath) const
{
    struct stat info;
    return win32Stat(dirPath, info) && S_ISDIR(info.st_mode);
}

int64_t FileUtilsWin32::getFileSize(std::string_view filepath) const
{
    struct stat info;
    // -1 keeps a missing file or a folder apart from an empty file, whose size is 0.
    if (!win32Stat(filepath, info) || S_ISDIR(info.st_mode))
        return -1;
    return static_cast<int64_t>(info.st_size);
}

// Makes the missing folders from the top down: "a/b/c" tries "a", then "a/b", then "a/b/c".
// Folders made before a failure stay.
bool FileUtilsWin32::createDirectories(std::string_view dirPath) const
{
    if (isDirectoryExist(dirPath))
        return true;
    std::string native;
    if (dirPath.empty() || !toNativePath(dirPath, native))
        return false;
    struct stat info;
    if (::stat(native.c_str(), &info) == 0)
        return true;

    auto makeFolder = [&](const std::string& prefix)
    {
        struct stat existing;
        if (::stat(prefix.c_str(), &existing) == 0)
            return S_ISDIR(existing.st_mode);
        // EEXIST counts as success because another thread or process may create the folder between
        // the stat and this call.
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
        {
            AXLOGE("{}Fail create directory {} !Error code is 0x{:x}\n", dirPath,
                   static_cast<unsigned>(errno));
            return false;
        }
        return true;
    };
    size_t componentStart = 0;
    for (size_t i = 0; i < native.size(); ++i)
    {
        if (native[i] != '/')
            continue;
        // A leading or doubled slash gives an empty component, which is skipped: "/a//b" makes
        // "/a" here and "/a/b" after the loop.
        if (i > componentStart && !makeFolder(native.substr(0, i)))
            return false;
        componentStart = i + 1;
    }
    if (componentStart < native.size() && !makeFolder(native))
        return false;
    return true;
}

bool FileUtilsWin32::removeDirectory(std::string_view dirPath) const
{
    // An empty path would turn into "/" and take the whole file system with it.
    std::string native;
    if (dirPath.empty() || !toNativePath(dirPath, native))
        return false;
    std::string path(dirPath);
    if (path.back() != '/' && path.back() != '\\')
    {
        path.push_back('/');
        native.push_back('/');
    }
    // With a trailing slash lstat would look at the link's target, so "save/link/" is tested as
    // "save/link". For the root nothing remains, and the link test is skipped.
    std::string self = native.substr(0, native.find_last_not_of('/') + 1);
    struct stat info;
    if (!self.empty() && ::lstat(self.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
        return ::unlink(self.c_str()) == 0;

    std::vector<std::string> names;
    // All names are collected and the handle closed first, so nothing is deleted under a running
    // readdir and the recursion holds no open folders. If opendir fails, the final rmdir decides
    // the result.
    if (DIR* dir = ::opendir(native.c_str()))
    {
        while (dirent* entry = ::readdir(dir))
        {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        }
        ::closedir(dir);
    }

    bool failed = false;
    for (const auto& name : names)
    {
        if (failed)
            break;
        std::string entry = native + name;
        struct stat kind;
        // lstat sends a link to a folder to the unlink branch. An entry that has already vanished
        // (ENOENT) is no failure.
        if (::lstat(entry.c_str(), &kind) == 0 && S_ISDIR(kind.st_mode))
        {
            if (!removeDirectory(path + name + '/'))
                failed = true;
        }
        else if (::unlink(entry.c_str()) != 0 && errno != ENOENT)
        {
            failed = true;
        }
    }
    if (failed)
        return false;
    return ::rmdir(native.c_str()) == 0;
}

bool FileUtilsWin32::removeFile(std::string_view filepath) const
{
    std::string native;
    // Logged when the path is refused before reaching the system.
    int error = EINVAL;
    if (!filepath.empty() && toNativePath(filepath, native))
    {
        if (::unlink(native.c_str()) == 0)
            return true;
        // Saved at once, since logging may overwrite errno.
        error = errno;
    }
    AXLOGE("{}Fail remove file {} !Error code is 0x{:x}\n", filepath, static_cast<unsigned>(error));
    return false;
}

bool FileUtilsWin32::renameFile(std::string_view oldfullpath, std::string_view newfullpath) const
{
    // rename(2) replaces an existing target atomically, so a failed move never costs the target.
    std::string oldNative;
    std::string newNative;
    int error = EINVAL;
    if (!oldfullpath.empty() && !newfullpath.empty() && toNativePath(oldfullpath, oldNative) &&
        toNativePath(newfullpath, newNative))
    {
        if (::rename(oldNative.c_str(), newNative.c_str()) == 0)
            return true;
        error = errno;
    }
    AXLOGE("{}Fail to rename file {} to {} !Error code is 0x{:x}\n", oldfullpath, newfullpath,
           static_cast<unsigned>(error));
    return false;
}

bool FileUtilsWin32::renameFile(std::string_view path, std::string_view oldname, std::string_view name) const
{
    // The parts are joined without a separator, so path must end with one: "save/" and "a.txt"
    // give "save/a.txt".
    std::string oldPath(path);
    oldPath.append(oldname);
    std::string newPath(path);
    newPath.append(name);
    return renameFile(win32ForwardSlashes(oldPath), win32ForwardSlashes(newPath));
}

// ---- text conversion ----

std::u16string toWide(const char* text, int length, unsigned int)
{
    std::u16string result;
    if (text == nullptr)
        return result;
    // A given length is taken as it is, so text with embedded zeros converts whole; a negative one
    // stops at the first zero.
    size_t size = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    if (!StringUtils::UTF8ToUTF16(std::string_view(text, size), result))
        result.clear();
    return result;
}

std::string toNarrow(const char16_t* text, int length, unsigned int)
{
    std::string result;
    if (text == nullptr)
        return result;
    size_t size = length < 0 ? std::char_traits<char16_t>::length(text) : static_cast<size_t>(length);
    if (!StringUtils::UTF16ToUTF8(std::u16string_view(text, size), result))
        result.clear();
    return result;
}

std::string utf8ToAnsi(std::string_view text)
{
    return std::string(text);
}

} // namespace ax
