#pragma once

// What unpacking one archive from outside may write in all, so that a small archive cannot
// fill the disk: the archive's size times a ratio, at most a cap (64 and 4 GiB unless set).
// Every unpacking of outside data counts through one of these: an entry's declared size is
// checked before it is written, and the bytes written, which the data need not declare
// truthfully, are counted against the same ceiling.
// - setLimits is shared by every user (the shell sets it from its settings) and read from
//   extraction threads.
// - Past the ceiling the budget logs one line naming its owner and the archive, and stays
//   exceeded.

#include <cstdint>
#include <string>
#include <string_view>

namespace ax
{

class UnpackBudget
{
public:
    static constexpr uint64_t kDefaultRatio = 64;
    static constexpr uint64_t kDefaultCap = uint64_t{4} << 30;
    static void setLimits(uint64_t ratio, uint64_t cap);

    // The archive's size is its file's; owner names the operation in the log line.
    UnpackBudget(std::string_view owner, std::string_view archivePath);
    // For an archive held in memory.
    UnpackBudget(std::string_view owner, std::string_view archiveName, uint64_t archiveBytes);

    // False, with the log line, when the entry's declared size passes what is left.
    bool admit(std::string_view entry, uint64_t declaredSize);
    // Counts written bytes; false, with the log line, once they pass the ceiling.
    bool take(uint64_t bytes);
    bool exceeded() const { return _exceeded; }
    uint64_t ceiling() const { return _ceiling; }
    uint64_t used() const { return _used; }

private:
    std::string _owner;
    std::string _archivePath;
    uint64_t _ceiling = 0;
    uint64_t _used = 0;
    bool _exceeded = false;
};

} // namespace ax
