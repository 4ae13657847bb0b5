// Armature configurations through one of DataReaderHelper's form decoders (the definition
// VORN_FUZZ_ARMATURE_DECODER names it, VORN_FUZZ_ARMATURE_FILE the file it stands for), as a
// synchronous load decodes them; the data manager that takes the records goes after each input.
#include "fuzz/FuzzSupport.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/studio/ArmatureDataManager.h"
#include "engine/studio/DataReaderHelper.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    axstudio::DataReaderHelper::_DataInfo dataInfo;
    dataInfo.filename = VORN_FUZZ_ARMATURE_FILE;
    dataInfo.baseFilePath = vorn::fuzz::scratchFolder();
    axstudio::DataReaderHelper::VORN_FUZZ_ARMATURE_DECODER(reinterpret_cast<const char*>(data), size,
                                                           &dataInfo);
    axstudio::ArmatureDataManager::destroyInstance();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
