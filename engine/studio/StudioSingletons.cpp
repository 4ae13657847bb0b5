/*
 * Tears down the studio layer by calling the static destroyInstance functions listed in one
 * constant table, front to back. The row order is the order of destruction, so moving a row
 * changes behaviour. Nothing here asks whether a singleton exists; that is left to each
 * destroyInstance, which for SpriteReader deletes a possibly null pointer and resets it.
 */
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
#include "engine/studio/SceneReader.h"
#include "engine/studio/ScrollViewReader.h"
#include "engine/studio/SingleNodeReader.h"
#include "engine/studio/SliderReader.h"
#include "engine/studio/SpriteReader.h"
#include "engine/studio/TextAtlasReader.h"
#include "engine/studio/TextBMFontReader.h"
#include "engine/studio/TextFieldReader.h"
#include "engine/studio/TextReader.h"
#include "engine/studio/UserCameraReader.h"
#include "engine/studio/WidgetReader.h"

namespace axstudio
{

// Call it only when no layout is being read and no reader pointer is still in use, since pointers
// fetched earlier dangle afterwards.
void destroyStudioSingletons()
{
    using Destroy = void (*)();
    // The readers that only other readers register (3D scene and light, tab control, bone and
    // skeleton nodes, rich text, radio buttons and groups, the extended text field) stay.
    static constexpr Destroy kOrder[] = {
        &NodeReader::destroyInstance,       &SingleNodeReader::destroyInstance,
        &SpriteReader::destroyInstance,     &ParticleReader::destroyInstance,
        &GameMapReader::destroyInstance,    &ProjectNodeReader::destroyInstance,
        &ComAudioReader::destroyInstance,   &WidgetReader::destroyInstance,
        &ButtonReader::destroyInstance,     &CheckBoxReader::destroyInstance,
        &ImageViewReader::destroyInstance,  &TextBMFontReader::destroyInstance,
        &TextReader::destroyInstance,       &TextFieldReader::destroyInstance,
        &TextAtlasReader::destroyInstance,  &LoadingBarReader::destroyInstance,
        &SliderReader::destroyInstance,     &LayoutReader::destroyInstance,
        &ScrollViewReader::destroyInstance, &PageViewReader::destroyInstance,
        &ListViewReader::destroyInstance,   &ArmatureNodeReader::destroyInstance,
        &Node3DReader::destroyInstance,     &UserCameraReader::destroyInstance,
        &ax::CSLoader::destroyInstance,     &ArmatureDataManager::destroyInstance,
        &SceneReader::destroyInstance,      &ActionManagerEx::destroyInstance,
        &GUIReader::destroyInstance,
    };
    // NodeReader goes before SpriteReader, which works because SpriteReader fetches it through
    // getInstance at each use and keeps no pointer. A destructor that called the getter of an
    // earlier row would bring that singleton back after its turn.
    for (Destroy destroy : kOrder)
        destroy();
}

} // namespace axstudio
