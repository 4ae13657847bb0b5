#include "engine/2d/TMXTileAnimTask.h"

#include "engine/2d/FastTMXLayer.h"
#include "engine/2d/TMXMapInfo.h"

#include <sstream>

namespace ax
{

TMXTileAnimTask::TMXTileAnimTask(FastTMXLayer* layer, TMXTileAnimInfo* animation, const Vec2& tilePos,
                                 uint32_t flags)
    : _flag(flags), _layer(layer), _tilePosition(tilePos), _animation(animation)
{
    _frameCount = animation ? static_cast<uint32_t>(animation->_frames.size()) : 0;
    std::ostringstream key;
    key << "TickAnimOnTilePos(" << tilePos.x << "," << tilePos.y << ")";
    _key = key.str();
}

void TMXTileAnimTask::start()
{
    _isRunning = true;
    showNextFrame(0.0f);
}

void TMXTileAnimTask::stop()
{
    _isRunning = false;
    if (_layer)
        _layer->unschedule(_key);
}

void TMXTileAnimTask::showNextFrame(float /*dt*/)
{
    if (!_layer || _frameCount == 0)
        return;
    _currentFrame = _nextFrame;
    const TMXAnimFrame& frame = _animation->_frames[_currentFrame];
    _layer->setTileGID(frame._tileID, _tilePosition, _flag);
    _nextFrame = (_currentFrame + 1) % _frameCount;
    // The callback lives on the task's own layer: two layers may animate the same cell,
    // and the layer stops its tasks before it goes.
    _layer->scheduleOnce([this](float elapsed) { showNextFrame(elapsed); }, frame._duration / 1000.0f, _key);
}

} // namespace ax
