// UtilEx: paths, settings and file routines.
#include "game/shell/UtilEx.h"

#include "engine/base/Data.h"
#include "engine/base/FileUtils.h"
#include "game/shell/Md5.h"
#include "game/shell/QzSDKBridge.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

std::string filesWritablePath()
{
    ax::FileUtils* files = ax::FileUtils::getInstance();
    return files ? files->getWritablePath() : std::string();
}

// The folder part of a path as getDirectory cuts it, or "" when the path names no folder
// (no "/" past the first character): then there is nothing to create.
std::string filesParentFolder(std::string_view path)
{
    std::string converted(path);
    for (char& c : converted)
        if (c == '\\')
            c = '/';
    std::string folder = UtilEx::getDirectory(path);
    return folder == converted ? std::string() : folder;
}

bool filesLexists(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

// Copies the bytes of src over dst through a temporary file beside dst, so dst is either
// the old file or the whole new one.
bool filesCopyReplacing(const std::string& src, const std::string& dst)
{
    FILE* in = std::fopen(src.c_str(), "rb");
    if (in == nullptr)
        return false;
    std::string temp = dst + ".moveXXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
    {
        std::fclose(in);
        return false;
    }
    FILE* out = ::fdopen(fd, "wb");
    if (out == nullptr)
    {
        ::close(fd);
        ::unlink(temp.c_str());
        std::fclose(in);
        return false;
    }
    char buffer[65536];
    bool ok = true;
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        if (std::fwrite(buffer, 1, got, out) != got)
        {
            ok = false;
            break;
        }
    ok = ok && !std::ferror(in);
    ok = (std::fclose(out) == 0) && ok;
    std::fclose(in);
    struct stat info;
    if (ok && ::stat(src.c_str(), &info) == 0)
        ::chmod(temp.c_str(), info.st_mode & 07777);
    if (!ok || std::rename(temp.c_str(), dst.c_str()) != 0)
    {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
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
    if (dev)
        return filesWritablePath() + "cache/dev" + getStrDevGameId(true) + "/";
    return filesWritablePath() + "cache/official/";
}

std::string UtilEx::getTempFile(std::string_view path)
{
    size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return filesWritablePath() + "cache/" + "temp/" + std::string(name) + ".tmp";
}

std::string UtilEx::getDirectory(std::string_view path)
{
    std::string text(path);
    size_t cut = std::string::npos;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\\')
            text[i] = '/';
        if (text[i] == '/' && i > 0 && text[i - 1] != '/')
            cut = i;
    }
    if (cut != std::string::npos)
        text.resize(cut);
    return text;
}

bool UtilEx::makeDirectory(std::string_view path)
{
    std::string text(path);
    text.push_back('/');
    for (char& c : text)
        if (c == '\\')
            c = '/';
    for (size_t i = 1; i < text.size(); ++i)
    {
        if (text[i] != '/' || text[i - 1] == '/')
            continue;
        text[i] = '\0';
        int made = ::mkdir(text.c_str(), 0755);
        int error = errno;
        text[i] = '/';
        if (made != 0 && error != EEXIST)
            return false;
    }
    return true;
}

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

bool UtilEx::isThirdPartySdkPackage()
{
    char name[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", name, sizeof name - 1);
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
    const std::string folder = filesParentFolder(dst);
    if (!folder.empty() && !makeDirectory(folder))
        return false;
    const std::string from(src);
    const std::string to(dst);
    // rename replaces the destination in one step; only another file system needs a copy.
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return true;
    if (errno != EXDEV)
        return false;
    if (!filesCopyReplacing(from, to))
        return false;
    std::remove(from.c_str());
    return true;
}

bool UtilEx::removeFile(std::string_view path)
{
    const std::string target(path);
    if (std::remove(target.c_str()) != 0 && (errno == ENOTEMPTY || errno == EEXIST))
    {
        std::error_code error;
        std::filesystem::remove_all(target, error);
    }
    return !filesLexists(target);
}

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
    if (failed)
        return {};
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
    if (name.size() != std::strlen(name.c_str()))
        return nullptr;
    return std::fopen(name.c_str(), mode);
}

uint8_t* UtilEx::readFileData(std::string_view path, size_t* size)
{
    if (size != nullptr)
        *size = 0;
    ax::FileUtils* files = ax::FileUtils::getInstance();
    if (files == nullptr || path.empty())
        return nullptr;
    ax::Data data = files->getDataFromFile(path);
    if (data.isNull())
        return nullptr;
    size_t length = 0;
    uint8_t* bytes = data.takeBuffer(&length);
    if (size != nullptr)
        *size = length;
    return bytes;
}

bool UtilEx::writeFileData(std::string_view path, const void* bytes, size_t size)
{
    const std::string folder = filesParentFolder(path);
    if (!folder.empty() && !makeDirectory(folder))
        return false;
    FILE* file = openFile(path, "wb");
    if (file == nullptr)
        return false;
    bool ok = true;
    if (bytes != nullptr && size > 0)
        ok = std::fwrite(bytes, 1, size, file) == size;
    ok = (std::fclose(file) == 0) && ok;
    return ok;
}

bool UtilEx::isLuaFile(std::string_view name)
{
    if (name.size() < 4)
        return false;
    std::string_view tail = name.substr(name.size() - 4);
    return tail[0] == '.' && (tail[1] | 0x20) == 'l' && (tail[2] | 0x20) == 'u' && (tail[3] | 0x20) == 'a';
}
