#include "engine/services/DownloaderCURL.h"

#include "engine/base/Director.h"
#include "engine/base/FileStream.h"
#include "engine/base/FileUtils.h"
#include "engine/base/JobSystem.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/services/DownloadTaskCURL.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace ax::network
{

namespace
{

DownloadTaskCURL* curlStateOf(const DownloadTask& task)
{
    return static_cast<DownloadTaskCURL*>(task.implementation.get());
}

bool startsWithHttps(std::string_view url)
{
    if (url.size() < 8)
        return false;
    static constexpr char prefix[] = "https://";
    for (size_t i = 0; i < 8; ++i)
    {
        const char c = url[i] >= 'A' && url[i] <= 'Z' ? static_cast<char>(url[i] - 'A' + 'a') : url[i];
        if (c != prefix[i])
            return false;
    }
    return true;
}

// The kept bytes can never be resumed: the server ignores ranges (33), or it refuses the
// range because the temporary file already holds at least the whole file (416).
bool resumeIsHopeless(const DownloadTaskCURL& state)
{
    return state._libraryError == CURLE_RANGE_ERROR ||
           (state._libraryError == CURLE_HTTP_RETURNED_ERROR && state._responseCode == 416 &&
            state._resumeOffset > 0);
}

// Side files that were never written are no failure to report.
void removeDownloadSideFile(FileUtils* files, const std::string& path)
{
    if (files->isFileExist(path))
        files->removeFile(path);
}

void curlGlobalInitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

} // namespace

class DownloaderCURL::Impl : public std::enable_shared_from_this<DownloaderCURL::Impl>
{
public:
    explicit Impl(const DownloaderHints& hints) : hints(hints) {}

    // Drops the pending tasks, cancels the transfers in flight and waits for the worker, or,
    // on the worker itself, lets it go: it ends after its pass.
    void stop();

    DownloaderHints hints;
    std::thread worker;
    std::atomic<bool> workerEnded{false};
    // Set by stop: the worker starts nothing more and cancels what it is just starting.
    std::atomic<bool> stopping{false};
    std::deque<std::shared_ptr<DownloadTask>> pendingQueue;
    std::set<std::shared_ptr<DownloadTask>> inFlight;
    std::deque<std::shared_ptr<DownloadTask>> doneQueue;
    std::mutex workerMutex;
    std::mutex pendingMutex;
    std::mutex inFlightMutex;
    std::mutex doneMutex;
    // Null once the owner is gone: nothing is reported after that.
    std::atomic<DownloaderCURL*> owner{nullptr};
    // Held by the main thread's tick for its whole run, so that an owner destroyed on the
    // worker (inside a background callback) waits for a tick in progress before it goes.
    std::recursive_mutex tickMutex;
    // The running worker's multi handle, so a new task or the shutdown can wake its wait;
    // under workerMutex.
    CURLM* wakeable = nullptr;
};

void DownloaderCURL::Impl::stop()
{
    stopping = true;
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        pendingQueue.clear();
    }
    {
        std::lock_guard<std::mutex> lock(inFlightMutex);
        for (const std::shared_ptr<DownloadTask>& task : inFlight)
            task->cancel();
        inFlight.clear();
    }
    std::unique_lock<std::mutex> lock(workerMutex);
    if (wakeable != nullptr)
        curl_multi_wakeup(wakeable);
    if (!worker.joinable())
        return;
    if (worker.get_id() == std::this_thread::get_id())
    {
        // Joining itself would fail; the worker sees that its handle is gone and ends.
        worker.detach();
        return;
    }
    lock.unlock();
    // The handle stays in place while the worker finishes: it checks it on every pass.
    worker.join();
}

DownloaderCURL::DownloaderCURL(const DownloaderHints& hints) : _impl(std::make_shared<Impl>(hints))
{
    curlGlobalInitOnce();
    // The file singleton is created here, on the caller's thread, rather than by the first
    // file task on the worker while the main thread may be creating it too.
    FileUtils::getInstance();
    _impl->owner = this;
}

DownloaderCURL::~DownloaderCURL()
{
    bool onWorker = false;
    {
        std::lock_guard<std::mutex> lock(_impl->workerMutex);
        onWorker = _impl->worker.joinable() && _impl->worker.get_id() == std::this_thread::get_id();
    }
    if (onWorker)
    {
        // First of all, before a member changes: a tick running on the main thread ends
        // before this goes on, and no later one reaches this object.
        std::lock_guard<std::recursive_mutex> lock(_impl->tickMutex);
        _impl->owner = nullptr;
    }
    if (_scheduler != nullptr)
    {
        if (onWorker)
        {
            // The scheduler belongs to the main thread.
            Scheduler* scheduler = _scheduler;
            scheduler->runOnAxonThread(
                [scheduler, key = _scheduleKey, target = static_cast<void*>(this)]
                {
                    scheduler->unscheduleByKey(key, target);
                    scheduler->release();
                });
        }
        else
        {
            _scheduler->unscheduleByKey(_scheduleKey, this);
            _scheduler->release();
        }
        _scheduler = nullptr;
    }
    _impl->stop();
    _impl->owner = nullptr;
}

void DownloaderCURL::queueTask(std::shared_ptr<DownloadTask>& task)
{
    auto state = std::make_unique<DownloadTaskCURL>(*this);
    DownloadTaskCURL* raw = state.get();
    // Signed URLs carry their signature in the query, which stays out of the log.
    raw->_urlForLog = task->requestURL.substr(0, task->requestURL.find('?'));
    raw->_maxFileBytes = task->maxBytes;
    task->implementation = std::move(state);
    if (!raw->init(task->storagePath, _impl->hints.tempFileNameSuffix))
    {
        AXLOGW("{}DownloaderCURL: {}\n", raw->_errorText);
        task.reset();
        return;
    }

    {
        std::lock_guard<std::mutex> lock(_impl->pendingMutex);
        _impl->pendingQueue.push_back(task);
    }
    std::string unstarted;
    {
        // A worker that has just decided to end took its last look at the pending queue under
        // this lock and raised workerEnded before letting go, so the task above is either
        // seen by it or finds workerEnded set here.
        std::lock_guard<std::mutex> lock(_impl->workerMutex);
        if (_impl->workerEnded)
        {
            if (_impl->worker.joinable())
                _impl->worker.join();
            _impl->workerEnded = false;
        }
        if (!_impl->worker.joinable())
        {
            // A process short of memory or threads may not start one: the task then fails
            // here, not in whatever frame called this.
            try
            {
                _impl->worker = std::thread(&DownloaderCURL::workerLoop, _impl);
            }
            catch (const std::exception& e)
            {
                unstarted = e.what();
            }
        }
        else if (_impl->wakeable != nullptr)
            curl_multi_wakeup(_impl->wakeable);
    }
    if (!unstarted.empty())
    {
        {
            std::lock_guard<std::mutex> lock(_impl->pendingMutex);
            std::erase(_impl->pendingQueue, task);
        }
        AXLOGW("{}DownloaderCURL: can't start the download thread for \"{}\": {}\n", raw->_urlForLog,
               unstarted);
        // The task fails as any failed transfer does, so its owner hears of it.
        const std::string text = "Can't start the download thread: " + unstarted;
        std::vector<unsigned char> none;
        if (onTaskEnded)
            onTaskEnded(*task, DL_TRANSFER_FAILED, 0, text, none);
        task.reset();
        return;
    }

    if (!task->background)
    {
        if (_scheduler == nullptr)
        {
            _scheduler = Director::getInstance()->getScheduler();
            _scheduler->retain();
            _scheduleKey = fmt::format("DownloaderCURL({})", static_cast<const void*>(this));
            _scheduler->scheduleForever(
                [this, impl = _impl](float dt)
                {
                    std::lock_guard<std::recursive_mutex> lock(impl->tickMutex);
                    if (impl->owner.load() == this)
                        progressTick(dt);
                },
                this, 0.1f, true, _scheduleKey);
        }
        _scheduler->resumeTarget(this);
    }
}

void DownloaderCURL::workerLoop(std::shared_ptr<Impl> impl)
{
    setThreadName("axon-dl");
    CURLM* multi = curl_multi_init();
    std::unordered_map<CURL*, std::shared_ptr<DownloadTask>> handles;
    int running = 0;

    // Takes the worker's reference: a foreground task must die with the main thread's last
    // one, so that a caller who queues the same file again from its error callback finds the
    // temporary file's name free, however late this thread runs again.
    auto complete = [&impl](std::shared_ptr<DownloadTask> task)
    {
        if (task->background)
        {
            if (DownloaderCURL* owner = impl->owner.load())
                owner->completeTask(task);
        }
        else
        {
            std::lock_guard<std::mutex> lock(impl->doneMutex);
            impl->doneQueue.push_back(std::move(task));
        }
    };
    auto leaveFlight = [&impl](const std::shared_ptr<DownloadTask>& task)
    {
        std::lock_guard<std::mutex> lock(impl->inFlightMutex);
        impl->inFlight.erase(task);
    };

    std::unique_lock<std::mutex> workerLock(impl->workerMutex);
    impl->wakeable = multi;
    for (;;)
    {
        if (impl->worker.get_id() != std::this_thread::get_id())
        {
            impl->wakeable = nullptr;
            workerLock.unlock();
            break;
        }
        workerLock.unlock();

        if (running > 0)
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);

        if (!handles.empty())
        {
            CURLMcode performed;
            do
            {
                performed = curl_multi_perform(multi, &running);
            } while (performed == CURLM_CALL_MULTI_PERFORM);

            if (performed != CURLM_OK)
            {
                // The multi handle is beyond use: every transfer in it fails, and the pending
                // tasks go on with a new one.
                AXLOGE("{}DownloaderCURL: curl_multi_perform failed: {}\n", curl_multi_strerror(performed));
                for (auto& [easy, task] : handles)
                {
                    curl_multi_remove_handle(multi, easy);
                    curl_easy_cleanup(easy);
                    DownloadTaskCURL* state = curlStateOf(*task);
                    {
                        std::lock_guard<std::recursive_mutex> lock(state->_mutex);
                        state->_easy = nullptr;
                        state->setError(DL_TRANSFER_FAILED, performed, curl_multi_strerror(performed));
                    }
                    leaveFlight(task);
                    complete(std::move(task));
                }
                handles.clear();
                running = 0;
                workerLock.lock();
                curl_multi_cleanup(multi);
                multi = curl_multi_init();
                impl->wakeable = multi;
                workerLock.unlock();
            }

            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued))
            {
                if (message->msg != CURLMSG_DONE)
                    continue;
                CURL* easy = message->easy_handle;
                CURLcode result = message->data.result;
                curl_multi_remove_handle(multi, easy);
                auto found = handles.find(easy);
                if (found == handles.end())
                {
                    curl_easy_cleanup(easy);
                    continue;
                }
                std::shared_ptr<DownloadTask> task = std::move(found->second);
                handles.erase(found);
                DownloadTaskCURL* state = curlStateOf(*task);
                {
                    std::lock_guard<std::recursive_mutex> lock(state->_mutex);
                    // The header callback ended a 206 whose range is not the one asked for:
                    // libcurl's own range error, so the kept bytes go.
                    if (!state->_rangeText.empty())
                        result = CURLE_RANGE_ERROR;
                    if (result != CURLE_OK)
                    {
                        std::string text = !state->_rangeText.empty()  ? state->_rangeText
                                           : state->_floorText.empty() ? curl_easy_strerror(result)
                                                                       : state->_floorText;
                        long status = 0;
                        if (result == CURLE_HTTP_RETURNED_ERROR)
                        {
                            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
                            text += ": " + std::to_string(status);
                        }
                        state->_responseCode = status;
                        state->setError(state->_pastMaxBytes ? DL_TOO_LARGE : DL_TRANSFER_FAILED, result,
                                        std::move(text));
                    }
                    // A transfer cut before the progress callback saw its length still
                    // announced one in its headers; the caller's resume checks need it.
                    state->learnAnnouncedLength();
                    state->_easy = nullptr;
                }
                curl_easy_cleanup(easy);
                leaveFlight(task);
                complete(std::move(task));
            }
        }

        while (!impl->stopping && (impl->hints.countOfMaxProcessingTasks == 0 ||
                                   handles.size() < impl->hints.countOfMaxProcessingTasks))
        {
            std::shared_ptr<DownloadTask> task;
            {
                std::lock_guard<std::mutex> lock(impl->pendingMutex);
                if (impl->pendingQueue.empty())
                    break;
                task = std::move(impl->pendingQueue.front());
                impl->pendingQueue.pop_front();
            }
            DownloadTaskCURL* state = curlStateOf(*task);
            if (!state->openFiles())
            {
                complete(std::move(task));
                continue;
            }
            if (!task->checksum.empty() && state->_digestLoaded)
            {
                std::string real;
                if (state->compareDigest(task->checksum, real) == 1)
                {
                    state->_alreadyComplete = true;
                    complete(std::move(task));
                    continue;
                }
            }
            if (state->_error != DL_OK)
            {
                complete(std::move(task));
                continue;
            }
            CURL* easy = curl_easy_init();
            if (easy == nullptr)
            {
                state->setError(DL_TRANSFER_FAILED, 0, "Alloc curl handle failed.");
                complete(std::move(task));
                continue;
            }
            curl_easy_setopt(easy, CURLOPT_URL, task->requestURL.c_str());
            curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &DownloadTaskCURL::progressCallback);
            curl_easy_setopt(easy, CURLOPT_XFERINFODATA, task.get());
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &DownloadTaskCURL::writeCallback);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, state);
            curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
            curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(easy, CURLOPT_HEADER, 0L);
            curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &DownloadTaskCURL::headerCallback);
            curl_easy_setopt(easy, CURLOPT_HEADERDATA, state);
            if (state->_receivedTotal > 0)
            {
                char range[128];
                std::snprintf(range, sizeof(range), "%lld-", static_cast<long long>(state->_receivedTotal));
                curl_easy_setopt(easy, CURLOPT_RANGE, range);
                // With the server's validator of the kept bytes, a changed file comes back whole
                // (200) and replaces them; without one, a 200 is libcurl's range error.
                if (void* headers = state->makeResumeHeaders(state->savedValidator()))
                    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
                else
                    curl_easy_setopt(easy, CURLOPT_RESUME_FROM_LARGE,
                                     static_cast<curl_off_t>(state->_receivedTotal));
            }
            if (impl->hints.timeoutInSeconds != 0)
                curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT,
                                 static_cast<long>(impl->hints.timeoutInSeconds));
            curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 10L);
            curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
            curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
            if (!task->caCertificatePath.empty())
                curl_easy_setopt(easy, CURLOPT_CAINFO, task->caCertificatePath.c_str());
            curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
            // Only the web: no file:// or other schemes, and no step down from https to http
            // on a redirect, which would skip the certificate check.
            curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR,
                             startsWithHttps(task->requestURL) ? "https" : "http,https");
            {
                std::lock_guard<std::recursive_mutex> lock(state->_mutex);
                state->_easy = easy;
            }
            const CURLMcode added = curl_multi_add_handle(multi, easy);
            if (added != CURLM_OK)
            {
                {
                    std::lock_guard<std::recursive_mutex> lock(state->_mutex);
                    state->_easy = nullptr;
                    state->setError(DL_TRANSFER_FAILED, added, curl_multi_strerror(added));
                }
                curl_easy_cleanup(easy);
                complete(std::move(task));
                continue;
            }
            handles.emplace(easy, task);
            {
                std::lock_guard<std::mutex> lock(impl->inFlightMutex);
                impl->inFlight.insert(task);
            }
            // A shutdown that cancelled the set just before this insertion missed this one.
            if (impl->stopping)
                task->cancel();
        }

        workerLock.lock();
        if (handles.empty())
        {
            // The last look at the pending queue happens under workerMutex, and workerEnded is
            // raised before it is let go: a task queued from now on finds it set and starts a
            // new worker.
            bool morePending = false;
            {
                std::lock_guard<std::mutex> lock(impl->pendingMutex);
                morePending = !impl->pendingQueue.empty();
            }
            if (!morePending)
            {
                impl->wakeable = nullptr;
                impl->workerEnded = true;
                workerLock.unlock();
                break;
            }
        }
    }

    // Left only when the owner let the worker go: the transfers still here report nothing.
    for (auto& [easy, task] : handles)
    {
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
        std::lock_guard<std::recursive_mutex> lock(curlStateOf(*task)->_mutex);
        curlStateOf(*task)->_easy = nullptr;
    }
    handles.clear();
    curl_multi_cleanup(multi);
    impl->workerEnded = true;
}

void DownloaderCURL::progressTick(float)
{
    // The callbacks below may destroy this downloader; the local reference keeps the shared
    // state, and its owner field tells when to stop.
    std::shared_ptr<Impl> impl = _impl;
    std::vector<std::shared_ptr<DownloadTask>> running;
    {
        std::lock_guard<std::mutex> lock(impl->inFlightMutex);
        for (const std::shared_ptr<DownloadTask>& task : impl->inFlight)
        {
            if (!task->background)
                running.push_back(task);
        }
    }
    for (const std::shared_ptr<DownloadTask>& task : running)
    {
        DownloadTaskCURL* state = curlStateOf(*task);
        {
            std::lock_guard<std::recursive_mutex> lock(state->_mutex);
            if (state->_sinceReport == 0)
                continue;
            state->copyProgress(*task, state->_expectedTotal);
            state->_sinceReport = 0;
        }
        // Not under the state's lock: a callback that destroys the downloader waits for the
        // worker, which may be waiting for that lock in the write callback.
        ProgressCallback report = onTaskProgress;
        if (report)
            report(*task);
        if (impl->owner.load() != this)
            return;
    }
    std::deque<std::shared_ptr<DownloadTask>> done;
    {
        std::lock_guard<std::mutex> lock(impl->doneMutex);
        done.swap(impl->doneQueue);
    }
    {
        std::lock_guard<std::mutex> lock(impl->workerMutex);
        if (!impl->worker.joinable())
            _scheduler->pauseTarget(this);
    }
    for (const std::shared_ptr<DownloadTask>& task : done)
    {
        if (impl->owner.load() != this)
            return;
        completeTask(task);
    }
}

void DownloaderCURL::completeTask(const std::shared_ptr<DownloadTask>& handle)
{
    // Both references outlive callbacks that destroy this downloader or drop the caller's handle.
    std::shared_ptr<Impl> impl = _impl;
    std::shared_ptr<DownloadTask> task = handle;
    DownloadTaskCURL* state = curlStateOf(*task);
    FileUtils* files = FileUtils::getInstance();

    std::unique_lock<std::recursive_mutex> lock(state->_mutex);
    if (state->_sinceReport != 0)
    {
        state->copyProgress(*task, state->_expectedTotal);
        state->_sinceReport = 0;
        lock.unlock();
        ProgressCallback report = onTaskProgress;
        if (report)
            report(*task);
        if (impl->owner.load() != this)
            return;
        lock.lock();
    }
    else
    {
        // Nothing new to report, but the final callbacks see the length the headers announced.
        state->copyProgress(*task, state->_expectedTotal);
    }

    if (state->_tempStream)
    {
        state->_tempStream.reset();
        state->_digestStream.reset();
        bool moveIntoPlace = state->_fileName.size() > 0 && state->_error == DL_OK;
        if (state->_alreadyComplete)
        {
            // An earlier run got all the data but stopped before the move: when the temporary
            // file holds exactly the verified bytes, it becomes the file. Otherwise only a
            // final file with the expected content counts as done.
            const int64_t covered = state->digestedBytes();
            moveIntoPlace = covered != 0 && files->getFileSize(state->_tempFileName) == covered;
            if (!moveIntoPlace)
            {
                std::unique_ptr<IFileStream> origin =
                    files->openFileStream(state->_fileName, IFileStream::Mode::Read);
                if (origin)
                {
                    const int64_t size = origin->seek(0, 2);
                    origin.reset();
                    const std::string real = DownloadTaskCURL::fileMd5(state->_fileName);
                    if (real == task->checksum)
                    {
                        state->copyProgress(*task, size);
                        state->setError(DL_OK, 0, {});
                        removeDownloadSideFile(files, state->_tempFileName);
                        removeDownloadSideFile(files, state->_digestFileName);
                        lock.unlock();
                        ProgressCallback report = onTaskProgress;
                        if (report)
                            report(*task);
                        if (impl->owner.load() != this)
                            return;
                        lock.lock();
                    }
                    else
                    {
                        state->setError(DL_CHECKSUM_MISMATCH, 0,
                                        fmt::format("Check file: {} md5 failed, required:{}, real:{}",
                                                    state->_fileName, task->checksum, real));
                        removeDownloadSideFile(files, state->_digestFileName);
                        removeDownloadSideFile(files, state->_tempFileName);
                    }
                }
                else
                {
                    state->setError(DL_ORIGIN_MISSING, 0,
                                    "Check file md5 succeed, but the origin file is missing!");
                    removeDownloadSideFile(files, state->_digestFileName);
                    removeDownloadSideFile(files, state->_tempFileName);
                }
            }
        }
        if (moveIntoPlace)
        {
            // The old file stays until the new one is verified, and the rename replaces it
            // whole: on any failure it is still there.
            std::string real;
            if (state->compareDigest(task->checksum, real) == 2)
            {
                state->setError(DL_CHECKSUM_MISMATCH, 0,
                                fmt::format("Check file: {} md5 failed, required:{}, real:{}",
                                            state->_fileName, task->checksum, real));
                removeDownloadSideFile(files, state->_digestFileName);
                removeDownloadSideFile(files, state->_tempFileName);
            }
            else if (files->renameFile(state->_tempFileName, state->_fileName))
            {
                removeDownloadSideFile(files, state->_digestFileName);
                state->releaseTempName();
            }
            else if (const int error = errno; files->isFileExist(state->_fileName))
            {
                state->setError(DL_REMOVE_FAILED, error, "Can't remove old file: " + state->_fileName);
            }
            else
            {
                state->setError(DL_RENAME_FAILED, 0,
                                "Can't renamefile from: " + state->_tempFileName +
                                    " to: " + state->_fileName);
            }
        }
        else if (!state->_alreadyComplete && resumeIsHopeless(*state))
        {
            // The next attempt starts from the beginning.
            removeDownloadSideFile(files, state->_digestFileName);
            removeDownloadSideFile(files, state->_tempFileName);
        }
    }
    if (state->_error != DL_OK)
        AXLOGW("{}DownloaderCURL: task \"{}\" failed with {} ({}): {}\n", task->identifier, state->_error,
               state->_libraryError, state->_errorText);
    lock.unlock();

    EndedCallback ended = onTaskEnded;
    if (ended)
        ended(*task, state->_error, state->_libraryError, state->_errorText, state->_data);
    // Nothing of this object may be touched from here on: the callback may have destroyed it.
}

} // namespace ax::network
