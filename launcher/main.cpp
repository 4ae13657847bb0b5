// vorn_main: the launcher that the game platform starts.

#include "launcher/LauncherMain.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    return launcher::wWinMain(std::vector<std::string>(argv, argv + argc));
}
