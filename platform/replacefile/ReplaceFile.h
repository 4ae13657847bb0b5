#pragma once

// Stands in for ReplaceFileW, with which a file's new content takes the place of the old.
//
// Keeps: the swap is whole or not at all. The new bytes go to a temporary file beside the old
// one, reach the disk, and are renamed over it; a reader sees the old content or the new, never
// a part, and a failure leaves the old file as it was.
//
// LIMITATIONS: no backup file, no merging of attributes, security or streams of the old file:
// the new file gets the mode given. The folder must exist. Nothing is logged: callers name the
// operation in their own line.

#include <string>
#include <string_view>

#include <sys/types.h>

namespace vorn::platform
{

// 0 when `path` holds `content`, else the errno value of the step that failed (the old file,
// if any, is unchanged and no temporary file is left behind).
int replaceFileContent(const std::string& path, std::string_view content, mode_t mode = 0644);

} // namespace vorn::platform
