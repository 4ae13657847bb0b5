/*
 * Reports a caption and text on standard error and in the engine log without waiting for an
 * answer; the fatal form then flushes the streams and ends the process.
 */
#include "platform/messagebox/MessageBox.h"

#include "engine/base/Log.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace ax
{

namespace
{

void messageBoxWriteAll(int fd, const std::string& text)
{
    const char* bytes = text.data();
    size_t left = text.size();
    while (left > 0)
    {
        // write may take only part of the bytes, so the loop carries on after those taken; an
        // error ends it silently.
        ssize_t written = ::write(fd, bytes, left);
        if (written <= 0)
            return;
        bytes += written;
        left -= static_cast<size_t>(written);
    }
}

} // namespace

int MessageBox::show(std::string_view caption, std::string_view text)
{
    std::string block;
    block.reserve(caption.size() + text.size() + 4);
    block.append(caption).append(":\n").append(text).append("\n");
    messageBoxWriteAll(STDERR_FILENO, block);
    AXLOGE("{}MessageBox: {}: {}\n", caption, text);
    return kButtonOk;
}

void MessageBox::showFatal(std::string_view caption, std::string_view text)
{
    show(caption, text);
    // Whatever the standard streams still buffer is part of the report.
    std::fflush(nullptr);
    ::_exit(kFatalExitCode);
}

} // namespace ax
