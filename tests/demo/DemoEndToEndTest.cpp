// The demo as a player sees it: the built client started in a fresh copy of the runtime
// folder on an X server of its own, its window read back with ImageMagick, a click sent with
// xdotool, the sound captured by OpenAL Soft's wave backend and measured with sox. The
// demo's game-server stand-in and its update server run as scripts/run-demo runs them.
#include "tests/engine/services/ServerProcess.h"
#include "tests/support/Command.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace
{

using Clock = std::chrono::steady_clock;
using vorn::test::runCommand;
using vorn::test::shellQuote;

// Where demo/app/layout.lua puts things, turned into window pixels counted from the top
// left (the window is 1280 x 720 and so is the design size).
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kStaticCentreX = 200, kStaticCentreY = kHeight - 520;
constexpr int kLabelCentreX = 640, kLabelCentreY = kHeight - 620;
constexpr int kButtonCentreX = 640, kButtonCentreY = kHeight - 160;
constexpr int kButtonWidth = 240, kButtonHeight = 80;
// The menu's buttons, one column from the top, as the layout file places them; the scenes
// in the order of the buttons.
constexpr int kMenuX = 640, kMenuTopY = kHeight - 570, kMenuStep = 62;
const char* const kScenes[] = {"sprites", "text",   "widgets", "tilemap", "world",
                               "audio",   "studio", "network", "update"};
constexpr int kStudioButton = 6, kNetworkButton = 7, kUpdateButton = 8;
int menuButtonY(int index)
{
    return kMenuTopY + kMenuStep * index;
}

struct Rgb
{
    std::vector<unsigned char> bytes;
    int width = 0;
    int height = 0;

    const unsigned char* at(int x, int y) const
    {
        return bytes.data() + (static_cast<size_t>(y) * width + x) * 3;
    }
};

// An image file (or one region of it) as 8-bit RGB, read by ImageMagick.
std::optional<Rgb> readRgb(const std::string& file, int width, int height, std::string crop = "")
{
    if (!crop.empty())
        crop = " -crop " + crop + " +repage";
    const auto result =
        runCommand("convert " + shellQuote(file) + crop + " -alpha off -depth 8 rgb:- 2>/dev/null");
    if (result.status != 0 || result.output.size() != static_cast<size_t>(width) * height * 3)
        return std::nullopt;
    return Rgb{std::vector<unsigned char>(result.output.begin(), result.output.end()), width, height};
}

// The largest per-channel difference between a screen region and a reference image.
int largestDifference(const Rgb& screen, int left, int top, const Rgb& reference)
{
    int worst = 0;
    for (int y = 0; y < reference.height; ++y)
        for (int x = 0; x < reference.width; ++x)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst,
                                 std::abs(int(screen.at(left + x, top + y)[c]) - int(reference.at(x, y)[c])));
    return worst;
}

int pixelsOtherThan(const Rgb& screen, int left, int top, int width, int height,
                    const unsigned char* background)
{
    int count = 0;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
            if (!std::equal(background, background + 3, screen.at(x, y)))
                ++count;
    return count;
}

// A running client; killed if a test leaves it running.
class Client
{
public:
    Client(const std::string& folder, const std::vector<std::string>& args,
           const std::vector<std::string>& env)
    {
        std::vector<std::string> argStore{folder + "vorn"};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argStore)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> envStore(env);
        // The given variables replace the inherited ones of the same name.
        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string_view inherited(*e);
            const std::string_view name = inherited.substr(0, inherited.find('='));
            const bool replaced =
                std::any_of(env.begin(), env.end(),
                            [&](const std::string& given)
                            { return given.compare(0, name.size() + 1, std::string(name) + "=") == 0; });
            if (!replaced)
                envStore.emplace_back(inherited);
        }
        std::vector<char*> envp;
        for (auto& e : envStore)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        // The client's working folder is its runtime folder, as the launcher starts it.
        const std::string command = "cd " + shellQuote(folder) + " && exec \"$0\" \"$@\" >vorn.out 2>&1";
        std::vector<char*> shArgv{const_cast<char*>("sh"), const_cast<char*>("-c"),
                                  const_cast<char*>(command.c_str())};
        shArgv.insert(shArgv.end(), argv.begin(), argv.end());
        started = Clock::now();
        if (posix_spawn(&_pid, "/bin/sh", nullptr, nullptr, shArgv.data(), envp.data()) != 0)
            _pid = -1;
    }

    ~Client()
    {
        if (_pid > 0)
        {
            kill(_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
        }
    }

    bool running() const { return _pid > 0; }

    // The exit code once the process ended by itself before the deadline.
    std::optional<int> waitUntil(Clock::time_point deadline)
    {
        while (_pid > 0)
        {
            int status = 0;
            const pid_t done = waitpid(_pid, &status, WNOHANG);
            if (done == _pid)
            {
                _pid = -1;
                if (WIFEXITED(status))
                    return WEXITSTATUS(status);
                return std::nullopt;
            }
            if (Clock::now() >= deadline)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::nullopt;
    }

    Clock::time_point started;

private:
    pid_t _pid = -1;
};

// Polls until the condition holds or the deadline passes.
template <typename F>
bool pollUntil(Clock::time_point deadline, F done)
{
    while (!done())
    {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::string readFile(const std::string& path)
{
    return vorn::test::TempDir::read(path);
}

std::string accessCode(const std::string& settingsFile)
{
    std::smatch m;
    const std::string text = readFile(settingsFile);
    if (std::regex_search(text, m, std::regex("\"developer_access_code\"\\s*:\\s*\"([0-9]+)\"")))
        return m[1];
    return {};
}

// The place of a frame in a format-2 sprite sheet property list, as ImageMagick's crop text.
std::string frameCrop(const std::string& plistFile, const std::string& frame)
{
    std::smatch m;
    const std::string text = readFile(plistFile);
    const std::regex row(
        "<key>" + frame +
        "</key>\\s*<dict>\\s*<key>frame</key>\\s*<string>\\{\\{(\\d+),(\\d+)\\},\\{(\\d+),(\\d+)\\}\\}");
    if (!std::regex_search(text, m, row))
        return {};
    return std::string(m[3]) + "x" + std::string(m[4]) + "+" + std::string(m[1]) + "+" + std::string(m[2]);
}

std::optional<double> statValue(const std::string& stat, const std::string& name)
{
    const size_t at = stat.find(name);
    if (at == std::string::npos)
        return std::nullopt;
    const size_t colon = stat.find(':', at);
    if (colon == std::string::npos)
        return std::nullopt;
    return std::strtod(stat.c_str() + colon + 1, nullptr);
}

class DemoEndToEndTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        const auto copied = runCommand("cp -a " + shellQuote(std::string(VORN_RUNTIME_DIR) + "/.") + " " +
                                       shellQuote(dir.file("runtime")) + " 2>&1");
        ASSERT_EQ(copied.status, 0) << copied.output;
        folder = dir.file("runtime") + "/";
        code = accessCode(folder + "vorn-settings.json");
        ASSERT_FALSE(code.empty()) << "the runtime folder's settings file has no developer access code";
        ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
        wave = dir.file("capture.wav");
        const std::string conf =
            dir.write("alsoft.conf", "[general]\ndrivers=wave\nfrequency=48000\nchannels=mono\n"
                                     "sample-type=int16\n[wave]\nfile=" +
                                         wave + "\n");
        env = {"DISPLAY=" + display.name(), "ALSOFT_CONF=" + conf, "LIBGL_ALWAYS_SOFTWARE=1",
               "VORN_DEMO_GAME_SERVER=", "VORN_DEMO_UPDATE_URL="};
    }

    std::vector<std::string> args() const { return {"-internal_dev", "1", "-sign", code}; }

    // The game-server stand-in (with --bad `bad` when given) and the update server, found by
    // the client through the variables scripts/run-demo sets. Without this call the client
    // gets both variables empty: no servers.
    void startServers(const std::string& bad = "")
    {
        startGameServer(bad);
        updateServer =
            std::make_unique<vorn::test::ServerProcess>("python3 -u -c " + shellQuote(kStaticServer) + " " +
                                                        shellQuote(VORN_DEMO_SERVER_DIR) + " 2>/dev/null");
        ASSERT_NE(updateServer->port, 0) << "the update server did not start";
        setEnv("VORN_DEMO_UPDATE_URL", "http://127.0.0.1:" + std::to_string(updateServer->port));
    }

    void startGameServer(const std::string& bad = "")
    {
        gameServer.reset();
        gameServer = std::make_unique<vorn::test::ServerProcess>(
            "python3 -u " + shellQuote(VORN_DEMO_GAME_SERVER_SCRIPT) + " --settings " +
            shellQuote(folder + "vorn-settings.json") + (bad.empty() ? "" : " --bad " + bad));
        ASSERT_NE(gameServer->port, 0) << "the game-server stand-in did not start";
        setEnv("VORN_DEMO_GAME_SERVER", "127.0.0.1:" + std::to_string(gameServer->port));
    }

    void setEnv(const std::string& name, const std::string& value)
    {
        std::erase_if(env,
                      [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
        env.push_back(name + "=" + value);
    }

    // The lines of the log that hold `text`, in order.
    std::vector<std::string> linesWith(const std::string& text) const
    {
        std::vector<std::string> out;
        for (const std::string& line : vorn::test::splitLines(log()))
            if (line.find(text) != std::string::npos)
                out.push_back(line);
        return out;
    }

    std::string log() const { return readFile(folder + "zumo.log"); }

    bool logHas(const std::string& line) const { return log().find(line) != std::string::npos; }

    // How many lines of the log end with `text`.
    int linesEndingWith(const std::string& text) const
    {
        int count = 0;
        for (const std::string& line : vorn::test::splitLines(log()))
            if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0)
                ++count;
        return count;
    }

    std::string xdo(const std::string& window, const std::string& action) const
    {
        const auto result = runCommand("DISPLAY=" + display.name() + " xdotool " + action + " 2>&1");
        EXPECT_EQ(result.status, 0) << window << ": " << action << ": " << result.output;
        return result.output;
    }

    void clickAt(const std::string& window, int x, int y) const
    {
        xdo(window,
            "mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    }

    void screenshot(const std::string& window, const std::string& file) const
    {
        const auto imported = runCommand("DISPLAY=" + display.name() + " import -window " + window + " " +
                                         shellQuote(file) + " 2>&1");
        ASSERT_EQ(imported.status, 0) << imported.output;
    }

    // The id of the demo's window on the test's display, or "" when none shows in time.
    std::string findWindow(Clock::time_point deadline) const
    {
        std::string window;
        pollUntil(deadline,
                  [&]
                  {
                      const auto found = runCommand("DISPLAY=" + display.name() +
                                                    " xdotool search --name '^vorn demo$' 2>/dev/null");
                      if (found.status != 0 || found.output.empty())
                          return false;
                      window = vorn::test::splitLines(found.output).front();
                      return true;
                  });
        return window;
    }

    // Python's own static file server, as http.server serves a folder, with the port as its
    // first line of output.
    static constexpr const char* kStaticServer =
        "import functools, http.server, sys\n"
        "handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])\n"
        "server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)\n"
        "print(server.server_address[1], flush=True)\n"
        "server.serve_forever()\n";

    vorn::test::TempDir dir;
    vorn::test::PrivateDisplay display{"1280x720x24"};
    std::unique_ptr<vorn::test::ServerProcess> gameServer;
    std::unique_ptr<vorn::test::ServerProcess> updateServer;
    std::string folder;
    std::string code;
    std::string wave;
    std::vector<std::string> env;
};

// The scenes' marks, where demo/app/layout.lua and scripts/make-demo-assets.py put them.
constexpr int kOutlineCentreX = 340, kOutlineCentreY = kHeight - 560;
constexpr int kLoadingLeft = 420 - 200, kLoadingY = kHeight - 380, kLoadingWidth = 400, kLoadingPercent = 70;
constexpr unsigned char kLoadingColour[] = {240, 160, 40};
constexpr int kTile = 32, kMapTop = kHeight - 22 * kTile;
constexpr int kPointerX = 300, kPointerY = 420;
constexpr int kWorldLeft = 376, kWorldTop = kHeight - 640, kWorldCell = 44;
constexpr int kGoalX = 10, kGoalY = 2;
constexpr unsigned char kWalkerColour[] = {230, 40, 60};

// The gid of the demo map's tile at (column, row from the top), as the asset script writes it.
int demoTileGid(int column, int row)
{
    return 1 + (column + 2 * row) % 4;
}

int channelDistance(const unsigned char* a, const unsigned char* b)
{
    int worst = 0;
    for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(int(a[c]) - int(b[c])));
    return worst;
}

// Plays the tour: every scene through the menu, each held `dwell` seconds; takes each scene's
// screenshot once its frame time is logged, types into the text scene and moves the pointer
// over the tile map; `arrived` sees each scene as it opens. Returns the screenshots by scene
// name.
std::map<std::string, std::string> playTour(DemoEndToEndTest& t, Client& client, const std::string& window,
                                            std::optional<int>& exitCode,
                                            const std::function<void(const std::string&)>& arrived = {})
{
    std::map<std::string, std::string> shots;
    for (const char* scene : kScenes)
    {
        const std::string name = scene;
        if (!pollUntil(Clock::now() + std::chrono::seconds(15),
                       [&] { return t.logHas("[demo] scene " + name + "\n"); }))
        {
            ADD_FAILURE() << name << " did not open\n" << t.log();
            return shots;
        }
        if (name == "text")
            t.xdo(window, "type --window " + window + " --delay 20 vorn");
        if (name == "tilemap")
            t.xdo(window, "mousemove --window " + window + " " + std::to_string(kPointerX) + " " +
                              std::to_string(kPointerY) + " mousemove_relative 3 3");
        if (arrived)
            arrived(name);
        if (!pollUntil(Clock::now() + std::chrono::seconds(10),
                       [&] { return t.logHas("[demo] scene " + name + " ms/frame "); }))
        {
            ADD_FAILURE() << name << " logged no frame time\n" << t.log();
            return shots;
        }
        shots[name] = t.dir.file(name + ".png");
        t.screenshot(window, shots[name]);
    }
    exitCode = client.waitUntil(Clock::now() + std::chrono::seconds(20));
    return shots;
}

TEST_F(DemoEndToEndTest, ShowsItsSceneAnswersAClickWithTheToneAndEndsByItself)
{
    std::vector<std::string> firstEnv = env;
    firstEnv.push_back("VORN_DEMO_SECONDS=10");
    Client client(folder, args(), firstEnv);
    ASSERT_TRUE(client.running());
    const auto started = client.started;

    const std::string window = findWindow(started + std::chrono::seconds(10));
    ASSERT_FALSE(window.empty()) << "no window named \"vorn demo\"; client output:\n"
                                 << readFile(folder + "vorn.out");
    const std::string x = "DISPLAY=" + display.name() + " ";

    // The menu's layout loads; its first button opens the sprite scene.
    ASSERT_TRUE(pollUntil(started + std::chrono::seconds(10),
                          [&] { return linesEndingWith("[demo] scene menu") == 1; }))
        << log();
    clickAt(window, kMenuX, menuButtonY(0));
    ASSERT_TRUE(pollUntil(Clock::now() + std::chrono::seconds(5),
                          [&] { return logHas("[demo] scene sprites ms/frame"); }))
        << log();
    const std::string shot = dir.file("shot.png");
    const auto imported = runCommand(x + "import -window " + window + " " + shellQuote(shot) + " 2>&1");
    ASSERT_EQ(imported.status, 0) << imported.output;

    const auto click =
        runCommand(x + "xdotool mousemove --window " + window + " " + std::to_string(kButtonCentreX) + " " +
                   std::to_string(kButtonCentreY) + " click 1 2>&1");
    EXPECT_EQ(click.status, 0) << click.output;
    const std::string icon = runCommand(x + "xprop -id " + window + " _NET_WM_ICON 2>&1").output;
    // Escape returns to the menu.
    ASSERT_TRUE(pollUntil(Clock::now() + std::chrono::seconds(6),
                          [&] { return logHas("[demo] tone finished") && logHas("[demo] lap"); }))
        << log();
    xdo(window, "key --window " + window + " Escape");
    EXPECT_TRUE(pollUntil(Clock::now() + std::chrono::seconds(5),
                          [&] { return linesEndingWith("[demo] scene menu") == 2; }))
        << log();

    const std::optional<int> exitCode = client.waitUntil(started + std::chrono::seconds(20));
    ASSERT_TRUE(exitCode.has_value()) << "the demo did not end by itself within 20 s";
    EXPECT_EQ(*exitCode, 0);

    const std::string text = log();
    EXPECT_NE(text.find("[demo] run 1"), std::string::npos) << text;
    EXPECT_NE(text.find("[demo] frame 120"), std::string::npos) << text;
    EXPECT_EQ(text.find("missing asset"), std::string::npos) << text;
    EXPECT_NE(text.find("[demo] lap"), std::string::npos) << text;
    const size_t clicked = text.find("[demo] clicked");
    ASSERT_NE(clicked, std::string::npos) << text;
    EXPECT_NE(text.find("[demo] tone finished", clicked), std::string::npos) << text;
    EXPECT_EQ(text.find("traceback"), std::string::npos) << text;
    EXPECT_EQ(text.find("script error"), std::string::npos) << text;

    // The icon property holds width, height and the pixels of each size the file has.
    EXPECT_EQ(icon.find("not found"), std::string::npos) << icon;
    EXPECT_NE(icon.find("_NET_WM_ICON(CARDINAL) = "), std::string::npos) << icon;

    // The screen.
    const auto screen = readRgb(shot, kWidth, kHeight);
    ASSERT_TRUE(screen.has_value()) << runCommand("identify " + shellQuote(shot) + " 2>&1").output;
    const unsigned char* background = screen->at(2, 2);

    // The static sprite is drawn at scale 1 on whole pixels: it shows the frame's own texels.
    // Mesa's software rasteriser may round a colour by one step.
    constexpr int kSpriteTolerance = 2;
    const std::string assets = folder + "gameres/assets/";
    const std::string crop = frameCrop(assets + "sprites.plist", "static.png");
    ASSERT_EQ(crop, "64x64+0+0");
    const auto frame = readRgb(assets + "sprites.png", 64, 64, crop);
    ASSERT_TRUE(frame.has_value());
    EXPECT_LE(largestDifference(*screen, kStaticCentreX - 32, kStaticCentreY - 32, *frame), kSpriteTolerance);

    // The label's text: some of its box is not background (its glyphs are anti-aliased, so
    // no exact picture is expected).
    EXPECT_GT(pixelsOtherThan(*screen, kLabelCentreX - 100, kLabelCentreY - 25, 200, 50, background), 300);

    // The button's normal image at its place, texel for texel as the sprite.
    const auto button = readRgb(assets + "button_normal.png", kButtonWidth, kButtonHeight);
    ASSERT_TRUE(button.has_value());
    EXPECT_LE(largestDifference(*screen, kButtonCentreX - kButtonWidth / 2,
                                kButtonCentreY - kButtonHeight / 2, *button),
              kSpriteTolerance);

    // The sound: the capture holds the session's silence around the tone, so the stretch
    // above 1 % of full scale is cut out before it is measured.
    const auto stat = runCommand("sox " + shellQuote(wave) +
                                 " -n silence 1 0.005 1% reverse silence 1 0.005 1% reverse stat 2>&1");
    ASSERT_EQ(stat.status, 0) << stat.output;
    const auto rms = statValue(stat.output, "RMS     amplitude");
    const auto frequency = statValue(stat.output, "Rough   frequency");
    ASSERT_TRUE(rms && frequency) << stat.output;
    EXPECT_GT(*rms, 0.1) << stat.output;
    EXPECT_NEAR(*frequency, 440.0, 440.0 * 0.05) << stat.output;

    // The client's end closed the audio device: the capture's header counts all its samples
    // (mono, two bytes each, after a header of a few dozen bytes), and OpenAL found no device
    // left open.
    const auto samples = runCommand("soxi -s " + shellQuote(wave) + " 2>&1");
    ASSERT_EQ(samples.status, 0) << samples.output;
    const long long sampleCount = std::atoll(samples.output.c_str());
    const long long waveBytes = static_cast<long long>(readFile(wave).size());
    EXPECT_GT(sampleCount, 0) << samples.output;
    EXPECT_LE(sampleCount * 2, waveBytes) << samples.output;
    EXPECT_GE(sampleCount * 2 + 128, waveBytes) << samples.output;
    const std::string output = readFile(folder + "vorn.out");
    EXPECT_EQ(output.find("device not closed"), std::string::npos) << output;

    // A second start in the same folder counts on from the settings file; each menu button
    // opens its scene and Escape returns to the menu; Escape in the menu ends the demo long
    // before the time it is given.
    std::vector<std::string> secondEnv = env;
    secondEnv.push_back("VORN_DEMO_SECONDS=60");
    Client again(folder, args(), secondEnv);
    ASSERT_TRUE(again.running());
    const std::string secondWindow = findWindow(again.started + std::chrono::seconds(10));
    ASSERT_FALSE(secondWindow.empty()) << readFile(folder + "vorn.out");
    // Each start begins its own log.
    const int menusBefore = 0;
    ASSERT_TRUE(pollUntil(again.started + std::chrono::seconds(10),
                          [&] { return linesEndingWith("[demo] scene menu") == menusBefore + 1; }))
        << log();
    EXPECT_NE(log().find("[demo] run 2"), std::string::npos) << log();
    for (int i = 0; i < static_cast<int>(std::size(kScenes)); ++i)
    {
        const std::string name = kScenes[i];
        const int opened = linesEndingWith("[demo] scene " + name);
        clickAt(secondWindow, kMenuX, menuButtonY(i));
        ASSERT_TRUE(pollUntil(Clock::now() + std::chrono::seconds(5),
                              [&] { return linesEndingWith("[demo] scene " + name) == opened + 1; }))
            << name << "\n"
            << log();
        xdo(secondWindow, "key --window " + secondWindow + " Escape");
        ASSERT_TRUE(pollUntil(Clock::now() + std::chrono::seconds(5),
                              [&] { return linesEndingWith("[demo] scene menu") == menusBefore + 2 + i; }))
            << name << "\n"
            << log();
    }
    EXPECT_EQ(log().find("script error"), std::string::npos) << log();
    // This start has no servers: the two server scenes say so, once each, and nothing more.
    EXPECT_EQ(
        linesEndingWith("[demo] network: no game server: scripts/run-demo starts the demo's stand-in with "
                        "python3"),
        1)
        << log();
    EXPECT_EQ(linesEndingWith("[demo] update: no update server: scripts/run-demo serves one with python3"), 1)
        << log();
    EXPECT_TRUE(linesWith("[demo] network connect").empty()) << log();
    const auto key = runCommand(x + "xdotool mousemove --window " + secondWindow + " 20 20 key Escape 2>&1");
    EXPECT_EQ(key.status, 0) << key.output;
    const auto pressed = Clock::now();
    const std::optional<int> secondExit = again.waitUntil(pressed + std::chrono::seconds(5));
    ASSERT_TRUE(secondExit.has_value()) << "Escape did not end the demo";
    EXPECT_EQ(*secondExit, 0);
}

TEST_F(DemoEndToEndTest, TheTourShowsEveryScenesMarksAndEndsByItself)
{
    startServers();
    std::vector<std::string> tourEnv = env;
    tourEnv.push_back("VORN_DEMO_TOUR=2.5");
    Client client(folder, args(), tourEnv);
    ASSERT_TRUE(client.running());
    const std::string window = findWindow(client.started + std::chrono::seconds(10));
    ASSERT_FALSE(window.empty()) << readFile(folder + "vorn.out");
    std::optional<int> exitCode;
    const auto shots = playTour(*this, client, window, exitCode);
    ASSERT_EQ(shots.size(), std::size(kScenes));
    ASSERT_TRUE(exitCode.has_value()) << "the tour did not end by itself\n" << log();
    EXPECT_EQ(*exitCode, 0);

    const std::string text = log();
    EXPECT_EQ(text.find("script error"), std::string::npos) << text;
    EXPECT_EQ(text.find("missing asset"), std::string::npos) << text;
    EXPECT_NE(text.find("[demo] tour done"), std::string::npos) << text;
    for (const char* scene : kScenes)
    {
        const std::regex frameTime("\\[demo\\] scene " + std::string(scene) + " ms/frame [0-9]+\\.[0-9]+\n");
        EXPECT_TRUE(std::regex_search(text, frameTime)) << scene << "\n" << text;
    }
    // The typed text, read back from the echo label's string.
    EXPECT_NE(text.find("[demo] echo vorn\n"), std::string::npos) << text;

    std::map<std::string, Rgb> screens;
    for (const auto& [name, file] : shots)
    {
        auto screen = readRgb(file, kWidth, kHeight);
        ASSERT_TRUE(screen.has_value()) << name;
        screens.emplace(name, std::move(*screen));
    }

    // Text: the TrueType label's outline colour at its glyphs' edges. The outline is drawn
    // under an anti-aliased glyph and beside the shadow: pixels within 40 steps of its colour.
    {
        const unsigned char outline[] = {255, 40, 40};
        int outlined = 0;
        const Rgb& screen = screens.at("text");
        for (int y = kOutlineCentreY - 40; y < kOutlineCentreY + 40; ++y)
            for (int x = kOutlineCentreX - 150; x < kOutlineCentreX + 150; ++x)
                if (channelDistance(screen.at(x, y), outline) <= 40)
                    ++outlined;
        EXPECT_GT(outlined, 200);
    }

    // Widgets: the loading bar filled to the slider's value and no further. Its image is one
    // colour drawn at scale 1; Mesa may round by a step.
    {
        const Rgb& screen = screens.at("widgets");
        const int fillEnd = kLoadingLeft + kLoadingWidth * kLoadingPercent / 100;
        for (int x : {kLoadingLeft + 4, fillEnd - 4})
            EXPECT_LE(channelDistance(screen.at(x, kLoadingY), kLoadingColour), 2) << x;
        EXPECT_GT(channelDistance(screen.at(fillEnd + 4, kLoadingY), kLoadingColour), 100);
    }

    // Tile map: a tile far from the fire shows its tile set's texels (scale 1, whole pixels),
    // and near the pointer the fire's particles cover many of the map's pixels.
    {
        const Rgb& screen = screens.at("tilemap");
        const std::string maps = folder + "gameres/maps/";
        std::vector<Rgb> tiles;
        for (int gid = 1; gid <= 4; ++gid)
        {
            auto tile = readRgb(maps + "tiles.png", kTile, kTile,
                                "32x32+" + std::to_string((gid - 1) * kTile) + "+0");
            ASSERT_TRUE(tile.has_value());
            tiles.push_back(std::move(*tile));
        }
        constexpr int kColumn = 35, kRow = 3;
        EXPECT_LE(largestDifference(screen, kColumn * kTile, kMapTop + kRow * kTile,
                                    tiles[demoTileGid(kColumn, kRow) - 1]),
                  2);
        int covered = 0;
        for (int y = kPointerY - 80; y < kPointerY + 20; ++y)
            for (int x = kPointerX - 40; x < kPointerX + 40; ++x)
            {
                const int column = x / kTile, row = (y - kMapTop) / kTile;
                const Rgb& tile = tiles[demoTileGid(column, row) - 1];
                if (channelDistance(screen.at(x, y), tile.at(x % kTile, (y - kMapTop) % kTile)) > 60)
                    ++covered;
            }
        EXPECT_GT(covered, 300);
    }

    // Map world: the character stands on the walk's goal, the last cell of the path the map
    // computed; its middle is one colour at scale 1.
    {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(text, m, std::regex("\\[demo\\] path ([0-9, ]+)\n"))) << text;
        const std::string goal = std::to_string(kGoalX) + "," + std::to_string(kGoalY);
        const std::string path = m[1];
        EXPECT_EQ(path.substr(path.rfind(' ') + 1), goal) << path;
        EXPECT_NE(text.find("[demo] walked to " + goal + "\n"), std::string::npos) << text;
        const Rgb& screen = screens.at("world");
        const int x = kWorldLeft + kGoalX * kWorldCell + kWorldCell / 2;
        const int y = kWorldTop + kGoalY * kWorldCell + kWorldCell / 2;
        EXPECT_LE(channelDistance(screen.at(x, y), kWalkerColour), 2);
        // A wall cell is drawn dark, a free cell light.
        EXPECT_LT(int(screen.at(kWorldLeft + 6 * kWorldCell + 20, kWorldTop + 20)[1]), 80);
        EXPECT_GT(int(screen.at(kWorldLeft + 2 * kWorldCell + 20, kWorldTop + 20)[1]), 150);
    }

    // Audio: the looping track reached the wave output.
    EXPECT_NE(text.find("[demo] music playing"), std::string::npos) << text;
    const auto stat = runCommand("sox " + shellQuote(wave) + " -n stat 2>&1");
    ASSERT_EQ(stat.status, 0) << stat.output;
    const auto rms = statValue(stat.output, "RMS     amplitude");
    ASSERT_TRUE(rms) << stat.output;
    EXPECT_GT(*rms, 0.01) << stat.output;

    // Studio: both movements played and completed, each with its frame event, by the armature
    // of the JSON form and by that of the binary form; the timeline came round to its frame
    // event more than once, so it loops.
    for (const std::string form : {"", "binary "})
        for (const std::string line :
             {"movement swing complete", "movement hop complete", "event swing_top", "event hop_top"})
            EXPECT_NE(text.find("[demo] " + form + "armature " + line + "\n"), std::string::npos)
                << form << line << text;
    EXPECT_GE(linesEndingWith("[demo] timeline event gem_turn"), 2) << text;
    // The two forms made the same armature: started in one frame, they stand in one pose,
    // 240 units apart.
    {
        const std::string shot = shots.at("studio");
        const auto json = readRgb(shot, 180, 230, "180x230+120+300");
        const auto binary = readRgb(shot, 180, 230, "180x230+360+300");
        ASSERT_TRUE(json && binary);
        EXPECT_LE(largestDifference(*json, 0, 0, *binary), 2);
        EXPECT_GT(pixelsOtherThan(*json, 0, 0, 180, 230, screens.at("studio").at(2, kHeight - 2)), 2000);
    }

    // Game server: both messages came back, the one pb encoded decoded again; the server's
    // close was shown and the scene connected again and was answered again.
    {
        const std::vector<std::string> order = {
            "[demo] network connected\n",
            "[demo] network echo hello from the demo 1\n",
            "[demo] network echo pb demo: pb says hi 2\n",
            "[demo] network disconnected 3 the server closed the connection\n",
            "[demo] network reconnected\n",
            "[demo] network echo hello from the demo 3\n",
            "[demo] network echo pb demo: pb says hi 4\n"};
        size_t at = 0;
        for (const std::string& line : order)
        {
            at = text.find(line, at);
            ASSERT_NE(at, std::string::npos) << line << text;
        }
    }

    // Hot update: the codes in their order through to the end, both files fetched and moved
    // into the storage folder byte for byte, and the scene showing them.
    {
        const std::vector<std::string> order = {
            "[demo] update code 3 UpdateAvailable\n",
            "[demo] update Start to update 2 files from remote package.\n",
            "[demo] update code 11 MovingFiles\n", "[demo] update code 8 UpdateDone\n",
            "[demo] update shows " + folder +
                "hotupdate/demo_update/picture.png: the text the update brought\n"};
        size_t at = 0;
        for (const std::string& line : order)
        {
            at = text.find(line, at);
            ASSERT_NE(at, std::string::npos) << line << text;
        }
        EXPECT_EQ(linesEndingWith("[demo] update code 6 FileUpdated demo_update/picture.png"), 1) << text;
        EXPECT_EQ(linesEndingWith("[demo] update code 6 FileUpdated demo_update/note.txt"), 1) << text;
        for (const char* file : {"demo_update/picture.png", "demo_update/note.txt"})
        {
            const std::string served = readFile(std::string(VORN_DEMO_SERVER_DIR) + "/assets/" + file);
            ASSERT_FALSE(served.empty()) << file;
            EXPECT_EQ(readFile(folder + "hotupdate/" + file), served) << file;
            EXPECT_NE(readFile(folder + "gameres/" + file), served) << file;
        }
        // The new picture, one colour inside its border, at scale 1.
        constexpr unsigned char kUpdatedColour[] = {240, 140, 40};
        EXPECT_LE(channelDistance(screens.at("update").at(640 - 85, kHeight - 420 - 45), kUpdatedColour), 2);
    }

    // A second start in the same folder finds the module up to date and fetches nothing.
    std::vector<std::string> againEnv = env;
    againEnv.push_back("VORN_DEMO_SECONDS=30");
    Client again(folder, args(), againEnv);
    ASSERT_TRUE(again.running());
    const std::string secondWindow = findWindow(again.started + std::chrono::seconds(10));
    ASSERT_FALSE(secondWindow.empty()) << readFile(folder + "vorn.out");
    ASSERT_TRUE(pollUntil(again.started + std::chrono::seconds(10),
                          [&] { return linesEndingWith("[demo] scene menu") == 1; }))
        << log();
    clickAt(secondWindow, kMenuX, menuButtonY(kUpdateButton));
    ASSERT_TRUE(pollUntil(Clock::now() + std::chrono::seconds(10),
                          [&] { return logHas("[demo] update up to date"); }))
        << log();
    const std::string second = log();
    EXPECT_NE(second.find("[demo] update code 4 UpToDate\n"), std::string::npos) << second;
    EXPECT_NE(second.find("[demo] update shows " + folder +
                          "hotupdate/demo_update/picture.png: the text the update brought\n"),
              std::string::npos)
        << second;
    EXPECT_EQ(second.find("FileUpdated"), std::string::npos) << second;
    xdo(secondWindow, "key --window " + secondWindow + " Escape");
    ASSERT_TRUE(pollUntil(Clock::now() + std::chrono::seconds(5),
                          [&] { return linesEndingWith("[demo] scene menu") == 2; }))
        << log();
    xdo(secondWindow, "key --window " + secondWindow + " Escape");
    const std::optional<int> secondExit = again.waitUntil(Clock::now() + std::chrono::seconds(5));
    ASSERT_TRUE(secondExit.has_value()) << "Escape did not end the demo";
    EXPECT_EQ(*secondExit, 0);
    EXPECT_EQ(log().find("script error"), std::string::npos) << log();
}

// The client trusts the demo's own server no more than a real one: an answer whose header
// claims more body bytes than any frame may have, or whose magic is wrong, is a protocol
// error that the scene shows before it connects again. A stand-in that stops while the scene
// is on screen leaves it showing the disconnection, and the tour goes on.
TEST_F(DemoEndToEndTest, TheGameServerSceneShowsBadFramesAndAStoppedServer)
{
    // The answer to the last message the scene sends on its third connection.
    static const std::string kLastAnswer = "[demo] network echo pb demo: pb says hi 6\n";
    struct Case
    {
        const char* bad;
        const char* logLine;
    };
    const Case cases[] = {
        {"length", "a frame header claims 1048576 body bytes, more than 40948; protocol error"},
        {"magic", "package verison error"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bad);
        startServers(c.bad);
        std::vector<std::string> tourEnv = env;
        tourEnv.push_back("VORN_DEMO_TOUR=1.2");
        Client client(folder, args(), tourEnv);
        ASSERT_TRUE(client.running());
        const std::string window = findWindow(client.started + std::chrono::seconds(10));
        ASSERT_FALSE(window.empty()) << readFile(folder + "vorn.out");
        std::optional<int> exitCode;
        bool stopped = false;
        const auto shots = playTour(*this, client, window, exitCode,
                                    [&](const std::string& name)
                                    {
                                        if (name != "network")
                                            return;
                                        // The scene connected again after the bad answer and
                                        // after the server's close, and was answered: the
                                        // stand-in stops while the connection is up.
                                        stopped = pollUntil(Clock::now() + std::chrono::seconds(5),
                                                            [&] { return logHas(kLastAnswer); });
                                        gameServer.reset();
                                    });
        ASSERT_EQ(shots.size(), std::size(kScenes));
        ASSERT_TRUE(stopped) << log();
        ASSERT_TRUE(exitCode.has_value()) << "the tour did not end by itself\n" << log();
        EXPECT_EQ(*exitCode, 0);

        const std::string text = log();
        EXPECT_EQ(text.find("script error"), std::string::npos) << text;
        EXPECT_NE(text.find("[demo] tour done"), std::string::npos) << text;
        // The refusal's own line, in the file log or on the console.
        EXPECT_NE((text + readFile(folder + "vorn.out")).find(c.logLine), std::string::npos) << text;
        // The bad answer came for the first message; the scene showed the protocol error,
        // connected again and was answered.
        const size_t error = text.find("[demo] network disconnected 4 protocol error\n");
        ASSERT_NE(error, std::string::npos) << text;
        EXPECT_EQ(text.find("[demo] network echo hello from the demo 1\n"), std::string::npos) << text;
        const size_t reconnected = text.find("[demo] network reconnected\n", error);
        ASSERT_NE(reconnected, std::string::npos) << text;
        const size_t answered = text.find("[demo] network echo hello from the demo 3\n", reconnected);
        ASSERT_NE(answered, std::string::npos) << text;
        // After the stop, before the scene went: the disconnection; nothing of the connection
        // reaches the script once the scene has gone.
        const size_t last = text.find(kLastAnswer, answered);
        ASSERT_NE(last, std::string::npos) << text;
        const size_t leftAt = text.find("[demo] open menu", last);
        ASSERT_NE(leftAt, std::string::npos) << text;
        const std::string afterStop = text.substr(last, leftAt - last);
        EXPECT_NE(afterStop.find("[demo] network disconnected "), std::string::npos) << afterStop;
        EXPECT_EQ(text.find("[demo] network ", leftAt), std::string::npos) << text;
    }
}

// A missing asset leaves an error label in its scene and one line naming the file; server
// addresses that are none leave the server scenes with one line each. The menu and the other
// scenes go on and the demo ends as usual.
TEST_F(DemoEndToEndTest, AMissingAssetShowsAnErrorInItsSceneOnly)
{
    ASSERT_EQ(std::remove((folder + "gameres/maps/demo.tmx").c_str()), 0);
    setEnv("VORN_DEMO_GAME_SERVER", "127.0.0.1:99999");
    setEnv("VORN_DEMO_UPDATE_URL", "ftp://127.0.0.1:21");
    std::vector<std::string> tourEnv = env;
    tourEnv.push_back("VORN_DEMO_TOUR=1");
    Client client(folder, args(), tourEnv);
    ASSERT_TRUE(client.running());
    const std::string window = findWindow(client.started + std::chrono::seconds(10));
    ASSERT_FALSE(window.empty()) << readFile(folder + "vorn.out");
    std::optional<int> exitCode;
    const auto shots = playTour(*this, client, window, exitCode);
    ASSERT_EQ(shots.size(), std::size(kScenes));
    ASSERT_TRUE(exitCode.has_value()) << log();
    EXPECT_EQ(*exitCode, 0);
    const std::string text = log();
    EXPECT_EQ(linesEndingWith("[demo] missing asset maps/demo.tmx"), 1) << text;
    EXPECT_EQ(text.find("missing asset", text.find("missing asset") + 1), std::string::npos) << text;
    EXPECT_EQ(linesEndingWith("[demo] network: no game server: VORN_DEMO_GAME_SERVER is not host:port: "
                              "127.0.0.1:99999"),
              1)
        << text;
    EXPECT_EQ(
        linesEndingWith("[demo] update: no update server: VORN_DEMO_UPDATE_URL is not http://host:port: "
                        "ftp://127.0.0.1:21"),
        1)
        << text;
    EXPECT_TRUE(linesWith("[demo] network connect").empty()) << text;
    EXPECT_EQ(text.find("script error"), std::string::npos) << text;
    EXPECT_NE(text.find("[demo] tour done"), std::string::npos) << text;
    // The error label: light red text along the bottom of the tile map's screen.
    const auto screen = readRgb(shots.at("tilemap"), kWidth, kHeight);
    ASSERT_TRUE(screen.has_value());
    const unsigned char errorColour[] = {255, 90, 90};
    int red = 0;
    for (int y = kHeight - 60; y < kHeight - 20; ++y)
        for (int x = 340; x < 940; ++x)
            if (channelDistance(screen->at(x, y), errorColour) <= 30)
                ++red;
    EXPECT_GT(red, 100);
}

} // namespace
