#pragma once

// Which channel platform started the game, decided by QZ_INIT from the files beside the
// executable, the launch text and the raw bytes of "QZSdk_config.ini"; and the checks of the
// tavu launch text.
//
// - detectChannel stores its result in sChannelID and sets sIsMicroClient every time; a text
//   that matches nothing keeps the earlier channel. Channel 9 also makes the executable's
//   folder the current folder, sets m_strDllFilePath and gkey and starts the engine.
// - checkFields shows its first failure (showErrorBox) and logs every step.

#include <string>
#include <string_view>

namespace qznet
{

enum ChannelId : int
{
    KRGameChannelID = 1,
    GameTarnChannelID = 2,
    MKChannelID = 3,
    BrumePcChannelID = 4,
    TaVuChannelID = 5,
    BrevikCnChannelID = 6,
    GameTarnRgChannelID = 7,
    PlimoPcChannelID = 8,
    GameTarnPLUChannelID = 9,
    VeskPcChannelID = 10,
    PeloraPcChannelID = 11,
    SorinPcChannelID = 12,
    GameruloPcChannelID = 13,
    GamekestaPcChannelID = 14,
    GamevimoPcChannelID = 15,
    ZentPcChannelID = 16,
    GamedorbChannelID = 17,
    GameyelpChannelID = 18,
};

inline constexpr const char* kSdkConfigFile = "QZSdk_config.ini";
// Detection reads at most this much of the configuration file.
inline constexpr size_t kMaxConfigScanBytes = 1024 * 1024;

// The game key handed to the Tarn engine, set by detection on channel 9.
extern std::string gkey;

int detectChannel(const std::string& launchText);
bool checkFields(const std::string& text);
bool containsCjkIdeograph(std::string_view text);
// The key the engine gets for an executable file name: ".exe" (any case) removed from a name
// longer than three characters; empty gives the empty text.
std::string gkeyForExecutable(const std::string& fileName);

} // namespace qznet
