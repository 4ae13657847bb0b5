#pragma once

#include <string>
#include <string_view>

namespace vorn::test
{

// A fresh, empty folder under $TMPDIR (or /tmp), removed with everything in it when the
// object goes away.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder's path, ending with '/'.
    const std::string& path() const { return _path; }
    // The path of a file or folder inside it.
    std::string file(std::string_view name) const;
    // Writes a file inside the folder (creating parent folders) and returns its path.
    std::string write(std::string_view name, std::string_view content) const;
    static std::string read(const std::string& path);

private:
    std::string _path;
};

} // namespace vorn::test
