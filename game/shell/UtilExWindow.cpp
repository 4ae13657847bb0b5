// UtilEx: the script functions of the game window.
#include "game/shell/UtilEx.h"

#include "game/shell/WinConfig.h"

void UtilEx::registerAdaption()
{
    WinConfig::instance->registerAdaption();
    ensureWindowCloseListener();
}

void UtilEx::gameWindowCenter()
{
    WinConfig::instance->centerWindow();
}

void UtilEx::setWindowFullScreen(bool on)
{
    WinConfig::instance->setFullScreen(on);
}

void UtilEx::enableMaximizeBox()
{
    WinConfig::instance->enableMaximizeBox();
}

void UtilEx::setWindowSize(int width, int height)
{
    WinConfig::instance->setWindowSize(width, height);
}

void UtilEx::setGamePlatform(bool flag)
{
    WinConfig::gamePlatform = flag;
}

UtilEx::WinSize UtilEx::getCurrentWinSize()
{
    WinSize size{};
    WinConfig::getWindowSize(size.width, size.height);
    return size;
}

void UtilEx::setWindowCloseEnabled(bool enabled)
{
    windowCloseEnabled = enabled;
    ensureWindowCloseListener();
}
