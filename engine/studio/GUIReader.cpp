#include "engine/studio/GUIReader.h"

namespace axstudio
{

namespace
{

GUIReader* guiReaderInstance = nullptr;

} // namespace

GUIReader* GUIReader::getInstance()
{
    if (guiReaderInstance == nullptr)
        guiReaderInstance = new GUIReader();
    return guiReaderInstance;
}

void GUIReader::destroyInstance()
{
    delete guiReaderInstance;
    guiReaderInstance = nullptr;
}

} // namespace axstudio
