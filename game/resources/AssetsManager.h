#pragma once

#include "engine/2d/Node.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ax::network
{
class Downloader;
class DownloadTask;
} // namespace ax::network

namespace ax::extension
{

// What an AssetsManager reports; every report defaults to nothing.
class AssetsManagerDelegateProtocol
{
public:
    virtual ~AssetsManagerDelegateProtocol() = default;
    virtual void reportError(int code) { (void)code; }
    virtual void reportProgress(int percent) { (void)percent; }
    virtual void reportSuccess() {}
};

// The single-package updater: a version file whose whole content is the version text, and
// one zip package with every updated file, extracted into the storage folder.
//
// - Every call, downloader callback and posted result runs on the main thread; the
//   extraction runs on a detached worker of its own.
// - The versions live in UserDefault under "current-version-code" and
//   "downloaded-version-code" followed by the FNV-1a hash of the package URL, so managers of
//   one package URL share them.
// - An extraction holds a reference to the manager until its result has run on the main
//   thread; the busy flag clears only then.
class AssetsManager : public Node
{
public:
    enum class ErrorCode : int
    {
        FileError = 0,
        NetworkError = 1,
        AlreadyCurrent = 2,
        ExtractError = 3,
    };

    // Null pointers are empty texts; a non-empty storage path gets a trailing "/".
    AssetsManager(const char* packageUrl = nullptr, const char* versionFileUrl = nullptr,
                  const char* storagePath = nullptr);
    ~AssetsManager() override;

    using ErrorCallback = std::function<void(int)>;
    using ProgressCallback = std::function<void(int)>;
    using SuccessCallback = std::function<void()>;

    // An autoreleased manager that owns a delegate forwarding to the three callbacks. The
    // manager deletes that delegate, and only that one, when it goes: a delegate installed
    // later with setDelegate stays its installer's.
    static AssetsManager* create(const char* packageUrl, const char* versionFileUrl, const char* storagePath,
                                 ErrorCallback errorCallback, ProgressCallback progressCallback,
                                 SuccessCallback successCallback);

    // False when there is no version file URL or a run is under way.
    virtual bool checkUpdate();
    virtual void update() {}

    const char* getPackageUrl() const { return _packageUrl.c_str(); }
    void setPackageUrl(const char* packageUrl);
    const char* getVersionFileUrl() const { return _versionFileUrl.c_str(); }
    void setVersionFileUrl(const char* versionFileUrl);
    const char* getStoragePath() const { return _storagePath.c_str(); }
    void setStoragePath(const char* storagePath);

    // The version last applied (the current-version key), not the one last downloaded.
    std::string getVersion();
    // Forgets the applied version, so the next check downloads the package again.
    void deleteVersion();

    // Neither takes the delegate over nor lets go of an owned one.
    void setDelegate(AssetsManagerDelegateProtocol* delegate) { _delegate = delegate; }
    AssetsManagerDelegateProtocol* getDelegate() const { return _delegate; }

    void setConnectionTimeout(unsigned int timeout) { _connectionTimeout = timeout; }
    unsigned int getConnectionTimeout() const { return _connectionTimeout; }

    // Extracts the package already on disk on a worker and applies it.
    void downloadAndUncompress();

    bool isBusy() const { return _isDownloading.load(); }

    // The key prefix followed by the package URL's FNV-1a hash as a signed number.
    std::string makeVersionKey(const char* prefix) const;
    // The downloaded package's file: the storage path + "axon-update-temp-package.zip".
    std::string temporaryPackagePath() const;
    // Extracts the temporary package into the storage folder; false for a missing or bad
    // archive and for an entry name that would leave the folder. Any thread.
    bool extractPackage() const;

    // How the extraction worker is started; tests replace it to see a failed start.
    using ThreadStarter = std::function<bool(std::function<void()>)>;
    static void setThreadStarter(ThreadStarter starter);

private:
    void onVersionFileReceived(const std::vector<unsigned char>& data);
    void onPackageProgress(const network::DownloadTask& task);
    void onPackageError(int errorCode);
    void extractionFinished(bool extracted);
    void prependStoragePath();
    void report(ErrorCode code);

    std::string _storagePath;
    std::string _version;
    std::string _packageUrl;
    std::string _versionFileUrl;
    std::string _downloadedVersion;
    std::unique_ptr<network::Downloader> _downloader;
    unsigned int _connectionTimeout = 0;
    AssetsManagerDelegateProtocol* _delegate = nullptr;
    std::atomic<bool> _isDownloading{false};
    // The delegate that create built; null for a manager made otherwise.
    std::unique_ptr<AssetsManagerDelegateProtocol> _builtDelegate;
};

} // namespace ax::extension
