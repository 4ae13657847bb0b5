/*
 * Limits how many bytes one archive may unpack to. The ceiling is fixed at construction from the
 * archive's size and the shared limits. Callers check an entry's declared size with admit and
 * report written bytes through take; only take adds to the running total.
 */
#include "engine/base/UnpackBudget.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

#include <algorithm>
#include <atomic>

namespace ax
{

namespace
{

std::atomic<uint64_t> unpackBudgetRatio{UnpackBudget::kDefaultRatio};
std::atomic<uint64_t> unpackBudgetCap{UnpackBudget::kDefaultCap};

uint64_t unpackArchiveBytes(std::string_view path)
{
    FileUtils* files = FileUtils::getInstance();
    const int64_t size = files ? files->getFileSize(path) : -1;
    // A size that can't be had counts as 0, which makes the ceiling 0 and refuses any non-empty
    // entry.
    return size > 0 ? static_cast<uint64_t>(size) : 0;
}

} // namespace

void UnpackBudget::setLimits(uint64_t ratio, uint64_t cap)
{
    unpackBudgetRatio = ratio;
    unpackBudgetCap = cap;
}

UnpackBudget::UnpackBudget(std::string_view owner, std::string_view archivePath)
    : UnpackBudget(owner, archivePath, unpackArchiveBytes(archivePath))
{
}

UnpackBudget::UnpackBudget(std::string_view owner, std::string_view archiveName, uint64_t archiveBytes)
    : _owner(owner), _archivePath(archiveName)
{
    // By default 1 MiB may unpack to 64 MiB, and archives from 64 MiB up get the 4 GiB cap.
    const uint64_t ratio = unpackBudgetRatio;
    const uint64_t cap = unpackBudgetCap;
    // Saturates rather than wraps for a ratio that would pass 64 bits.
    _ceiling = ratio != 0 && archiveBytes > cap / ratio ? cap : std::min(cap, archiveBytes * ratio);
}

bool UnpackBudget::admit(std::string_view entry, uint64_t declaredSize)
{
    if (declaredSize <= _ceiling - _used)
        return true;
    _exceeded = true;
    AXLOGE("{}{}: package \"{}\" refused: its entry \"{}\" declares {} bytes, {} of the {} it may "
           "unpack to are left\n",
           _owner, _archivePath, entry, declaredSize, _ceiling - _used, _ceiling);
    return false;
}

bool UnpackBudget::take(uint64_t bytes)
{
    // The used total never passes the ceiling, so the subtraction can't wrap: with 90 of 100 used,
    // 10 fits and 11 fails uncounted.
    if (bytes <= _ceiling - _used)
    {
        _used += bytes;
        return true;
    }
    if (!_exceeded)
        AXLOGE("{}{}: package \"{}\" refused: it unpacks to more than the {} bytes it may\n", _owner,
               _archivePath, _ceiling);
    _exceeded = true;
    return false;
}

} // namespace ax
