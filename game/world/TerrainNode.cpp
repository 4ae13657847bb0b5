/*
 * Builds the picture of one map cell from up to four sprites, using pieces kept in two static
 * lists, one of active pieces and one of free ones. acquire stamps a piece with its position and
 * cell, and load then works out the frame names. A frame already in the SpriteFrameCache is shown
 * at once; otherwise a loader for its atlas is started, and its ready callback leads to the same
 * show method. The animated image may need several atlases and starts when the last of its loaders
 * has reported. release undoes all of this through unload before the piece can be handed to
 * another cell.
 */
#include "game/world/TerrainNode.h"

#include "engine/2d/Animate.h"
#include "engine/2d/Animation.h"
#include "engine/2d/AnimationCache.h"
#include "engine/2d/Node.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/renderer/Texture2D.h"
#include "game/world/SceneObjectLoader.h"
#include "game/world/VKMapNameCache.h"
#include "game/world/VKSceneMapObjects.h"
#include "game/world/VKSceneMapSmallTiles.h"
#include "game/world/VKSceneMapTiles.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

namespace ax
{

namespace
{

// For each piece in this list, s_activePieces[piece->_activeIndex] is the piece itself. release
// relies on that to remove a piece without searching, so code that reorders the list must update
// the indices too.
std::vector<TerrainNode*> s_activePieces;
std::vector<TerrainNode*> s_freePieces;

// One row of the offset table: file and image together are the key, dx and dy the shift in pixels
// that startAnimation adds to the piece's position.
struct TerrainAnimOffset
{
    int32_t file;
    int32_t image;
    int32_t dx;
    int32_t dy;
};

// Where the map editor's animated objects sit against their cell.
constexpr TerrainAnimOffset kObjectAnimOffsets[] = {
    {0, 2723, -53, 110},   {13, 6832, -30, 148}, {13, 6926, 10, 100},  {13, 6937, -15, 115},
    {18, 9109, -90, 25},   {20, 443, -45, 263},  {20, 452, -65, 110},  {20, 460, -40, 530},
    {21, 7068, -95, 180},  {21, 7108, -95, 200}, {21, 7128, -95, 200}, {21, 7208, -110, 220},
    {21, 7228, -125, 180}, {21, 7268, -95, 165}, {21, 7288, -95, 160}, {21, 7348, -75, 115},
    {21, 7368, -95, 125},  {24, 8895, -40, 65},  {24, 8901, -5, 200},  {24, 9110, -15, 65},
    {36, 2042, -75, 110},
};

constexpr float kTerrainCellWidth = 48.0f;
constexpr float kTerrainCellHeight = 32.0f;
constexpr float kTerrainFrameDelay = 0.15f;
constexpr unsigned int kTerrainFrameLoops = 2147483647u;

// Detaching gives up the parent's reference and release gives up the piece's own. The pointer is
// nulled so that the next show method makes a new sprite instead of using the old one.
void terrainDropSprite(Sprite*& sprite)
{
    if (!sprite)
        return;
    sprite->removeFromParentAndCleanup(true);
    sprite->Object::release();
    sprite = nullptr;
}

// Switches to nearest-pixel sampling. The setting belongs to the texture, so it affects every
// sprite drawn from the same atlas.
void terrainAlias(Sprite* sprite)
{
    if (Texture2D* texture = sprite->getTexture())
        texture->setAliasTexParameters();
}

} // namespace

TerrainNode::~TerrainNode() = default;

// Takes the most recently returned piece, or makes one when the free list is empty. Nothing is
// drawn until load is called on the result.
TerrainNode* TerrainNode::acquire(Node* terrain, float x, float y, const MapCellInfo& cell)
{
    TerrainNode* piece = nullptr;
    if (s_freePieces.empty())
    {
        piece = new TerrainNode();
    }
    else
    {
        piece = s_freePieces.back();
        s_freePieces.pop_back();
    }
    // A recycled piece was unloaded when it went back; nothing of its last cell is left.
    piece->_objectLayer = nullptr;
    piece->_tileFrame.clear();
    piece->_smallTileFrame.clear();
    piece->_objectFrame.clear();
    piece->_terrain = terrain;
    piece->_x = x;
    piece->_y = y;
    piece->_animationZOrder = 0;
    piece->_cell = cell;
    // The size before push_back is the slot the piece is about to get: with three active pieces it
    // is stored at index 3.
    piece->_activeIndex = s_activePieces.size();
    piece->_active = true;
    s_activePieces.push_back(piece);
    return piece;
}

// Null, a piece already returned and a piece not found at its own index are all ignored, so
// releasing twice does not put a piece into the free list twice.
void TerrainNode::release(TerrainNode* piece)
{
    if (!piece || !piece->_active || piece->_activeIndex >= s_activePieces.size() ||
        s_activePieces[piece->_activeIndex] != piece)
        return;
    piece->unload();
    // The last piece fills the gap, which avoids shifting the rest: releasing B from A, B, C, D
    // leaves A, D, C, and D's index becomes 1. When the piece is itself the last one, it is
    // written over itself and then popped.
    TerrainNode* last = s_activePieces.back();
    s_activePieces[piece->_activeIndex] = last;
    last->_activeIndex = piece->_activeIndex;
    s_activePieces.pop_back();
    piece->_active = false;
    piece->_terrain = nullptr;
    s_freePieces.push_back(piece);
}

void TerrainNode::freeAll()
{
    // The list is emptied before any piece is unloaded, so a release that arrives meanwhile finds
    // no entry and returns. The pieces are deleted whatever their reference count, so pointers
    // still held to them must not be used afterwards.
    std::vector<TerrainNode*> active;
    active.swap(s_activePieces);
    for (TerrainNode* piece : active)
    {
        piece->unload();
        delete piece;
    }
    freeUnused();
}

void TerrainNode::freeUnused()
{
    // Pieces in the free list were unloaded by release, so deleting them is enough.
    std::vector<TerrainNode*> unused;
    unused.swap(s_freePieces);
    for (TerrainNode* piece : unused)
        delete piece;
}

size_t TerrainNode::activeCount()
{
    return s_activePieces.size();
}

size_t TerrainNode::freeCount()
{
    return s_freePieces.size();
}

void TerrainNode::animationOffset(int32_t objectFile, int32_t image, int32_t& dx, int32_t& dy)
{
    dx = 0;
    dy = 0;
    // Both numbers must match: file 20 with image 443 gives (-45, 263), while image 444 of the
    // same file keeps (0, 0).
    for (const TerrainAnimOffset& entry : kObjectAnimOffsets)
        if (entry.file == objectFile && entry.image == image)
        {
            dx = entry.dx;
            dy = entry.dy;
            return;
        }
}

// Counts the loads still under way; a slot is emptied when its loader reports ready or fails.
size_t TerrainNode::loaderCount() const
{
    return (_tileLoader ? 1u : 0u) + (_smallTileLoader ? 1u : 0u) + (_objectLoader ? 1u : 0u) +
           _animationLoaders.size();
}

void TerrainNode::unload()
{
    // Loaders go before sprites, so that no late ready callback can recreate a sprite that has
    // just been dropped. The cell and the position stay, since acquire is what replaces them.
    dropSceneObjectLoader(_tileLoader);
    dropSceneObjectLoader(_smallTileLoader);
    dropSceneObjectLoader(_objectLoader);
    releaseAnimationLoaders();
    terrainDropSprite(_tileSprite);
    terrainDropSprite(_smallTileSprite);
    terrainDropSprite(_objectSprite);
    if (_animationSprite)
        _animationSprite->stopAllActions();
    terrainDropSprite(_animationSprite);
}

void TerrainNode::releaseAnimationLoaders()
{
    std::vector<VKSceneObject*> loaders;
    loaders.swap(_animationLoaders);
    for (VKSceneObject*& loader : loaders)
        dropSceneObjectLoader(loader);
}

// The callbacks keep the address of the slot, which stays valid because a piece is allocated on
// the heap and its members do not move. A null loader leaves the slot empty and the image undrawn.
void TerrainNode::startImageLoader(VKSceneObject*& slot, VKSceneObject* loader, void (TerrainNode::*show)())
{
    dropSceneObjectLoader(slot);
    if (!loader)
        return;
    loader->retain();
    slot = loader;
    VKSceneObject** held = &slot;
    loader->SetReadyCall(
        [this, held, show](Object*, const std::string&)
        {
            dropSceneObjectLoader(*held);
            (this->*show)();
        });
    // A failed atlas only empties the slot: the image stays undrawn and nothing here tries again.
    loader->SetErrorCall([held](Object*, const std::string&) { dropSceneObjectLoader(*held); });
    // Started last, so a loader that answers within this call already finds its slot and both
    // callbacks in place.
    loader->LoadResource();
}

// The four images are decided independently, so one cell can show some at once while others still
// load. An image with neither a cached frame nor a known atlas name is left out.
void TerrainNode::load(Node* objectLayer)
{
    _objectLayer = objectLayer;
    SpriteFrameCache* frames = SpriteFrameCache::getInstance();
    VKMapNameCache* names = VKMapNameCache::GetInstance();
    if (_cell.isTileAnchor())
    {
        // The name is kept in the piece because showTile may run much later, from the loader's
        // callback.
        _tileFrame = VKMapNameCache::tileFrameName(_cell.tileFile, _cell.tile);
        if (frames->findFrame(_tileFrame))
            showTile();
        else if (const std::string atlas = names->GetMapNameTiles(_cell.tileFile, _cell.tile); !atlas.empty())
            startImageLoader(_tileLoader, VKSceneMapTiles::create(atlas), &TerrainNode::showTile);
    }
    if (_cell.hasSmallTile)
    {
        _smallTileFrame = VKMapNameCache::smallTileFrameName(_cell.smallTileFile, _cell.smallTile);
        if (frames->findFrame(_smallTileFrame))
            showSmallTile();
        else if (const std::string atlas = names->GetMapNameSmallTiles(_cell.smallTileFile, _cell.smallTile);
                 !atlas.empty())
            startImageLoader(_smallTileLoader, VKSceneMapSmallTiles::create(atlas),
                             &TerrainNode::showSmallTile);
    }
    // Object 0 of file 0 means no object, while object 0 of file 3 is still drawn.
    if (_cell.hasObject && (_cell.object != 0 || _cell.objectFile != 0))
    {
        _objectFrame = VKMapNameCache::objectFrameName(_cell.objectFile, _cell.object);
        if (frames->findFrame(_objectFrame))
            showObject();
        else if (const std::string atlas = names->GetMapNameObject(_cell.objectFile, _cell.object);
                 !atlas.empty())
            startImageLoader(_objectLoader, VKSceneMapObjects::create(atlas), &TerrainNode::showObject);
    }
    if (_cell.isAnimated && _cell.object != 0)
    {
        // Consecutive frames often share an atlas, and the set makes sure each one is loaded once.
        // With object 100 and 10 frames, images 100 to 109 are checked, and if those missing lie
        // in two atlases, two loaders are started.
        std::set<std::string> atlases;
        for (int32_t i = 0; i < _cell.animFrames; ++i)
        {
            const int32_t image = _cell.object + i;
            if (frames->findFrame(VKMapNameCache::objectFrameName(_cell.objectFile, image)))
                continue;
            if (std::string atlas = names->GetMapNameObject(_cell.objectFile, image); !atlas.empty())
                atlases.insert(std::move(atlas));
        }
        // Either every frame is cached or the missing ones have no known atlas; startAnimation
        // copes with both by using the frames it finds.
        if (atlases.empty())
        {
            startAnimation();
            return;
        }
        for (const std::string& atlas : atlases)
        {
            VKSceneMapObjects* loader = VKSceneMapObjects::create(atlas);
            if (!loader)
                continue;
            loader->retain();
            _animationLoaders.push_back(loader);
            loader->SetReadyCall(
                [this](Object* from, const std::string&)
                {
                    auto found = std::find(_animationLoaders.begin(), _animationLoaders.end(), from);
                    if (found == _animationLoaders.end())
                        return;
                    VKSceneObject* done = *found;
                    _animationLoaders.erase(found);
                    dropSceneObjectLoader(done);
                    if (_animationLoaders.empty())
                        startAnimation();
                });
            // One failed atlas gives up every animation loader held at that moment, not just the
            // one that failed.
            loader->SetErrorCall([this](Object*, const std::string&) { releaseAnimationLoaders(); });
            loader->LoadResource();
        }
    }
}

// Shared by both ground layers. The sprite is anchored at its top left and placed one cell height
// up, so its top meets the cell's top edge: at y 64 the top is at 96, and a 32-pixel image covers
// 64 to 96.
void TerrainNode::showLayerSprite(Sprite*& sprite, const std::string& frameName, int32_t localZOrder)
{
    SpriteFrame* frame = SpriteFrameCache::getInstance()->findFrame(frameName);
    if (!frame || !_terrain)
        return;
    if (!sprite)
    {
        sprite = Sprite::create();
        sprite->retain();
        sprite->setAnchorPoint(Vec2(0.0f, 1.0f));
        sprite->setHalfTexelInset(true);
    }
    sprite->setSpriteFrame(frame);
    sprite->setPosition(_x, _y + kTerrainCellHeight);
    sprite->setVisible(true);
    terrainAlias(sprite);
    // A sprite that already has a parent only gets its new frame and position, because a node may
    // not be added twice.
    if (!sprite->getParent())
        _terrain->addChild(sprite, localZOrder);
}

void TerrainNode::showTile()
{
    showLayerSprite(_tileSprite, _tileFrame, 100);
}

void TerrainNode::showSmallTile()
{
    // One above the tile's 100, so the small tile is drawn over the tile of its cell when the
    // terrain sorts by z-order.
    showLayerSprite(_smallTileSprite, _smallTileFrame, 101);
}

void TerrainNode::showObject()
{
    SpriteFrame* frame = SpriteFrameCache::getInstance()->findFrame(_objectFrame);
    if (!frame)
        return;
    if (!_objectSprite)
    {
        _objectSprite = Sprite::create();
        _objectSprite->retain();
        // Anchored at the bottom left, so an object taller than its cell extends upwards from the
        // cell's lower edge.
        _objectSprite->setAnchorPoint(Vec2(0.0f, 0.0f));
        _objectSprite->setHalfTexelInset(true);
    }
    _objectSprite->setSpriteFrame(frame);
    _objectSprite->setPosition(_x, _y);
    _objectSprite->setVisible(true);
    terrainAlias(_objectSprite);
    // The map's height less the cell's row from the bottom: lower cells draw in front.
    _objectSprite->setLocalZOrder(_cell.rowsFromTop + 500);
    // Without an object layer the sprite is prepared but attached nowhere, not even to the
    // terrain.
    if (!_objectLayer || _objectSprite->getParent())
        return;
    const Size& size = frame->getOriginalSize();
    // Ground-sized objects lie in the terrain; taller ones stand among the scene's objects.
    if (size.width == kTerrainCellWidth && size.height == kTerrainCellHeight)
    {
        if (_terrain)
            _terrain->addChild(_objectSprite, _objectSprite->getLocalZOrder());
    }
    else
    {
        _objectLayer->addChild(_objectSprite, _objectSprite->getLocalZOrder());
    }
}

void TerrainNode::startAnimation()
{
    const int32_t first = _cell.object;
    if (!_animationSprite)
    {
        _animationSprite = Sprite::create();
        _animationSprite->retain();
    }
    // Additive blending: the image brightens what lies behind it, at 180 of 255, or about 71
    // percent opacity.
    if (_cell.animBlend)
    {
        _animationSprite->setBlendFunc(BlendFunc{backend::BlendFactor::SRC_ALPHA, backend::BlendFactor::ONE});
        _animationSprite->setOpacity(180);
    }
    int32_t dx = 0;
    int32_t dy = 0;
    animationOffset(_cell.objectFile, first, dx, dy);
    _animationSprite->setAnchorPoint(Vec2(0.0f, 0.0f));
    // For file 20, image 443 and a piece at (480, 320), the sprite stands at (435, 583).
    _animationSprite->setPosition(_x + static_cast<float>(dx), _y + static_cast<float>(dy));
    _animationSprite->setVisible(true);
    _animationSprite->setLocalZOrder(_animationZOrder);
    if (_objectLayer && !_animationSprite->getParent())
        _objectLayer->addChild(_animationSprite, _animationZOrder);

    // File 21 with first image 7068 gives O_21_007068. Cells with the same file and first image
    // share one cached Animation, so only the first of them has to build it.
    const std::string name = fmt::format("O_{}_{:06}", _cell.objectFile, first);
    AnimationCache* cache = AnimationCache::getInstance();
    Animation* animation = cache->getAnimation(name);
    if (!animation)
    {
        SpriteFrameCache* frames = SpriteFrameCache::getInstance();
        animation = Animation::create();
        // Frames not in memory are skipped and the rest play in order without a gap.
        for (int32_t i = 0; i < _cell.animFrames; ++i)
            if (SpriteFrame* frame =
                    frames->findFrame(VKMapNameCache::objectFrameName(_cell.objectFile, first + i)))
            {
                if (Texture2D* texture = frame->getTexture())
                    texture->setAliasTexParameters();
                animation->addSpriteFrame(frame);
            }
        // An animation of no frames has nothing to play; a later cell builds it when its
        // frames have arrived.
        if (animation->getFrames().empty())
            return;
        animation->setDelayPerUnit(kTerrainFrameDelay);
        animation->setLoops(kTerrainFrameLoops);
        cache->addAnimation(animation, name);
    }
    terrainAlias(_animationSprite);
    // A second start (two atlases arriving one within the other's call) plays once.
    _animationSprite->stopAllActions();
    if (Animate* animate = Animate::create(animation))
        _animationSprite->runAction(animate);
}

} // namespace ax
