#pragma once

// The served tree, the hub and callback recorders and the scheduler pump of the resource
// manager's tests and benchmark.

#include "engine/base/Director.h"
#include "engine/base/FileLogger.h"
#include "engine/base/Scheduler.h"
#include "game/resources/EventWebResDownloadSink.h"
#include "game/resources/IVKListener.h"
#include "game/resources/VKListenerHub.h"
#include "game/resources/VKResourceMgr.h"
#include "tests/engine/services/DownloaderTestSupport.h"
#include "tests/game/resources/ResourcesTestSupport.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vorn::test::resmgr
{

// Every message of ids 1 to 7, decoded.
class HubLog : public IVKListener
{
public:
    struct Message
    {
        int32_t id = 0;
        int32_t kind = 0;
        std::string name;
        int32_t code = 0;
        std::string text;
        int64_t expectedTotal = 0;
    };

    HubLog()
    {
        for (int32_t id = DownloadStarted; id <= ResourceMgrReady; ++id)
            VKListenerHub::GetInstance()->AddListener(this, id);
    }
    ~HubLog() override
    {
        for (int32_t id = DownloadStarted; id <= ResourceMgrReady; ++id)
            VKListenerHub::GetInstance()->RemoveListener(this, id);
    }

    bool OnMessage(int32_t id, const void* data, int32_t length) override
    {
        Message m;
        m.id = id;
        if (id == DownloadProgress && length == sizeof(ResourceProgressMessage))
        {
            ResourceProgressMessage p;
            std::memcpy(&p, data, sizeof(p));
            m.kind = p.kind;
            m.name = p.name;
            m.expectedTotal = p.expectedTotal;
        }
        else if ((id == DownloadFailed || id == LoadFailed) && length == sizeof(ResourceErrorMessage))
        {
            ResourceErrorMessage e;
            std::memcpy(&e, data, sizeof(e));
            m.kind = e.kind;
            m.code = e.code;
            m.name = e.name;
            m.text = e.text;
        }
        else if (length == sizeof(ResourceNameMessage))
        {
            ResourceNameMessage n;
            std::memcpy(&n, data, sizeof(n));
            m.kind = n.kind;
            m.name = n.name;
        }
        messages.push_back(std::move(m));
        return true;
    }

    size_t count(int32_t id, const std::string& name = {}) const
    {
        size_t n = 0;
        for (const Message& m : messages)
            n += m.id == id && (name.empty() || m.name == name) ? 1 : 0;
        return n;
    }
    const Message* find(int32_t id, const std::string& name) const
    {
        for (const Message& m : messages)
        {
            if (m.id == id && m.name == name)
                return &m;
        }
        return nullptr;
    }

    std::vector<Message> messages;
};

class SinkLog : public EventWebResDownloadSink
{
public:
    void onDownloadFailed(const std::string& name, int32_t code) override
    {
        calls.push_back({"failed", name, code});
    }
    void onDownloaded(const std::string& name, int32_t code) override
    {
        calls.push_back({"downloaded", name, code});
    }
    void onLoadFailed(const std::string&, int32_t, int32_t) override {}
    void onLoaded(const std::string&, int32_t, int32_t) override {}
    struct Call
    {
        std::string what;
        std::string name;
        int32_t code;
    };
    std::vector<Call> calls;
};

// A resource server's tree as the manager derives it: <channel>/webres/webres_version.manifest,
// <channel>/webres/webres_project.bin (written by the independent Python writer) and
// <channel>/webres/assets/<name>, under nginx.
class ServedTree
{
public:
    explicit ServedTree(const std::string& serverExtra = {}) : nginx(www.path(), serverExtra) {}

    // The address given to InitManifest for a channel ("off" or "dev").
    std::string base(const std::string& channel, const std::string& host = "127.0.0.1") const
    {
        return nginx.url("/" + channel + "/", host);
    }
    std::string assetPath(const std::string& channel, const std::string& name) const
    {
        return www.file(channel + "/webres/assets/" + name);
    }
    // Serves a channel: its version (none when empty), an index listing `listed`, and random
    // assets of the given sizes. One Python run: each start costs a second on a loaded machine.
    void serve(const std::string& channel, const std::string& version, const std::vector<std::string>& listed,
               const std::vector<std::pair<std::string, size_t>>& assets) const
    {
        const std::string root = www.file(channel + "/webres/");
        std::string code = indexScript(root + "webres_project.bin", listed);
        if (!version.empty())
            code += versionScript(root + "webres_version.manifest", version);
        for (const auto& [name, size] : assets)
            code += "p = " + pyText(root + "assets/" + name) +
                    "\nos.makedirs(os.path.dirname(p), exist_ok=True)\nopen(p, 'wb').write(os.urandom(" +
                    std::to_string(size) + "))\n";
        runPython(code);
    }
    // Python that writes a version file with its json module.
    static std::string versionScript(const std::string& path, const std::string& version)
    {
        return "import json, os\nos.makedirs(os.path.dirname(" + pyText(path) + "), exist_ok=True)\nopen(" +
               pyText(path) + ", 'w').write(json.dumps({'version': " + pyText(version) + "}))\n";
    }
    // Python that writes an index listing the names, grouped by folder, with the independent
    // writer.
    static std::string indexScript(const std::string& path, const std::vector<std::string>& names)
    {
        std::string code = "import os, sys\nsys.path.insert(0, " + pyText(VORN_RESOURCES_TEST_DIR) +
                           ")\nimport webres_index\nos.makedirs(os.path.dirname(" + pyText(path) +
                           "), exist_ok=True)\nnames = [";
        for (const std::string& name : names)
            code += pyText(name) + ",";
        return code +
               "]\ngroups = {}\nfor n in names: groups.setdefault(n.rsplit('/', 1)[0], []).append(n)\n"
               "open(" +
               pyText(path) +
               ", 'wb').write(webres_index.build({'groups': [{'name': g, 'paths': p} for g, p in "
               "groups.items()]}))\n";
    }
    // The access log's lines for one path ("uri|range|status"). nginx writes a request's line
    // after it has sent the answer, so a line can trail an answer the client already holds:
    // this waits, within a bound, until at least `atLeast` lines are there.
    std::vector<std::string> requestsFor(const std::string& uriPart, size_t atLeast = 0) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;)
        {
            std::vector<std::string> out;
            for (const std::string& line : nginx.accessLog())
            {
                if (line.find(uriPart) != std::string::npos)
                    out.push_back(line);
            }
            if (out.size() >= atLeast || std::chrono::steady_clock::now() > deadline)
                return out;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    static std::string pyText(const std::string& text) { return "'''" + text + "'''"; }
    static void runPython(const std::string& code)
    {
        const CommandResult result = runCommand("python3 -c " + shellQuote(code) + " 2>&1");
        EXPECT_EQ(result.status, 0) << result.output;
    }
    // The paths a cache or project index lists, read back by the Python reader; "" when the
    // file is missing or does not read.
    static std::string indexPaths(const std::string& file)
    {
        const CommandResult result =
            runCommand("python3 -c " +
                       shellQuote("import json, sys\nsys.path.insert(0, " + pyText(VORN_RESOURCES_TEST_DIR) +
                                  ")\nimport webres_index\nd = webres_index.read(open(" + pyText(file) +
                                  ", 'rb').read())\nprint(' '.join(sorted(p for g in d['groups'] for p in "
                                  "g['paths'])), end='')") +
                       " 2>/dev/null");
        return result.status == 0 ? result.output : std::string();
    }

    TempDir www;
    download::NginxServer nginx;
};

// A proxy in front of nginx that cuts the first `cuts` connections whose request path holds
// `match` after `bytes` bytes of the answer (headers included). With a replacement file, it
// moves that file over `served` before it closes the cut connection, so the next attempt meets
// the new version. Requests go upstream with "Connection: close".
inline std::string cuttingProxyScript(int upstreamPort, const std::string& match, size_t bytes, int cuts,
                                      const std::string& replacement = {}, const std::string& served = {})
{
    return "import os, socket, threading\n"
           "UP = " +
           std::to_string(upstreamPort) + "\nMATCH = " + ServedTree::pyText(match) +
           "\nN = " + std::to_string(bytes) + "\nleft = [" + std::to_string(cuts) +
           "]\nREPLACEMENT = " + ServedTree::pyText(replacement) +
           "\nSERVED = " + ServedTree::pyText(served) +
           "\nlock = threading.Lock()\n"
           "srv = socket.socket(); srv.bind(('127.0.0.1', 0)); srv.listen(128)\n"
           "print(srv.getsockname()[1], flush=True)\n"
           "def serve(c):\n"
           "    buf = b''\n"
           "    while b'\\r\\n\\r\\n' not in buf:\n"
           "        d = c.recv(65536)\n"
           "        if not d:\n"
           "            c.close(); return\n"
           "        buf += d\n"
           "    path = buf.split(b' ')[1].decode()\n"
           "    with lock:\n"
           "        cut = MATCH in path and left[0] > 0\n"
           "        if cut: left[0] -= 1\n"
           "    u = socket.create_connection(('127.0.0.1', UP))\n"
           "    u.sendall(buf.replace(b'\\r\\n', b'\\r\\nConnection: close\\r\\n', 1))\n"
           "    sent = 0\n"
           "    while True:\n"
           "        d = u.recv(65536)\n"
           "        if not d: break\n"
           "        if cut: d = d[:N - sent]\n"
           "        c.sendall(d); sent += len(d)\n"
           "        if cut and sent >= N: break\n"
           "    if cut and REPLACEMENT: os.replace(REPLACEMENT, SERVED)\n"
           "    u.close(); c.shutdown(socket.SHUT_RDWR); c.close()\n"
           "while True:\n"
           "    c, _ = srv.accept(); threading.Thread(target=serve, args=(c,), daemon=True).start()\n";
}

// A proxy in front of nginx that sends the bodies of the answers whose request path holds `match`
// a byte a second, after their headers; other answers go through whole.
inline std::string tricklingProxyScript(int upstreamPort, const std::string& match)
{
    return "import socket, threading, time\n"
           "UP = " +
           std::to_string(upstreamPort) + "\nMATCH = " + ServedTree::pyText(match) +
           "\nsrv = socket.socket(); srv.bind(('127.0.0.1', 0)); srv.listen(128)\n"
           "print(srv.getsockname()[1], flush=True)\n"
           "def serve(c):\n"
           "    try:\n"
           "        buf = b''\n"
           "        while b'\\r\\n\\r\\n' not in buf:\n"
           "            d = c.recv(65536)\n"
           "            if not d:\n"
           "                c.close(); return\n"
           "            buf += d\n"
           "        path = buf.split(b' ')[1].decode()\n"
           "        u = socket.create_connection(('127.0.0.1', UP))\n"
           "        u.sendall(buf.replace(b'\\r\\n', b'\\r\\nConnection: close\\r\\n', 1))\n"
           "        answer = b''\n"
           "        while True:\n"
           "            d = u.recv(65536)\n"
           "            if not d: break\n"
           "            answer += d\n"
           "        u.close()\n"
           "        if MATCH in path:\n"
           "            head, body = answer.split(b'\\r\\n\\r\\n', 1)\n"
           "            c.sendall(head + b'\\r\\n\\r\\n')\n"
           "            for i in range(len(body)):\n"
           "                c.sendall(body[i:i + 1]); time.sleep(1)\n"
           "        else:\n"
           "            c.sendall(answer)\n"
           "        c.shutdown(socket.SHUT_RDWR)\n"
           "    except OSError:\n"
           "        pass\n"
           "    c.close()\n"
           "while True:\n"
           "    c, _ = srv.accept(); threading.Thread(target=serve, args=(c,), daemon=True).start()\n";
}

// Steps the frame (scheduler, then the hub's delivery, as the game's core update does) until
// the condition holds; false after the deadline.
template <typename Condition>
bool stepUntil(Condition done, int seconds = 30)
{
    ax::Scheduler* scheduler = ax::Director::getInstance()->getScheduler();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        scheduler->update(1.0f / 60);
        VKListenerHub::GetInstance()->Dispatch();
        std::this_thread::yield();
    }
    return true;
}

// Steps whole downloader ticks (0.1 s each) with the hub's delivery after each.
inline void stepTicks(int count)
{
    for (int i = 0; i < count; ++i)
    {
        ax::Director::getInstance()->getScheduler()->update(0.1f);
        VKListenerHub::GetInstance()->Dispatch();
    }
}

} // namespace vorn::test::resmgr
