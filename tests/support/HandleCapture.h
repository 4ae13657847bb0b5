#pragma once

#include <string>

namespace vorn::test
{

// Redirects one standard handle (STDOUT_FILENO, STDERR_FILENO) into a temp file while
// alive; take() restores the handle and returns what was written.
class HandleCapture
{
public:
    explicit HandleCapture(int fd);
    ~HandleCapture();
    HandleCapture(const HandleCapture&) = delete;
    HandleCapture& operator=(const HandleCapture&) = delete;

    std::string take();

private:
    void restore();

    int _fd;
    int _saved = -1;
    std::string _path;
};

} // namespace vorn::test
