#pragma once

#include <sys/types.h>

#include <string>

namespace vorn::test
{

// An X server of the test's own: input sent with xdotool moves the one pointer and the
// one keyboard focus of a display, and windows of tests that run side by side may overlap
// on a shared one, so such tests must not share a display.
class PrivateDisplay
{
public:
    // screen: the server's screen as Xvfb takes it, width x height x depth.
    explicit PrivateDisplay(const char* screen = "1280x1024x24");
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // Empty when the server did not start.
    const std::string& name() const { return _name; }

private:
    pid_t _pid = -1;
    std::string _name;
};

} // namespace vorn::test
