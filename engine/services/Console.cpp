#include "engine/services/Console.h"

#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/base/Application.h"
#include "engine/base/Configuration.h"
#include "engine/base/Director.h"
#include "engine/base/FileStream.h"
#include "engine/base/FileUtils.h"
#include "engine/base/GLView.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/base/Utils.h"
#include "engine/renderer/TextureCache.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <sstream>

namespace ax
{

const std::string Console::prompt = "> ";

namespace
{

constexpr size_t kSendPiece = 512;
constexpr size_t kFormatBuffer = 16 * 1024 + 2;
constexpr int kMaxNameReceives = 511;
// How long a command off the main thread waits for the main thread to answer.
constexpr auto kMainThreadAnswer = std::chrono::seconds(5);
constexpr const char* kInvalidTouch = "touch: invalid arguments.\n";

// A value shown as an integer, truncated toward zero; what an int cannot hold is held to
// its range rather than converted out of it.
int truncatedInt(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0f)
        return std::numeric_limits<int>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// One byte from the socket; retries an interrupted call, counting it as one receive.
// 1 on a byte, 0 when the peer closed, -1 on another error.
ssize_t receiveByte(Console::SocketHandle fd, char* byte, int* receivesLeft)
{
    while (*receivesLeft > 0)
    {
        --*receivesLeft;
        const ssize_t got = ::recv(fd, byte, 1, 0);
        if (got >= 0)
            return got;
        if (errno != EINTR)
            return -1;
    }
    return -1;
}

bool isForbiddenNameByte(char c)
{
    switch (c)
    {
    case ':':
    case '/':
    case '\\':
    case '?':
    case '%':
    case '*':
    case '<':
    case '>':
    case '"':
    case '|':
    case '\r':
    case '\n':
    case '\t':
        return true;
    default:
        return false;
    }
}

void queueOnMainThread(std::function<void()> work)
{
    Director::getInstance()->getScheduler()->runOnAxonThread(std::move(work));
}

// The view the queued touch and resolution work goes to, or null with a line naming the work.
GLView* viewFor(const char* work)
{
    GLView* view = Director::getInstance()->getGLView();
    if (view == nullptr)
        AXLOGW("{}Console: {} is dropped: the Director has no GL view\n", work);
    return view;
}

enum class TouchPhase
{
    Began,
    Moved,
    Ended
};

void queueTouch(TouchPhase phase, int32_t touchId, float x, float y)
{
    queueOnMainThread(
        [phase, touchId, x, y]()
        {
            GLView* view = viewFor("a console touch");
            if (view == nullptr)
                return;
            intptr_t ids[1] = {touchId};
            float xs[1] = {x};
            float ys[1] = {y};
            switch (phase)
            {
            case TouchPhase::Began:
                view->handleTouchesBegin(1, ids, xs, ys);
                break;
            case TouchPhase::Moved:
                view->handleTouchesMove(1, ids, xs, ys);
                break;
            case TouchPhase::Ended:
                view->handleTouchesEnd(1, ids, xs, ys);
                break;
            }
        });
}

// Splits the touch arguments into their word and count coordinates; false when the count
// or a coordinate is not what the command takes.
bool readTouchCoordinates(std::string_view args, size_t count, float* out)
{
    const std::vector<std::string> pieces = Console::splitArgs(args, ' ');
    if (pieces.size() != count + 1)
        return false;
    for (size_t i = 0; i < count; ++i)
    {
        const std::string& piece = pieces[i + 1];
        if (!Console::isFloatText(piece))
            return false;
        out[i] = static_cast<float>(utils::atof(piece.c_str()));
        if (!std::isfinite(out[i]))
            return false;
    }
    return true;
}

int32_t drawTouchId()
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    return static_cast<int32_t>(std::rand());
}

} // namespace

// ---- Command --------------------------------------------------------------------------

Console::Command::Command(std::string_view name, std::string_view help) : _name(name), _help(help) {}

Console::Command::Command(std::string_view name, std::string_view help, Callback callback)
    : _name(name), _help(help), _callback(std::move(callback))
{
}

Console::Command::Command(const Command& other)
    : _name(other._name), _help(other._help), _callback(other._callback)
{
    for (const auto& [name, sub] : other._subCommands)
        _subCommands.emplace(name, std::make_unique<Command>(*sub));
}

Console::Command& Console::Command::operator=(const Command& other)
{
    if (this != &other)
    {
        Command copy(other);
        *this = std::move(copy);
    }
    return *this;
}

const Console::Command* Console::Command::getSubCommand(std::string_view name) const
{
    auto found = _subCommands.find(std::string(name));
    return found == _subCommands.end() ? nullptr : found->second.get();
}

void Console::Command::addSubCommand(const Command& subCommand)
{
    auto copy = std::make_unique<Command>(subCommand);
    _subCommands.erase(copy->_name);
    const std::string name = copy->_name;
    _subCommands.emplace(name, std::move(copy));
}

// ---- Console --------------------------------------------------------------------------

Console::Console()
{
    createWakeUpPair();
    registerCommands();
}

Console::~Console()
{
    if (_running)
    {
        _endThread = true;
        const char zero = 0;
        if (_wakeUp[1] >= 0)
            (void)::send(_wakeUp[1], &zero, 1, MSG_NOSIGNAL);
        if (_listenerThread.joinable() && _listenerThread.get_id() != std::this_thread::get_id())
            _listenerThread.join();
    }
    _commands.clear();
    for (SocketHandle& end : _wakeUp)
    {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
    _pollList.clear();
    _clients.clear();
}

void Console::createWakeUpPair()
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0)
    {
        AXLOGE("{}Console: the wake-up socket pair cannot be made ({}); the console cannot listen\n",
               std::strerror(errno));
        return;
    }
    _wakeUp[0] = pair[0];
    _wakeUp[1] = pair[1];
    _pollList.push_back(pollfd{_wakeUp[0], POLLIN, 0});
}

void Console::addCommand(const Command& command)
{
    auto copy = std::make_unique<Command>(command);
    _commands.erase(copy->getName());
    const std::string name = copy->getName();
    _commands.emplace(name, std::move(copy));
}

void Console::addSubCommand(std::string_view commandName, const Command& subCommand)
{
    auto found = _commands.find(std::string(commandName));
    if (found == _commands.end())
        return;
    found.value()->addSubCommand(subCommand);
}

const Console::Command* Console::getCommand(std::string_view name) const
{
    auto found = _commands.find(std::string(name));
    return found == _commands.end() ? nullptr : found->second.get();
}

void Console::registerCommands()
{
    auto bind = [this](void (Console::*handler)(SocketHandle, std::string_view))
    {
        return Command::Callback([this, handler](SocketHandle fd, std::string_view args)
                                 { (this->*handler)(fd, args); });
    };

    addCommand({"allocator", "Display allocator diagnostics for all allocators. Args: [-h | help | ]",
                bind(&Console::runAllocatorCommand)});
    addCommand(
        {"config", "Print the Configuration object. Args: [-h | help | ]", bind(&Console::commandConfig)});

    Command debugMsg{
        "debugmsg",
        "Whether or not to forward the debug messages on the console. Args: [-h | help | on | off | ]",
        bind(&Console::runDebugMsgCommand)};
    debugMsg.addSubCommand({"on", "enable debug logging", bind(&Console::runDebugMsgSwitch)});
    debugMsg.addSubCommand({"off", "disable debug logging", bind(&Console::runDebugMsgSwitch)});
    addCommand(debugMsg);

    Command director{"director",
                     "director commands, type -h or [director help] to list supported directives"};
    director.addSubCommand(
        {"pause", "pause all scheduled timers, the draw rate will be 4 FPS to reduce CPU consumption",
         bind(&Console::commandDirectorSubCommandPause)});
    director.addSubCommand({"resume", "resume all scheduled timers", bind(&Console::runDirectorResume)});
    director.addSubCommand({"stop", "Stops the animation. Nothing will be drawn.",
                            bind(&Console::commandDirectorSubCommandStop)});
    director.addSubCommand(
        {"start",
         "Restart the animation again, Call this function only if [director stop] was called "
         "earlier",
         bind(&Console::runDirectorStart)});
    director.addSubCommand({"end", "exit this app.", bind(&Console::runDirectorEnd)});
    addCommand(director);

    addCommand(
        {"exit", "Close connection to the console. Args: [-h | help | ]", bind(&Console::runExitCommand)});

    Command fileUtils{"fileutils", "Flush or print the FileUtils info. Args: [-h | help | flush | ]",
                      bind(&Console::runFileUtilsCommand)};
    fileUtils.addSubCommand({"flush", "Purges the file searching cache.", bind(&Console::runFileUtilsFlush)});
    addCommand(fileUtils);

    Command fps{"fps", "Turn on / off the FPS. Args: [-h | help | on | off | ]",
                bind(&Console::runFpsCommand)};
    fps.addSubCommand({"on", "Display the FPS on the bottom-left corner.", bind(&Console::runFpsSwitch)});
    fps.addSubCommand({"off", "Hide the FPS on the bottom-left corner.", bind(&Console::runFpsSwitch)});
    addCommand(fps);

    addCommand({"help", "Print this message. Args: [ ]", bind(&Console::runHelpCommand)});

    Command projection{"projection", "Change or print the current projection. Args: [-h | help | 2d | 3d | ]",
                       bind(&Console::runProjectionCommand)};
    projection.addSubCommand({"2d", "sets a 2D projection (orthogonal projection).",
                              bind(&Console::commandProjectionSubCommand2d)});
    projection.addSubCommand({"3d", "sets a 3D projection with a fovy=60, znear=0.5f and zfar=1500.",
                              bind(&Console::commandProjectionSubCommand3d)});
    addCommand(projection);

    Command resolution{
        "resolution",
        "Change or print the window resolution. Args: [-h | help | width height resolution_policy | ]",
        bind(&Console::commandResolution)};
    resolution.addSubCommand({"", "", bind(&Console::runResolutionQuery)});
    addCommand(resolution);

    addCommand({"scenegraph", "Print the scene graph", bind(&Console::runSceneGraphCommand)});

    Command texture{"texture", "Flush or print the TextureCache info. Args: [-h | help | flush | ] ",
                    bind(&Console::commandTextures)};
    texture.addSubCommand({"flush", "Purges the dictionary of loaded textures.",
                           bind(&Console::commandTexturesSubCommandFlush)});
    addCommand(texture);

    Command touch{"touch",
                  "simulate touch event via console, type -h or [touch help] to list supported directives"};
    touch.addSubCommand(
        {"tap", "touch tap x y: simulate touch tap at (x,y).", bind(&Console::commandTouchSubCommandTap)});
    touch.addSubCommand({"swipe", "touch swipe x1 y1 x2 y2: simulate touch swipe from (x1,y1) to (x2,y2).",
                         bind(&Console::commandTouchSubCommandSwipe)});
    addCommand(touch);

    addCommand({"upload", "upload file. Args: [filename base64_encoded_data]",
                Command::Callback([this](SocketHandle fd, std::string_view) { runUploadCommand(fd); })});
    addCommand({"version", "print version string ", bind(&Console::runVersionCommand)});
}

// ---- Output ---------------------------------------------------------------------------

ssize_t Console::sendText(SocketHandle fd, const void* bytes, size_t length)
{
    const char* text = static_cast<const char*>(bytes);
    if (length == prompt.size() && std::string_view(text, length) == prompt)
    {
        std::fputs("bad parameter error: a buffer is the prompt string.\n", stderr);
        return 0;
    }
    ssize_t sent = 0;
    for (size_t offset = 0; offset < length; offset += kSendPiece)
        sent += ::send(fd, text + offset, std::min(kSendPiece, length - offset), MSG_NOSIGNAL);
    return sent;
}

ssize_t Console::sendFormatted(SocketHandle fd, const char* format, ...)
{
    char buffer[kFormatBuffer];
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    if (written <= 0)
        return 0;
    return sendText(fd, buffer, std::min(static_cast<size_t>(written), sizeof buffer - 1));
}

void Console::sendPrompt(SocketHandle fd)
{
    (void)::send(fd, prompt.data(), prompt.size(), MSG_NOSIGNAL);
}

void Console::writeHelp(SocketHandle fd, const Commands& commands, const char* heading)
{
    sendText(fd, heading, std::strlen(heading));
    for (const auto& [name, command] : commands)
    {
        if (command->getHelp().empty())
            continue;
        sendFormatted(fd, "\t%s", name.c_str());
        if (name.size() < 24)
        {
            const size_t tabs = 3 - name.size() / 8;
            for (size_t i = 0; i < tabs; ++i)
                sendFormatted(fd, "\t");
        }
        sendFormatted(fd, "%s\n", command->getHelp().c_str());
    }
}

std::vector<std::string> Console::splitArgs(std::string_view text, char delimiter)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start < text.size())
    {
        const size_t end = text.find(delimiter, start);
        if (end == std::string_view::npos)
        {
            pieces.emplace_back(text.substr(start));
            break;
        }
        pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

bool Console::isFloatText(std::string_view text)
{
    std::istringstream stream{std::string(text)};
    stream >> std::noskipws;
    float value = 0;
    stream >> value;
    return !stream.fail() && stream.eof();
}

// ---- Handlers -------------------------------------------------------------------------

void Console::runAllocatorCommand(SocketHandle fd, std::string_view)
{
    sendFormatted(fd,
                  "allocator diagnostics not available. AX_ENABLE_ALLOCATOR_DIAGNOSTICS must be set to 1 in "
                  "Config.h\n");
}

void Console::commandConfig(SocketHandle fd, std::string_view)
{
    queueOnMainThread(
        [fd]()
        {
            sendFormatted(fd, "%s", Configuration::getInstance()->getInfo().c_str());
            sendPrompt(fd);
        });
}

void Console::runDebugMsgCommand(SocketHandle fd, std::string_view)
{
    sendFormatted(fd, "Debug message is: %s\n", _debugForwarding ? "on" : "off");
}

void Console::runDebugMsgSwitch(SocketHandle, std::string_view args)
{
    _debugForwarding = args == "on";
}

void Console::commandDirectorSubCommandPause(SocketHandle, std::string_view)
{
    queueOnMainThread([]() { Director::getInstance()->pause(); });
}

void Console::runDirectorResume(SocketHandle, std::string_view)
{
    Director::getInstance()->resume();
}

void Console::commandDirectorSubCommandStop(SocketHandle, std::string_view)
{
    queueOnMainThread([]() { Director::getInstance()->stopAnimation(); });
}

void Console::runDirectorStart(SocketHandle, std::string_view)
{
    Director::getInstance()->startAnimation();
}

void Console::runDirectorEnd(SocketHandle, std::string_view)
{
    Director::getInstance()->end();
}

void Console::runExitCommand(SocketHandle fd, std::string_view)
{
    std::erase_if(_pollList, [fd](const pollfd& entry) { return entry.fd == fd; });
    std::erase(_clients, fd);
    ::close(fd);
}

void Console::runFileUtilsCommand(SocketHandle fd, std::string_view)
{
    queueOnMainThread([this, fd]() { writeFileUtilsInfo(fd); });
}

void Console::runFileUtilsFlush(SocketHandle, std::string_view)
{
    FileUtils::getInstance()->purgeCachedEntries();
}

void Console::runFpsCommand(SocketHandle fd, std::string_view)
{
    sendFormatted(fd, "FPS is: %s\n", Director::getInstance()->isStatsDisplay() ? "on" : "off");
}

void Console::runFpsSwitch(SocketHandle, std::string_view args)
{
    const bool on = args == "on";
    queueOnMainThread([on]() { Director::getInstance()->setStatsDisplay(on); });
}

void Console::runHelpCommand(SocketHandle fd, std::string_view)
{
    writeHelp(fd, _commands, "\nAvailable commands:\n");
}

void Console::runProjectionCommand(SocketHandle fd, std::string_view)
{
    const char* name = "unknown";
    switch (Director::getInstance()->getProjection())
    {
    case Director::kProjection2D:
        name = "2d";
        break;
    case Director::kProjection3D:
        name = "3d";
        break;
    case Director::kProjectionCustom:
        name = "custom";
        break;
    default:
        break;
    }
    sendFormatted(fd, "Current projection: %s\n", name);
}

void Console::commandProjectionSubCommand2d(SocketHandle, std::string_view)
{
    queueOnMainThread([]() { Director::getInstance()->setProjection(Director::kProjection2D); });
}

void Console::commandProjectionSubCommand3d(SocketHandle, std::string_view)
{
    queueOnMainThread([]() { Director::getInstance()->setProjection(Director::kProjection3D); });
}

void Console::commandResolution(SocketHandle, std::string_view args)
{
    // Whitespace-separated width, height and policy; a value that cannot be read, an
    // overflowing one included, counts as 0, and so does every value after it.
    std::istringstream stream{std::string(args)};
    auto readValue = [&stream](auto& value)
    {
        if (!(stream >> value))
            value = 0;
    };
    float width = 0;
    float height = 0;
    int policy = 0;
    readValue(width);
    readValue(height);
    readValue(policy);
    queueOnMainThread(
        [width, height, policy]()
        {
            if (GLView* view = viewFor("a console resolution change"))
                view->setDesignResolutionSize(width, height, static_cast<ResolutionPolicy>(policy));
        });
}

void Console::runResolutionQuery(SocketHandle fd, std::string_view)
{
    Director* director = Director::getInstance();
    const Size points = director->getWinSize();
    const Size pixels = director->getWinSizeInPixels();
    Size design;
    int policy = 0;
    Rect visible;
    if (GLView* view = director->getGLView())
    {
        design = view->getDesignResolutionSize();
        policy = static_cast<int>(view->getResolutionPolicy());
        visible = view->getVisibleRect();
    }
    sendFormatted(
        fd,
        "Window size:\n\t%d x %d (points)\n\t%d x %d (pixels)\n\t%d x %d (design resolution)\nResolution "
        "Policy: %d\nVisible Rect:\n\torigin: %d x %d\n\tsize: %d x %d\n",
        truncatedInt(points.width), truncatedInt(points.height), truncatedInt(pixels.width),
        truncatedInt(pixels.height), truncatedInt(design.width), truncatedInt(design.height), policy,
        truncatedInt(visible.origin.x), truncatedInt(visible.origin.y), truncatedInt(visible.size.width),
        truncatedInt(visible.size.height));
}

void Console::runSceneGraphCommand(SocketHandle fd, std::string_view)
{
    queueOnMainThread([this, fd]() { writeSceneGraphTotal(fd); });
}

void Console::commandTextures(SocketHandle fd, std::string_view)
{
    queueOnMainThread(
        [fd]()
        {
            TextureCache* cache = Director::getInstance()->getTextureCache();
            sendFormatted(fd, "%s", cache ? cache->getCachedTextureInfo().c_str() : "");
            sendPrompt(fd);
        });
}

void Console::commandTexturesSubCommandFlush(SocketHandle, std::string_view)
{
    queueOnMainThread(
        []()
        {
            if (TextureCache* cache = Director::getInstance()->getTextureCache())
                cache->removeAllTextures();
        });
}

void Console::commandTouchSubCommandTap(SocketHandle fd, std::string_view args)
{
    float point[2];
    if (!readTouchCoordinates(args, 2, point))
    {
        sendText(fd, kInvalidTouch, std::strlen(kInvalidTouch));
        return;
    }
    _touchId = drawTouchId();
    const int32_t touchId = _touchId;
    const float x = point[0];
    const float y = point[1];
    queueOnMainThread(
        [touchId, x, y]()
        {
            GLView* view = viewFor("a console tap");
            if (view == nullptr)
                return;
            intptr_t ids[1] = {touchId};
            float xs[1] = {x};
            float ys[1] = {y};
            view->handleTouchesBegin(1, ids, xs, ys);
            view->handleTouchesEnd(1, ids, xs, ys);
        });
}

void Console::commandTouchSubCommandSwipe(SocketHandle fd, std::string_view args)
{
    float points[4];
    if (!readTouchCoordinates(args, 4, points))
    {
        sendText(fd, kInvalidTouch, std::strlen(kInvalidTouch));
        return;
    }
    const float x1 = points[0];
    const float y1 = points[1];
    const float x2 = points[2];
    const float y2 = points[3];
    float dx = std::fabs(x1 - x2);
    float dy = std::fabs(y1 - y2);
    // One move a point along the longer axis: far-apart points would queue without end
    // (once a distance is past float's integer precision, taking 1 off no longer changes it).
    if (!std::isfinite(dx) || !std::isfinite(dy) || std::max(dx, dy) > static_cast<float>(kMaxSwipeMoves + 1))
    {
        sendText(fd, kInvalidTouch, std::strlen(kInvalidTouch));
        return;
    }

    _touchId = drawTouchId();
    const int32_t touchId = _touchId;
    queueTouch(TouchPhase::Began, touchId, x1, y1);

    float x = x1;
    float y = y1;
    if (dx > dy)
    {
        while (dx > 1)
        {
            if (x2 > x1)
                x += 1;
            if (x2 < x1)
                x -= 1;
            if (y2 > y1)
                y += dy / dx;
            if (y2 < y1)
                y -= dy / dx;
            queueTouch(TouchPhase::Moved, touchId, x, y);
            dx -= 1;
        }
    }
    else
    {
        while (dy > 1)
        {
            if (x2 > x1)
                x += dx / dy;
            if (x2 < x1)
                x -= dx / dy;
            if (y2 > y1)
                y += 1;
            if (y2 < y1)
                y -= 1;
            queueTouch(TouchPhase::Moved, touchId, x, y);
            dy -= 1;
        }
    }
    queueTouch(TouchPhase::Ended, touchId, x2, y2);
}

void Console::runUploadCommand(SocketHandle fd)
{
    std::string name;
    int receivesLeft = kMaxNameReceives;
    while (receivesLeft > 0)
    {
        char c = 0;
        if (receiveByte(fd, &c, &receivesLeft) != 1 || c == ' ')
            break;
        if (isForbiddenNameByte(c))
        {
            const char* answer = "upload: invalid file name!\n";
            sendText(fd, answer, std::strlen(answer));
            return;
        }
        name.push_back(c);
    }

    const std::optional<std::string> writablePath = currentWritablePath();
    if (!writablePath)
    {
        AXLOGW("{}Console: upload of \"{}\": the main thread did not tell the writable path\n", name);
        const char* answer = "can't create file!\n";
        sendText(fd, answer, std::strlen(answer));
        return;
    }
    const std::string target = *writablePath + name;
    // The upload replaces the file once it is whole, in the writable folder, never through a link.
    FileStream file;
    if (!file.openReplacing(target))
    {
        const char* answer = "can't create file!\n";
        sendText(fd, answer, std::strlen(answer));
        return;
    }

    bool more = true;
    while (more)
    {
        char group[4] = {'=', '=', '=', '='};
        bool complete = true;
        for (char& slot : group)
        {
            char c = 0;
            const ssize_t got = ::recv(fd, &c, 1, 0);
            if (got == 1 && c == '\n')
            {
                complete = false;
                more = false;
                break;
            }
            if (got == 1)
            {
                slot = c;
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue; // the position keeps its '='
            complete = false;
            more = false;
            break;
        }
        if (!complete)
            break;
        uint8_t* decoded = nullptr;
        const int count = utils::base64Decode(group, sizeof group, &decoded);
        if (count > 0 && decoded != nullptr)
            file.write(decoded, static_cast<unsigned int>(count));
        std::free(decoded);
    }
    file.commit();
}

std::optional<std::string> Console::currentWritablePath()
{
    if (std::this_thread::get_id() == _mainThread)
        return FileUtils::getInstance()->getWritablePath();
    // The answer outlives a wait that gives up.
    struct Answer
    {
        std::mutex mutex;
        std::condition_variable ready;
        std::optional<std::string> path;
    };
    auto answer = std::make_shared<Answer>();
    queueOnMainThread(
        [answer]()
        {
            std::string path = FileUtils::getInstance()->getWritablePath();
            std::lock_guard<std::mutex> lock(answer->mutex);
            answer->path = std::move(path);
            answer->ready.notify_all();
        });
    const auto deadline = std::chrono::steady_clock::now() + kMainThreadAnswer;
    std::unique_lock<std::mutex> lock(answer->mutex);
    // Wakes now and then to see whether the console is ending.
    while (!answer->path && !_endThread && std::chrono::steady_clock::now() < deadline)
        answer->ready.wait_for(lock, std::chrono::milliseconds(50));
    return answer->path;
}

void Console::runVersionCommand(SocketHandle fd, std::string_view)
{
    sendFormatted(fd, "%s\n", axonVersion());
}

void Console::writeFileUtilsInfo(SocketHandle fd)
{
    FileUtils* fileUtils = FileUtils::getInstance();
    sendFormatted(fd, "\nSearch Paths:\n");
    for (const std::string& path : fileUtils->getSearchPaths())
        sendFormatted(fd, "%s\n", path.c_str());
    sendFormatted(fd, "\nWritable Path:\n");
    sendFormatted(fd, "%s\n", fileUtils->getWritablePath().c_str());
    sendFormatted(fd, "\nFull Path Cache:\n");
    for (const auto& [requested, resolved] : fileUtils->getFullPathCache())
        sendFormatted(fd, "%s -> %s\n", requested.c_str(), resolved.c_str());
    sendPrompt(fd);
}

void Console::writeSceneGraphTotal(SocketHandle fd)
{
    sendText(fd, "\n", 1);
    Scene* scene = Director::getInstance()->getRunningScene();
    const int total = scene ? writeSceneGraph(fd, scene, 0) : 0;
    sendFormatted(fd, "Total Nodes: %d\n", total);
    sendPrompt(fd);
}

int Console::writeSceneGraph(SocketHandle fd, Node* node, int level)
{
    // Depth first in child order, without recursion: a deep tree must not exhaust the stack.
    struct Pending
    {
        Node* node;
        int level;
    };
    std::vector<Pending> pending{{node, level}};
    int printed = 0;
    while (!pending.empty())
    {
        const Pending next = pending.back();
        pending.pop_back();
        if (next.node == nullptr)
            continue;
        for (int i = 0; i < next.level; ++i)
            sendFormatted(fd, "-");
        sendFormatted(fd, " %s\n", next.node->getDescription().c_str());
        ++printed;
        const auto& children = next.node->getChildren();
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.push_back({*child, next.level + 1});
    }
    return printed;
}

} // namespace ax
