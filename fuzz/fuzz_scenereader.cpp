// Scene files of the scene editor through SceneReader, with their triggers, as the client
// reads a shipped or hot-updated one. The first byte picks the form (bit 0: the JSON text
// "scene.json" or its binary twin "scene.csb"), the attach type (bit 1) and whether a script
// engine is installed (bit 2): with one the triggers go to it as JSON text, which it parses
// back, and a text that does not parse is a finding; without one the trigger manager builds
// them. The scratch folder is a search path holding a picture "img.png", and components may
// name the scene file itself (as a UI file, an armature). The tree is walked and entered for a
// frame; the studio's singletons, the trigger manager among them, go after each input.
// Sprites and widgets make textures, so the target has a GL context.
#include "fuzz/FuzzGLContext.h"
#include "fuzz/FuzzScene.h"
#include "fuzz/FuzzStudio.h"
#include "fuzz/FuzzSupport.h"

#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/JsonReader.h"
#include "engine/base/Scheduler.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/base/ScriptEngineProtocol.h"
#include "engine/studio/SceneReader.h"

#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

// A script engine that only takes configuration texts, which must be JSON.
class SceneFuzzScriptEngine : public ax::ScriptEngineProtocol
{
public:
    int executeString(const std::string&) override { return 0; }
    int executeScriptFile(const std::string&) override { return 0; }
    int executeGlobalFunction(const std::string&) override { return 0; }
    int sendEvent(const ax::ScriptEvent&) override { return 0; }
    bool handleAssert(const std::string&) override { return false; }
    bool parseConfig(int, const std::string& text) override
    {
        ax::JsonDocument document;
        if (!ax::readJson(document, text).ok())
        {
            std::fprintf(stderr,
                         "fuzz: the script engine was handed a configuration that is not JSON: %.200s\n",
                         text.c_str());
            std::abort();
        }
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    vorn::fuzz::makeGLContextCurrent();
    vorn::fuzz::searchScratchFolderFirst(vorn::fuzz::scratchFolder());
    uint8_t setting = 0;
    if (!vorn::fuzz::takeSettingByte(data, size, setting))
        return 0;
    const std::string path = vorn::fuzz::scratchFolder() + ((setting & 1) != 0 ? "scene.csb" : "scene.json");
    vorn::fuzz::writeScratchFile(path, data, size);
    const auto attach = (setting & 2) != 0 ? axstudio::ATTACH_RENDER_NODE : axstudio::ATTACH_EMPTY_NODE;
    if ((setting & 4) != 0)
        ax::ScriptEngineManager::getInstance()->setScriptEngine(new SceneFuzzScriptEngine());

    if (ax::Node* root = axstudio::SceneReader::getInstance()->createNodeWithSceneFile(path, attach))
    {
        float sink = 0.0f;
        vorn::fuzz::walkNodeTree(root, 4096, sink);
        root->retain();
        root->onEnter();
        ax::Director::getInstance()->getScheduler()->update(0.25f);
        root->onExit();
        root->release();
        volatile float kept = sink;
        (void)kept;
    }
    vorn::fuzz::releaseStudioInput();
    ax::ScriptEngineManager::getInstance()->setScriptEngine(nullptr);
    return 0;
}
