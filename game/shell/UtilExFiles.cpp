// UtilEx: paths, settings and file routines.
#include "game/shell/UtilEx.h"

#include "engine/base/Data.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "game/shell/Md5.h"
#include "game/shell/QzSDKBridge.h"
#include "platform/regularfile/RegularFile.h"
#include "platform/replacefile/ReplaceFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Returns an empty string when no FileUtils instance exists; the path getters below then yield
// relative paths such as "cache/".
std::string filesWritablePath()
{
    ax::FileUtils* files = ax::FileUtils::getInstance();
    return files ? files->getWritablePath() : std::string();
}

// Uses lstat, so a link whose target is gone still counts as present. An error other than ENOENT
// counts as present too, which keeps removeFile from reporting success it could not confirm.
bool filesLexists(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

// Copies the bytes of src over name in the open folder through a temporary file beside it, so
// the name holds either the old file or the whole new one.
bool filesCopyReplacing(const std::string& src, int folder, const std::string& name)
{
    FILE* in = vorn::platform::openRegularFileStream(src);
    if (in == nullptr)
        return false;
    vorn::platform::FileReplacement out;
    bool ok = out.begin(folder, name) == 0;
    char buffer[65536];
    size_t got;
    while (ok && (got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        ok = out.write(buffer, got) == 0;
    // fread returns 0 both at the end of the file and on a read error, so ferror tells them apart;
    // without it a cut-off copy would be committed.
    ok = ok && !std::ferror(in);
    struct stat info;
    // Must run before fclose, which invalidates the descriptor. The mode lets the copy keep the
    // permission bits of the source, as a rename would have; if it can't be read, the commit goes
    // ahead without one.
    const bool haveMode = ::fstat(::fileno(in), &info) == 0;
    std::fclose(in);
    if (ok && haveMode)
        ok = out.commit(true, info.st_mode & 07777) == 0;
    else if (ok)
        ok = out.commit(true) == 0;
    return ok;
}

} // namespace

std::string UtilEx::getDataPath()
{
    return filesWritablePath() + "cache/";
}

std::string UtilEx::getExternalPath()
{
    return filesWritablePath();
}

std::string UtilEx::getResMapPath()
{
    return filesWritablePath() + "cache/official/scene/";
}

std::string UtilEx::getAnimResPath(bool dev)
{
    // getStrDevGameId returns an empty string, so the development path comes out as "cache/dev/"
    // beneath the writable folder.
    if (dev)
        return filesWritablePath() + "cache/dev" + getStrDevGameId(true) + "/";
    return filesWritablePath() + "cache/official/";
}

// Keeps only the part after the last '/', so "a/b/x.map" becomes "cache/temp/x.map.tmp" under the
// writable path. Paths that end in the same name therefore share one temporary file.
std::string UtilEx::getTempFile(std::string_view path)
{
    size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return filesWritablePath() + "cache/" + "temp/" + std::string(name) + ".tmp";
}

// Cuts the path at its last separator, with backslashes turned into '/' first. For "a/b//c" the
// cut lands at 3 and the result is "a/b"; a trailing slash is dropped the same way. A path with no
// usable separator, such as "name" or "/name", comes back whole.
std::string UtilEx::getDirectory(std::string_view path)
{
    std::string text(path);
    size_t cut = std::string::npos;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\\')
            text[i] = '/';
        // A slash at index 0 is the root and is no place to cut. In a run of slashes only the
        // first counts, so the result doesn't end in spare ones.
        if (text[i] == '/' && i > 0 && text[i - 1] != '/')
            cut = i;
    }
    if (cut != std::string::npos)
        text.resize(cut);
    return text;
}

// Creates each folder on the path in turn, parents first; one that already exists is no error. An
// empty path makes nothing and returns true.
bool UtilEx::makeDirectory(std::string_view path)
{
    std::string text(path);
    // The loop acts only at slashes, so the added one gets the last component made: "a/b" becomes
    // "a/b/", which makes "a" and then "a/b".
    text.push_back('/');
    for (char& c : text)
        if (c == '\\')
            c = '/';
    for (size_t i = 1; i < text.size(); ++i)
    {
        if (text[i] != '/' || text[i - 1] == '/')
            continue;
        // Ends the string in place for mkdir, so each prefix needs no copy; the slash is put back
        // before the loop goes on.
        text[i] = '\0';
        int made = ::mkdir(text.c_str(), 0755);
        int error = errno;
        text[i] = '/';
        if (made != 0 && error != EEXIST)
            return false;
    }
    return true;
}

// Splits the text at ';' and skips empty pieces: "a;;b;" gives "a" and "b". The new list is handed
// over whole, so an empty text passes an empty list.
bool UtilEx::setSearchPaths(std::string_view text)
{
    std::vector<std::string> paths;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find(';', start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            paths.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (ax::FileUtils* files = ax::FileUtils::getInstance())
        files->setSearchPaths(paths);
    return true;
}

bool UtilEx::initPath()
{
    const std::string writable = filesWritablePath();
    if (ax::FileUtils* files = ax::FileUtils::getInstance())
        files->setSearchPaths({writable + "official/", writable});
    return true;
}

// Nothing in the client sets the download addresses or the development game: they keep
// their defaults.
std::string UtilEx::getDownloadUrl_official()
{
    return {};
}

std::string UtilEx::getDownloadUrl_dev()
{
    return {};
}

int UtilEx::getGameDevGameId()
{
    return 0;
}

std::string UtilEx::getStrDevGameId(bool dev)
{
    // The development game id text is empty; with dev false the result is empty anyway.
    static_cast<void>(dev);
    return {};
}

// Tells the package kind by whether a regular file named kSdkFileName lies beside the running
// executable. If the executable's path can't be read, the answer is false.
bool UtilEx::isThirdPartySdkPackage()
{
    char name[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", name, sizeof name - 1);
    // readlink adds no terminator and cuts a long path silently, so a result that fills the buffer
    // is treated as cut off and refused.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof name - 1)
        return false;
    std::string path(name, static_cast<size_t>(length));
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return false;
    path.resize(slash + 1);
    path += QzSDKBridge::kSdkFileName;
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A file that can't be read and an empty file both give an empty string; a caller that must tell
// them apart needs readFileData or fileSize.
std::string UtilEx::readText(std::string_view path)
{
    size_t size = 0;
    uint8_t* bytes = readFileData(path, &size);
    if (bytes == nullptr)
        return {};
    std::string text(reinterpret_cast<const char*>(bytes), size);
    std::free(bytes);
    return text;
}

bool UtilEx::writeText(std::string_view path, std::string_view text)
{
    return writeFileData(path, text.data(), text.size());
}

// Returns -1 when the file can't be opened or measured, and also when its length doesn't fit an
// int, so a huge file never shows up as a wrapped number.
int UtilEx::fileSize(std::string_view path)
{
    FILE* file = openFile(path, "rb");
    if (file == nullptr)
        return -1;
    off_t length = -1;
    if (::fseeko(file, 0, SEEK_END) == 0)
        length = ::ftello(file);
    std::fclose(file);
    if (length < 0 || length > INT_MAX)
        return -1;
    return static_cast<int>(length);
}

// Holds the whole source in memory, then goes through writeFileData, so the destination is
// replaced rather than written in place.
bool UtilEx::copyFile(std::string_view src, std::string_view dst)
{
    size_t size = 0;
    uint8_t* bytes = readFileData(src, &size);
    if (bytes == nullptr)
        return false;
    bool ok = writeFileData(dst, bytes, size);
    std::free(bytes);
    return ok;
}

bool UtilEx::moveFile(std::string_view src, std::string_view dst)
{
    const std::string from(src);
    const auto [to, folder, name] = ax::FileUtils::splitSavePath(dst);
    // The C calls below stop at a NUL byte and would act on a shorter path than the one given, so
    // such names are refused.
    if (name.empty() || from.find('\0') != std::string::npos || to.find('\0') != std::string::npos)
        return false;
    const int dir = openWriteFolder(folder);
    if (dir < 0)
    {
        AXLOGW("{}UtilEx::moveFile: can't move \"{}\" to \"{}\": its folder can't be opened ({})\n", from, to,
               std::strerror(errno));
        return false;
    }
    // rename replaces the destination in one step; only another file system needs a copy.
    bool ok = ::renameat(AT_FDCWD, from.c_str(), dir, name.c_str()) == 0;
    // Saved at once, because the copy, the log call and close can all change errno before it is
    // read.
    const int error = errno;
    if (!ok && error == EXDEV)
    {
        ok = filesCopyReplacing(from, dir, name);
        // The source is deleted only after the copy has been committed, so a failed copy leaves it
        // where it was.
        if (ok)
            std::remove(from.c_str());
    }
    else if (!ok)
    {
        // A failure the caller can only show: a folder at the name, a missing source.
        AXLOGW("{}UtilEx::moveFile: can't move \"{}\" to \"{}\": {}\n", from, to, std::strerror(error));
    }
    ::close(dir);
    return ok;
}

bool UtilEx::removeFile(std::string_view path)
{
    const std::string target(path);
    // remove deals with a file, a link or an empty folder. Only a folder that still has entries
    // needs the recursive removal.
    if (std::remove(target.c_str()) != 0 && (errno == ENOTEMPTY || errno == EEXIST))
    {
        std::error_code error;
        std::filesystem::remove_all(target, error);
    }
    // The result reflects what is left on disk, not what the calls returned: a path that was
    // missing from the start counts as removed.
    return !filesLexists(target);
}

// Checks the cheap length first and hashes the content only if that matches. A negative size skips
// the length check and an empty digest skips the hash.
bool UtilEx::checkFile(std::string_view path, std::string_view digest, int size)
{
    FILE* file = openFile(path, "rb");
    if (file == nullptr)
        return false;
    off_t length = -1;
    if (::fseeko(file, 0, SEEK_END) == 0)
        length = ::ftello(file);
    std::fclose(file);
    if (size >= 0 && static_cast<off_t>(size) != length)
        return false;
    if (digest.empty() || digest.size() > 32)
        return true;
    const std::string actual = md5File(path);
    // Compares only as many characters as the digest has, so an 8-character digest is matched
    // against the first 8 of the 32. The length test rejects the empty string md5File returns on
    // failure.
    return actual.size() == 32 && actual.compare(0, digest.size(), digest) == 0;
}

std::string UtilEx::md5File(std::string_view path)
{
    FILE* file = openFile(path, "rb");
    if (file == nullptr)
        return {};
    Md5 md5;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        md5.update(buffer, got);
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    // A read error gives an empty string rather than the hash of the part that was read.
    if (failed)
        return {};
    // The 16 digest bytes become 32 hex characters, written over this filler.
    std::string text(32, '0');
    toHex(md5.digest().data(), 16, text.data());
    return text;
}

std::string UtilEx::md5Data(std::string_view text)
{
    Md5 md5;
    md5.update(text.data(), text.size());
    std::string hex(32, '0');
    toHex(md5.digest().data(), 16, hex.data());
    return hex;
}

// Only tests whether the file opens for reading: 0 if it does, -1 if not. The second argument is
// ignored.
int UtilEx::getFileKey(std::string_view path, int /*n*/)
{
    FILE* file = openFile(path, "rb");
    if (file == nullptr)
        return -1;
    std::fclose(file);
    return 0;
}

FILE* UtilEx::openFile(std::string_view path, const char* mode)
{
    if (mode == nullptr)
        return nullptr;
    const std::string name(path);
    // An embedded NUL would make the system open a shorter name than the caller passed.
    if (name.size() != std::strlen(name.c_str()))
        return nullptr;
    // A read opens only a regular file and never waits: a FIFO in a file's place would hold
    // the caller for good.
    if (mode[0] == 'r' && std::strchr(mode, '+') == nullptr)
    {
        std::string why;
        FILE* file = vorn::platform::openRegularFileStream(name, &why);
        if (file == nullptr && errno != ENOENT)
            AXLOGW("{}UtilEx::openFile: can't read \"{}\": {}\n", name, why);
        return file;
    }
    // A write never follows a link at the name (its target may be any file of the user's)
    // and never opens a FIFO or a device: the name is opened as a regular file or not at all.
    const bool update = std::strchr(mode, '+') != nullptr;
    // The mode string is translated into open flags by hand, since fdopen neither creates nor
    // truncates. "w+b" gives O_RDWR, O_CREAT and O_TRUNC; "r+" adds no O_CREAT, so a missing file
    // fails, without a log line.
    int flags = update ? O_RDWR : O_WRONLY;
    if (mode[0] == 'w')
        flags |= O_CREAT | O_TRUNC;
    else if (mode[0] == 'a')
        flags |= O_CREAT | O_APPEND;
    else if (mode[0] != 'r')
        return nullptr;
    std::string why;
    const int fd = vorn::platform::openRegularFileWith(name, flags | O_NOFOLLOW, 0666, &why);
    if (fd < 0)
    {
        if (errno != ENOENT)
            AXLOGW("{}UtilEx::openFile: can't write \"{}\": {}\n", name, why);
        return nullptr;
    }
    FILE* file = ::fdopen(fd, mode);
    // On success the stream owns the descriptor and fclose closes it; on failure it is still ours
    // to close.
    if (file == nullptr)
        ::close(fd);
    return file;
}

// The returned buffer belongs to the caller, who releases it with std::free as readText and
// copyFile do. On failure the result is null and the size is 0.
uint8_t* UtilEx::readFileData(std::string_view path, size_t* size, uint64_t maxBytes)
{
    if (size != nullptr)
        *size = 0;
    ax::FileUtils* files = ax::FileUtils::getInstance();
    if (files == nullptr || path.empty())
        return nullptr;
    ax::Data data = files->getDataFromFile(path, maxBytes);
    if (data.isNull())
        return nullptr;
    size_t length = 0;
    uint8_t* bytes = data.takeBuffer(&length);
    if (size != nullptr)
        *size = length;
    return bytes;
}

// Returns a descriptor the caller must close, or a negative value with the reason in errno, which
// moveFile and writeFileData log.
int UtilEx::openWriteFolder(std::string_view folder)
{
    // Beneath the writable folder no folder on the way may be a link: a file written there
    // stays there, whatever another process put in its tree.
    int dir = ax::FileUtils::openSaveFolder(folder, true);
    if (dir < 0 && errno == ENOENT)
    {
        std::string native(folder);
        for (char& c : native)
            if (c == '\\')
                c = '/';
        // A missing writable folder, or a folder outside it, is made as named first.
        std::string writable = filesWritablePath();
        if (!writable.empty() && writable.back() != '/')
            writable.push_back('/');
        // The slash added to both sides makes the prefix test respect whole names. With "/w/" as
        // writable folder, "/w" and "/w/cache" are inside but "/wx" is not. For an inside path
        // only the writable folder is made here; the rest is left to openSaveFolder.
        const bool inside = !writable.empty() && (native + "/").rfind(writable, 0) == 0;
        if (makeDirectory(inside ? writable : native))
            dir = ax::FileUtils::openSaveFolder(folder, true);
    }
    return dir;
}

// Replaces the whole file through its opened folder. Null bytes write an empty file whatever the
// size says.
bool UtilEx::writeFileData(std::string_view path, const void* bytes, size_t size)
{
    std::string native(path);
    for (char& c : native)
        if (c == '\\')
            c = '/';
    const size_t slash = native.rfind('/');
    // "a.txt" gives the folder ".", "/a.txt" gives "/" and "d/a.txt" gives "d". A path that ends
    // in a slash leaves an empty name and is refused below.
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : native.substr(0, slash);
    const std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
    if (native.find('\0') != std::string::npos || name.empty())
    {
        AXLOGW("{}UtilEx::writeFileData: \"{}\" names no file\n", native);
        return false;
    }
    const int dir = openWriteFolder(folder);
    if (dir < 0)
    {
        AXLOGW("{}UtilEx::writeFileData: can't write \"{}\": its folder \"{}\" can't be opened ({})\n",
               native, folder, std::strerror(errno));
        return false;
    }
    const int error = vorn::platform::replaceFileContentAt(
        dir, name, std::string_view(static_cast<const char*>(bytes), bytes != nullptr ? size : 0), true);
    ::close(dir);
    if (error != 0)
    {
        AXLOGW("{}UtilEx::writeFileData: can't write \"{}\": {}; the file keeps what it held\n", native,
               std::strerror(error));
        return false;
    }
    return true;
}

// Matches the last four characters against ".lua" in either case: setting bit 0x20 turns an ASCII
// capital into its small letter, so 'L' (0x4C) becomes 'l' (0x6C).
bool UtilEx::isLuaFile(std::string_view name)
{
    if (name.size() < 4)
        return false;
    std::string_view tail = name.substr(name.size() - 4);
    return tail[0] == '.' && (tail[1] | 0x20) == 'l' && (tail[2] | 0x20) == 'u' && (tail[3] | 0x20) == 'a';
}
