/*
 * Checks arguments, builds tasks and hands them to a DownloaderCURL, which runs the transfers. Two
 * hooks set in the constructor bring progress and results back and route them to the public
 * callbacks. The create calls pass their handle to queueTask by reference, so a task rejected
 * there comes back as an empty handle.
 */
#include "engine/services/Downloader.h"

#include "engine/services/DownloaderCURL.h"

#include <cctype>

namespace ax::network
{

DownloadTask::DownloadTask(std::string_view url, std::string_view identifier)
    : identifier(identifier), requestURL(url)
{
}

DownloadTask::DownloadTask(std::string_view url, std::string_view storagePath, std::string_view checksum,
                           std::string_view identifier, bool background, std::string_view caPath)
    : identifier(identifier), requestURL(url), storagePath(storagePath), caCertificatePath(caPath),
      checksum(checksum), background(background)
{
    // Digests are computed in lower-case hex and compared as text, so "9AF0" has to become "9af0"
    // to match. The cast keeps tolower defined for negative chars.
    for (char& c : this->checksum)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

DownloadTask::~DownloadTask() = default;

void DownloadTask::cancel() const
{
    // Null until queueTask attaches the transfer state.
    if (implementation)
        implementation->cancel();
}

Downloader::Downloader() : Downloader(DownloaderHints{6, 45, ".tmp"}) {}

Downloader::Downloader(const DownloaderHints& hints) : _impl(std::make_unique<DownloaderCURL>(hints))
{
    _impl->onTaskProgress = [this](const DownloadTask& task)
    {
        // Looked up at each call, so a callback assigned after construction still takes effect.
        if (onTaskProgress)
            onTaskProgress(task);
    };
    _impl->onTaskEnded = [this](const DownloadTask& task, int errorCode, int errorCodeInternal,
                                std::string_view errorStr, std::vector<unsigned char>& data)
    {
        if (errorCode != DL_OK)
        {
            if (onTaskError)
                onTaskError(task, errorCode, errorCodeInternal, errorStr);
        }
        else if (!task.storagePath.empty())
        {
            if (onFileTaskSuccess)
                onFileTaskSuccess(task);
        }
        else if (onDataTaskSuccess)
        {
            onDataTaskSuccess(task, data);
        }
    };
}

Downloader::~Downloader()
{
    // The implementation goes first: it stops the worker, which may still report through the
    // callbacks below.
    _impl.reset();
}

std::shared_ptr<const DownloadTask> Downloader::createDownloadDataTask(std::string_view url,
                                                                       std::string_view identifier)
{
    auto task = std::make_shared<DownloadTask>(url, identifier);
    if (task->requestURL.empty())
    {
        // The task was never queued and dies on return, so the callback must not keep a reference
        // to it.
        if (onTaskError)
            onTaskError(*task, DL_INVALID_ARGUMENT, 0, "URL or is empty.");
        return {};
    }
    _impl->queueTask(task);
    return task;
}

std::shared_ptr<const DownloadTask>
Downloader::createDownloadFileTask(std::string_view url, std::string_view storagePath,
                                   std::string_view identifier, std::string_view checksum, bool background,
                                   std::string_view caPath, int64_t maxBytes)
{
    auto task = std::make_shared<DownloadTask>(url, storagePath, checksum, identifier, background, caPath);
    // Negative bounds become 0, no bound: -5 gives 0, 1000 stays. This has to precede queueTask,
    // which copies the value into the transfer state.
    task->maxBytes = maxBytes > 0 ? maxBytes : 0;
    if (task->requestURL.empty() || task->storagePath.empty())
    {
        if (onTaskError)
            onTaskError(*task, DL_INVALID_ARGUMENT, 0, "URL or storage path is empty.");
        return {};
    }
    _impl->queueTask(task);
    return task;
}

} // namespace ax::network
