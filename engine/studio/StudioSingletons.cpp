#include "engine/studio/StudioSingletons.h"

#include "engine/base/Log.h"
#include "engine/studio/ActionManagerEx.h"
#include "engine/studio/ArmatureDataManager.h"
#include "engine/studio/ArmatureNodeReader.h"
#include "engine/studio/ButtonReader.h"
#include "engine/studio/CSLoader.h"
#include "engine/studio/CheckBoxReader.h"
#include "engine/studio/ComAudioReader.h"
#include "engine/studio/GUIReader.h"
#include "engine/studio/GameMapReader.h"
#include "engine/studio/ImageViewReader.h"
#include "engine/studio/LayoutReader.h"
#include "engine/studio/ListViewReader.h"
#include "engine/studio/LoadingBarReader.h"
#include "engine/studio/Node3DReader.h"
#include "engine/studio/NodeReader.h"
#include "engine/studio/PageViewReader.h"
#include "engine/studio/ParticleReader.h"
#include "engine/studio/ProjectNodeReader.h"
#include "engine/studio/RadioButtonGroupReader.h"
#include "engine/studio/RadioButtonReader.h"
#include "engine/studio/RichTextReader.h"
#include "engine/studio/SceneReader.h"
#include "engine/studio/ScrollViewReader.h"
#include "engine/studio/SingleNodeReader.h"
#include "engine/studio/SliderReader.h"
#include "engine/studio/SpriteReader.h"
#include "engine/studio/TabControlReader.h"
#include "engine/studio/TextAtlasReader.h"
#include "engine/studio/TextBMFontReader.h"
#include "engine/studio/TextFieldExReader.h"
#include "engine/studio/TextFieldReader.h"
#include "engine/studio/TextReader.h"
#include "engine/studio/UserCameraReader.h"
#include "engine/studio/WidgetReader.h"

namespace axstudio
{

void destroyStudioSingletons()
{
    struct Entry
    {
        const char* owner;
        // Null while the class is not built.
        void (*destroy)();
    };
    static constexpr Entry kOrder[] = {
        {"NodeReader", &NodeReader::destroyInstance},
        {"SingleNodeReader", &SingleNodeReader::destroyInstance},
        {"SpriteReader", &SpriteReader::destroyInstance},
        {"ParticleReader", &ParticleReader::destroyInstance},
        {"GameMapReader", &GameMapReader::destroyInstance},
        {"ProjectNodeReader", &ProjectNodeReader::destroyInstance},
        {"ComAudioReader", &ComAudioReader::destroyInstance},
        {"WidgetReader", &WidgetReader::destroyInstance},
        {"ButtonReader", &ButtonReader::destroyInstance},
        {"CheckBoxReader", &CheckBoxReader::destroyInstance},
        {"ImageViewReader", &ImageViewReader::destroyInstance},
        {"TextBMFontReader", &TextBMFontReader::destroyInstance},
        {"TextReader", &TextReader::destroyInstance},
        {"TextFieldReader", &TextFieldReader::destroyInstance},
        {"TextAtlasReader", &TextAtlasReader::destroyInstance},
        {"LoadingBarReader", &LoadingBarReader::destroyInstance},
        {"SliderReader", &SliderReader::destroyInstance},
        {"LayoutReader", &LayoutReader::destroyInstance},
        {"ScrollViewReader", &ScrollViewReader::destroyInstance},
        {"PageViewReader", &PageViewReader::destroyInstance},
        {"ListViewReader", &ListViewReader::destroyInstance},
        {"RichTextReader", &RichTextReader::destroyInstance},
        {"RadioButtonReader", &RadioButtonReader::destroyInstance},
        {"RadioButtonGroupReader", &RadioButtonGroupReader::destroyInstance},
        {"TextFieldExReader", &TextFieldExReader::destroyInstance},
        {"TabControlReader", &TabControlReader::destroyInstance},
        {"ArmatureNodeReader", &ArmatureNodeReader::destroyInstance},
        {"Node3DReader", &Node3DReader::destroyInstance},
        {"UserCameraReader", &UserCameraReader::destroyInstance},
        {"CSLoader", &ax::CSLoader::destroyInstance},
        {"ArmatureDataManager", &ArmatureDataManager::destroyInstance},
        {"SceneReader", &SceneReader::destroyInstance},
        {"ActionManagerEx", &ActionManagerEx::destroyInstance},
        {"GUIReader", &GUIReader::destroyInstance},
    };
    for (const Entry& entry : kOrder)
    {
        if (entry.destroy != nullptr)
            entry.destroy();
        else
            AXLOGI("{}axstudio::destroyStudioSingletons: {}::destroyInstance is not run: the class is not "
                   "built\n",
                   entry.owner);
    }
}

} // namespace axstudio
