// UtilEx: file dialogs, starting programs and the remote-file probe.
#include "game/shell/UtilEx.h"

#include "engine/base/Log.h"
#include "game/shell/ShellSettings.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <curl/curl.h>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{

bool shellHasDisplay()
{
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

std::vector<char*> shellArgv(std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}

// Runs the program found on PATH and returns what it printed when it exits with 0.
std::string shellCapture(std::vector<std::string> arguments)
{
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv = shellArgv(arguments);
    pid_t pid = -1;
    int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    std::string output;
    if (spawned == 0)
    {
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
            if (got > 0)
                output.append(buffer, static_cast<size_t>(got));
    }
    ::close(pipeEnds[0]);
    if (spawned != 0)
        return {};
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

std::string shellUpToZero(std::string_view text)
{
    return std::string(text.substr(0, text.find('\0')));
}

std::vector<std::string> shellDialogArguments(std::string_view title, std::string_view initialFolder,
                                              bool save)
{
    std::vector<std::string> arguments{"zenity", "--file-selection"};
    if (save)
        arguments.emplace_back("--save");
    arguments.emplace_back("--title=" + shellUpToZero(title));
    const std::string folder = shellUpToZero(initialFolder);
    if (!folder.empty())
        arguments.emplace_back("--filename=" + folder + (folder.back() == '/' ? "" : "/"));
    return arguments;
}

UtilEx::ProbeClock shellProbeClock = nullptr;

int64_t shellNow()
{
    if (shellProbeClock != nullptr)
        return shellProbeClock();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct ProbeEntry
{
    int64_t time;
    bool answer;
};

std::map<std::string, ProbeEntry, std::less<>>& shellProbeCache()
{
    static std::map<std::string, ProbeEntry, std::less<>> cache;
    return cache;
}

size_t shellDiscard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

} // namespace

std::string UtilEx::openFileDlg(std::string_view filter, std::string_view title,
                                std::string_view initialFolder)
{
    if (!shellHasDisplay())
        return {};
    std::vector<std::string> arguments = shellDialogArguments(title, initialFolder, false);
    // Display name and pattern pairs, each ended by a zero character; a lone zero ends the list.
    size_t position = 0;
    while (position < filter.size())
    {
        size_t nameEnd = filter.find('\0', position);
        if (nameEnd == std::string_view::npos || nameEnd == position)
            break;
        size_t patternEnd = filter.find('\0', nameEnd + 1);
        if (patternEnd == std::string_view::npos)
            patternEnd = filter.size();
        std::string pattern(filter.substr(nameEnd + 1, patternEnd - nameEnd - 1));
        for (char& c : pattern)
            if (c == ';')
                c = ' ';
        arguments.emplace_back("--file-filter=" + std::string(filter.substr(position, nameEnd - position)) +
                               " | " + pattern);
        position = patternEnd + 1;
    }
    return shellCapture(std::move(arguments));
}

std::string UtilEx::saveFileDlg(std::string_view /*filter*/, std::string_view title,
                                std::string_view initialFolder)
{
    if (!shellHasDisplay())
        return {};
    return shellCapture(shellDialogArguments(title, initialFolder, true));
}

std::vector<std::string> UtilEx::splitCommandLine(std::string_view parameters)
{
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    size_t i = 0;
    while (i < parameters.size())
    {
        char c = parameters[i];
        if (!quoted && (c == ' ' || c == '\t'))
        {
            if (inArgument)
                arguments.push_back(std::move(current));
            current.clear();
            inArgument = false;
            ++i;
            continue;
        }
        inArgument = true;
        if (c == '\\')
        {
            size_t slashes = 0;
            while (i < parameters.size() && parameters[i] == '\\')
            {
                ++slashes;
                ++i;
            }
            if (i < parameters.size() && parameters[i] == '"')
            {
                current.append(slashes / 2, '\\');
                if (slashes % 2 == 1)
                {
                    current.push_back('"');
                    ++i;
                }
            }
            else
                current.append(slashes, '\\');
            continue;
        }
        if (c == '"')
        {
            // Inside quotes a doubled quote stands for one.
            if (quoted && i + 1 < parameters.size() && parameters[i + 1] == '"')
            {
                current.push_back('"');
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        current.push_back(c);
        ++i;
    }
    if (inArgument)
        arguments.push_back(std::move(current));
    return arguments;
}

void UtilEx::openExecuteExe(std::string_view file, std::string_view parameters)
{
    if (file.empty())
        return;
    std::vector<std::string> arguments{std::string(file)};
    for (std::string& argument : splitCommandLine(parameters))
        arguments.push_back(std::move(argument));
    std::vector<char*> argv = shellArgv(arguments);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    {
        AXLOGW("UtilEx: openExecuteExe can't start \"{}\"", file);
        return;
    }
    // The program runs on its own; a waiter thread reaps it so no zombie is left.
    try
    {
        std::thread(
            [pid]
            {
                int status = 0;
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
                {
                }
            })
            .detach();
    }
    catch (const std::system_error& error)
    {
        AXLOGW("{}UtilEx: openExecuteExe started \"{}\" but can't start the thread that reaps it: {}\n", file,
               error.what());
    }
}

void UtilEx::PrintOnTime(std::string_view /*text*/) {}

void UtilEx::setProbeClock(ProbeClock clock)
{
    shellProbeClock = clock;
}

bool UtilEx::isNetWorkFileIsExit(std::string_view url)
{
    auto& cache = shellProbeCache();
    const int64_t now = shellNow();
    auto found = cache.find(url);
    if (found != cache.end() && now - found->second.time < 3600)
        return found->second.answer;

    bool answer = false;
    const std::string address(url);
    if (CURL* curl = curl_easy_init())
    {
        curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, shellDiscard);
        long code = 0;
        if (curl_easy_perform(curl) == CURLE_OK &&
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK)
            answer = code == 200;
        curl_easy_cleanup(curl);
    }
    cache.insert_or_assign(address, ProbeEntry{now, answer});
    return answer;
}
