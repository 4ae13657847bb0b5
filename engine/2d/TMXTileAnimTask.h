#pragma once

#include "engine/base/Object.h"
#include "engine/base/Vec2.h"

#include <cstdint>
#include <string>

namespace ax
{

class FastTMXLayer;
class TMXTileAnimInfo;

// Shows the frames of one animated cell in turn. While running it keeps one pending
// one-shot callback on its layer under its key; stop removes it.
class TMXTileAnimTask : public Object
{
public:
    // The animation must have at least one frame and outlive the task (the map's
    // description keeps it).
    TMXTileAnimTask(FastTMXLayer* layer, TMXTileAnimInfo* animation, const Vec2& tilePos, uint32_t flags);

    void start();
    void stop();
    bool isRunning() const { return _isRunning; }
    // The scheduled callback; the elapsed time is not used.
    void showNextFrame(float dt);

    const std::string& getKey() const { return _key; }
    const Vec2& getTilePosition() const { return _tilePosition; }

protected:
    uint32_t _flag = 0;
    bool _isRunning = false;
    std::string _key;
    FastTMXLayer* _layer = nullptr;
    Vec2 _tilePosition;
    TMXTileAnimInfo* _animation = nullptr;
    uint32_t _currentFrame = 0;
    uint32_t _nextFrame = 0;
    uint32_t _frameCount = 0;
};

} // namespace ax
