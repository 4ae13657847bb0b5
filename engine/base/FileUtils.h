#pragma once

#include "engine/base/Data.h"
#include "engine/base/FileStream.h"
#include "engine/base/HashLookup.h"
#include "engine/base/Value.h"

#include <tsl/robin_map.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ax
{

class ResizableBuffer;

// Finds resource files through ordered search paths and reads them whole, decrypting
// the game's encrypted resources on the way.
// - Paths are UTF-8 with '/' separators; folder paths end with '/'; "" means not found.
// - The search data and caches belong to the main thread; other threads pass full paths only.
// - The readers keep per-call state and may run on any thread; the key settings are set
//   once before the first read.
class FileUtils
{
public:
    enum class Status
    {
        OK = 0,
        EmptyName = 1,
        OpenFailed = 2,
        ReadFailed = 3,
        TooLarge = 5,
        ObtainSizeFailed = 6,
    };

    // The singleton, created on first use; null when it could not be initialised.
    static FileUtils* getInstance();
    static void destroyInstance();

    virtual ~FileUtils();

    virtual void purgeCachedEntries();
    // A copy of the full-path cache: each requested name with the path it resolved to, in
    // the cache's own order.
    std::vector<std::pair<std::string, std::string>> getFullPathCache() const;

    // Each operation that takes a callback is the asynchronous form of the one after it: the
    // same work on a worker of the Director's job system, the result handed to the callback
    // on the main thread at a later scheduler update, never inside the call.
    // - Call them on the main thread: names are resolved there, workers see full paths only.
    // - The inputs are copied or moved at the call; later changes by the caller do not count.
    // - The callback is required: without one nothing is started and an error is logged.
    // - Results come back in the order the workers finish, not in the order of the calls.

    // What a whole-file read takes unless its caller gives a bound of its own: a file past it
    // fails with TooLarge and one log line before anything is allocated for it.
    static constexpr uint64_t kDefaultMaxFileBytes = uint64_t{512} << 20;

    virtual void getStringFromFile(std::string_view filename, std::function<void(std::string)> callback);
    // The file's bytes, decrypted when marked; empty when missing, unreadable, longer than the
    // bound or too large for the memory there is.
    virtual std::string getStringFromFile(std::string_view filename);
    std::string getStringFromFile(std::string_view filename, uint64_t maxBytes);
    virtual void getDataFromFile(std::string_view filename, std::function<void(Data)> callback);
    virtual Data getDataFromFile(std::string_view filename);
    Data getDataFromFile(std::string_view filename, uint64_t maxBytes);
    // The file's bytes as stored, never decrypted. Past maxBytes: TooLarge; an allocation that
    // fails: ReadFailed with an empty buffer. Either logs one line.
    virtual Status getContents(std::string_view filename, ResizableBuffer* buffer);
    Status getContents(std::string_view filename, ResizableBuffer* buffer, uint64_t maxBytes);

    virtual std::string fullPathForFilename(std::string_view filename) const;
    virtual std::string fullPathFromRelativeFile(std::string_view filename,
                                                 std::string_view relativeFile) const;
    virtual std::string fullPathForDirectory(std::string_view dirPath) const;

    virtual void setSearchPaths(const std::vector<std::string>& searchPaths);
    void addSearchPath(std::string_view path, bool front = false);
    virtual const std::vector<std::string>& getSearchPaths() const { return _searchPathArray; }
    virtual const std::vector<std::string>& getOriginalSearchPaths() const { return _originalSearchPaths; }

    void setDefaultResourceRootPath(std::string_view path);
    const std::string& getDefaultResourceRootPath() const { return _defaultResRootPath; }

    void addPathPrefixMapping(std::string_view prefix, std::string_view replacement);
    void clearPathPrefixMappings();

    virtual std::string getWritablePath() const = 0;
    virtual std::string getNativeWritableAbsolutePath() const = 0;
    virtual void setWritablePath(std::string_view writablePath);

    virtual void setPopupNotify(bool notify);
    virtual bool isPopupNotify() const;

    // Property lists: reading resolves the name and decrypts; a missing file or a
    // malformed document gives what could be read (the parser logs the fault).
    virtual ValueMap getValueMapFromFile(std::string_view filename);
    virtual ValueMap getValueMapFromData(const char* filedata, size_t filesize);
    virtual ValueVector getValueVectorFromFile(std::string_view filename);
    // Writes plain XML; false when the file cannot be written.
    virtual bool writeToFile(const ValueMap& dict, std::string_view fullPath);
    virtual void writeValueMapToFile(ValueMap dict, std::string_view fullPath,
                                     std::function<void(bool)> callback);
    virtual bool writeValueMapToFile(const ValueMap& dict, std::string_view fullPath);
    virtual void writeValueVectorToFile(ValueVector vecData, std::string_view fullPath,
                                        std::function<void(bool)> callback);
    virtual bool writeValueVectorToFile(const ValueVector& vecData, std::string_view fullPath);

    virtual void writeStringToFile(std::string dataStr, std::string_view fullPath,
                                   std::function<void(bool)> callback) const;
    virtual bool writeStringToFile(std::string_view dataStr, std::string_view fullPath) const;
    virtual void writeDataToFile(Data data, std::string_view fullPath,
                                 std::function<void(bool)> callback) const;
    virtual bool writeDataToFile(const Data& data, std::string_view fullPath) const;
    // Replaces the file with the bytes (its folder must exist): they go to a temporary file
    // beside it that is renamed over it, so the file is the old one or the whole new one.
    static bool writeBinaryToFile(const void* data, size_t dataSize, std::string_view fullPath);
    // A descriptor of the folder for a save, or -1 with errno. The path is opened as named up
    // to the writable folder, recognised by its descriptor however the path spells it; beneath
    // it no step follows a link (missing folders are made with `create`), so a save never lands
    // outside the folder it names. A folder that never reaches it is opened as named.
    static int openSaveFolder(std::string_view folder, bool create);
    // A path to save at, with '/' for '\\', split into its folder ("." when it names none, "/"
    // at the root) and its last name (empty when the path ends in a '/').
    struct SavePath
    {
        std::string path;
        std::string folder;
        std::string name;
    };
    static SavePath splitSavePath(std::string_view path);
    // At a start: removes the temporary files that saves killed midway left in the writable
    // folder and beneath it (those no live writer holds), with one line when there were any.
    // The count removed.
    static size_t removeKilledSaveTemporaries();

    virtual void isFileExist(std::string_view filename, std::function<void(bool)> callback) const;
    virtual bool isFileExist(std::string_view filename) const;
    virtual bool isAbsolutePath(std::string_view path) const;
    static bool isAbsolutePathInternal(std::string_view path);
    virtual void isDirectoryExist(std::string_view dirPath, std::function<void(bool)> callback) const;
    virtual bool isDirectoryExist(std::string_view dirPath) const;

    virtual bool createDirectories(std::string_view dirPath) const;
    virtual bool removeDirectory(std::string_view dirPath) const;
    virtual void removeFile(std::string_view filepath, std::function<void(bool)> callback) const;
    virtual bool removeFile(std::string_view filepath) const;
    virtual void renameFile(std::string_view path, std::string_view oldname, std::string_view name,
                            std::function<void(bool)> callback) const;
    virtual bool renameFile(std::string_view oldfullpath, std::string_view newfullpath) const;
    virtual bool renameFile(std::string_view path, std::string_view oldname, std::string_view name) const;
    virtual int64_t getFileSize(std::string_view filepath) const;
    virtual std::vector<std::string> listFiles(std::string_view dirPath) const;
    virtual void listFilesRecursively(std::string_view dirPath, std::vector<std::string>* files) const;

    virtual bool isFileExistInternal(std::string_view filePath) const = 0;
    virtual bool isDirectoryExistInternal(std::string_view dirPath) const;
    virtual std::unique_ptr<IFileStream> openFileStream(std::string_view filePath,
                                                        IFileStream::Mode mode) const;

    // Path text only, no file-system access; a separator is '/' or '\'.
    static std::string getPathBaseName(std::string_view path);
    static std::string getPathBaseNameNoExtension(std::string_view path);
    static std::string getPathDirName(std::string_view path);
    static std::string getPathExtension(std::string_view path);
    // The path as the file system takes it: '\' and '/' both separate on the platform the
    // resources were made on, so both become '/'. False for a path holding NUL, which would cut
    // the name short.
    static bool toNativePath(std::string_view path, std::string& native);

    // The PEM text (PKCS#1) of the RSA private key that unwraps the per-file keys of 0xF7 files.
    void setResourcePrivateKey(std::string_view pem);
    const std::string& getResourcePrivateKey() const { return _resourcePrivateKey; }
    // The AES-128 key of 0xE1 files: its first 16 bytes, zero-filled when shorter.
    void setPresetResourceKey(std::string_view key);

    // Both return a malloc'd buffer the caller frees with free(), or null.
    // Unwraps an RSA-OAEP (SHA-1) block with the private key in the PEM text; the result
    // holds at least 16 bytes.
    static uint8_t* rsaDecryptKey(const uint8_t* wrapped, size_t length, std::string_view pem,
                                  size_t* outLength = nullptr);
    static uint8_t* decryptAES128CBC(const uint8_t* cipher, size_t length, const uint8_t* key,
                                     const uint8_t* iv, size_t* outLength);

protected:
    FileUtils();

    // Runs the operation on a job-system worker and hands its result to the callback on the
    // main thread. Defined for the results std::string, Data and bool.
    template <typename Result>
    static void performOperationOffthread(std::function<Result()> operation,
                                          std::function<void(Result)> callback);

    virtual bool init();
    virtual std::string locateInSearchPath(std::string_view filename, std::string_view searchPath) const;
    virtual std::string directoryInSearchPath(std::string_view dirPath, std::string_view searchPath) const;
    virtual std::string existingFileInDirectory(std::string_view dirPath, std::string_view filename) const;

    using PathCache = tsl::robin_map<std::string, std::string, hlookup::string_hash, hlookup::equal_to>;

    std::vector<std::string> _searchPathArray;
    std::vector<std::pair<std::string, std::string>> _pathPrefixRules;
    std::vector<std::string> _originalSearchPaths;
    std::string _defaultResRootPath;
    mutable PathCache _fullPathCache;
    mutable PathCache _fullDirPathCache;
    std::string _writablePath;
    std::string _presetResourceKey;
    std::string _resourcePrivateKey;

private:
    // Plain bytes of a marked file in a malloc'd buffer, or null when it is not marked or
    // does not decrypt.
    uint8_t* decryptContents(const uint8_t* bytes, size_t size, size_t* plainSize) const;
};

} // namespace ax
