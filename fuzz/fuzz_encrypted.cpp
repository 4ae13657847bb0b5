// The encrypted-resource reader (markers 0xF7 and 0xE1) through getDataFromFile and
// getStringFromFile, with the private key of the seeds' key pair.
#include "fuzz/FuzzSupport.h"

#include "engine/base/Data.h"
#include "engine/base/FileUtils.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    ax::FileUtils* files = ax::FileUtils::getInstance();
    static const bool keyed = [files]
    {
        std::ifstream pem(VORN_FUZZ_SEEDS_DIR "/fuzz_encrypted.pem");
        std::stringstream text;
        text << pem.rdbuf();
        if (text.str().empty())
            std::abort(); // the seeds were not made: nothing behind the RSA step would be reached
        files->setResourcePrivateKey(text.str());
        return true;
    }();
    (void)keyed;
    static const std::string path = vorn::fuzz::scratchFolder() + "resource.bin";
    vorn::fuzz::writeScratchFile(path, data, size);
    const ax::Data bytes = files->getDataFromFile(path);
    const std::string text = files->getStringFromFile(path);
    // Both readers give the same bytes.
    if (bytes.getSize() != text.size() ||
        (!text.empty() && std::memcmp(bytes.getBytes(), text.data(), text.size()) != 0))
        std::abort();
    return 0;
}
