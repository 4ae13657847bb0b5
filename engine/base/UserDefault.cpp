#include "engine/base/UserDefault.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Utils.h"
#include "platform/bstream/BinaryWriter.h"
#include "platform/bstream/ibstream_view.h"
#include "platform/mmap/MappedFile.h"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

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
    // Every change is already in the view: dropping it writes it back, nothing is rewritten.
    _rwmmap.reset();
    if (_fileStream.isOpen())
        _fileStream.close();
}

void UserDefault::lazyInit()
{
    if (_initialized)
        return;

    FileUtils* fileUtils = FileUtils::getInstance();
    if (fileUtils == nullptr)
        return;
    _filePath = fileUtils->getNativeWritableAbsolutePath() + userDefaultFileName;

    if (!_fileStream.open(_filePath, IFileStream::Mode::ReadWrite))
    {
        AXLOGW("{}UserDefault::init open storage file '{}' failed!\n", _filePath);
        return;
    }

    // A file shorter than the map is grown and not loaded; a longer one is mapped whole.
    const int64_t fileSize = _fileStream.length();
    const bool grow = fileSize < _curMapSize;
    if (grow && !_fileStream.truncate(_curMapSize))
    {
        AXLOGW("{}UserDefault::init failed to truncate '{}'.\n", _filePath);
        _fileStream.close();
        return;
    }
    _initialized = true;

    _rwmmap = std::make_shared<MappedFile>();
    if (!_rwmmap->map(_fileStream.nativeHandle(), static_cast<size_t>(grow ? _curMapSize : fileSize)))
    {
        dropFile();
        AXLOGW(
            "{}UserDefault::init map file '{}' failed, we can't save data persisit this time, next time we "
            "will retry!\n",
            _filePath);
        return;
    }
    if (!grow)
    {
        loadRecords();
    }
    else if (fileSize > 0)
    {
        // Only a damaged file is this short. Its records are not loaded, so its count must
        // not stand over the records that get appended from offset 4 on.
        userDefaultWriteCount(_rwmmap->data(), 0);
        AXLOGW("{}UserDefault::init '{}' held only {} bytes, too short for a store: started it afresh\n",
               _filePath, fileSize);
    }
}

void UserDefault::loadRecords()
{
    // Real size is a signed 32-bit offset: records past 2 GiB read as running off the end.
    const size_t readable = std::min<size_t>(_rwmmap->size(), INT32_MAX);
    ibstream_view reader(_rwmmap->data(), readable);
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
    if (_rwmmap)
        writeRecord(record, key, value);
    updateValueForKey(key, value);
    if (!_rwmmap)
        return;

    const int64_t recordEnd =
        int64_t{_realSize} + int64_t{userDefaultCountBytes} + static_cast<int64_t>(record.size());
    if (recordEnd >= _curMapSize)
    {
        flush();
        return;
    }
    uint8_t* view = _rwmmap->data();
    // The record lands before the count that covers it: a crash in between leaves a count
    // that matches the records in the file.
    std::memcpy(view + userDefaultCountBytes + _realSize, record.data(), record.size());
    userDefaultWriteCount(view, userDefaultReadCount(view) + 1);
    _realSize += static_cast<int32_t>(record.size());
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
    if (!_rwmmap)
        return;

    BinaryWriter image;
    image.writeBE32(static_cast<uint32_t>(_values.size()));
    for (const auto& [key, value] : _values)
        writeRecord(image, key, value);

    if (static_cast<int64_t>(image.size()) > _curMapSize)
    {
        _rwmmap->unmap();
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
        if (!_fileStream.truncate(_curMapSize))
        {
            AXLOGW("{}UserDefault::flush failed to truncate '{}'.\n", _filePath);
            // A view past the end of the file faults when it is written: only a file that is
            // already long enough may be mapped.
            if (_fileStream.length() < _curMapSize)
            {
                dropFile();
                return;
            }
        }
        if (!_rwmmap->map(_fileStream.nativeHandle(), static_cast<size_t>(_curMapSize)))
        {
            AXLOGW("{}UserDefault::flush map file '{}' failed: the values stay in memory for this run\n",
                   _filePath);
            dropFile();
            return;
        }
    }

    std::memcpy(_rwmmap->data(), image.data(), image.size());
    _realSize = static_cast<int32_t>(image.size() - userDefaultCountBytes);
}

void UserDefault::dropFile()
{
    _rwmmap.reset();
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
    if (_values.erase(std::string_view(key)) > 0)
        flush();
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
