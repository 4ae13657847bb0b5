#pragma once

// The file utilities of the desktop client, over POSIX.
// Stands in for: the Win32 file layer (wide-character file calls, module file name).
// Keeps: every operation's results and log texts; '\' and '/' both separate path
// components; error codes in log lines are errno values.
// LIMITATIONS: there are no code pages: the "ANSI" text is UTF-8, and toWide/toNarrow
// always convert between UTF-8 and UTF-16 whatever code page is passed, strictly, as
// the engine's converters do: ill-formed text gives an empty result. File attributes
// (read-only and the like) do not exist, so nothing resets them.

#include "engine/base/FileUtils.h"

#include <string>
#include <string_view>

namespace ax
{

class FileUtilsWin32 : public FileUtils
{
public:
    FileUtilsWin32();

    bool init() override;

    std::string getWritablePath() const override;
    // The writable path when one was set, else the executable's folder.
    std::string getNativeWritableAbsolutePath() const override;

    bool isFileExistInternal(std::string_view filePath) const override;
    bool isDirectoryExistInternal(std::string_view dirPath) const override;
    int64_t getFileSize(std::string_view filepath) const override;

    // The asynchronous forms stay in reach beside the overrides below.
    using FileUtils::removeFile;
    using FileUtils::renameFile;

    bool createDirectories(std::string_view dirPath) const override;
    // Symbolic links inside the tree (and the path itself, when it is one) are unlinked, never followed.
    bool removeDirectory(std::string_view dirPath) const override;
    bool removeFile(std::string_view filepath) const override;
    // Replaces an existing target atomically.
    bool renameFile(std::string_view oldfullpath, std::string_view newfullpath) const override;
    bool renameFile(std::string_view path, std::string_view oldname, std::string_view name) const override;

protected:
    std::string locateInSearchPath(std::string_view filename, std::string_view searchPath) const override;
    std::string existingFileInDirectory(std::string_view dirPath, std::string_view filename) const override;
};

constexpr unsigned int CodePageUTF8 = 65001;

// A length of -1 converts up to the terminating zero; ill-formed text gives an empty result.
std::u16string toWide(const char* text, int length = -1, unsigned int codePage = CodePageUTF8);
std::string toNarrow(const char16_t* text, int length = -1, unsigned int codePage = CodePageUTF8);
std::string utf8ToAnsi(std::string_view text);

} // namespace ax
