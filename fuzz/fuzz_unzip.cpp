// Zip archives of the shell: UtilEx::unZipFile with the password "fuzz" (entries under the
// traditional zip encryption are decrypted and inflated there) reads the archive from the
// scratch folder in memory and writes its entries under it, which are removed again; then
// ZipReader indexes the same bytes in memory and reads its first entry.
#include "fuzz/FuzzSupport.h"

#include "game/shell/UtilEx.h"
#include "game/shell/ZipReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    static const std::string archive = vorn::fuzz::scratchFolder() + "archive.zip";
    static const std::string folder = vorn::fuzz::scratchFolder() + "out";
    vorn::fuzz::writeScratchFile(archive, data, size);
    (void)UtilEx::unZipFile(archive, folder + "/", "fuzz", "");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (std::unique_ptr<ZipReader> reader = ZipReader::create(std::vector<uint8_t>(data, data + size), ""))
    {
        size_t length = 0;
        std::free(reader->readFirstEntry(&length));
    }
    return 0;
}
