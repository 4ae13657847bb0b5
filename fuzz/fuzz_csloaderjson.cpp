// JSON layouts through the studio loader's JSON road, createNodeFromJson, as the client reads
// a shipped or hot-updated one: the bytes are the file "layout/fuzz.json" of the scratch folder,
// which is a search path holding a picture "img.png" for sprites and widgets to name, so a
// SubGraph may nest the file itself or name the picture. The loader records the file's folder
// and caches the file's timeline action, which is played on the tree for a few frames; what
// each input leaves behind goes before the next.
// Sprites and widgets make textures, so the target has a GL context.
#include "fuzz/FuzzGLContext.h"
#include "fuzz/FuzzScene.h"
#include "fuzz/FuzzStudio.h"
#include "fuzz/FuzzSupport.h"

#include "engine/studio/CSLoader.h"
#include "engine/studio/timeline/ActionTimeline.h"
#include "engine/studio/timeline/ActionTimelineCache.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    vorn::fuzz::makeGLContextCurrent();
    vorn::fuzz::searchScratchFolderFirst(vorn::fuzz::scratchFolder());
    static const std::string path = []
    {
        const std::string folder = vorn::fuzz::scratchFolder() + "layout/";
        vorn::fuzz::providePicture(folder);
        return folder + "fuzz.json";
    }();
    vorn::fuzz::writeScratchFile(path, data, size);

    ax::CSLoader* loader = ax::CSLoader::getInstance();
    loader->setRecordJsonPath(true);
    if (ax::Node* root = loader->createNodeFromJson(path))
    {
        float sink = 0.0f;
        vorn::fuzz::walkNodeTree(root, 4096, sink);
        root->retain();
        root->onEnter();
        auto* cache = axstudio::timeline::ActionTimelineCache::getInstance();
        if (auto* timeline = cache->createActionFromJson(path))
        {
            root->runAction(timeline);
            timeline->gotoFrameAndPlay(0, true);
        }
        vorn::fuzz::runFramesAndWalk(root, sink);
        volatile float kept = sink;
        (void)kept;
    }
    vorn::fuzz::releaseStudioInput();
    return 0;
}
