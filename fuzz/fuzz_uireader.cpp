// Older UI files through GUIReader, as the client reads a shipped or hot-updated one: the
// first byte's low bit picks the form (JSON text "ui/fuzz.json" or its binary twin
// "ui/fuzz.csb"), the rest is the file, read by name from the scratch folder, whose "ui/"
// holds a picture "img.png" for widgets to name. The widget tree
// is walked, then every action that the file's "animation" section names is played on the
// running tree for a few frames, which is when the actions' frames are read. The studio's
// singletons go after each input, so that no file's actions or readers carry over. Widgets
// make textures, so the target has a GL context.
#include "fuzz/FuzzGLContext.h"
#include "fuzz/FuzzScene.h"
#include "fuzz/FuzzStudio.h"
#include "fuzz/FuzzSupport.h"

#include "engine/base/Director.h"
#include "engine/base/JsonReader.h"
#include "engine/base/Scheduler.h"
#include "engine/studio/ActionManagerEx.h"
#include "engine/studio/AxonLoader.h"
#include "engine/studio/GUIReader.h"
#include "engine/ui/Widget.h"

#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Action names are few in an editor's file; a forged one may list many.
constexpr size_t kUiFuzzMaxActions = 16;

void uiFuzzJsonActionNames(const uint8_t* data, size_t size, std::vector<std::string>& names)
{
    ax::JsonDocument document;
    if (!ax::readJson(document, std::string_view(reinterpret_cast<const char*>(data), size)).ok() ||
        !document.IsObject())
        return;
    const auto animation = document.FindMember("animation");
    if (animation == document.MemberEnd() || !animation->value.IsObject())
        return;
    const auto list = animation->value.FindMember("actionlist");
    if (list == animation->value.MemberEnd() || !list->value.IsArray())
        return;
    for (const ax::JsonValue& action : list->value.GetArray())
    {
        if (names.size() >= kUiFuzzMaxActions)
            return;
        if (!action.IsObject())
            continue;
        const auto name = action.FindMember("name");
        if (name != action.MemberEnd() && name->value.IsString())
            names.emplace_back(name->value.GetString(), name->value.GetStringLength());
    }
}

axstudio::stExpAxonNode* uiFuzzMember(axstudio::AxonLoader& loader, axstudio::stExpAxonNode* node,
                                      const char* name)
{
    axstudio::stExpAxonNode* members = node->getChildArray(&loader);
    for (int i = 0; i < node->getChildCount(); ++i)
    {
        if (std::strcmp(members[i].getName(&loader), name) == 0)
            return members + i;
    }
    return nullptr;
}

void uiFuzzBinaryActionNames(const uint8_t* data, size_t size, std::vector<std::string>& names)
{
    axstudio::AxonLoader loader;
    if (!loader.attachBuffer(data, size) || loader.getRootNode() == nullptr)
        return;
    axstudio::stExpAxonNode* animation = uiFuzzMember(loader, loader.getRootNode(), "animation");
    axstudio::stExpAxonNode* list = animation ? uiFuzzMember(loader, animation, "actionlist") : nullptr;
    if (list == nullptr)
        return;
    axstudio::stExpAxonNode* actions = list->getChildArray(&loader);
    for (int i = 0; i < list->getChildCount() && names.size() < kUiFuzzMaxActions; ++i)
    {
        if (axstudio::stExpAxonNode* name = uiFuzzMember(loader, actions + i, "name"))
            names.emplace_back(name->getValue(&loader));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    vorn::fuzz::makeGLContextCurrent();
    static const std::string folder = []
    {
        const std::string made = vorn::fuzz::scratchFolder() + "ui/";
        vorn::fuzz::providePicture(made);
        return made;
    }();
    uint8_t setting = 0;
    if (!vorn::fuzz::takeSettingByte(data, size, setting))
        return 0;
    const bool binary = (setting & 1) != 0;
    const std::string path = folder + (binary ? "fuzz.csb" : "fuzz.json");
    vorn::fuzz::writeScratchFile(path, data, size);

    axstudio::GUIReader* reader = axstudio::GUIReader::getInstance();
    ax::ui::Widget* root = binary ? reader->widgetFromBinaryFile(path) : reader->widgetFromJsonFile(path);
    if (root != nullptr)
    {
        float sink = 0.0f;
        vorn::fuzz::walkNodeTree(root, 4096, sink);
        std::vector<std::string> names;
        if (binary)
            uiFuzzBinaryActionNames(data, size, names);
        else
            uiFuzzJsonActionNames(data, size, names);
        root->retain();
        root->onEnter();
        for (const std::string& name : names)
            axstudio::ActionManagerEx::getInstance()->playActionByName(path, name);
        vorn::fuzz::runFramesAndWalk(root, sink);
        volatile float kept = sink;
        (void)kept;
    }
    vorn::fuzz::releaseStudioInput();
    return 0;
}
