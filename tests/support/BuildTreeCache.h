#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vorn::test
{

// A folder under the build tree (beside the test program, in "test-cache/") that is made once
// and then shared by every test process that asks for the same name and key: expensive
// fixtures (files a Python script writes, a compiled locale) are made by the first test that
// needs them rather than by each test, since ctest runs every test in a process of its own.
//
// `make` fills the empty folder it is given and returns false with a message in `error` when
// it fails; nothing is kept then, so the next caller tries again and sees the failure too.
// The folder is made under a file lock, in a scratch folder renamed into place, so parallel
// tests never see half of it. `key` is the content the folder is made from (the script, say):
// a changed key gets a new folder. The shared folder is read only by convention: a test that
// needs to change a fixture copies it first.
//
// Returns the folder's path ending with '/', or "" with `error` set when it could not be made.
std::string buildTreeCache(std::string_view name, std::string_view key,
                           const std::function<bool(const std::string& dir, std::string& error)>& make,
                           std::string& error);

} // namespace vorn::test
