#pragma once

#include "engine/2d/Action.h"
#include "engine/2d/PolygonInfo.h"
#include "engine/base/Geometry.h"
#include "engine/base/Object.h"
#include "engine/base/Vec2.h"

#include <string>
#include <string_view>

namespace ax
{

class Texture2D;

// One region of a texture: where it lies, whether the packer turned it a quarter turn, how
// much border was trimmed, and optionally an anchor, a nine-slice centre and a mesh.
//
// - create functions return an autoreleased frame (see each for when it may be null).
// - Points and pixels are related by the content scale factor read when a value is set;
//   the two copies are not kept in step afterwards.
// - A frame made from a file name holds no texture: getTexture looks it up on every call.
class SpriteFrame : public Object, public Clonable
{
public:
    static SpriteFrame* create(std::string_view filename, const Rect& rect);
    static SpriteFrame* create(std::string_view filename, const Rect& rect, bool rotated, const Vec2& offset,
                               const Size& originalSize);
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect);
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated,
                                          const Vec2& offset, const Size& originalSize);

    SpriteFrame();
    ~SpriteFrame() override;

    bool initWithTexture(Texture2D* texture, const Rect& rect);
    bool initWithTextureFilename(std::string_view filename, const Rect& rect);
    bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                         const Size& originalSize);
    bool initWithTextureFilename(std::string_view filename, const Rect& rect, bool rotated,
                                 const Vec2& offset, const Size& originalSize);

    const Rect& getRectInPixels() const { return _rectInPixels; }
    void setRectInPixels(const Rect& rectInPixels);
    bool isRotated() const { return _rotated; }
    void setRotated(bool rotated) { _rotated = rotated; }
    const Rect& getRect() const { return _rect; }
    void setRect(const Rect& rect);
    const Vec2& getOffsetInPixels() const { return _offsetInPixels; }
    void setOffsetInPixels(const Vec2& offsetInPixels);
    const Vec2& getOffset() const { return _offset; }
    void setOffset(const Vec2& offset);
    const Size& getOriginalSizeInPixels() const { return _originalSizeInPixels; }
    void setOriginalSizeInPixels(const Size& sizeInPixels) { _originalSizeInPixels = sizeInPixels; }
    const Size& getOriginalSize() const { return _originalSize; }
    void setOriginalSize(const Size& size) { _originalSize = size; }

    const Vec2& getAnchorPoint() const { return _anchorPoint; }
    void setAnchorPoint(const Vec2& anchorPoint) { _anchorPoint = anchorPoint; }
    bool hasAnchorPoint() const;

    const Rect& getCenterRect() const { return _centerRect; }
    void setCenterRectInPixels(const Rect& centerRect);
    bool hasCenterRect() const;

    const PolygonInfo& getPolygonInfo() const { return _polygonInfo; }
    // Copies the mesh into arrays the frame owns.
    void setPolygonInfo(const PolygonInfo& polygonInfo);
    bool hasPolygonInfo() const;

    const std::string& getName() const { return _name; }
    // Set by the frame cache when it registers the frame.
    void setName(std::string_view name) { _name = name; }

    Texture2D* getTexture();
    void setTexture(Texture2D* texture);

    std::string getCacheKey() const { return _cacheKey; }
    void setCacheKey(std::string_view cacheKey) { _cacheKey = cacheKey; }

    SpriteFrame* clone() const override;

private:
    Vec2 _offset;
    Vec2 _anchorPoint;
    Size _originalSize;
    Rect _rectInPixels;
    bool _rotated = false;
    Rect _rect;
    Rect _centerRect;
    Vec2 _offsetInPixels;
    Size _originalSizeInPixels;
    Texture2D* _texture = nullptr;
    std::string _name;
    std::string _textureFilename;
    PolygonInfo _polygonInfo;
    std::string _cacheKey;
};

} // namespace ax
