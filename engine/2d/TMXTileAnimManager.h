#pragma once

#include "engine/2d/TMXTileAnimTask.h"
#include "engine/base/Object.h"
#include "engine/base/Vector.h"

namespace ax
{

class FastTMXLayer;

// The tile animations of one layer: one task per animated cell. Nothing runs until
// startAll; startAll while started and stopAll while stopped do nothing.
class TMXTileAnimManager : public Object
{
public:
    static TMXTileAnimManager* create(FastTMXLayer* layer);
    explicit TMXTileAnimManager(FastTMXLayer* layer);

    void startAll();
    void stopAll();
    bool isStarted() const { return _started; }
    const Vector<TMXTileAnimTask*>& getTasks() const { return _tasks; }

protected:
    bool _started = false;
    Vector<TMXTileAnimTask*> _tasks;
    FastTMXLayer* _layer = nullptr;
};

} // namespace ax
