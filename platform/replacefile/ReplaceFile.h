#pragma once

// Stands in for ReplaceFileW, with which a file's new content takes the place of the old.
//
// Keeps: the swap is whole or not at all. The new bytes go to a temporary file beside the old
// one, reach the disk, and are renamed over it; a reader sees the old content or the new, never
// a part, and a failure leaves the old file as it was.
//
// Beneath a folder: a folder under a root is reached without following links, and the new
// content is swapped in inside it, so a write never lands outside the folder it names.
//
// What a kill leaves: a temporary of the writer's own name pattern, locked while its writer
// lives; removeAbandonedReplacements clears those at a start.
//
// LIMITATIONS: no backup file, no merging of attributes, security or streams of the old file:
// the new file gets the mode given. The folder must exist. Nothing is logged: callers name the
// operation in their own line.

#include <cstddef>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace vorn::platform
{

// 0 when `path` holds `content`, else the errno value of the step that failed (the old file,
// if any, is unchanged and no temporary file is left behind).
int replaceFileContent(const std::string& path, std::string_view content, mode_t mode = 0644);

// A descriptor of the folder `relative` ('/'-separated; "" is the root itself) beneath `root`,
// reached one component at a time without following a link, so that what is written in it
// stays inside root; with `create`, missing folders are made (0777 less the umask). The root
// itself is opened as named, links followed. -1 with errno: ELOOP or ENOTDIR when a
// component is a link or no folder, EINVAL for a ".." component.
int openFolderBeneath(const std::string& root, std::string_view relative, bool create);
// The same beneath a folder already open (kept open by the caller).
int openFolderBeneathAt(int root, std::string_view relative, bool create);

// Removes, in the folder and the folders beneath it (no link followed, at most `maxDepth`
// levels down and `maxEntries` entries looked at), the temporary files of replacements whose
// writer is gone: a name of FileReplacement's own pattern whose lock no live writer holds (a
// writer holds it from the create to the rename, and a kill lets go of it). The count removed.
size_t removeAbandonedReplacements(int folder, int maxDepth, size_t maxEntries);

// A file's new content written beside it in an open folder and renamed over it: the name
// shows the old file or the whole new one, never a part. The temporary name is short and
// fixed in length (a name near NAME_MAX still gets one); a link at the name is replaced, not
// followed. The caller keeps the folder descriptor, open until the end. Each step returns 0 or
// the errno value of what failed; after a failure the temporary file is gone.
class FileReplacement
{
public:
    FileReplacement() = default;
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    // Abandons a replacement that was not committed.
    ~FileReplacement();

    // The new file starts empty; created 0666 less the umask, as fopen creates a file.
    int begin(int folder, const std::string& name);
    int write(const void* data, size_t size);
    // Sets the new file's length (zeros past what was written); the next write goes on where
    // the last one ended.
    int resize(off_t size);
    // With `sync` the bytes reach the disk before the rename, so not even a power cut
    // leaves a part. A mode of 0 or more is given to the file first (a copy keeps its source's).
    int commit(bool sync, int mode = -1);
    void abandon();
    // The new file, open for reading and writing until the commit; -1 outside a replacement.
    int descriptor() const { return _fd; }

private:
    int _folder = -1;
    int _fd = -1;
    std::string _name;
    std::string _temporary;
};

// begin, one write and commit.
int replaceFileContentAt(int folder, const std::string& name, std::string_view content, bool sync = true);

} // namespace vorn::platform
