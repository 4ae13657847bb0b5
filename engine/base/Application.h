#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ax
{

// Integer language codes returned by getCurrentLanguage; scripts compare the numbers.
enum class LanguageType : int
{
    ENGLISH = 0,
    CHINESE = 1,
    CHINESE_TRADITIONAL = 2,
    FRENCH = 3,
    ITALIAN = 4,
    GERMAN = 5,
    SPANISH = 6,
    DUTCH = 7,
    RUSSIAN = 8,
    KOREAN = 9,
    JAPANESE = 10,
    HUNGARIAN = 11,
    PORTUGUESE = 12,
    ARABIC = 13,
    NORWEGIAN = 14,
    POLISH = 15,
    TURKISH = 16,
    UKRAINIAN = 17,
    ROMANIAN = 18,
    BULGARIAN = 19,
    BELARUSIAN = 20,
};

// The abstract application interface. Destroying an application tears the engine down.
class ApplicationBase
{
public:
    // Destroys the Director singleton.
    virtual ~ApplicationBase();

    virtual bool applicationDidFinishLaunching() = 0;
    // Called by the window layer when the window is iconified and restored.
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    // Nothing in the engine calls this; the game implements it as a no-op.
    virtual void applicationReservedNotification() = 0;
    virtual void setAnimationInterval(float interval) = 0;
    virtual void initGLContextAttrs() {}
    virtual int getCurrentLanguage() = 0;
    virtual const char* getCurrentLanguageCode() = 0;
    virtual int getTargetPlatform() = 0;
    virtual std::string getVersion() = 0;
    virtual bool openURL(std::string_view url) = 0;
    // The game takes its launch parameters here and reports whether that worked.
    virtual bool initCommandLine(std::string_view launchText) = 0;
    virtual bool isCommandLineInited() = 0;
};

// The desktop application and its frame loop. Exactly one exists; the game derives from it.
//
// - run owns the main thread until the window closes: one Director frame when a frame is
//   due, then one event poll. Frames are paced by a monotonic nanosecond clock; a late
//   frame is followed at once by the next one and is never made up.
// - The clock and the sleep are replaceable so that pacing can be stepped by hand.
class Application : public ApplicationBase
{
public:
    // Monotonic nanoseconds.
    using Clock = std::function<int64_t()>;
    // Blocks the calling thread for whole milliseconds.
    using Sleeper = std::function<void(int64_t milliseconds)>;

    static constexpr int64_t kClockFrequency = 1'000'000'000;

    // Registers this object as the single application.
    Application();
    ~Application() override;

    static Application* getInstance();

    // 1 when the launch fails (no frame runs), 0 when the loop ended because the window
    // is to close.
    int run();

    void setAnimationInterval(float interval) override;
    // Clock ticks (nanoseconds) between frame starts; 0 runs a frame on every pass.
    int64_t getAnimationIntervalTicks() const { return _animationInterval; }

    // From LC_ALL, LC_MESSAGES, then LANG (the first that is set and not empty); C, POSIX
    // and no locale at all give English.
    int getCurrentLanguage() override;
    // At most two letters ("en", "zh") in a process-wide buffer that each call overwrites.
    const char* getCurrentLanguageCode() override;
    // Always 1: this desktop build.
    int getTargetPlatform() override;
    // The executable's version as four dotted numbers, from the build setting; "" when the
    // build set none that is well formed.
    std::string getVersion() override;
    // Opens the address with the desktop's default handler; true when the handler started.
    bool openURL(std::string_view url) override;

    // Null restores the system's monotonic clock and sleep.
    void setClock(Clock clock);
    void setSleeper(Sleeper sleeper);

    // The language code of one locale name such as "zh_TW.UTF-8" or "de_DE@euro".
    static int languageForLocale(std::string_view locale);
    // The first two letters of the locale's language, "en" for C, POSIX or none.
    static std::string languageCodeForLocale(std::string_view locale);
    // The locale that the user's messages use: LC_ALL, LC_MESSAGES, then LANG.
    static std::string userLocale();

private:
    int64_t now() const;
    void sleepFor(int64_t milliseconds) const;

    int64_t _animationInterval = 0;
    Clock _clock;
    Sleeper _sleeper;
};

// The engine's version text, "axon-2.5.0-".
const char* axonVersion();

} // namespace ax
