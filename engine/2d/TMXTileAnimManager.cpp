/*
 * Builds one task for each animated cell of a layer in the constructor, joining the cell's
 * recorded position and flags to the animation its tileset holds for that GID. The tasks share no
 * state; startAll and stopAll pass the call on to each one.
 */
#include "engine/2d/TMXTileAnimManager.h"

#include "engine/2d/FastTMXLayer.h"
#include "engine/2d/TMXMapInfo.h"

namespace ax
{

TMXTileAnimManager* TMXTileAnimManager::create(FastTMXLayer* layer)
{
    auto* manager = new TMXTileAnimManager(layer);
    manager->autorelease();
    return manager;
}

TMXTileAnimManager::TMXTileAnimManager(FastTMXLayer* layer) : _layer(layer)
{
    // A null layer or one without a tileset leaves no tasks, and startAll then returns without
    // marking itself started.
    TMXTilesetInfo* tileset = layer ? layer->getTileSet() : nullptr;
    if (!tileset)
        return;
    for (const auto& [gid, records] : *layer->getAnimTileCoord())
    {
        TMXTileAnimInfo* animation = tileset->getAnimationInfo(gid);
        // An animation without frames has nothing to show.
        if (!animation || animation->_frames.empty())
            continue;
        for (const TMXTileAnimFlag& record : records)
        {
            auto* task = new TMXTileAnimTask(layer, animation, record._position, record._flags);
            _tasks.pushBack(task);
            // The vector holds its own reference, so this gives up the one from new.
            task->release();
        }
    }
}

void TMXTileAnimManager::startAll()
{
    if (_started || _tasks.empty())
        return;
    _started = true;
    for (TMXTileAnimTask* task : _tasks)
        task->start();
}

void TMXTileAnimManager::stopAll()
{
    if (!_started)
        return;
    _started = false;
    for (TMXTileAnimTask* task : _tasks)
        task->stop();
}

} // namespace ax
