#include "platform/replacefile/ReplaceFile.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::platform
{

int replaceFileContent(const std::string& path, std::string_view content, mode_t mode)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Hidden, so that a folder listing (the desktop) never shows the half-made file.
    std::string pattern = folder + "." + name + ".XXXXXX";
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;

    int error = 0;
    const char* data = content.data();
    size_t left = content.size();
    while (left > 0 && error == 0)
    {
        const ssize_t wrote = ::write(fd, data, left);
        if (wrote < 0)
        {
            if (errno != EINTR)
                error = errno;
            continue;
        }
        data += wrote;
        left -= static_cast<size_t>(wrote);
    }
    if (error == 0 && ::fchmod(fd, mode) != 0)
        error = errno;
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.data(), path.c_str()) != 0)
        error = errno;
    if (error != 0)
        ::unlink(temp.data());
    return error;
}

} // namespace vorn::platform
