#pragma once

#include "engine/base/HashLookup.h"

#include <tsl/robin_map.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace ax
{

class BinaryWriter;

// The engine's persistent key/value store: text values under text keys, kept in one file
// in the writable folder ("UserDefault.bin" unless a prefix is set) that stays open for the
// whole run, so every change reaches the file at once.
// - Changes are written through the descriptor, never through a shared mapping: another
//   process that cuts or replaces the file cannot fault this one, and the next change finds
//   the file shorter or gone and writes it whole again from the table.
// - A rewrite goes to a temporary file renamed over the old one, and an append puts its
//   record before the count that covers it: a kill at any point leaves a whole file.
// - The file is opened on the first get or set; setFileName and setEncryptEnabled must
//   come before that when they are wanted.
// - A set appends one record while it fits; flush (and a delete that removes a key, and an
//   append that does not fit) rewrites the whole file, each key once.
// - Keys are NUL-terminated; a null or empty key is never stored, and a getter returns
//   its default for a key that is absent.
// - A damaged file never stops the client: what loads soundly is kept, one warning names
//   the file, and the file is rewritten from what was kept.
// - Two clients may share the file. Every write takes the file's lock and checks that the
//   locked file is still the one at the name; what the other client wrote is merged into the
//   table first. A write that cannot have the lock soon is never made without it: the change
//   stays in the table and goes out with the next write that gets the lock (at the latest
//   when the store is destroyed).
// - Main thread only: the lock is between processes, not threads.
class UserDefault
{
public:
    // The store, created on first use; the file is not opened yet.
    static UserDefault* getInstance();
    // Destroys the store; the next getInstance starts afresh and reopens the file.
    static void destroyInstance();
    // The file name becomes prefix + "UserDefault.bin"; a store whose file is already
    // open keeps its file.
    static void setFileName(std::string_view prefix);

    virtual bool getBoolForKey(const char* key, bool defaultValue);
    virtual int getIntegerForKey(const char* key, int defaultValue);
    virtual int64_t getLargeIntForKey(const char* key, int64_t defaultValue);
    virtual float getFloatForKey(const char* key, float defaultValue);
    virtual double getDoubleForKey(const char* key, double defaultValue);
    // A view of the stored text, valid until the next set or delete of any key or until the
    // store is destroyed.
    virtual std::string_view getStringForKey(const char* key, std::string_view defaultValue);

    virtual void setBoolForKey(const char* key, bool value);
    virtual void setIntegerForKey(const char* key, int value);
    virtual void setLargeIntForKey(const char* key, int64_t value);
    virtual void setFloatForKey(const char* key, float value);
    virtual void setDoubleForKey(const char* key, double value);
    virtual void setStringForKey(const char* key, std::string_view value);

    // Rewrites the file from the table.
    virtual void flush();
    virtual void deleteValueForKey(const char* key);
    // With enabled set, the key and the IV become their first 16 bytes, zero-filled when
    // shorter. Records already loaded are not read again.
    virtual void setEncryptEnabled(bool enabled, std::string_view key, std::string_view iv);
    // AES-128-CFB over the buffer in place: direction 1 encrypts, 0 decrypts.
    virtual void encrypt(char* data, size_t size, int direction);

    virtual ~UserDefault();

    bool getBoolForKey(const char* key) { return getBoolForKey(key, false); }
    int getIntegerForKey(const char* key) { return getIntegerForKey(key, 0); }
    int64_t getLargeIntForKey(const char* key) { return getLargeIntForKey(key, 0); }
    float getFloatForKey(const char* key) { return getFloatForKey(key, 0.0f); }
    double getDoubleForKey(const char* key) { return getDoubleForKey(key, 0.0); }
    std::string_view getStringForKey(const char* key) { return getStringForKey(key, std::string_view()); }

    static constexpr int32_t kInitialMapSize = 4096;
    // A longer file is left as it is and the store works in memory for the run.
    static constexpr int64_t kMaxFileBytes = int64_t{256} << 20;

private:
    UserDefault();
    UserDefault(const UserDefault&) = delete;
    UserDefault& operator=(const UserDefault&) = delete;

    enum class Lock
    {
        Taken,
        // Another client holds it past the patience given.
        Busy,
        // The name holds no regular file that could be locked.
        NoFile,
    };

    void lazyInit();
    // Opens (creating) the regular file at the store's name, never through a link; false with
    // errno, the file held before kept.
    bool openFile();
    // Locks the file that is at the name now, opening it again when a rewrite replaced it.
    Lock lockFile(std::chrono::milliseconds patience);
    void unlockFile();
    // Takes the held file as the one whose records the table holds.
    void noteKnownFile();
    // The held file is the one this store read or wrote last, unchanged since.
    bool fileIsCurrent();
    // The whole held file, within kMaxFileBytes.
    bool readFile(std::string* bytes);
    // False when the records and their count disagree; with `report`, one line says so.
    bool loadRecords(std::string_view bytes, bool report);
    // Under the lock: the file's records join the table, the unwritten changes on top.
    void takeInOtherWrites();
    // Writes the unwritten changes under the lock (appended, or the whole table with
    // `rewrite`); false when the lock is busy (they stay unwritten) or the file failed.
    bool writeUnwritten(const char* operation, std::chrono::milliseconds patience, bool rewrite);
    // Under the lock: the whole table to a new file renamed over the old one.
    bool rewriteFile();
    void updateValueForKey(std::string_view key, std::string_view value);
    void writeRecord(BinaryWriter& writer, std::string_view key, std::string_view value);
    // Gives up on the file for this run: the values stay in memory.
    void dropFile();
    // Writes at the offset; false after one log line naming the operation.
    bool writeAt(const char* operation, int64_t offset, const void* bytes, size_t size);
    // The stored text of the key, or null; the store is opened first.
    const std::string* findValue(const char* key);

    using ValueTable = tsl::robin_map<std::string, std::string, hlookup::string_hash, hlookup::equal_to>;

    ValueTable _values;
    std::string _filePath;
    int _fd = -1;
    // Keys whose change (or deletion) is not in the file yet.
    std::set<std::string, std::less<>> _unwritten;
    // The file whose records the table took in last, and whose count is _fileCount.
    bool _fileKnown = false;
    uint64_t _knownDevice = 0;
    uint64_t _knownInode = 0;
    // The first busy lock of the run was reported.
    bool _busyReported = false;
    bool _noLocksReported = false;
    // The file is held open and written; false while the store works in memory only.
    bool _fileLive = false;
    // The record count at offset 0 of the file.
    uint32_t _fileCount = 0;
    int32_t _curMapSize = kInitialMapSize;
    int32_t _realSize = 0;
    bool _initialized = false;
    bool _encryptEnabled = false;
    std::string _key;
    std::string _iv;
};

} // namespace ax
