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
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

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

// Another instance holds the lock only for one write or one rewrite. One that keeps it (a
// hung or hostile process) must not freeze this one: after a short wait, or when the file
// system has no locks, the store goes on without it.
void userDefaultLock(int fd)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR))
            return;
        const timespec pause{0, 1000000};
        ::nanosleep(&pause, nullptr);
    }
}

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
    // Every change is already in the file: nothing is rewritten.
    dropFile();
}

void UserDefault::lazyInit()
{
    if (_initialized)
        return;

    FileUtils* fileUtils = FileUtils::getInstance();
    if (fileUtils == nullptr)
        return;
    _filePath = fileUtils->getNativeWritableAbsolutePath() + userDefaultFileName;

    if (!userDefaultReplaceLink(_filePath) || !_fileStream.open(_filePath, IFileStream::Mode::ReadWrite))
    {
        AXLOGW("{}UserDefault::init open storage file '{}' failed!\n", _filePath);
        return;
    }

    // A file shorter than the map is grown and not loaded; a longer one is read whole.
    const int64_t fileSize = _fileStream.length();
    const bool grow = fileSize < _curMapSize;
    if (grow && !_fileStream.truncate(_curMapSize))
    {
        AXLOGW("{}UserDefault::init failed to truncate '{}'.\n", _filePath);
        _fileStream.close();
        return;
    }
    _initialized = true;
    _fileLive = true;

    if (!grow)
    {
        std::string bytes;
        bool read = fileSize <= kMaxFileBytes;
        if (read)
        {
            try
            {
                bytes.resize(static_cast<size_t>(fileSize));
                read = _fileStream.seek(0, 0) == 0 &&
                       _fileStream.read(bytes.data(), static_cast<unsigned int>(bytes.size())) == fileSize;
            }
            catch (const std::bad_alloc&)
            {
                read = false;
            }
        }
        if (!read)
        {
            // The file is left as it is: another run with more room may still read it.
            dropFile();
            AXLOGW(
                "{}UserDefault::init can't read the {} bytes of '{}' (at most {} are read): the values stay "
                "in memory for this run\n",
                fileSize, _filePath, kMaxFileBytes);
            return;
        }
        loadRecords(bytes);
    }
    else if (fileSize > 0)
    {
        // Only a damaged file is this short. Its records are not loaded, so its count must
        // not stand over the records that get appended from offset 4 on.
        uint8_t zero[userDefaultCountBytes] = {};
        if (writeAt("init", 0, zero, sizeof zero))
            AXLOGW("{}UserDefault::init '{}' held only {} bytes, too short for a store: started it afresh\n",
                   _filePath, fileSize);
    }
}

void UserDefault::loadRecords(std::string_view bytes)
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
        AXLOGW("{}UserDefault::init '{}' starts with the record count {:#010x}, which is not a count: "
               "rewrote it without records\n",
               _filePath, static_cast<uint32_t>(count));
        flush();
    }
    else if (loaded < count)
    {
        AXLOGW(
            "{}UserDefault::init '{}' is damaged at record {} of {} ({}): kept the {} records before it and "
            "rewrote the file\n",
            _filePath, loaded + 1, count, reader.error(), loaded);
        flush();
    }
}

bool UserDefault::writeAt(const char* operation, int64_t offset, const void* bytes, size_t size)
{
    const auto* at = static_cast<const char*>(bytes);
    while (size > 0)
    {
        const ssize_t wrote = ::pwrite(_fileStream.nativeHandle(), at, size, static_cast<off_t>(offset));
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

bool UserDefault::fileIsIntact()
{
    struct stat held
    {
    };
    struct stat named
    {
    };
    // Cut by another process, or unlinked or replaced at its path: an append would land
    // after a hole or in a file nobody reads again.
    return ::fstat(_fileStream.nativeHandle(), &held) == 0 && held.st_size >= _curMapSize &&
           held.st_nlink > 0 && ::stat(_filePath.c_str(), &named) == 0 && named.st_ino == held.st_ino &&
           named.st_dev == held.st_dev;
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
    // The record is built before the table changes: the value may be a view of a stored
    // text, which an insertion can move.
    BinaryWriter record;
    if (_fileLive)
        writeRecord(record, key, value);
    updateValueForKey(key, value);
    if (!_fileLive)
        return;

    const std::string mine(_values.find(std::string_view(key)).value());
    if (!takeInOtherWrites([&] { updateValueForKey(key, mine); }))
        return;
    const int64_t recordEnd =
        int64_t{_realSize} + int64_t{userDefaultCountBytes} + static_cast<int64_t>(record.size());
    if (recordEnd >= _curMapSize)
    {
        flush();
        unlockFile();
        return;
    }
    // The record lands before the count that covers it: a crash in between leaves a count
    // that matches the records in the file.
    uint8_t count[userDefaultCountBytes];
    userDefaultWriteCount(count, _fileCount + 1);
    if (!writeAt("setStringForKey", int64_t{userDefaultCountBytes} + _realSize, record.data(),
                 record.size()) ||
        !writeAt("setStringForKey", 0, count, sizeof count))
        return;
    ++_fileCount;
    _realSize += static_cast<int32_t>(record.size());
    unlockFile();
}

void UserDefault::unlockFile()
{
    if (_fileStream.isOpen())
        ::flock(_fileStream.nativeHandle(), LOCK_UN);
}

bool UserDefault::takeInOtherWrites(const std::function<void()>& change)
{
    const int held = _fileStream.nativeHandle();
    userDefaultLock(held);
    uint8_t count[userDefaultCountBytes] = {};
    if (fileIsIntact() && ::pread(held, count, sizeof count, 0) == static_cast<ssize_t>(sizeof count) &&
        userDefaultReadCount(count) == _fileCount)
        return true;
    // Appended to, cut or replaced by another process (a second instance of the client): what
    // the file at the path holds joins the table, this change goes back on top, and the whole
    // table is written afresh under the file's lock, so neither instance loses a value.
    const int fd = vorn::platform::openRegularFile(_filePath);
    std::string bytes;
    bool read = false;
    struct stat info
    {
    };
    struct stat heldInfo
    {
    };
    if (fd >= 0 && ::fstat(fd, &info) == 0)
    {
        // The same file (only cut) is locked already through the held descriptor.
        if (::fstat(held, &heldInfo) != 0 || heldInfo.st_ino != info.st_ino || heldInfo.st_dev != info.st_dev)
        {
            userDefaultLock(fd);
            ::fstat(fd, &info);
        }
        if (info.st_size <= kMaxFileBytes)
        {
            try
            {
                bytes.resize(static_cast<size_t>(info.st_size));
                read = ::pread(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
            }
            catch (const std::bad_alloc&)
            {
            }
        }
    }
    if (read && bytes.size() >= userDefaultCountBytes)
        loadRecords(bytes);
    change();
    flush();
    unlockFile();
    if (fd >= 0)
        ::close(fd);
    return false;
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
    if (!_fileLive)
        return;

    BinaryWriter image;
    image.writeBE32(static_cast<uint32_t>(_values.size()));
    for (const auto& [key, value] : _values)
        writeRecord(image, key, value);

    if (static_cast<int64_t>(image.size()) > _curMapSize)
    {
        int64_t mapSize = _curMapSize;
        while (mapSize < static_cast<int64_t>(image.size()))
            mapSize *= 2;
        if (mapSize > INT32_MAX)
        {
            AXLOGW(
                "{}UserDefault::flush '{}' would grow past 2 GiB: the values stay in memory for this run\n",
                _filePath);
            dropFile();
            return;
        }
        _curMapSize = static_cast<int32_t>(mapSize);
    }
    // A longer file left by an earlier run keeps its length.
    struct stat held
    {
    };
    const int64_t length = ::fstat(_fileStream.nativeHandle(), &held) == 0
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
        return;
    }
    if (error == 0)
        error = replacement.write(image.data(), image.size());
    if (error == 0)
        error = replacement.commit(false);
    if (dir >= 0)
        ::close(dir);
    if (error != 0)
    {
        AXLOGW("{}UserDefault::flush can't write '{}' ({}): the values stay in memory for this run\n",
               _filePath, std::strerror(error));
        dropFile();
        return;
    }
    // The store now lives in the new file.
    if (!_fileStream.open(_filePath, IFileStream::Mode::ReadWrite))
    {
        AXLOGW("{}UserDefault::flush can't reopen '{}': the values stay in memory for this run\n", _filePath);
        dropFile();
        return;
    }
    _realSize = static_cast<int32_t>(image.size() - userDefaultCountBytes);
    _fileCount = static_cast<uint32_t>(_values.size());
}

void UserDefault::dropFile()
{
    _fileLive = false;
    if (_fileStream.isOpen())
        _fileStream.close();
}

void UserDefault::deleteValueForKey(const char* key)
{
    if (key == nullptr)
        return;
    // Opened first: otherwise a key stored by an earlier run would survive its deletion and
    // come back at the first read.
    lazyInit();
    if (_values.erase(std::string_view(key)) == 0 || !_fileLive)
        return;
    const std::string gone(key);
    if (takeInOtherWrites([&] { _values.erase(gone); }))
        flush();
    unlockFile();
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
