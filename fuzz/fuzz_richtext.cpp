// Rich-text mark-up, which chat from other players reaches: the input after its first byte
// goes through setString as a script hands it over, then the widget is laid out in one flow
// and wrapping at two widths (one narrower than most glyphs), and every placed label and
// sprite is read. The first byte picks the wrap mode and the two alignments. The scratch
// folder is a search path holding "img.png", for images to name. Labels and images make
// textures, so the target has a GL context.
#include "fuzz/FuzzGLContext.h"
#include "fuzz/FuzzScene.h"
#include "fuzz/FuzzSupport.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/FileUtils.h"
#include "engine/fonts/FontAtlasCache.h"
#include "engine/ui/RichText.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    vorn::fuzz::makeGLContextCurrent();
    vorn::fuzz::searchScratchFolderFirst(vorn::fuzz::scratchFolder());
    uint8_t setting = 0;
    if (!vorn::fuzz::takeSettingByte(data, size, setting))
        return 0;
    ax::ui::RichText* widget = ax::ui::RichText::create();
    widget->setWrapMode(setting & 1);
    widget->setHorizontalAlignment(((setting >> 1) & 3) % 3);
    widget->setVerticalAlignment(((setting >> 3) & 3) % 3);
    widget->setString(std::string_view(reinterpret_cast<const char*>(data), size));
    float sink = 0.0f;
    widget->formatText(true);
    vorn::fuzz::walkNodeTree(widget, 4096, sink);
    widget->ignoreContentAdaptWithSize(false);
    for (float width : {160.0f, 6.0f})
    {
        widget->setContentSize(ax::Size(width, 0.0f));
        widget->formatText(true);
        vorn::fuzz::walkNodeTree(widget, 4096, sink);
    }
    volatile float kept = sink;
    (void)kept;
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    // Each face and size of the input makes an atlas: they go with the input.
    ax::FontAtlasCache::purgeCachedData();
    return 0;
}
