// UtilEx: LZ4 frame files (the map files of the resource manager).
#include "game/shell/UtilEx.h"

#include "engine/base/FileLogger.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "game/shell/MapFileBound.h"
#include "platform/replacefile/ReplaceFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <lz4frame.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

constexpr size_t lz4InputChunk = 16384;
// Every frame here is a map file: output past the largest map the reader accepts is a bomb.
constexpr uint64_t lz4MaxOutputBytes = kLargestMapFileBytes;

// Gives the largest decoded size of one block for the frame's block size id. The default branch
// covers both the explicit 64 KB id and the id of a frame that leaves the size at its default.
size_t lz4BlockBytes(LZ4F_blockSizeID_t id)
{
    switch (id)
    {
    case LZ4F_max256KB:
        return 256 << 10;
    case LZ4F_max1MB:
        return 1 << 20;
    case LZ4F_max4MB:
        return 4 << 20;
    default:
        return 64 << 10;
    }
}

struct Lz4ContextFree
{
    void operator()(LZ4F_dctx* context) const { LZ4F_freeDecompressionContext(context); }
};

} // namespace

// Expands exactly one LZ4 frame from in to out; returns 0 on success and 1 on any failure. It
// closes neither stream, and a failure can leave partial output, so the caller must discard what
// was written.
int UtilEx::lz4DecompressFile(FILE* in, FILE* out)
{
    if (in == nullptr || out == nullptr)
        return 1;
    std::vector<uint8_t> input(lz4InputChunk);
    LZ4F_dctx* raw = nullptr;
    LZ4F_errorCode_t created = LZ4F_createDecompressionContext(&raw, LZ4F_VERSION);
    // Takes ownership before the error check, so every return below frees the context.
    std::unique_ptr<LZ4F_dctx, Lz4ContextFree> context(raw);
    if (LZ4F_isError(created))
    {
        ax::logFileError(fmt::format("LZ4F_dctx creation error: {}\n", LZ4F_getErrorName(created)));
        return 1;
    }

    std::vector<uint8_t> output;
    uint64_t written = 0;
    bool first = true;
    // Holds the last result of LZ4F_decompress, which is 0 only once the frame is complete; the
    // starting 1 just lets the loop begin.
    size_t status = 1;
    while (status != 0)
    {
        size_t got = std::fread(input.data(), 1, input.size(), in);
        // The loop runs only while the frame is unfinished, so running out of input here means the
        // file was cut short.
        if (got == 0 || std::ferror(in))
        {
            ax::logFileError("Decompress: not enough input or error reading file");
            return 1;
        }
        size_t position = 0;
        if (first)
        {
            first = false;
            LZ4F_frameInfo_t info = LZ4F_INIT_FRAMEINFO;
            // Goes in as the number of bytes available and comes back as the number the header
            // took; decoding starts right after them.
            size_t consumed = got;
            size_t result = LZ4F_getFrameInfo(context.get(), &info, input.data(), &consumed);
            if (LZ4F_isError(result))
            {
                ax::logFileError(fmt::format("LZ4F_getFrameInfo error: {}\n", LZ4F_getErrorName(result)));
                return 1;
            }
            // A frame may leave its content size out, in which case this field is 0 and passes.
            // The running total below enforces the limit for such frames.
            if (info.contentSize > lz4MaxOutputBytes)
            {
                ax::logFileError(
                    fmt::format("Decompress: the frame declares {} bytes, past the largest map of {}\n",
                                info.contentSize, lz4MaxOutputBytes));
                return 1;
            }
            position = consumed;
            output.resize(lz4BlockBytes(info.blockSizeID));
        }
        while (position < got && status != 0)
        {
            // Both sizes go in as room and come back as bytes produced and consumed. After a
            // 7-byte header in a full chunk, inSize starts at 16377; if the call takes fewer,
            // position moves by that many and the loop calls again.
            size_t outSize = output.size();
            size_t inSize = got - position;
            status = LZ4F_decompress(context.get(), output.data(), &outSize, input.data() + position, &inSize,
                                     nullptr);
            if (LZ4F_isError(status))
            {
                ax::logFileError(fmt::format("Decompression error: {}\n", LZ4F_getErrorName(status)));
                return 1;
            }
            written += outSize;
            // Tested before the write, so output past the limit never reaches the file.
            if (written > lz4MaxOutputBytes)
            {
                ax::logFileError(
                    fmt::format("Decompress: the frame's output passes the largest map of {} bytes\n",
                                lz4MaxOutputBytes));
                return 1;
            }
            if (outSize > 0 && std::fwrite(output.data(), 1, outSize, out) != outSize)
            {
                ax::logFileError("Decompress: Failed to write to file\n");
                return 1;
            }
            position += inSize;
        }
        // The frame ended inside this chunk with bytes left over. A frame that ends exactly at the
        // end of a chunk is covered by the extra read after the loop.
        if (status == 0 && position < got)
        {
            ax::logFileError("Decompress: Trailing data left in file after frame\n");
            return 1;
        }
    }
    uint8_t extra;
    // One more byte must be unavailable because the file has ended; feof separates that from a
    // read error, which also returns 0.
    if (std::fread(&extra, 1, 1, in) != 0 || !std::feof(in))
    {
        ax::logFileError("Decompress: Trailing data left in file after frame\n");
        return 1;
    }
    return 0;
}

// Expands source into a temporary file and puts it in place of destination only if every step
// succeeded; otherwise the destination is not replaced.
bool UtilEx::lz4UnFile(std::string_view source, std::string_view destination)
{
    std::string target(destination);
    for (char& c : target)
        if (c == '\\')
            c = '/';
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : target.substr(0, slash);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty() || target.find('\0') != std::string::npos)
    {
        AXLOGW("{}UtilEx::lz4UnFile: \"{}\" names no file\n", target);
        return false;
    }
    FILE* in = openFile(source, "rb");
    if (in == nullptr)
        return false;
    // The map is written beside its destination, beneath its folder's descriptor (no link on
    // the way is followed), and renamed over it once complete: the resource manager converts
    // each map once, so a cut-off file would stay for good. The temporary's name is short and
    // of the replacement writer's own pattern, which a start clears when a kill left one.
    const int dir = ax::FileUtils::openSaveFolder(folder, false);
    vorn::platform::FileReplacement replacement;
    int error = dir < 0 ? errno : replacement.begin(dir, name);
    FILE* out = nullptr;
    if (error == 0)
    {
        // The stream gets a duplicate descriptor, because fclose closes the one it holds while the
        // replacement still needs its own for the commit.
        const int copy = ::fcntl(replacement.descriptor(), F_DUPFD_CLOEXEC, 0);
        out = copy >= 0 ? ::fdopen(copy, "wb") : nullptr;
        if (out == nullptr)
        {
            // Read before close, which could overwrite the reason fdopen or fcntl left.
            error = errno;
            if (copy >= 0)
                ::close(copy);
        }
    }
    if (error != 0)
    {
        AXLOGW("{}UtilEx::lz4UnFile: can't write \"{}\": {}\n", target, std::strerror(error));
        std::fclose(in);
        if (dir >= 0)
            ::close(dir);
        return false;
    }
    bool ok = lz4DecompressFile(in, out) == 0;
    // fclose flushes the last buffered bytes, so a full disk may show only here; it must come
    // before the commit. It stands on the left of && so that the stream is closed even when
    // decompression failed.
    ok = (std::fclose(out) == 0) && ok;
    std::fclose(in);
    // The rename over the destination happens only for a fully decoded and flushed file, which
    // gets mode 0644.
    if (ok && (error = replacement.commit(false, 0644)) != 0)
    {
        AXLOGW("{}UtilEx::lz4UnFile: can't write \"{}\": {}\n", target, std::strerror(error));
        ok = false;
    }
    // Reached on success and failure alike, and called while dir is still open, since the
    // replacement was begun on that descriptor.
    replacement.abandon();
    ::close(dir);
    return ok;
}

void UtilEx::compressLz4File()
{
    // A developer routine bound to fixed paths of one development machine.
    std::vector<std::string> files;
    if (ax::FileUtils* utils = ax::FileUtils::getInstance())
        utils->listFilesRecursively("D:/TideRune/runtime/assets/map", &files);
    lz4UnFile("D:/TideRune/runtime/maplz4/0.map.lz4", "D:/TideRune/runtime/maplz4/0.map");
}
