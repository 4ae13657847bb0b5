#include "game/resources/UpdaterZipAccess.h"

#include "engine/base/FileStream.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include <minizip/unzip.h>

namespace ax::extension
{

namespace
{

IFileStream* zipStream(voidpf stream)
{
    return static_cast<IFileStream*>(stream);
}

voidpf zipOpen(voidpf, const void* name, int mode)
{
    if (name == nullptr)
        return nullptr;
    IFileStream::Mode streamMode;
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ)
        streamMode = IFileStream::Mode::Read;
    else if (mode & ZLIB_FILEFUNC_MODE_EXISTING)
        streamMode = IFileStream::Mode::ReadWrite; // keeps the contents
    else if (mode & ZLIB_FILEFUNC_MODE_CREATE)
        streamMode = IFileStream::Mode::Write;
    else
        return nullptr;
    std::unique_ptr<IFileStream> stream =
        FileUtils::getInstance()->openFileStream(static_cast<const char*>(name), streamMode);
    return stream ? stream.release() : nullptr;
}

uLong zipRead(voidpf, voidpf stream, void* buffer, uLong size)
{
    if (!stream)
        return static_cast<uLong>(-1);
    const int64_t done = zipStream(stream)->read(buffer, static_cast<unsigned int>(size));
    return static_cast<uLong>(done);
}

uLong zipWrite(voidpf, voidpf stream, const void* buffer, uLong size)
{
    if (!stream)
        return static_cast<uLong>(-1);
    const int64_t done = zipStream(stream)->write(buffer, static_cast<unsigned int>(size));
    return static_cast<uLong>(done);
}

ZPOS64_T zipTell(voidpf, voidpf stream)
{
    if (!stream)
        return static_cast<ZPOS64_T>(-1);
    return static_cast<ZPOS64_T>(zipStream(stream)->tell());
}

long zipSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    if (!stream)
        return -1;
    int whence = SEEK_SET;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        whence = SEEK_CUR;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        whence = SEEK_END;
    return zipStream(stream)->seek(static_cast<int64_t>(offset), whence) < 0 ? -1 : 0;
}

int zipClose(voidpf, voidpf stream)
{
    if (!stream)
        return -1;
    IFileStream* file = zipStream(stream);
    const int result = file->close();
    delete file;
    return result;
}

int zipError(voidpf, voidpf stream)
{
    return stream && zipStream(stream)->isOpen() ? 0 : -1;
}

} // namespace

UpdaterZipAccess::UpdaterZipAccess(std::string_view path) : archivePath(path)
{
    functions.zopen64_file = zipOpen;
    functions.zread_file = zipRead;
    functions.zwrite_file = zipWrite;
    functions.ztell64_file = zipTell;
    functions.zseek64_file = zipSeek;
    functions.zclose_file = zipClose;
    functions.zerror_file = zipError;
    functions.opaque = &archivePath;
}

UpdaterZipBudget::UpdaterZipBudget(std::string_view archivePath) : ax::UnpackBudget("UpdaterZip", archivePath)
{
}

void UpdaterZipBudget::removeWritten()
{
    FileUtils* files = FileUtils::getInstance();
    for (const std::string& path : _written)
        if (files->isFileExist(path))
            files->removeFile(path);
    _written.clear();
    // Innermost first; a folder something else has written into stays.
    std::error_code ignored;
    for (auto folder = _made.rbegin(); folder != _made.rend(); ++folder)
        std::filesystem::remove(*folder, ignored);
    _made.clear();
}

bool updaterZipExtractEntry(void* archive, const std::string& path, UpdaterZipBudget* budget)
{
    if (unzOpenCurrentFile(archive) != UNZ_OK)
        return false;
    std::unique_ptr<IFileStream> out =
        FileUtils::getInstance()->openFileStream(path, IFileStream::Mode::Write);
    if (!out)
    {
        unzCloseCurrentFile(archive);
        return false;
    }
    std::vector<char> buffer(8192);
    for (;;)
    {
        const int read = unzReadCurrentFile(archive, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (read == 0)
            break;
        if (read < 0 || (budget && !budget->take(static_cast<uint64_t>(read))) ||
            out->write(buffer.data(), static_cast<unsigned>(read)) != read)
        {
            unzCloseCurrentFile(archive);
            return false;
        }
    }
    out->close();
    // A checksum mismatch shows at the close of the entry.
    return unzCloseCurrentFile(archive) == UNZ_OK;
}

std::string updaterZipVolumeName(std::string_view archivePath, unsigned diskNumber)
{
    const size_t dot = archivePath.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    // The number as "%02u" in the two bytes that ".z" and a terminator leave of five: from
    // 100 on, its first two digits.
    const uint64_t number = uint64_t{diskNumber} + 1;
    std::string digits = (number < 10 ? "0" : "") + std::to_string(number);
    digits.resize(2);
    std::string name(archivePath);
    // ".z" and the digits overwrite up to four characters from the dot.
    const std::string replacement = ".z" + digits;
    name.replace(dot, std::min<size_t>(4, name.size() - dot), replacement);
    return name;
}

void* updaterZipOpenDisk(voidpf opaque, voidpf stream, unsigned diskNumber, int mode)
{
    if (!stream || !opaque)
        return nullptr;
    const std::string volume = updaterZipVolumeName(*static_cast<const std::string*>(opaque), diskNumber);
    if (volume.empty())
        return nullptr;
    return zipOpen(opaque, volume.c_str(), mode);
}

} // namespace ax::extension
