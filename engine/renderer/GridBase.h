#pragma once

#include "engine/base/Color.h"
#include "engine/base/Geometry.h"
#include "engine/base/Object.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/TrianglesCommand.h"
#include "engine/renderer/backend/ShaderModule.h"

#include <cstdint>

namespace ax
{

class Node;
class Texture2D;

namespace backend
{
class ProgramState;
class RenderTarget;
} // namespace backend

// An off-screen picture of a node tree drawn back as a deformable mesh.
//
// - The owner calls beforeDraw before visiting what it wants captured and afterDraw after;
//   both queue render commands, so the grid must outlive the frame that queued them.
// - Grid actions edit the vertices (Grid3D) or tiles (TiledGrid3D) between frames.
// - Sizes are whole, positive numbers of columns and rows whose vertex or tile count fits
//   16-bit indices; initWithSize refuses anything else with one log line, and the factories
//   return null for it.
// - Main thread only.
class GridBase : public Object
{
public:
    ~GridBase() override;

    // Without a texture: a render-target texture as large as the window in pixels, rounded up
    // per side to a power of two.
    bool initWithSize(const Size& gridSize, const Rect& rect);
    bool initWithSize(const Size& gridSize, Texture2D* texture, bool flipped, const Rect& rect);

    bool isActive() const { return _active; }
    // Switching off re-applies the Director's current projection.
    void setActive(bool active);
    int getReuseGrid() const { return _reuseGrid; }
    void setReuseGrid(int reuseGrid) { _reuseGrid = reuseGrid; }
    const Size& getGridSize() const { return _gridSize; }
    void setGridSize(const Size& gridSize) { _gridSize = gridSize; }
    const Vec2& getStep() const { return _step; }
    void setStep(const Vec2& step) { _step = step; }
    bool isTextureFlipped() const { return _isTextureFlipped; }
    void setTextureFlipped(bool flipped);
    const Rect& getGridRect() const { return _gridRect; }
    void setGridRect(const Rect& rect) { _gridRect = rect; }
    Texture2D* getTexture() const { return _texture; }
    const BlendFunc& getBlendFunc() const { return _blendFunc; }
    CustomCommand& getCustomCommand() { return _drawCommand; }
    backend::RenderTarget* getGridRenderTarget() const { return _renderTarget; }

    void beforeDraw();
    void afterDraw(Node* target);
    void set2DProjection();

    virtual void beforeBlit() {}
    virtual void afterBlit() {}
    virtual void blit() = 0;
    virtual void reuse() = 0;
    virtual void calculateVertexPoints() = 0;

    // Whole, positive, and within the index limit of the grid kind.
    static bool isAcceptedSize(const Size& gridSize, uint64_t maxElements, bool tiled, const char* who);

protected:
    GridBase() = default;
    // Whether the grid kind accepts the size; logs one line when not.
    virtual bool acceptsSize(const Size& gridSize) const = 0;
    // The shared tail of both blits: the MVP matrix and the texture reach the program state.
    void applyUniforms();
    // Whether initWithSize gave the grid its texture and program; logs one line naming the
    // operation when not (scripts reach the operations of grids they made with new).
    bool isReady(const char* operation) const;
    // Runs when the renderer reaches beforeDraw's callback: drawing moves into the texture.
    void onBeforeDraw();

    bool _active = false;
    int _reuseGrid = 0;
    Size _gridSize;
    Texture2D* _texture = nullptr;
    Vec2 _step;
    bool _isTextureFlipped = false;
    int _directorProjection = 0;
    Rect _gridRect;
    Color4F _clearColor{0.0f, 0.0f, 0.0f, 0.0f};
    CustomCommand _drawCommand;
    backend::RenderTarget* _oldRenderTarget = nullptr;
    backend::RenderTarget* _renderTarget = nullptr;
    backend::UniformLocation _mvpMatrixLocation;
    backend::UniformLocation _textureLocation;
    backend::ProgramState* _programState = nullptr;
    BlendFunc _blendFunc;
};

} // namespace ax
