#pragma once

#include "engine/base/Object.h"

#include <tsl/robin_map.h>

#include <poll.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ax
{

class Node;

// The engine's debug console: a table of named text commands with one-line help texts,
// handlers and sub-commands, and the output functions through which handlers answer a
// client's socket. The Director makes one and deletes it. Nothing here listens: the
// handlers are reached by direct calls only, on the thread that calls them; work that
// touches the scene, the renderer or the Director's loop goes to the main thread through
// the scheduler's runOnAxonThread.
class Console : public Object
{
public:
    using SocketHandle = int;

    class Command
    {
    public:
        using Callback = std::function<void(SocketHandle, std::string_view)>;
        using SubCommands = tsl::robin_map<std::string, std::unique_ptr<Command>>;

        Command() = default;
        Command(std::string_view name, std::string_view help);
        Command(std::string_view name, std::string_view help, Callback callback);
        // Copies name, help and callback, and every sub-command in depth.
        Command(const Command& other);
        Command& operator=(const Command& other);
        Command(Command&&) noexcept = default;
        Command& operator=(Command&&) noexcept = default;
        ~Command() = default;

        const std::string& getName() const { return _name; }
        const std::string& getHelp() const { return _help; }
        const Callback& getCallback() const { return _callback; }
        const SubCommands& getSubCommands() const { return _subCommands; }
        // The sub-command of that name, or null.
        const Command* getSubCommand(std::string_view name) const;

        // Stores a copy under the sub-command's name, replacing one of the same name.
        void addSubCommand(const Command& subCommand);

    private:
        std::string _name;
        std::string _help;
        Callback _callback;
        SubCommands _subCommands;
    };

    using Commands = tsl::robin_map<std::string, std::unique_ptr<Command>>;

    // What handlers send after output that finished on the main thread.
    static const std::string prompt;
    // A swipe moves one point a step along its longer axis; one needing more steps than
    // this is refused rather than queued.
    static constexpr int kMaxSwipeMoves = 16384;

    Console();
    ~Console() override;
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    virtual char getCommandDelimiter() const { return _commandSeparator; }
    virtual void setCommandDelimiter(char separator) { _commandSeparator = separator; }

    // Stores a copy under the command's name, replacing one of that name with its
    // sub-commands.
    void addCommand(const Command& command);
    // Stores a copy inside the named command; nothing happens when there is no such command.
    void addSubCommand(std::string_view commandName, const Command& subCommand);

    const Commands& getCommands() const { return _commands; }
    const Command* getCommand(std::string_view name) const;

    // Sends the bytes in pieces of at most 512 bytes and returns the sum of the send
    // results. The prompt on its own is refused with a line on standard error: it must go
    // out with a plain send.
    static ssize_t sendText(SocketHandle fd, const void* bytes, size_t length);
    static ssize_t sendText(SocketHandle fd, std::string_view text)
    {
        return sendText(fd, text.data(), text.size());
    }
    // printf-style output, cut to 16,385 characters, through sendText.
    static ssize_t sendFormatted(SocketHandle fd, const char* format, ...)
        __attribute__((format(printf, 2, 3)));
    // The heading, then a line for each command with a help text: a tab, the name, tabs up
    // to the help column and the help text.
    static void writeHelp(SocketHandle fd, const Commands& commands, const char* heading);
    // Pieces of the text between delimiters; no empty last piece after a trailing delimiter.
    static std::vector<std::string> splitArgs(std::string_view text, char delimiter);
    // True when the whole text reads as one number, without leading blanks.
    static bool isFloatText(std::string_view text);

    bool isDebugForwarding() const { return _debugForwarding; }
    int32_t getTouchId() const { return _touchId; }
    // Whether construction could make the wake-up pair; without it no listener could run.
    bool hasWakeUpPair() const { return _wakeUp[0] >= 0; }

    // ---- Handlers: each takes the client's socket and the argument text ----
    void runAllocatorCommand(SocketHandle fd, std::string_view args);
    void commandConfig(SocketHandle fd, std::string_view args);
    void runDebugMsgCommand(SocketHandle fd, std::string_view args);
    void runDebugMsgSwitch(SocketHandle fd, std::string_view args);
    void commandDirectorSubCommandPause(SocketHandle fd, std::string_view args);
    void runDirectorResume(SocketHandle fd, std::string_view args);
    void commandDirectorSubCommandStop(SocketHandle fd, std::string_view args);
    void runDirectorStart(SocketHandle fd, std::string_view args);
    void runDirectorEnd(SocketHandle fd, std::string_view args);
    void runExitCommand(SocketHandle fd, std::string_view args);
    void runFileUtilsCommand(SocketHandle fd, std::string_view args);
    void runFileUtilsFlush(SocketHandle fd, std::string_view args);
    void runFpsCommand(SocketHandle fd, std::string_view args);
    void runFpsSwitch(SocketHandle fd, std::string_view args);
    void runHelpCommand(SocketHandle fd, std::string_view args);
    void runProjectionCommand(SocketHandle fd, std::string_view args);
    void commandProjectionSubCommand2d(SocketHandle fd, std::string_view args);
    void commandProjectionSubCommand3d(SocketHandle fd, std::string_view args);
    void commandResolution(SocketHandle fd, std::string_view args);
    void runResolutionQuery(SocketHandle fd, std::string_view args);
    void runSceneGraphCommand(SocketHandle fd, std::string_view args);
    void commandTextures(SocketHandle fd, std::string_view args);
    void commandTexturesSubCommandFlush(SocketHandle fd, std::string_view args);
    void commandTouchSubCommandTap(SocketHandle fd, std::string_view args);
    void commandTouchSubCommandSwipe(SocketHandle fd, std::string_view args);
    // Reads "name data" from the socket: the name up to a blank, then Base64 groups up to
    // a line feed, written to the file of that name in the writable folder.
    void runUploadCommand(SocketHandle fd);
    void runVersionCommand(SocketHandle fd, std::string_view args);

    void writeFileUtilsInfo(SocketHandle fd);
    void writeSceneGraphTotal(SocketHandle fd);
    // Prints the node and its subtree, one line a node indented by its depth; returns the
    // number of nodes printed.
    int writeSceneGraph(SocketHandle fd, Node* node, int level);

private:
    void createWakeUpPair();
    void registerCommands();
    static void sendPrompt(SocketHandle fd);
    // The writable path as the main thread holds it now, read there; none when the main
    // thread does not answer in time or the console is ending.
    std::optional<std::string> currentWritablePath();

    char _commandSeparator = '|';
    std::vector<SocketHandle> _clients;
    std::thread _listenerThread;
    // Read end, write end; -1 when the pair could not be made.
    SocketHandle _wakeUp[2] = {-1, -1};
    std::vector<pollfd> _pollList;
    std::atomic<bool> _running{false};
    std::atomic<bool> _endThread{false};
    Commands _commands;
    bool _debugForwarding = false;
    int32_t _touchId = 0;
    // The Director makes the console on the main thread.
    const std::thread::id _mainThread = std::this_thread::get_id();
};

} // namespace ax
