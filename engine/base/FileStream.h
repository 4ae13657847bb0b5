#pragma once

#include <cstdint>
#include <string_view>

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
    FileStream() = default;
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

    struct Operations;

private:
    int _handle = -1;
    bool _append = false;
    const Operations* _operations = nullptr;
};

} // namespace ax
