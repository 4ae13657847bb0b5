/*
 * Creates a uniquely named folder with mkdtemp and deletes it recursively on destruction. An empty
 * _path marks a folder that could not be made. Paths inside are built by plain concatenation,
 * which relies on the slash the constructor appends.
 */
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace vorn::test
{

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    // An unset and an empty TMPDIR both fall back to /tmp.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vorn-test-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)
    {
        ADD_FAILURE() << "mkdtemp failed for " << pattern;
        return;
    }
    _path = std::string(buffer.data()) + "/";
}

TempDir::~TempDir()
{
    if (!_path.empty())
    {
        // With an error_code, a failed removal does not throw out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }
}

std::string TempDir::file(std::string_view name) const
{
    return _path + std::string(name);
}

std::string TempDir::write(std::string_view name, std::string_view content) const
{
    std::filesystem::path target = file(name);
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return target.string();
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string TempDir::read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

} // namespace vorn::test
