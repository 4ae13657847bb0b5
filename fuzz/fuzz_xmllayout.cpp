// Editor XML layouts ("layout.csd"), converted in memory to the layout buffer and built by the
// loader's simulator road, as a script shows a layout before it is published: the node and
// then its action from the same file, the action run on the node for a few frames. The
// scratch folder is a search path holding a picture "img.png", and project nodes may name the
// layout itself (the loader's file chain stops that). The tree is walked; the studio's
// singletons go after each input. Labels and sprites make textures, so the target has a GL
// context.
#include "fuzz/FuzzGLContext.h"
#include "fuzz/FuzzScene.h"
#include "fuzz/FuzzStudio.h"
#include "fuzz/FuzzSupport.h"

#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Scheduler.h"
#include "engine/studio/CSLoader.h"
#include "engine/studio/XmlLayoutSerializer.h"
#include "engine/studio/timeline/ActionTimeline.h"
#include "engine/studio/timeline/ActionTimelineCache.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    vorn::fuzz::makeGLContextCurrent();
    static const std::string path = []
    {
        vorn::fuzz::providePicture(vorn::fuzz::scratchFolder());
        ax::FileUtils::getInstance()->addSearchPath(vorn::fuzz::scratchFolder(), true);
        return vorn::fuzz::scratchFolder() + "layout.csd";
    }();
    vorn::fuzz::writeScratchFile(path, data, size);
    // A document without a version keeps the last one's: each input starts without.
    axstudio::XmlLayoutSerializer::getInstance()->_layoutVersion.clear();

    if (ax::Node* root = ax::CSLoader::getInstance()->createNodeWithFlatBuffersForSimulator(path))
    {
        root->retain();
        float sink = 0.0f;
        vorn::fuzz::walkNodeTree(root, 4096, sink);
        if (auto* action = axstudio::timeline::ActionTimelineCache::getInstance()
                               ->createActionWithFlatBuffersForSimulator(path))
        {
            root->runAction(action);
            action->gotoFrameAndPlay(0, true);
        }
        root->onEnter();
        vorn::fuzz::runFramesAndWalk(root, sink);
        volatile float kept = sink;
        (void)kept;
    }
    vorn::fuzz::releaseStudioInput();
    return 0;
}
