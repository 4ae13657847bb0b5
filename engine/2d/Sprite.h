#pragma once

#include "engine/2d/Node.h"
#include "engine/2d/PolygonInfo.h"
#include "engine/2d/TextureProtocol.h"
#include "engine/base/VertexBatch.h"
#include "engine/renderer/QuadCommand.h"
#include "engine/renderer/TrianglesCommand.h"
#include "engine/renderer/backend/PixelFormat.h"
#include "engine/renderer/backend/ShaderModule.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ax
{

class Camera;
class Data;
class SpriteBatchNode;
class SpriteFrame;
namespace backend
{
class ProgramState;
}
class Texture2D;
class TextureAtlas;

// A node drawing one textured quad or a nine-slice grid of a texture region.
// - Create through the create functions; they return null when the initialiser fails.
// - The sprite holds one reference on its texture; batchNode and textureAtlas are plain pointers.
// - Changing the rectangle, size, flips or centre rebuilds the local geometry.
class Sprite : public Node, public TextureProtocol
{
public:
    enum class RenderMode : int32_t
    {
        QUAD = 0,
        POLYGON = 1,
        SLICE9 = 2,
        QUAD_BATCHNODE = 3,
    };

    static Sprite* create();
    static Sprite* create(std::string_view fileName);
    static Sprite* create(std::string_view fileName, backend::PixelFormat format);
    static Sprite* create(std::string_view fileName, const Rect& rect);
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
    static Sprite* create(const PolygonInfo& info);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    // The frame of that name in the sprite-frame cache; null (with a log line) when there is none.
    static Sprite* createWithSpriteFrameName(std::string_view spriteFrameName);

    Sprite();
    ~Sprite() override;

    // Batch node; the batched side lives with the batch node.
    virtual SpriteBatchNode* getBatchNode() const { return _batchNode; }
    virtual void setBatchNode(SpriteBatchNode* batchNode);

    virtual void setTexture(std::string_view fileName);
    virtual void setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize);
    virtual void setTextureRect(const Rect& rect);
    virtual void setVertexRect(const Rect& rect);

    virtual void setCenterRectNormalized(const Rect& rect);
    virtual Rect getCenterRectNormalized() const;
    virtual void setCenterRect(const Rect& rect);
    virtual Rect getCenterRect() const;

    virtual void setSpriteFrame(SpriteFrame* frame);
    // Frames by name: an unknown frame or animation name, or a frame index outside the
    // animation, leaves the sprite as it was and writes one log line.
    virtual void setSpriteFrame(std::string_view spriteFrameName);
    virtual bool isFrameDisplayed(SpriteFrame* frame) const;
    // The frame last set, or a new autoreleased frame of the current region.
    virtual SpriteFrame* getSpriteFrame() const;
    virtual void setDisplayFrameWithAnimationName(std::string_view animationName, int32_t frameIndex);

    virtual bool isDirty() const { return _dirty; }
    virtual void setDirty(bool dirty) { _dirty = dirty; }

    virtual bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated);
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect);
    virtual bool initWithTexture(Texture2D* texture);
    virtual bool initWithPolygon(const PolygonInfo& info);
    virtual bool initWithSpriteFrame(SpriteFrame* frame);
    // Records the name as the resource (type 1) even when no frame has it.
    virtual bool initWithSpriteFrameName(std::string_view spriteFrameName);
    virtual bool initWithFile(std::string_view fileName, const Rect& rect);
    virtual bool initWithFile(std::string_view fileName, backend::PixelFormat format);
    virtual bool initWithFile(std::string_view fileName);
    virtual bool initWithImageData(const Data& data, std::string_view key);

    virtual void setVertexLayout();
    virtual void setTextureCoords(const Rect& rect, PosColorTexQuad* outQuad);
    virtual void setTextureCoords(const Rect& rect);
    virtual void setVertexCoords(const Rect& rect, PosColorTexQuad* outQuad);
    virtual void updateBlendFunc();
    virtual void setReorderChildDirtyRecursively();
    virtual void setDirtyRecursively(bool value);
    virtual void flipPolygonX();
    virtual void flipPolygonY();

    // TextureProtocol
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }
    Texture2D* getTexture() const override { return _texture; }
    void setTexture(Texture2D* texture) override;

    // Node
    std::string getDescription() const override;
    void setScaleX(float scaleX) override;
    void setScaleY(float scaleY) override;
    void setScale(float scaleX, float scaleY) override;
    void setScale(float scale) override;
    void setPosition(float x, float y) override;
    void setPosition(const Vec2& position) override;
    void setPositionZ(float positionZ) override;
    void setSkewX(float skewX) override;
    void setSkewY(float skewY) override;
    void setAnchorPoint(const Vec2& anchorPoint) override;
    void setContentSize(const Size& size) override;
    void setVisible(bool visible) override;
    void setRotation(float rotation) override;
    void setRotationSkewX(float rotationX) override;
    void setRotationSkewY(float rotationY) override;
    void setIgnoreAnchorPointForPosition(bool ignore) override;

    // In batch mode the children join the batch node's atlas too (only sprites are taken)
    // and leave it on removal; reordering marks the batch for a new atlas order.
    void addChild(Node* child) override;
    void addChild(Node* child, int zOrder) override;
    void addChild(Node* child, int zOrder, int tag) override;
    void addChild(Node* child, int zOrder, std::string_view name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void reorderChild(Node* child, int zOrder) override;
    void sortAllChildren() override;
    // In batch mode, rewrites the atlas quad from the transform to the batch node while dirty.
    void updateTransform() override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void setOpacityModifyRGB(bool value) override;
    bool isOpacityModifyRGB() const override { return _opacityModifyRGB; }
    // The node's setProgramState, then the triangles command, the model-view-projection
    // uniform, the vertex layout and the texture follow the new state. False for null or
    // the state already set.
    bool setProgramState(backend::ProgramState* programState, bool ownPS = false) override;
    // A new state from the registry for the type and this sprite's texture.
    bool setProgramState(uint32_t programType) override;
    bool init() override;
    void updateColor() override;

    void setFlippedX(bool flippedX);
    bool isFlippedX() const { return _flippedX; }
    void setFlippedY(bool flippedY);
    bool isFlippedY() const { return _flippedY; }

    void setPolygonInfo(const PolygonInfo& info);
    const PolygonInfo& getPolygonInfo() const { return _polyInfo; }
    void setGray(bool gray);
    bool isGray() const { return _gray; }
    void setStretchEnabled(bool enabled);
    bool isStretchEnabled() const { return _stretchEnabled; }
    void setAutoUpdatePS(bool value) { _autoUpdatePS = value; }
    void setAutoSize(bool value) { _autoSize = value; }
    void setHalfTexelInset(bool value);
    bool isHalfTexelInset() const { return _halfTexelInset; }

    const std::string& getResourceName() const { return _resourceName; }
    int getResourceType() const { return _resourceType; }
    const Vec2& getOffsetPosition() const { return _offsetPosition; }
    const Rect& getTextureRect() const { return _textureRect; }
    bool isTextureRectRotated() const { return _textureRectRotated; }
    RenderMode getRenderMode() const { return _renderMode; }
    const Vec2& getStretchFactor() const { return _stretchFactor; }

    int getAtlasIndex() const { return _atlasIndex; }
    void setAtlasIndex(int atlasIndex) { _atlasIndex = atlasIndex; }
    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    void setTextureAtlas(TextureAtlas* textureAtlas) { _textureAtlas = textureAtlas; }

    const PosColorTexQuad& getQuad() const { return _quad; }
    // The triangles drawn: the quad, or the nine-slice grid.
    const Triangles& getTriangles() const { return _polyInfo.triangles; }
    const PosColorTexVertex* getSlice9Vertices() const
    {
        return _spriteRare ? _spriteRare->slice9Vertices : nullptr;
    }
    const uint16_t* getSlice9Indices() const { return _spriteRare ? _spriteRare->slice9Indices : nullptr; }

protected:
    // Batches a child about to be added; false when it must not be added at all.
    bool batchChild(Node* child);
    // The work of flipPolygonX (false) and flipPolygonY (true).
    void flipPolygon(bool vertical);
    void updateStretchFactor();
    void updatePoly();
    void updateSlice9Geometry();
    void setMVPMatrixUniform();
    // Sprites on a built-in program share one state per program, texture and projection.
    // A shared state is only ever read through the sprite; the first getProgramState gives
    // the sprite a copy of its own.
    bool adoptSharedProgramState(uint32_t programType);
    void ownProgramState() override;
    // The culling answer for this draw under the visiting camera.
    bool cullWith(const Camera* camera, Renderer* renderer, const Mat4& transform, uint32_t flags);

    TextureAtlas* _textureAtlas = nullptr;
    int _atlasIndex = 0;
    SpriteBatchNode* _batchNode = nullptr;
    bool _dirty = false;
    bool _recursiveDirty = false;
    bool _shouldBeHidden = false;
    BlendFunc _blendFunc;
    Texture2D* _texture = nullptr;
    SpriteFrame* _spriteFrame = nullptr;
    // Made on the first draw that needs one: plain quads go to the renderer without it.
    std::unique_ptr<TrianglesCommand> _trianglesCommand;
    backend::ProgramState* _savedProgramState = nullptr;
    backend::UniformLocation _mvpMatrixLocation;
    // What setMVPMatrixUniform wrote last, and where: the same projection is not written
    // again while the state, its bytes and the Director's projection stay as they were.
    struct WrittenProjection
    {
        const backend::ProgramState* state = nullptr;
        const Director* director = nullptr;
        backend::UniformLocation location;
        uint64_t projectionStamp = 0;
        uint64_t uniformStamp = 0;
    } _writtenProjection;
    Rect _textureRect;
    bool _textureRectRotated = false;
    RenderMode _renderMode = RenderMode::QUAD;
    // The program type the shared state was asked for, while the state is shared.
    uint32_t _sharedProgramType = 0;
    Vec2 _stretchFactor{1.0f, 1.0f};
    Size _untrimmedContentSize;
    Vec2 _offsetPosition;
    Vec2 _unflippedOffsetPositionFromCenter;
    PosColorTexQuad _quad{};
    PolygonInfo _polyInfo;
    bool _opacityModifyRGB = false;
    bool _flippedX = false;
    bool _flippedY = false;
    bool _insideBounds = true;
    // The last culling answer computed for a transform that then stayed put, with what it
    // was computed from: a camera's culling stamp (0 for none), the transform and the size.
    bool _culledVisible = true;
    uint64_t _cullStamp = 0;
    Mat4 _cullTransform;
    Size _cullSize;
    std::string _resourceName;
    int _resourceType = 0;
    bool _stretchEnabled = true;
    bool _autoUpdatePS = true;
    bool _autoSize = true;
    bool _gray = false;
    bool _halfTexelInset = false;
    // What only a batched or nine-slice sprite uses lives out of line, made on first use: a
    // plain sprite pays one pointer for it.
    struct SpriteRare
    {
        // The transform into the batch node's space (batched sprites and label letters).
        Mat4 transformToBatch;
        Rect centerRectNormalized{0.0f, 0.0f, 1.0f, 1.0f};
        // The nine-slice grid while the render mode is SLICE9.
        PosColorTexVertex* slice9Vertices = nullptr;
        uint16_t* slice9Indices = nullptr;
        SpriteRare() = default;
        SpriteRare(const SpriteRare&) = delete;
        SpriteRare& operator=(const SpriteRare&) = delete;
        ~SpriteRare()
        {
            delete[] slice9Vertices;
            delete[] slice9Indices;
        }
    };
    SpriteRare& spriteRare();
    const Rect& centerRectNormalized() const;
    std::unique_ptr<SpriteRare> _spriteRare;
};

} // namespace ax
