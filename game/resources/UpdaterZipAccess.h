#pragma once

#include <string>
#include <string_view>

#include <minizip/ioapi.h>

namespace ax::extension
{

// The file-access table through which both updaters read their zips: every file goes
// through ax::FileStream. Its opaque value is the archive's path, kept by the caller.
struct UpdaterZipAccess
{
    explicit UpdaterZipAccess(std::string_view archivePath);

    zlib_filefunc64_def functions{};
    std::string archivePath;
};

// Writes the archive's current entry to the path (created or truncated), in reads of 8192
// bytes; false, with the entry closed, when the entry or the file cannot be opened, a read
// fails, a write falls short or the entry's checksum does not match.
bool updaterZipExtractEntry(void* archive, const std::string& path);

// The name of volume diskNumber of a split archive: up to four characters from the
// path's last "." replaced by ".z" and the volume number (diskNumber + 1) as "%02u", cut to
// two digits above 99 ("a.zip" gives "a.z01"). Empty when the path has no "." or only one
// at position 0.
std::string updaterZipVolumeName(std::string_view archivePath, unsigned diskNumber);

// Opens that volume as the table's open does with the mode; null when the stream is null
// (no archive is open) or the volume cannot be named or opened. Debian's minizip has no
// split-archive hook, so nothing calls this yet.
void* updaterZipOpenDisk(voidpf opaque, voidpf stream, unsigned diskNumber, int mode);

} // namespace ax::extension
