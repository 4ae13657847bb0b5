#pragma once

#include "engine/base/UnpackBudget.h"

#include <minizip/ioapi.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The budget of one package (ax::UnpackBudget, whose limits both updaters share) and the files
// and folders its extraction wrote.
// - Past the ceiling the budget logs one line naming the archive; removeWritten then takes away
//   every file the extraction wrote.
class UpdaterZipBudget : public ax::UnpackBudget
{
public:
    explicit UpdaterZipBudget(std::string_view archivePath);

    // Notes a file the extraction is about to write, or a folder it is about to make (one that
    // does not exist yet).
    void writing(std::string path) { _written.push_back(std::move(path)); }
    void making(std::string folder) { _made.push_back(std::move(folder)); }
    // Removes the files written and then the folders made, the latter when they are empty.
    void removeWritten();

private:
    std::vector<std::string> _written;
    std::vector<std::string> _made;
};

// Writes the archive's current entry to the path (created or truncated), in reads of 8192
// bytes; false, with the entry closed, when the entry or the file cannot be opened, a read
// fails, a write falls short, the budget runs out or the entry's checksum does not match.
bool updaterZipExtractEntry(void* archive, const std::string& path, UpdaterZipBudget* budget = nullptr);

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
