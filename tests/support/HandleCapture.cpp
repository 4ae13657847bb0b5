/*
 * Points a descriptor at a temp file with dup2, and back again through a duplicate of the old one.
 */
#include "tests/support/HandleCapture.h"

#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace vorn::test
{

HandleCapture::HandleCapture(int fd) : _fd(fd)
{
    char path[] = "/tmp/vorn-handle-XXXXXX";
    const int target = mkstemp(path);
    if (target < 0)
        return;
    _path = path;
    // Text buffered earlier must still reach the old target, not the file.
    std::fflush(nullptr);
    _saved = dup(fd);
    dup2(target, fd);
    close(target);
}

HandleCapture::~HandleCapture()
{
    restore();
    if (!_path.empty())
        unlink(_path.c_str());
}

std::string HandleCapture::take()
{
    restore();
    return _path.empty() ? std::string() : TempDir::read(_path);
}

void HandleCapture::restore()
{
    // The -1 lets the destructor follow take() without restoring twice.
    if (_saved >= 0)
    {
        // Pushes buffered text into the file before the handle leaves it.
        std::fflush(nullptr);
        dup2(_saved, _fd);
        close(_saved);
        _saved = -1;
    }
}

} // namespace vorn::test
