#pragma once

#include "engine/services/Downloader.h"

#include <memory>
#include <string>

namespace ax
{
class Scheduler;
}

namespace ax::network
{

// The downloader over libcurl's multi interface: one "axon-dl" worker thread while there is
// work, at most countOfMaxProcessingTasks transfers at once, resume from the temporary file.
// - queueTask on the main thread. Foreground tasks are reported from a 0.1 s scheduler tick,
//   background tasks on the worker.
// - The destructor cancels the transfers in flight and waits for the worker, except when it
//   runs on the worker itself (inside a background callback): then the worker ends on its
//   own after its pass. Either way nothing is reported after the destructor.
class DownloaderCURL : public IDownloaderImpl
{
public:
    class Impl;

    explicit DownloaderCURL(const DownloaderHints& hints);
    ~DownloaderCURL() override;
    DownloaderCURL(const DownloaderCURL&) = delete;
    DownloaderCURL& operator=(const DownloaderCURL&) = delete;

    void queueTask(std::shared_ptr<DownloadTask>& task) override;

    static void workerLoop(std::shared_ptr<Impl> impl);
    void progressTick(float dt);
    void completeTask(const std::shared_ptr<DownloadTask>& task);

private:
    std::shared_ptr<Impl> _impl;
    std::string _scheduleKey;
    Scheduler* _scheduler = nullptr;
};

} // namespace ax::network
