#pragma once

#include "engine/base/Object.h"
#include "engine/base/Value.h"

#include <string>
#include <string_view>

// The player's local settings: string keys and values kept in one file under the writable
// folder ("vkconfig.dat" by name), a 24-byte header and an XXTEA-encrypted JSON document
// {"keys":[{"key":..,"val":..},..]}.
//
// - create loads the file (a missing or short file is replaced at once by the current
//   settings); the caller owns the one reference it returns. A name that is empty, absolute
//   or holds a ".." part gives null and one log line: the file stays inside the writable folder.
// - setCfgValue changes memory only; flush writes the file; the destructor flushes once more.
// - A file that is no regular file, holds more than kMaxFileBytes or cannot be read fails
//   create (null, one log line) and is left as it is.
// - A file whose length word does not match its size, or whose payload does not decrypt or
//   parse, loads nothing and stays as it is until the next save, which first renames it to
//   its name + kUnloadedSuffix (replacing an earlier one) with one log line naming both.
// - A save goes to a temporary file beside the old one and replaces it by a rename, so a
//   failed write never loses the settings stored before.
class VKUserConfig : public ax::Object
{
public:
    static constexpr size_t kHeaderSize = 24;
    static constexpr uint32_t kMarkerWord1 = 0x0134FFEB;
    static constexpr uint32_t kMarkerWord2 = 0x99999999;
    static constexpr size_t kMaxFileBytes = size_t{64} << 20;
    static constexpr const char* kUnloadedSuffix = ".unloaded";

    static VKUserConfig* create(std::string_view fileName);
    ~VKUserConfig() override;

    bool init();
    std::string getCfgValue(std::string_view key) const;
    bool setCfgValue(std::string_view key, std::string_view value);
    bool flush();

    // The document as it is encrypted; strings escaped as the file has always had them,
    // code points above 0xFFFF as UTF-16 surrogate pairs.
    static std::string writeDocument(const ax::ValueMap& settings);

private:
    explicit VKUserConfig(std::string_view fileName);
    std::string path() const;

    std::string _fileName;
    ax::ValueMap _settings;
    // The file on disk did not load: keep it once before the first save over it.
    bool _keepUnloaded = false;
    // The last init could not read the file: nothing is saved over it.
    bool _readFailed = false;
};
