#include "platform/winipc/WinIpc.h"

#include "platform/logsink/LogSink.h"
#include "platform/replacefile/ReplaceFile.h"

#include <glib-unix.h>
#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vorn::winipc
{

namespace
{

void winIpcLog(const std::string& line)
{
    vorn::platform::logLine(vorn::platform::LogSeverity::Error, "winipc: " + line);
}

void winIpcPut32(unsigned char* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

void winIpcPut64(unsigned char* out, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t winIpcGet32(const unsigned char* in)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | in[i];
    return value;
}

uint64_t winIpcGet64(const unsigned char* in)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | in[i];
    return value;
}

// Where the shared endpoint folder goes without a runtime folder.
std::string s_winIpcFallbackRoot = "/tmp";

// A folder we made or found: ours, a directory, nobody else's to read or write. Without `say`
// the caller writes the line.
bool winIpcFolderIsOurs(const std::string& path, bool say = true)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    {
        if (say)
            winIpcLog("can't make the endpoint folder \"" + path + "\": " + std::strerror(errno));
        return false;
    }
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) != 0)
    {
        if (say)
            winIpcLog("the endpoint folder \"" + path + "\" is not a 0700 folder of this user");
        return false;
    }
    return true;
}

bool winIpcAddress(RemoteWindow window, sockaddr_un& address, std::string* pathOut = nullptr)
{
    const std::string folder = endpointFolder();
    if (folder.empty())
        return false;
    const std::string path = folder + "/" + std::to_string(window);
    if (path.size() >= sizeof(address.sun_path))
    {
        winIpcLog("the endpoint path \"" + path + "\" is too long");
        return false;
    }
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (pathOut)
        *pathOut = path;
    return true;
}

// A connected socket to the window's endpoint, or -1 (errno kept).
int winIpcConnect(RemoteWindow window)
{
    if (window == 0)
    {
        errno = ENOENT;
        return -1;
    }
    sockaddr_un address;
    if (!winIpcAddress(window, address))
    {
        errno = ENOENT;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

std::vector<unsigned char> winIpcRecord(uint32_t msg, uint64_t wParam, int64_t lParam, uint32_t tag,
                                        const void* data, uint32_t length)
{
    std::vector<unsigned char> record(kHeaderBytes + length);
    winIpcPut32(&record[0], kMagic);
    winIpcPut32(&record[4], msg);
    winIpcPut64(&record[8], wParam);
    winIpcPut64(&record[16], static_cast<uint64_t>(lParam));
    winIpcPut32(&record[24], tag);
    winIpcPut32(&record[28], length);
    if (length)
        std::memcpy(&record[kHeaderBytes], data, length);
    return record;
}

// Builds and sends one record; -1 (one log line naming `call`) when it could not be sent.
int winIpcSendRecord(const char* call, RemoteWindow window, uint32_t msg, uint64_t wParam, int64_t lParam,
                     const COPYDATASTRUCT* data)
{
    if (data && (data->cbData > kMaxDataBytes || (data->cbData && !data->lpData)))
    {
        winIpcLog(std::string(call) + ": data of " + std::to_string(data->cbData) + " bytes for window " +
                  std::to_string(window) + " is refused");
        return -1;
    }
    const int fd = winIpcConnect(window);
    if (fd < 0)
    {
        winIpcLog(std::string(call) + ": window " + std::to_string(window) +
                  " does not answer: " + std::strerror(errno));
        return -1;
    }
    const std::vector<unsigned char> record =
        winIpcRecord(msg, wParam, lParam, data ? static_cast<uint32_t>(data->dwData) : 0,
                     data ? data->lpData : nullptr, data ? data->cbData : 0);
    if (::send(fd, record.data(), record.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(record.size()))
    {
        winIpcLog(std::string(call) + ": can't send message " + std::to_string(msg) + " to window " +
                  std::to_string(window) + ": " + std::strerror(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}

// ---- the receiving side ----

struct WinIpcConnection;

struct WinIpcEndpoint
{
    vorn::msgloop::WindowId window = 0;
    std::string path;
    std::string titlePath;
    AcceptFilter accept;
    int listenFd = -1;
    GSource* listenSource = nullptr;
    GMainContext* context = nullptr;
    std::set<WinIpcConnection*> connections;
};

struct WinIpcConnection
{
    WinIpcEndpoint* endpoint = nullptr;
    int fd = -1;
    uid_t uid = static_cast<uid_t>(-1);
    pid_t pid = 0;
    GSource* source = nullptr;
    // Closes the connection when its record has not come within kIdleTimeoutMs.
    GSource* idle = nullptr;
    gint64 openedUs = 0;
};

std::mutex s_winIpcMutex;
std::map<vorn::msgloop::WindowId, std::unique_ptr<WinIpcEndpoint>> s_winIpcEndpoints;

void winIpcCloseConnection(WinIpcConnection* connection)
{
    connection->endpoint->connections.erase(connection);
    g_source_destroy(connection->source);
    g_source_unref(connection->source);
    g_source_destroy(connection->idle);
    g_source_unref(connection->idle);
    ::close(connection->fd);
    delete connection;
}

void winIpcReply(int fd, bool delivered, int64_t result)
{
    unsigned char reply[kReplyBytes];
    winIpcPut32(&reply[0], kMagic);
    winIpcPut32(&reply[4], delivered ? 1 : 0);
    winIpcPut64(&reply[8], static_cast<uint64_t>(result));
    // A poster has gone already; that is its choice, not a fault.
    (void)::send(fd, reply, sizeof(reply), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// One record of a connection; false once the connection is done, which it is once a record
// was answered: a sender sends one record a connection.
bool winIpcReadRecord(WinIpcConnection& connection)
{
    std::vector<unsigned char> buffer(kHeaderBytes + kMaxDataBytes);
    const ssize_t length = ::recv(connection.fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
    if (length < 0)
        return errno == EAGAIN || errno == EINTR;
    if (length == 0)
        return false;
    const std::string from = "process " + std::to_string(connection.pid) + " (uid " +
                             std::to_string(connection.uid) + ") to window " +
                             std::to_string(connection.endpoint->window);
    if (connection.uid != ::geteuid())
    {
        winIpcLog("record from another user dropped: " + from);
        winIpcReply(connection.fd, false, 0);
        return false;
    }
    if (static_cast<size_t>(length) > buffer.size() || static_cast<size_t>(length) < kHeaderBytes)
    {
        winIpcLog("record of " + std::to_string(length) + " bytes dropped: " + from);
        winIpcReply(connection.fd, false, 0);
        return false;
    }
    const uint32_t magic = winIpcGet32(&buffer[0]);
    const uint32_t msg = winIpcGet32(&buffer[4]);
    const uint64_t wParam = winIpcGet64(&buffer[8]);
    const int64_t lParam = static_cast<int64_t>(winIpcGet64(&buffer[16]));
    const uint32_t tag = winIpcGet32(&buffer[24]);
    const uint32_t dataLength = winIpcGet32(&buffer[28]);
    if (magic != kMagic || static_cast<uint64_t>(dataLength) + kHeaderBytes != static_cast<uint64_t>(length))
    {
        winIpcLog("malformed record (magic " + std::to_string(magic) + ", data length " +
                  std::to_string(dataLength) + ", " + std::to_string(length) + " bytes) dropped: " + from);
        winIpcReply(connection.fd, false, 0);
        return false;
    }
    if ((dataLength != 0 && msg != WM_COPYDATA) || !connection.endpoint->accept ||
        !connection.endpoint->accept(msg))
    {
        winIpcLog("message " + std::to_string(msg) + " dropped: " + from);
        winIpcReply(connection.fd, false, 0);
        return false;
    }
    const vorn::msgloop::WindowId window = connection.endpoint->window;
    if (msg == WM_COPYDATA)
    {
        COPYDATASTRUCT block;
        block.dwData = tag;
        block.cbData = dataLength;
        block.lpData = dataLength ? &buffer[kHeaderBytes] : nullptr;
        // The window may unpublish itself while it handles the message; `connection` is then
        // gone, so its descriptor is taken first.
        const int fd = ::dup(connection.fd);
        const int64_t result = vorn::msgloop::send(window, msg, wParam,
                                                   static_cast<int64_t>(reinterpret_cast<uintptr_t>(&block)));
        if (fd >= 0)
        {
            winIpcReply(fd, vorn::msgloop::isWindow(window), result);
            ::close(fd);
        }
        return false;
    }
    const bool posted = vorn::msgloop::post(window, msg, wParam, lParam);
    if (!posted)
        winIpcLog("message " + std::to_string(msg) + " not posted, the window is gone: " + from);
    winIpcReply(connection.fd, posted, 0);
    return false;
}

gboolean winIpcOnConnection(gint, GIOCondition condition, gpointer user)
{
    auto* connection = static_cast<WinIpcConnection*>(user);
    bool keep = false;
    try
    {
        keep = (condition & G_IO_IN) && winIpcReadRecord(*connection);
    }
    catch (const std::bad_alloc&)
    {
        winIpcLog("out of memory reading a record to window " + std::to_string(connection->endpoint->window));
    }
    if (keep)
        return G_SOURCE_CONTINUE;
    // The record's window may have unpublished the endpoint (and closed this connection).
    std::lock_guard<std::mutex> lock(s_winIpcMutex);
    for (auto& [id, endpoint] : s_winIpcEndpoints)
        if (endpoint->connections.count(connection))
        {
            winIpcCloseConnection(connection);
            break;
        }
    return G_SOURCE_REMOVE;
}

gboolean winIpcOnIdle(gpointer user)
{
    auto* connection = static_cast<WinIpcConnection*>(user);
    std::lock_guard<std::mutex> lock(s_winIpcMutex);
    for (auto& [id, endpoint] : s_winIpcEndpoints)
        if (endpoint->connections.count(connection))
        {
            winIpcLog("a connection of process " + std::to_string(connection->pid) + " to window " +
                      std::to_string(endpoint->window) + " sent no record within " +
                      std::to_string(kIdleTimeoutMs) + " ms; closed");
            winIpcCloseConnection(connection);
            break;
        }
    return G_SOURCE_REMOVE;
}

gboolean winIpcOnListen(gint, GIOCondition, gpointer user)
{
    auto* endpoint = static_cast<WinIpcEndpoint*>(user);
    for (;;)
    {
        const int fd = ::accept4(endpoint->listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            break;
        if (endpoint->connections.size() >= kMaxConnections)
        {
            // The oldest makes room: connections a peer holds open cannot keep a sender out.
            WinIpcConnection* oldest =
                *std::min_element(endpoint->connections.begin(), endpoint->connections.end(),
                                  [](const WinIpcConnection* a, const WinIpcConnection* b)
                                  { return a->openedUs < b->openedUs; });
            winIpcLog("window " + std::to_string(endpoint->window) + " has " +
                      std::to_string(kMaxConnections) + " connections open; the oldest, of process " +
                      std::to_string(oldest->pid) + ", is closed unread");
            std::lock_guard<std::mutex> lock(s_winIpcMutex);
            winIpcCloseConnection(oldest);
        }
        ucred credentials{};
        socklen_t size = sizeof(credentials);
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        {
            winIpcLog("no peer credentials on a connection to window " + std::to_string(endpoint->window));
            ::close(fd);
            continue;
        }
        auto* connection = new (std::nothrow) WinIpcConnection;
        if (!connection)
        {
            ::close(fd);
            continue;
        }
        connection->endpoint = endpoint;
        connection->fd = fd;
        connection->uid = credentials.uid;
        connection->pid = credentials.pid;
        connection->source =
            g_unix_fd_source_new(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
        g_source_set_callback(connection->source, G_SOURCE_FUNC(winIpcOnConnection), connection, nullptr);
        g_source_attach(connection->source, endpoint->context);
        connection->openedUs = g_get_monotonic_time();
        connection->idle = g_timeout_source_new(kIdleTimeoutMs);
        g_source_set_callback(connection->idle, winIpcOnIdle, connection, nullptr);
        g_source_attach(connection->idle, endpoint->context);
        endpoint->connections.insert(connection);
    }
    return G_SOURCE_CONTINUE;
}

void winIpcRemoveFiles(const WinIpcEndpoint& endpoint)
{
    ::unlink(endpoint.titlePath.c_str());
    ::unlink(endpoint.path.c_str());
}

} // namespace

std::string endpointFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
    {
        struct stat info;
        if (::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode))
        {
            const std::string folder = std::string(runtime) + "/vorn-windows";
            return winIpcFolderIsOurs(folder) ? folder : std::string();
        }
    }
    const std::string shared = s_winIpcFallbackRoot + "/vorn-windows-" + std::to_string(::geteuid());
    if (winIpcFolderIsOurs(shared, false))
        return shared;
    // Anyone may make a name in the shared temporary folder first: the user's own cache folder,
    // which no other user can, takes its place.
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    std::string base;
    if (cache && cache[0] == '/')
        base = cache;
    else if (home && home[0] == '/')
        base = std::string(home) + "/.cache";
    const std::string own = base.empty() ? std::string() : base + "/vorn-windows";
    static std::once_flag s_winIpcFallbackLine;
    std::call_once(s_winIpcFallbackLine,
                   [&]
                   {
                       winIpcLog("the endpoint folder \"" + shared +
                                 "\" is not a 0700 folder of this user; " +
                                 (own.empty() ? std::string("no other folder is known")
                                              : "\"" + own + "\" is used instead"));
                   });
    if (own.empty())
        return {};
    ::mkdir(base.c_str(), 0700);
    return winIpcFolderIsOurs(own) ? own : std::string();
}

void setFallbackRoot(const std::string& root)
{
    s_winIpcFallbackRoot = root.empty() ? "/tmp" : root;
}

bool publish(vorn::msgloop::WindowId window, const std::string& title, AcceptFilter accept)
{
    if (!vorn::msgloop::isWindow(window) || title.size() > kMaxTitleBytes)
    {
        winIpcLog("publish: window " + std::to_string(window) + " is no window or its title is over " +
                  std::to_string(kMaxTitleBytes) + " bytes");
        return false;
    }
    auto endpoint = std::make_unique<WinIpcEndpoint>();
    sockaddr_un address;
    if (!winIpcAddress(window, address, &endpoint->path))
        return false;
    endpoint->titlePath = endpoint->path + ".title";
    endpoint->window = window;
    endpoint->accept = std::move(accept);
    endpoint->listenFd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (endpoint->listenFd < 0)
    {
        winIpcLog("publish: no socket for window " + std::to_string(window) + ": " + std::strerror(errno));
        return false;
    }
    bool bound =
        ::bind(endpoint->listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    if (!bound && errno == EADDRINUSE)
    {
        // A publisher that died leaves its endpoint; one that answers is alive.
        const int probe = winIpcConnect(window);
        if (probe >= 0)
            ::close(probe);
        else if (::unlink(endpoint->path.c_str()) == 0)
            bound =
                ::bind(endpoint->listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    }
    if (!bound || ::listen(endpoint->listenFd, 16) != 0)
    {
        winIpcLog("publish: can't listen at \"" + endpoint->path + "\": " + std::strerror(errno));
        ::close(endpoint->listenFd);
        return false;
    }
    // A fresh temporary name, never a link someone left at a fixed one.
    if (vorn::platform::replaceFileContent(endpoint->titlePath, title, 0644) != 0)
    {
        winIpcLog("publish: can't write \"" + endpoint->titlePath + "\"");
        ::unlink(endpoint->path.c_str());
        ::close(endpoint->listenFd);
        return false;
    }
    endpoint->context = g_main_context_ref_thread_default();
    endpoint->listenSource = g_unix_fd_source_new(endpoint->listenFd, G_IO_IN);
    g_source_set_callback(endpoint->listenSource, G_SOURCE_FUNC(winIpcOnListen), endpoint.get(), nullptr);
    g_source_attach(endpoint->listenSource, endpoint->context);

    std::lock_guard<std::mutex> lock(s_winIpcMutex);
    auto& slot = s_winIpcEndpoints[window];
    if (slot)
    {
        winIpcLog("publish: window " + std::to_string(window) + " was published already");
        g_source_destroy(endpoint->listenSource);
        g_source_unref(endpoint->listenSource);
        g_main_context_unref(endpoint->context);
        ::close(endpoint->listenFd);
        return false;
    }
    slot = std::move(endpoint);
    return true;
}

void unpublish(vorn::msgloop::WindowId window)
{
    std::unique_ptr<WinIpcEndpoint> endpoint;
    {
        std::lock_guard<std::mutex> lock(s_winIpcMutex);
        auto found = s_winIpcEndpoints.find(window);
        if (found == s_winIpcEndpoints.end())
            return;
        endpoint = std::move(found->second);
        s_winIpcEndpoints.erase(found);
        while (!endpoint->connections.empty())
            winIpcCloseConnection(*endpoint->connections.begin());
    }
    winIpcRemoveFiles(*endpoint);
    g_source_destroy(endpoint->listenSource);
    g_source_unref(endpoint->listenSource);
    g_main_context_unref(endpoint->context);
    ::close(endpoint->listenFd);
}

RemoteWindow FindWindow(std::string_view title)
{
    const std::string folder = endpointFolder();
    if (folder.empty())
        return 0;
    std::vector<RemoteWindow> candidates;
    if (DIR* directory = ::opendir(folder.c_str()))
    {
        while (const dirent* entry = ::readdir(directory))
        {
            const std::string name = entry->d_name;
            const size_t dot = name.find(".title");
            if (dot == std::string::npos || dot == 0 || dot + 6 != name.size() ||
                !std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(dot),
                             [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            const RemoteWindow id = WindowFromText(name.substr(0, dot));
            if (id == 0)
                continue;
            const std::string path = folder + "/" + name;
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            if (fd < 0)
                continue;
            char text[kMaxTitleBytes + 1];
            const ssize_t length = ::read(fd, text, sizeof(text));
            ::close(fd);
            if (length >= 0 && static_cast<size_t>(length) == title.size() &&
                std::string_view(text, static_cast<size_t>(length)) == title)
                candidates.push_back(id);
        }
        ::closedir(directory);
    }
    std::sort(candidates.begin(), candidates.end());
    for (RemoteWindow id : candidates)
    {
        const int fd = winIpcConnect(id);
        if (fd >= 0)
        {
            ::close(fd);
            return id;
        }
    }
    return 0;
}

bool IsWindow(RemoteWindow window)
{
    const int fd = winIpcConnect(window);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool PostMessage(RemoteWindow window, uint32_t msg, uint64_t wParam, int64_t lParam)
{
    const int fd = winIpcSendRecord("PostMessage", window, msg, wParam, lParam, nullptr);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool SendMessage(RemoteWindow window, uint32_t msg, uint64_t wParam, int64_t lParam,
                 const COPYDATASTRUCT* data, int64_t* result)
{
    const int fd = winIpcSendRecord("SendMessage", window, msg, wParam, lParam, data);
    if (fd < 0)
        return false;
    pollfd wait{fd, POLLIN, 0};
    int ready = 0;
    do
        ready = ::poll(&wait, 1, kSendTimeoutMs);
    while (ready < 0 && errno == EINTR);
    unsigned char reply[kReplyBytes + 1];
    const ssize_t length = ready > 0 ? ::recv(fd, reply, sizeof(reply), MSG_DONTWAIT) : -1;
    ::close(fd);
    if (ready == 0)
    {
        winIpcLog("SendMessage: window " + std::to_string(window) + " gave no reply to message " +
                  std::to_string(msg) + " within " + std::to_string(kSendTimeoutMs) + " ms");
        return false;
    }
    if (length != static_cast<ssize_t>(kReplyBytes) || winIpcGet32(&reply[0]) != kMagic)
    {
        winIpcLog("SendMessage: window " + std::to_string(window) + " gave no valid reply to message " +
                  std::to_string(msg));
        return false;
    }
    if (winIpcGet32(&reply[4]) != 1)
    {
        winIpcLog("SendMessage: window " + std::to_string(window) + " refused message " +
                  std::to_string(msg));
        return false;
    }
    if (result)
        *result = static_cast<int64_t>(winIpcGet64(&reply[8]));
    return true;
}

RemoteWindow WindowFromText(std::string_view text)
{
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    uint64_t value = 0;
    bool digits = false;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
    {
        const uint64_t digit = static_cast<uint64_t>(text[at] - '0');
        if (value > (UINT64_MAX - digit) / 10)
            return 0;
        value = value * 10 + digit;
        digits = true;
    }
    return digits && !negative ? value : 0;
}

} // namespace vorn::winipc
