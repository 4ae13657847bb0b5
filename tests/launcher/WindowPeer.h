#pragma once

// Another program's window on the launcher's endpoints: tests/launcher/peer/window_peer.py run
// in the background (under the interpreter copy `interpreter`, so its process can carry the
// platform client's name), with the environment of the calling test.

#include "tests/support/TempDir.h"

#include <string>
#include <vector>

namespace vorn::test
{

class WindowPeer
{
public:
    // Waits (at most 10 s) for the peer to publish itself; ready() tells whether it did.
    WindowPeer(const std::string& id, const std::string& title, int count,
               const std::string& interpreter = "python3", bool refuse = false);
    ~WindowPeer();
    WindowPeer(const WindowPeer&) = delete;
    WindowPeer& operator=(const WindowPeer&) = delete;

    bool ready() const { return _ready; }
    // The JSON lines of the records read so far, waiting at most `timeoutMs` for `count`.
    std::vector<std::string> records(size_t count, int timeoutMs = 10000) const;

    // A copy of the interpreter under `name` in `folder`.
    static std::string interpreterAs(const std::string& folder, const std::string& name);

private:
    TempDir _folder;
    std::string _output;
    int _pid = -1;
    bool _ready = false;
};

} // namespace vorn::test
