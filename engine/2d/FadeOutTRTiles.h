#pragma once

#include "engine/2d/TiledGrid3DAction.h"

namespace ax
{

// Fades the picture out tile by tile towards the top right: a tile whose test gives 0 is
// hidden, one below 1 shrinks towards its centre, the others show. FadeOutBLTiles,
// FadeOutUpTiles and FadeOutDownTiles share this update with their own test.
class FadeOutTRTiles : public TiledGrid3DAction
{
public:
    static FadeOutTRTiles* create(float duration, const Size& gridSize);

    virtual float testFunc(const Size& pos, float time);
    virtual void transformTile(const Vec2& pos, float distance);
    void turnOnTile(const Vec2& pos);
    void turnOffTile(const Vec2& pos);

    FadeOutTRTiles* clone() const override;
    void update(float time) override;
};

// Fades out towards the bottom left.
class FadeOutBLTiles : public FadeOutTRTiles
{
public:
    static FadeOutBLTiles* create(float duration, const Size& gridSize);

    float testFunc(const Size& pos, float time) override;
    FadeOutBLTiles* clone() const override;
};

// Fades out upwards, each tile flattening towards its horizontal middle line.
class FadeOutUpTiles : public FadeOutTRTiles
{
public:
    static FadeOutUpTiles* create(float duration, const Size& gridSize);

    float testFunc(const Size& pos, float time) override;
    void transformTile(const Vec2& pos, float distance) override;
    FadeOutUpTiles* clone() const override;
};

// Fades out downwards.
class FadeOutDownTiles : public FadeOutUpTiles
{
public:
    static FadeOutDownTiles* create(float duration, const Size& gridSize);

    float testFunc(const Size& pos, float time) override;
    FadeOutDownTiles* clone() const override;
};

} // namespace ax
