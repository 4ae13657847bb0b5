/*
 * Runs the desktop frame loop and answers the application's questions about language, version and
 * platform. run launches the game, takes the GL view the launch gave the Director, then alternates
 * waiting with frames until the window closes or a quit message arrives. Time and sleep go through
 * now and sleepFor, so a replaced clock or sleeper steers the pacing. The language queries share
 * one path: userLocale picks the environment's locale and applicationSplitLocale cuts it into
 * language and territory.
 */
#include "engine/base/Application.h"

#include "engine/base/Director.h"
#include "engine/base/GLView.h"
#include "engine/base/Log.h"
#include "platform/msgloop/MsgLoop.h"
#include "platform/shellopen/ShellOpen.h"

#include <fmt/core.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <thread>

#ifndef VORN_EXECUTABLE_VERSION
#define VORN_EXECUTABLE_VERSION ""
#endif

namespace ax
{

namespace
{

Application* applicationInstance = nullptr;
char applicationLanguageCode[3] = {};

struct ApplicationLocaleParts
{
    std::string language;
    std::string territory;
};

// "zh_TW.UTF-8" gives "zh" and "TW", "de_DE@euro" gives "de" and "DE", and "en.UTF-8" gives "en"
// with no territory. The language is lowercased by ASCII range, independent of the C locale; the
// territory keeps its case.
ApplicationLocaleParts applicationSplitLocale(std::string_view locale)
{
    ApplicationLocaleParts parts;
    size_t end = locale.find_first_of("_.@");
    std::string_view language = locale.substr(0, end);
    for (char c : language)
        parts.language += static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    if (end != std::string_view::npos && locale[end] == '_')
    {
        std::string_view rest = locale.substr(end + 1);
        parts.territory = std::string(rest.substr(0, rest.find_first_of(".@")));
    }
    return parts;
}

struct ApplicationLanguageEntry
{
    const char* code;
    LanguageType language;
};

// The size must match the rows: a spare slot would hold a null code, which languageForLocale would
// compare as a string. Chinese is absent because its territory decides the result.
constexpr std::array<ApplicationLanguageEntry, 21> applicationLanguages{{
    {"en", LanguageType::ENGLISH},   {"fr", LanguageType::FRENCH},     {"it", LanguageType::ITALIAN},
    {"de", LanguageType::GERMAN},    {"es", LanguageType::SPANISH},    {"nl", LanguageType::DUTCH},
    {"ru", LanguageType::RUSSIAN},   {"ko", LanguageType::KOREAN},     {"ja", LanguageType::JAPANESE},
    {"hu", LanguageType::HUNGARIAN}, {"pt", LanguageType::PORTUGUESE}, {"ar", LanguageType::ARABIC},
    {"no", LanguageType::NORWEGIAN}, {"nb", LanguageType::NORWEGIAN},  {"nn", LanguageType::NORWEGIAN},
    {"pl", LanguageType::POLISH},    {"tr", LanguageType::TURKISH},    {"uk", LanguageType::UKRAINIAN},
    {"ro", LanguageType::ROMANIAN},  {"bg", LanguageType::BULGARIAN},  {"be", LanguageType::BELARUSIAN},
}};

// Four dotted numbers of 16 bits each, or "" when the text is anything else.
std::string applicationFormatVersion(std::string_view text)
{
    std::array<unsigned, 4> parts{};
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (size_t i = 0; i < parts.size(); ++i)
    {
        if (i > 0)
        {
            if (p == end || *p != '.')
                return {};
            ++p;
        }
        // from_chars takes no sign or leading blank for an unsigned number, and reports a value
        // too large for the type as an error; the last test then limits each part to 65535.
        auto [next, ec] = std::from_chars(p, end, parts[i]);
        if (ec != std::errc() || next == p || parts[i] > 0xFFFF)
            return {};
        p = next;
    }
    if (p != end)
        return {};
    return fmt::format("{}.{}.{}.{}", parts[0], parts[1], parts[2], parts[3]);
}

} // namespace

// Base destructors run last, so Application has already cleared its instance pointer and the
// game's own members are gone when the Director is destroyed.
ApplicationBase::~ApplicationBase()
{
    Director::destroyInstance();
}

Application::Application()
{
    applicationInstance = this;
}

Application::~Application()
{
    // Clears the pointer only if it still refers to this object, so that destroying an earlier
    // application leaves a later one registered.
    if (applicationInstance == this)
        applicationInstance = nullptr;
}

Application* Application::getInstance()
{
    return applicationInstance;
}

int64_t Application::now() const
{
    if (_clock)
        return _clock();
    // The steady clock does not jump when the system time is changed, which would stall or rush
    // the frames.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Application::sleepFor(int64_t milliseconds) const
{
    if (_sleeper)
        _sleeper(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void Application::setClock(Clock clock)
{
    _clock = std::move(clock);
}

void Application::setSleeper(Sleeper sleeper)
{
    _sleeper = std::move(sleeper);
}

int Application::run()
{
    // Taken before the launch, so a launch that lasts longer than one interval lets the first
    // frame run at once.
    int64_t frameMark = now();

    initGLContextAttrs();
    if (!applicationDidFinishLaunching())
        return 1;

    Director* director = Director::getInstance();
    GLView* glView = director->getGLView();
    if (!glView)
    {
        AXLOGE("{}Application::run: the launch gave the Director no GL view\n");
        return 1;
    }
    // Our own reference keeps the view alive for the loop condition and the shutdown below,
    // whatever the Director does with its own. The failing exits above come before it and have
    // nothing to release.
    glView->retain();

    // A quit from the thread's message loop (a library's, or one a popup's modal loop posted
    // again) ends the loop as a window close does.
    bool quitPosted = false;
    while (!quitPosted && !glView->windowShouldClose())
    {
        int64_t current = now();
        int64_t elapsed = current - frameMark;
        if (elapsed < _animationInterval)
        {
            // Whole milliseconds still to go; the last one or two are spun so that the
            // frame starts on time.
            int64_t wait = (_animationInterval - elapsed) / (kClockFrequency / 1000);
            // With 12.4 ms to go, wait is 12 and the thread sleeps 11 ms; with 2.9 ms to go, wait
            // is 2 and the loop spins. Sleeping short leaves room for a late wake-up.
            if (wait - 1 > 1)
                sleepFor(wait - 1);
        }
        else
        {
            // The frame's own start: a late frame does not push later frames back.
            frameMark = current;
            director->mainLoop();
            glView->pollEvents();
            // Posted messages, due timers and ready GLib sources of this thread, never waiting:
            // the channel SDK's timers and tasks run here, within the frame's time.
            std::optional<int> quit;
            vorn::msgloop::pump(&quit);
            quitPosted = quit.has_value();
        }
    }

    // The closing Director pass needs a working OpenGL, so it is skipped when the view no longer
    // has one. It must come before the release of the view.
    if (glView->isOpenGLReady())
    {
        director->end();
        director->mainLoop();
    }
    glView->release();
    return 0;
}

void Application::setAnimationInterval(float interval)
{
    // An interval of 1/60 second gives about 16.67 million ticks.
    float ticks = static_cast<float>(kClockFrequency) * interval;
    // Out-of-range products would make the conversion undefined; they mean "never pace"
    // (NaN, 0 or less) or "the longest interval there is".
    if (!(ticks > 0.0f))
        _animationInterval = 0;
    else if (ticks >= 9.2e18f)
        _animationInterval = INT64_MAX;
    else
        _animationInterval = static_cast<int64_t>(ticks);
}

std::string Application::userLocale()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return {};
}

int Application::languageForLocale(std::string_view locale)
{
    ApplicationLocaleParts parts = applicationSplitLocale(locale);
    // Only an exact "TW" selects traditional: "zh_TW.UTF-8" gives 2, "zh_CN" gives 1.
    if (parts.language == "zh")
        return static_cast<int>(parts.territory == "TW" ? LanguageType::CHINESE_TRADITIONAL
                                                        : LanguageType::CHINESE);
    for (const ApplicationLanguageEntry& entry : applicationLanguages)
    {
        if (parts.language == entry.code)
            return static_cast<int>(entry.language);
    }
    // Also the answer for C, POSIX and an empty locale, none of which match a row.
    return static_cast<int>(LanguageType::ENGLISH);
}

std::string Application::languageCodeForLocale(std::string_view locale)
{
    ApplicationLocaleParts parts = applicationSplitLocale(locale);
    // The split has already lowercased the name and cut the encoding, so "C.UTF-8" arrives here as
    // "c".
    if (parts.language.empty() || parts.language == "c" || parts.language == "posix")
        return "en";
    return parts.language.substr(0, 2);
}

int Application::getCurrentLanguage()
{
    return languageForLocale(userLocale());
}

const char* Application::getCurrentLanguageCode()
{
    // Reads the environment again on each call. The text is copied to the static buffer because
    // the local string dies on return.
    std::string code = languageCodeForLocale(userLocale());
    applicationLanguageCode[0] = code.size() > 0 ? code[0] : '\0';
    applicationLanguageCode[1] = code.size() > 1 ? code[1] : '\0';
    applicationLanguageCode[2] = '\0';
    return applicationLanguageCode;
}

int Application::getTargetPlatform()
{
    return 1;
}

std::string Application::getVersion()
{
    return applicationFormatVersion(VORN_EXECUTABLE_VERSION);
}

bool Application::openURL(std::string_view url)
{
    return ShellOpen::open(url);
}

const char* axonVersion()
{
    return "axon-2.5.0-";
}

} // namespace ax
