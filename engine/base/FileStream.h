#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vorn::platform
{
class FileReplacement;
}

namespace ax
{

// A handle on one open file. It belongs to one thread at a time.
class IFileStream
{
public:
    // The mode's two low bits select how the file is opened:
    // - Read: read only; the file must exist.
    // - Write: read and write; an existing file is truncated, a missing one created.
    // - Append: read and write; every write first moves to the end of the file.
    // - ReadWrite: read and write; an existing file keeps its contents, a missing one is created.
    enum class Mode : int
    {
        Read = 0,
        Write = 1,
        Append = 2,
        ReadWrite = 3,
    };

    virtual ~IFileStream() = default;

    virtual bool open(std::string_view path, Mode mode) = 0;
    // Returns 0; the stream is closed afterwards.
    virtual int close() = 0;
    // Origin 0 start, 1 current, 2 end; the new position or -1.
    virtual int64_t seek(int64_t offset, int origin) = 0;
    // The count read, or -1 with errno set to EACCES.
    virtual int64_t read(void* buffer, unsigned int size) = 0;
    // The count written, or -1 with errno set to EACCES.
    virtual int64_t write(const void* buffer, unsigned int size) = 0;
    virtual int64_t tell() = 0;
    // The file's size, 0 when it cannot be obtained.
    virtual int64_t length() = 0;
    // True when the file now has the given size; the position stays unless it lay beyond the new end.
    virtual bool truncate(int64_t size) = 0;
    virtual bool isOpen() const = 0;
    // The file descriptor while a file is open, else -1.
    virtual int nativeHandle() const = 0;
    explicit operator bool() const { return isOpen(); }
};

// A file on the local file system, unbuffered: each read and write goes to the descriptor.
class FileStream : public IFileStream
{
public:
    FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;
    // Moving hands the file over and leaves the source closed.
    FileStream(FileStream&& other) noexcept;
    FileStream& operator=(FileStream&& other) noexcept;
    ~FileStream() override;

    bool open(std::string_view path, Mode mode) override;
    int close() override;
    int64_t seek(int64_t offset, int origin) override;
    int64_t read(void* buffer, unsigned int size) override;
    int64_t write(const void* buffer, unsigned int size) override;
    int64_t tell() override;
    int64_t length() override;
    bool truncate(int64_t size) override;
    bool isOpen() const override;
    int nativeHandle() const override;

    // A save: the stream writes (reads and seeks) a new file beside `path`, which commit
    // renames over the old one; a close without commit leaves the old file as it was. The
    // folder is reached as FileUtils::openSaveFolder reaches it and a link at the name is
    // replaced, never followed. False after one log line.
    bool openReplacing(std::string_view path);
    // True when the new file took the name (one log line otherwise); the stream is closed.
    bool commit();

    struct Operations;

private:
    int _handle = -1;
    bool _append = false;
    const Operations* _operations = nullptr;
    std::unique_ptr<vorn::platform::FileReplacement> _replacement;
    int _replacementFolder = -1;
    std::string _replacementPath;
};

} // namespace ax
