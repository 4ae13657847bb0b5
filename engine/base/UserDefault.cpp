#include "engine/base/UserDefault.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Utils.h"
#include "platform/bstream/BinaryWriter.h"
#include "platform/bstream/ibstream_view.h"
#include "platform/regularfile/RegularFile.h"
#include "platform/replacefile/ReplaceFile.h"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ax
{

namespace
{

UserDefault* userDefaultInstance = nullptr;
std::string userDefaultFileName = "UserDefault.bin";

constexpr size_t userDefaultCipherBytes = 16;
constexpr size_t userDefaultCountBytes = 4;

uint32_t userDefaultReadCount(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// A write waits this long for another client's lock before it is kept for the next one; the
// last chance, when the store goes, waits longer.
constexpr std::chrono::milliseconds userDefaultPatience{20};
constexpr std::chrono::milliseconds userDefaultLastPatience{2000};

void userDefaultWriteCount(uint8_t* p, uint32_t count)
{
    p[0] = static_cast<uint8_t>(count >> 24);
    p[1] = static_cast<uint8_t>(count >> 16);
    p[2] = static_cast<uint8_t>(count >> 8);
    p[3] = static_cast<uint8_t>(count);
}

// The first 16 bytes of the text, zero-filled when shorter.
std::string userDefaultCipherBlock(std::string_view text)
{
    std::string block(userDefaultCipherBytes, '\0');
    std::memcpy(block.data(), text.data(), std::min(text.size(), userDefaultCipherBytes));
    return block;
}

// A link at the store's name is never written through (its target may be any file of the
// user's, outside the writable folder): what it leads to is copied into a regular file that
// takes the link's place. False when the link is still there.
bool userDefaultReplaceLink(const std::string& path)
{
    struct stat info
    {
    };
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return true;
    std::string bytes;
    std::string why;
    if (!vorn::platform::readRegularFile(path, &bytes, static_cast<size_t>(UserDefault::kMaxFileBytes), &why))
        bytes.clear();
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    const int dir = vorn::platform::openFolderBeneath(folder, {}, false);
    const int error =
        dir < 0 ? errno : vorn::platform::replaceFileContentAt(dir, path.substr(slash + 1), bytes, false);
    if (dir >= 0)
        ::close(dir);
    if (error != 0)
    {
        AXLOGW("{}UserDefault::init '{}' is a link and can't be replaced ({}): the store is not opened\n",
               path, std::strerror(error));
        return false;
    }
    AXLOGW("{}UserDefault::init '{}' was a link: replaced it by a copy of {} bytes of what it led to{}\n",
           path, bytes.size(), why.empty() ? std::string() : " (" + why + ")");
    return true;
}

} // namespace

UserDefault* UserDefault::getInstance()
{
    if (userDefaultInstance == nullptr)
        userDefaultInstance = new UserDefault();
    return userDefaultInstance;
}

void UserDefault::destroyInstance()
{
    delete userDefaultInstance;
    userDefaultInstance = nullptr;
}

void UserDefault::setFileName(std::string_view prefix)
{
    userDefaultFileName.assign(prefix);
    userDefaultFileName += "UserDefault.bin";
}

UserDefault::UserDefault() = default;

UserDefault::~UserDefault()
{
    // Every change is in the file already, except those another client's lock kept back: they
    // get one last, longer chance.
    if (_fileLive && !_unwritten.empty() &&
        !writeUnwritten("destroyInstance", userDefaultLastPatience, false) && _fileLive)
        AXLOGW(
            "{}UserDefault::destroyInstance '{}' stayed locked by another client: {} changed keys were not "
            "written\n",
            _filePath, _unwritten.size());
    dropFile();
}

bool UserDefault::openFile()
{
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        int fd;
        do
            fd = ::open(_filePath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        while (fd < 0 && errno == EINTR);
        // A link put at the name while the store runs is replaced as at the start.
        if (fd < 0 && errno == ELOOP && attempt == 0 && userDefaultReplaceLink(_filePath))
            continue;
        struct stat info
        {
        };
        if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)))
        {
            ::close(fd);
            errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
            return false;
        }
        if (fd < 0)
            return false;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        if (_fd >= 0)
            ::close(_fd);
        _fd = fd;
        // The file this client read is no longer held open: its device and inode numbers may
        // already name a file another client made since, which could even hold as many
        // records. Only a file read again through this descriptor is known.
        _fileKnown = false;
        return true;
    }
    return false;
}

UserDefault::Lock UserDefault::lockFile(std::chrono::milliseconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    const auto heldIsNamed = [this]
    {
        struct stat held
        {
        };
        struct stat named
        {
        };
        return ::fstat(_fd, &held) == 0 && held.st_nlink > 0 && ::lstat(_filePath.c_str(), &named) == 0 &&
               held.st_ino == named.st_ino && held.st_dev == named.st_dev;
    };
    for (;;)
    {
        if (::flock(_fd, LOCK_EX | LOCK_NB) == 0)
        {
            // The lock belongs to one file and a rewrite puts another in its place: a lock
            // taken on a file that was replaced meanwhile guards nothing, so the file at the
            // name is compared with the locked one after the lock is had, and on a miss the
            // name is opened again.
            if (heldIsNamed())
                return Lock::Taken;
            ::flock(_fd, LOCK_UN);
            if (!openFile())
                return Lock::NoFile;
        }
        else if (errno != EINTR && errno != EWOULDBLOCK)
        {
            // A file system without locks: no client can lock there, and waiting for one
            // would only keep every change out of the file.
            if (!_noLocksReported)
                AXLOGW("{}UserDefault::init '{}' can't be locked ({}): writes go on without a lock\n",
                       _filePath, std::strerror(errno));
            _noLocksReported = true;
            // Another client's rewrite still puts a new file at the name: what this one writes
            // goes there, after the other's values are read, never into the file it replaced.
            if (!heldIsNamed() && !openFile())
                return Lock::NoFile;
            return Lock::Taken;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return Lock::Busy;
        const timespec pause{0, 500000};
        ::nanosleep(&pause, nullptr);
    }
}

void UserDefault::unlockFile()
{
    if (_fd >= 0)
        ::flock(_fd, LOCK_UN);
}

void UserDefault::noteKnownFile()
{
    struct stat held
    {
    };
    _fileKnown = ::fstat(_fd, &held) == 0;
    _knownDevice = static_cast<uint64_t>(held.st_dev);
    _knownInode = static_cast<uint64_t>(held.st_ino);
}

bool UserDefault::fileIsCurrent()
{
    struct stat held
    {
    };
    uint8_t count[userDefaultCountBytes] = {};
    // Cut, appended to or replaced by another process: an append would land after a hole, over
    // the other's records or in a file nobody reads again.
    return _fileKnown && ::fstat(_fd, &held) == 0 && static_cast<uint64_t>(held.st_ino) == _knownInode &&
           static_cast<uint64_t>(held.st_dev) == _knownDevice && held.st_size >= _curMapSize &&
           ::pread(_fd, count, sizeof count, 0) == static_cast<ssize_t>(sizeof count) &&
           userDefaultReadCount(count) == _fileCount;
}

bool UserDefault::readFile(std::string* bytes)
{
    struct stat info
    {
    };
    if (::fstat(_fd, &info) != 0 || info.st_size > kMaxFileBytes)
        return false;
    try
    {
        bytes->resize(static_cast<size_t>(info.st_size));
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    size_t done = 0;
    while (done < bytes->size())
    {
        const ssize_t got =
            ::pread(_fd, bytes->data() + done, bytes->size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    // Cut meanwhile: what was read is whole up to the count it holds.
    bytes->resize(done);
    return true;
}

void UserDefault::lazyInit()
{
    if (_initialized)
        return;

    FileUtils* fileUtils = FileUtils::getInstance();
    if (fileUtils == nullptr)
        return;
    _filePath = fileUtils->getNativeWritableAbsolutePath() + userDefaultFileName;

    if (!userDefaultReplaceLink(_filePath) || !openFile())
    {
        AXLOGW("{}UserDefault::init open storage file '{}' failed!\n", _filePath);
        return;
    }
    _initialized = true;
    _fileLive = true;

    // Without the lock (another client holds it for long) the file is still read whole up to
    // its count, since an append writes the count last and a rewrite is a rename; only what
    // would change it waits for the next write, which then rewrites it.
    const bool locked = lockFile(userDefaultPatience) == Lock::Taken;
    struct stat info
    {
    };
    const int64_t fileSize = ::fstat(_fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
    if (fileSize < _curMapSize)
    {
        // A file shorter than the map is grown and not loaded.
        if (locked && ::ftruncate(_fd, _curMapSize) != 0)
        {
            AXLOGW("{}UserDefault::init failed to truncate '{}'.\n", _filePath);
            unlockFile();
            dropFile();
            _initialized = false;
            return;
        }
        if (locked && fileSize > 0)
        {
            // Only a damaged file is this short. Its records are not loaded, so its count must
            // not stand over the records that get appended from offset 4 on.
            uint8_t zero[userDefaultCountBytes] = {};
            if (writeAt("init", 0, zero, sizeof zero))
                AXLOGW(
                    "{}UserDefault::init '{}' held only {} bytes, too short for a store: started it afresh\n",
                    _filePath, fileSize);
        }
        if (_fileLive && locked)
            noteKnownFile();
        unlockFile();
        return;
    }

    std::string bytes;
    if (!readFile(&bytes) || bytes.size() < userDefaultCountBytes)
    {
        // The file is left as it is: another run with more room may still read it.
        unlockFile();
        dropFile();
        AXLOGW("{}UserDefault::init can't read the {} bytes of '{}' (at most {} are read): the values stay "
               "in memory for this run\n",
               fileSize, _filePath, kMaxFileBytes);
        return;
    }
    noteKnownFile();
    if (!loadRecords(bytes, true))
    {
        // Rewritten now under the lock, or else by the next write.
        if (locked)
            rewriteFile();
        else
            _fileKnown = false;
    }
    unlockFile();
}

bool UserDefault::loadRecords(std::string_view bytes, bool report)
{
    // Real size is a signed 32-bit offset: records past 2 GiB read as running off the end.
    const size_t readable = std::min<size_t>(bytes.size(), INT32_MAX);
    ibstream_view reader(bytes.data(), readable);
    int32_t count = 0;
    reader.readBE32(count);

    size_t soundEnd = reader.position();
    int32_t loaded = 0;
    for (; loaded < count; ++loaded)
    {
        std::string_view key;
        std::string_view value;
        if (!reader.readField(key) || !reader.readField(value))
            break;
        if (_encryptEnabled)
        {
            std::string plainKey(key);
            std::string plainValue(value);
            encrypt(plainKey.data(), plainKey.size(), 0);
            encrypt(plainValue.data(), plainValue.size(), 0);
            updateValueForKey(plainKey, plainValue);
        }
        else
        {
            updateValueForKey(key, value);
        }
        soundEnd = reader.position();
    }
    _realSize = static_cast<int32_t>(soundEnd - userDefaultCountBytes);
    _fileCount = static_cast<uint32_t>(loaded);

    // An append adds 1 to the count at offset 0: over a count that does not match the
    // records, every later value would be lost at the next start. The rewrite makes them match.
    if (count < 0)
    {
        if (report)
            AXLOGW("{}UserDefault::init '{}' starts with the record count {:#010x}, which is not a count: "
                   "rewrote it without records\n",
                   _filePath, static_cast<uint32_t>(count));
        return false;
    }
    if (loaded < count)
    {
        if (report)
            AXLOGW(
                "{}UserDefault::init '{}' is damaged at record {} of {} ({}): kept the {} records before it "
                "and rewrote the file\n",
                _filePath, loaded + 1, count, reader.error(), loaded);
        return false;
    }
    return true;
}

bool UserDefault::writeAt(const char* operation, int64_t offset, const void* bytes, size_t size)
{
    const auto* at = static_cast<const char*>(bytes);
    while (size > 0)
    {
        const ssize_t wrote = ::pwrite(_fd, at, size, static_cast<off_t>(offset));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
        {
            AXLOGW("{}UserDefault::{} can't write '{}' ({}): the values stay in memory for this run\n",
                   operation, _filePath, std::strerror(wrote < 0 ? errno : ENOSPC));
            dropFile();
            return false;
        }
        at += wrote;
        offset += wrote;
        size -= static_cast<size_t>(wrote);
    }
    return true;
}
const std::string* UserDefault::findValue(const char* key)
{
    if (key == nullptr)
        return nullptr;
    lazyInit();
    auto it = _values.find(std::string_view(key));
    return it == _values.end() ? nullptr : &it->second;
}

bool UserDefault::getBoolForKey(const char* key, bool defaultValue)
{
    const std::string* value = findValue(key);
    return value ? *value == "true" : defaultValue;
}

int UserDefault::getIntegerForKey(const char* key, int defaultValue)
{
    const std::string* value = findValue(key);
    return value ? std::atoi(value->c_str()) : defaultValue;
}

int64_t UserDefault::getLargeIntForKey(const char* key, int64_t defaultValue)
{
    const std::string* value = findValue(key);
    if (value == nullptr)
        return defaultValue;
    // Text that is no number, or a number beyond 64 bits, keeps the default.
    const char* text = value->c_str();
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE)
        return defaultValue;
    return number;
}

float UserDefault::getFloatForKey(const char* key, float defaultValue)
{
    return static_cast<float>(getDoubleForKey(key, static_cast<double>(defaultValue)));
}

double UserDefault::getDoubleForKey(const char* key, double defaultValue)
{
    const std::string* value = findValue(key);
    return value ? utils::atof(value->c_str()) : defaultValue;
}

std::string_view UserDefault::getStringForKey(const char* key, std::string_view defaultValue)
{
    const std::string* value = findValue(key);
    return value ? std::string_view(*value) : defaultValue;
}

void UserDefault::setBoolForKey(const char* key, bool value)
{
    setStringForKey(key, value ? "true" : "false");
}

void UserDefault::setIntegerForKey(const char* key, int value)
{
    if (key == nullptr)
        return;
    setStringForKey(key, fmt::format("{}", value));
}

void UserDefault::setLargeIntForKey(const char* key, int64_t value)
{
    if (key == nullptr)
        return;
    setStringForKey(key, fmt::format("{}", value));
}

void UserDefault::setFloatForKey(const char* key, float value)
{
    setDoubleForKey(key, static_cast<double>(value));
}

void UserDefault::setDoubleForKey(const char* key, double value)
{
    if (key == nullptr)
        return;
    // Six decimals as "%f" writes them, sized to the number (1e300 has 301 digits before the
    // point) and with '.' whatever the process locale, since atof reads it back that way.
    setStringForKey(key, fmt::format("{:f}", value));
}

void UserDefault::setStringForKey(const char* key, std::string_view value)
{
    if (key == nullptr || *key == '\0')
        return;
    lazyInit();
    // Copied before the table changes: the value may be a view of a stored text, which an
    // insertion can move.
    updateValueForKey(key, std::string(value));
    if (!_fileLive)
        return;
    _unwritten.emplace(key);
    writeUnwritten("setStringForKey", userDefaultPatience, false);
}

bool UserDefault::writeUnwritten(const char* operation, std::chrono::milliseconds patience, bool rewrite)
{
    if (!_fileLive)
        return false;
    const Lock lock = lockFile(patience);
    if (lock == Lock::Busy)
    {
        // A write never goes on without the lock: the change stays in the table and is written,
        // merged with what the other client wrote, by the next write that gets the lock. Said
        // once a run: two clients busy at once meet often.
        if (!_busyReported)
            AXLOGW("{}UserDefault::{} '{}' is locked by another client: {} changed keys wait for the next "
                   "write\n",
                   operation, _filePath, _unwritten.size());
        _busyReported = true;
        return false;
    }
    // Nothing to lock (the name holds no regular file): the rewrite puts one there or fails.
    if (lock == Lock::NoFile || !fileIsCurrent())
    {
        takeInOtherWrites();
        rewrite = true;
    }
    BinaryWriter records;
    for (const std::string& key : _unwritten)
    {
        if (rewrite)
            break;
        auto it = _values.find(std::string_view(key));
        // A deletion is a rewrite.
        if (it == _values.end())
            rewrite = true;
        else
            writeRecord(records, key, it->second);
    }
    // The records land before the count that covers them: a crash in between leaves a count
    // that matches the records in the file.
    const int64_t recordEnd =
        int64_t{_realSize} + int64_t{userDefaultCountBytes} + static_cast<int64_t>(records.size());
    bool written;
    if (rewrite || recordEnd >= _curMapSize)
    {
        written = rewriteFile();
    }
    else
    {
        uint8_t count[userDefaultCountBytes];
        const auto added = static_cast<uint32_t>(_unwritten.size());
        userDefaultWriteCount(count, _fileCount + added);
        written =
            writeAt(operation, int64_t{userDefaultCountBytes} + _realSize, records.data(), records.size()) &&
            writeAt(operation, 0, count, sizeof count);
        if (written)
        {
            _fileCount += added;
            _realSize += static_cast<int32_t>(records.size());
        }
    }
    if (written)
        _unwritten.clear();
    unlockFile();
    return written;
}

void UserDefault::takeInOtherWrites()
{
    // What the file holds joins the table and this client's unwritten changes go back on top,
    // so that the rewrite that follows loses neither client's values.
    std::vector<std::pair<std::string, std::optional<std::string>>> mine;
    mine.reserve(_unwritten.size());
    for (const std::string& key : _unwritten)
    {
        auto it = _values.find(std::string_view(key));
        mine.emplace_back(key, it == _values.end() ? std::nullopt : std::optional<std::string>(it->second));
    }
    std::string bytes;
    if (_fd >= 0 && readFile(&bytes) && bytes.size() >= userDefaultCountBytes)
    {
        // A sound file holds every value another client kept: a key of this table that it
        // lacks was deleted there and must not come back with this rewrite. A damaged one
        // only adds to the table.
        ValueTable known;
        known.swap(_values);
        if (!loadRecords(bytes, false))
            for (auto& [key, value] : known)
                if (_values.find(std::string_view(key)) == _values.end())
                    _values.emplace(key, std::move(value));
    }
    for (auto& [key, value] : mine)
    {
        if (value)
            updateValueForKey(key, *value);
        else
            _values.erase(key);
    }
}
void UserDefault::updateValueForKey(std::string_view key, std::string_view value)
{
    auto it = _values.find(key);
    if (it == _values.end())
        _values.emplace(std::string(key), std::string(value));
    else
        it.value().assign(value);
}

void UserDefault::writeRecord(BinaryWriter& writer, std::string_view key, std::string_view value)
{
    for (std::string_view field : {key, value})
    {
        const size_t at = writer.writeField(field);
        if (_encryptEnabled)
            encrypt(writer.data() + at, field.size(), 1);
    }
}

void UserDefault::flush()
{
    writeUnwritten("flush", userDefaultPatience, true);
}

bool UserDefault::rewriteFile()
{
    if (!_fileLive)
        return false;

    BinaryWriter image;
    image.writeBE32(static_cast<uint32_t>(_values.size()));
    for (const auto& [key, value] : _values)
        writeRecord(image, key, value);

    if (static_cast<int64_t>(image.size()) > _curMapSize)
    {
        int64_t mapSize = _curMapSize;
        while (mapSize < static_cast<int64_t>(image.size()))
            mapSize *= 2;
        // Never larger than a start reads back: the next run would find none of the values.
        if (mapSize > kMaxFileBytes)
        {
            AXLOGW("{}UserDefault::flush '{}' would grow to {} bytes, past the {} a start reads: the values "
                   "stay in memory for this run\n",
                   _filePath, mapSize, kMaxFileBytes);
            dropFile();
            return false;
        }
        _curMapSize = static_cast<int32_t>(mapSize);
    }
    // A longer file left by an earlier run keeps its length.
    struct stat held
    {
    };
    const int64_t length = _fd >= 0 && ::fstat(_fd, &held) == 0
                               ? std::max<int64_t>(_curMapSize, static_cast<int64_t>(held.st_size))
                               : _curMapSize;

    // The whole image goes to a temporary file beside the store, renamed over it: a kill in
    // the middle leaves the old file whole.
    const size_t slash = _filePath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : _filePath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? _filePath : _filePath.substr(slash + 1);
    const int dir = vorn::platform::openFolderBeneath(folder, {}, false);
    vorn::platform::FileReplacement replacement;
    int error = dir < 0 ? errno : replacement.begin(dir, name);
    if (error == 0 && (error = replacement.resize(static_cast<off_t>(length))) != 0)
    {
        AXLOGW("{}UserDefault::flush failed to truncate '{}'.\n", _filePath);
        ::close(dir);
        dropFile();
        return false;
    }
    if (error == 0)
        error = replacement.write(image.data(), image.size());
    // The new file is locked before it takes the name and stays open: another client finds it
    // locked from its first moment, and this one never reopens by name a file that may
    // already be a third one (the other client's rewrite).
    int next = -1;
    if (error == 0 && (next = ::fcntl(replacement.descriptor(), F_DUPFD_CLOEXEC, 0)) < 0)
        error = errno;
    if (error == 0)
        ::flock(next, LOCK_EX | LOCK_NB);
    if (error == 0)
        error = replacement.commit(false);
    if (dir >= 0)
        ::close(dir);
    if (error != 0)
    {
        if (next >= 0)
            ::close(next);
        AXLOGW("{}UserDefault::flush can't write '{}' ({}): the values stay in memory for this run\n",
               _filePath, std::strerror(error));
        dropFile();
        return false;
    }
    // Closing the old file lets go of its lock; a client that waited on it finds another file
    // at the name and opens that.
    if (_fd >= 0)
        ::close(_fd);
    _fd = next;
    noteKnownFile();
    _realSize = static_cast<int32_t>(image.size() - userDefaultCountBytes);
    _fileCount = static_cast<uint32_t>(_values.size());
    return true;
}

void UserDefault::dropFile()
{
    _fileLive = false;
    _fileKnown = false;
    _unwritten.clear();
    if (_fd >= 0)
    {
        ::close(_fd);
        _fd = -1;
    }
}

void UserDefault::deleteValueForKey(const char* key)
{
    if (key == nullptr)
        return;
    // Opened first: otherwise a key stored by an earlier run would survive its deletion and
    // come back at the first read.
    lazyInit();
    const bool known = _values.erase(std::string_view(key)) != 0;
    if (!_fileLive)
        return;
    if (!known)
    {
        // Unknown here, but another client may have set it since this one read the file: a
        // file that did not change since lacks it too and costs no rewrite.
        const Lock lock = lockFile(userDefaultPatience);
        const bool current = lock == Lock::Taken && fileIsCurrent();
        if (lock == Lock::Taken)
            unlockFile();
        if (current)
            return;
    }
    _unwritten.emplace(key);
    writeUnwritten("deleteValueForKey", userDefaultPatience, true);
}

void UserDefault::setEncryptEnabled(bool enabled, std::string_view key, std::string_view iv)
{
    _encryptEnabled = enabled;
    if (!enabled)
        return;
    _key = userDefaultCipherBlock(key);
    _iv = userDefaultCipherBlock(iv);
}

void UserDefault::encrypt(char* data, size_t size, int direction)
{
    if (size == 0 || data == nullptr)
        return;
    // Every field starts from the same IV, as files written by earlier clients require: equal
    // texts give equal bytes and the key comes from the caller's settings. This keeps the
    // file from being read at a glance; it is obfuscation, not secrecy.
    const std::string key = userDefaultCipherBlock(_key);
    const std::string iv = userDefaultCipherBlock(_iv);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    bool ok = context != nullptr &&
              EVP_CipherInit_ex(context, EVP_aes_128_cfb128(), nullptr,
                                reinterpret_cast<const uint8_t*>(key.data()),
                                reinterpret_cast<const uint8_t*>(iv.data()), direction != 0 ? 1 : 0) == 1;
    auto* bytes = reinterpret_cast<uint8_t*>(data);
    // CFB is a stream mode: it works in place and in pieces that fit the library's int.
    for (size_t done = 0; ok && done < size;)
    {
        const int piece = static_cast<int>(std::min<size_t>(size - done, size_t{1} << 30));
        int written = 0;
        ok = EVP_CipherUpdate(context, bytes + done, &written, bytes + done, piece) == 1 && written == piece;
        done += static_cast<size_t>(piece);
    }
    EVP_CIPHER_CTX_free(context);
    if (!ok)
        AXLOGE("{}UserDefault::encrypt: AES-128-CFB failed over a field of {} bytes\n", size);
}

} // namespace ax
