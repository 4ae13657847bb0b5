// The Director's statistics overlay: building, updating and placing its seven labels.

#include "engine/base/Director.h"

#include "engine/base/FileUtils.h"
#include "engine/base/GLView.h"
#include "engine/base/Log.h"
#include "engine/fonts/LabelAtlas.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/TextureCache.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace ax
{

namespace
{

#include "StatsGlyphs.inc"

// createStatsLabel removes and adds the glyph texture under this one key; with two different keys
// a rebuild would leave the texture of the build before in the cache.
constexpr const char* kStatsGlyphsKey = "/ax_fps_images";

} // namespace

LabelAtlas* Director::getStatsLabel(int line) const
{
    return line >= 0 && line < kStatsLines ? _statsLabels[line] : nullptr;
}

// Gives back the one reference that createStatsLabel took for each label. Slots already null are
// skipped, so a second call does no harm.
void Director::releaseStatsLabels()
{
    for (LabelAtlas*& label : _statsLabels)
    {
        if (label)
            label->release();
        label = nullptr;
    }
    // A restart builds the overlay afresh.
    _statsLabelsNeedRebuild = true;
}

void Director::createStatsLabel()
{
    std::string texts[3] = {"00.0", "000", "00000"};
    if (_statsLabels[0])
    {
        for (int i = 0; i < 3; ++i)
            texts[i] = std::string(_statsLabels[i]->getString());
        for (LabelAtlas*& label : _statsLabels)
        {
            if (label)
                label->release();
            label = nullptr;
        }
        if (_textureCache)
            _textureCache->removeTextureForKey(kStatsGlyphsKey);
        FileUtils::getInstance()->purgeCachedEntries();
    }
    for (LabelAtlas*& label : _statsLabels)
    {
        if (label)
            label->release();
        label = nullptr;
    }

    auto* image = new Image();
    // On this failure and the next the slots stay null, so showStats returns early. It also clears
    // the rebuild flag, so the build is not tried again every frame.
    if (!image->initWithImageData(statsGlyphsPng, static_cast<int64_t>(sizeof(statsGlyphsPng))) ||
        !_textureCache)
    {
        AXLOGE("{}Fails: init fps_images\n");
        image->release();
        return;
    }
    Texture2D* texture = _textureCache->addImage(image, kStatsGlyphsKey);
    image->release();
    if (!texture)
    {
        AXLOGE("{}Fails: init fps_images\n");
        return;
    }

    // The glyph cells are counted in pixels, so the scale undoes the content scale factor: at a
    // factor of 2 the labels are drawn at 0.5.
    const float scale = 1.0f / _contentScaleFactor;
    for (int line = 0; line < kStatsLines; ++line)
    {
        LabelAtlas* label = LabelAtlas::create(line < 3 ? texts[line] : std::string(), texture, 12, 32, '.');
        if (!label)
            continue;
        // The slot's own reference, given back by releaseStatsLabels or by the next build.
        label->retain();
        label->setCountInPixels(true);
        label->setScale(scale);
        _statsLabels[line] = label;
    }
    setStatsAnchor(0);
}

void Director::showStats()
{
    if (_statsLabelsNeedRebuild)
    {
        createStatsLabel();
        _statsLabelsNeedRebuild = false;
    }
    // Counted before the check for missing labels, so the rate window also advances while there
    // are none.
    _accumDt += _deltaTime;
    ++_frames;
    for (LabelAtlas* label : _statsLabels)
        if (!label)
            return;

    char buffer[64];
    // The rate is an average over slightly more than half a second: 31 frames in 0.5167 s print
    // 60.0. The two times below refresh at the same pace but show the latest frame only, not an
    // average.
    if (_accumDt > 0.5f)
    {
        std::snprintf(buffer, sizeof(buffer), "%.1f / %.3f ref leak : %d",
                      static_cast<float>(_frames) / _accumDt, _secondsPerFrame,
                      Object::getLiveReferenceCount());
        _statsLabels[0]->setString(buffer);
        _accumDt = 0.0f;
        _frames = 0;
        // The remembered time starts at -1, so a first value of 0 ms is written too.
        if (static_cast<float>(_updateTime) != _statsPrevLogicTime)
        {
            std::snprintf(buffer, sizeof(buffer), "lt:%lldms", static_cast<long long>(_updateTime));
            _statsLabels[4]->setString(buffer);
            _statsPrevLogicTime = static_cast<float>(_updateTime);
        }
        if (static_cast<float>(_renderTime) != _statsPrevRenderTime)
        {
            std::snprintf(buffer, sizeof(buffer), "rt:%lldms", static_cast<long long>(_renderTime));
            _statsLabels[5]->setString(buffer);
            _statsPrevRenderTime = static_cast<float>(_renderTime);
        }
    }

    // The remembered count starts at 0, so the label keeps its start text until a frame reports
    // some batches.
    if (_statsDrawnBatches != _statsPrevDrawnBatches)
    {
        std::snprintf(buffer, sizeof(buffer), "GL calls:%6u", _statsDrawnBatches);
        _statsLabels[1]->setString(buffer);
        _statsPrevDrawnBatches = _statsDrawnBatches;
    }
    if (_statsDrawnVertices != _statsPrevDrawnVertices)
    {
        std::snprintf(buffer, sizeof(buffer), "GL verts:%6u", _statsDrawnVertices);
        _statsLabels[2]->setString(buffer);
        _statsPrevDrawnVertices = _statsDrawnVertices;
    }

    if (_luaVMMemory != _statsPrevLuaVMMemory)
    {
        const auto bytes = static_cast<float>(_luaVMMemory);
        // The unit follows the size: 5242880 bytes print 5120.00KB, 10485760 bytes print 10.00MB,
        // and from 943718400 bytes on the value is in GB, starting at 0.88GB.
        if (_luaVMMemory < 10485760)
            std::snprintf(buffer, sizeof(buffer), "luaVM :%.2fKB", bytes / 1024.0f);
        else if (_luaVMMemory < 943718400)
            std::snprintf(buffer, sizeof(buffer), "luaVM :%.2fMB", bytes / 1048576.0f);
        else
            std::snprintf(buffer, sizeof(buffer), "luaVM :%.2fGB", bytes / 1073741824.0f);
        _statsLabels[3]->setString(buffer);
        _statsPrevLuaVMMemory = _luaVMMemory;
    }

    if (_statsText != _statsPrevText)
    {
        // Passed on directly and not through the buffer, so a long text is not cut at 63
        // characters.
        _statsLabels[6]->setString(_statsText);
        _statsPrevText = _statsText;
    }

    const Mat4 identity;
    // Every slot is set here, since the loop near the top returned otherwise. The labels have no
    // parent, hence the identity transform.
    for (int line : {2, 1, 0, 3, 4, 5, 6})
        _statsLabels[line]->visit(_renderer, identity, 0);
}

// Does nothing while the overlay is switched off, so a preset chosen then is not remembered and
// has to be set again later.
void Director::setStatsAnchor(int preset)
{
    if (!_displayStats)
        return;
    // Before the first drawn frame the labels are built through showStats, whose build places them
    // at preset 0; the requested preset is applied after it.
    if (!_statsLabels[0])
        showStats();
    if (!_statsLabels[0])
        return;

    Vec2 origin;
    Size size;
    if (_glView)
    {
        const Rect safe = _glView->getSafeAreaRect();
        origin = safe.origin;
        size = safe.size;
    }
    // With a height of 640 and a factor of 1 the spacing is 22, middle is 320 - 33 = 287 and top
    // is 640 - 66 = 574.
    const int spacing = static_cast<int>(22.0f / _contentScaleFactor);
    const float middle = static_cast<float>(static_cast<double>(size.height) * 0.5 - spacing * 1.5);
    const float top = size.height - static_cast<float>(spacing * 3);
    Vec2 anchor(0.0f, 0.0f);
    float anchorX = 0.0f;
    float anchorY = 0.0f;
    // The anchor point follows the horizontal spot: with x at 1 the text ends at the right edge
    // and grows to the left. Presets outside 1 to 8 fall to the bottom left.
    switch (preset)
    {
    case 1:
        anchorX = size.width * 0.5f;
        anchorY = 0.0f;
        anchor = Vec2(0.5f, 0.0f);
        break;
    case 2:
        anchorX = size.width;
        anchorY = 0.0f;
        anchor = Vec2(1.0f, 0.0f);
        break;
    case 3:
        anchorX = 0.0f;
        anchorY = middle;
        break;
    case 4:
        anchorX = size.width * 0.5f;
        anchorY = middle;
        anchor = Vec2(0.5f, 0.0f);
        break;
    case 5:
        anchorX = size.width;
        anchorY = middle;
        anchor = Vec2(1.0f, 0.0f);
        break;
    case 6:
        anchorX = 0.0f;
        anchorY = top;
        break;
    case 7:
        anchorX = size.width * 0.5f;
        anchorY = top;
        anchor = Vec2(0.5f, 0.0f);
        break;
    case 8:
        anchorX = size.width;
        anchorY = top;
        anchor = Vec2(1.0f, 0.0f);
        break;
    default:
        anchorX = 0.0f;
        anchorY = 0.0f;
        break;
    }
    for (int line = 0; line < kStatsLines; ++line)
    {
        if (!_statsLabels[line])
            continue;
        _statsLabels[line]->setAnchorPoint(anchor);
        _statsLabels[line]->setPosition(anchorX + origin.x,
                                        anchorY + static_cast<float>(line * spacing) + origin.y);
    }
}

} // namespace ax
