/*
 * Sets up the texture, program state and geometry of a grid, then queues the commands that capture
 * drawing into that texture and put it back as a mesh. initWithSize has to succeed first; until
 * then beforeDraw and afterDraw log a warning and queue nothing. Between those two calls a command
 * group is open, and what is drawn there goes to its queue. Target, viewport and projection change
 * inside callbacks, when the renderer reaches them, so onBeforeDraw saves the previous state in
 * members that afterDraw's callback reads later.
 */
#include "engine/renderer/GridBase.h"

#include "engine/2d/Camera.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/base/Mat4.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Utils.h"
#include "engine/renderer/GroupCommand.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/backend/DriverBase.h"
#include "engine/renderer/backend/ProgramManager.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/RenderTarget.h"
#include "engine/renderer/backend/Texture.h"
#include "engine/renderer/backend/VertexLayout.h"

#include <cmath>
#include <cstdlib>

namespace ax
{

namespace
{

constexpr float kGridRectEpsilon = 1.1920929e-7f;

// A rect of zeros stands for "not given": initWithSize then covers the whole texture. All four
// parts must be near zero, so a rect with an origin but no size is used as it is.
bool gridRectIsZero(const Rect& rect)
{
    return std::fabs(rect.origin.x) < kGridRectEpsilon && std::fabs(rect.origin.y) < kGridRectEpsilon &&
           std::fabs(rect.size.width) < kGridRectEpsilon && std::fabs(rect.size.height) < kGridRectEpsilon;
}

} // namespace

// Any of the three may be null when initWithSize never ran or stopped early. _oldRenderTarget is
// left alone because the grid stores that pointer without retaining it.
GridBase::~GridBase()
{
    if (_texture)
        _texture->release();
    if (_renderTarget)
        _renderTarget->release();
    if (_programState)
        _programState->release();
}

// The limit counts tiles or shared vertices. With a vertex limit of 65536, 255 x 255 cells need
// 256 * 256 = 65536 vertices and pass, while 256 x 255 need 257 * 256 = 65792 and are refused.
bool GridBase::isAcceptedSize(const Size& gridSize, uint64_t maxElements, bool tiled, const char* who)
{
    const float w = gridSize.width;
    const float h = gridSize.height;
    // Infinity passes the floor test: it is refused with NaN before any count is cast.
    if (!std::isfinite(w) || !std::isfinite(h) || !(w >= 1.0f) || !(h >= 1.0f) || std::floor(w) != w ||
        std::floor(h) != h)
    {
        AXLOGE("{}{}: refused the grid size {} x {} (expected finite whole numbers of at least 1)\n", who, w,
               h);
        return false;
    }
    // 64-bit counts: a size in the billions must not wrap into an accepted one.
    const uint64_t columns = static_cast<uint64_t>(w);
    const uint64_t rows = static_cast<uint64_t>(h);
    // Bounding each side first keeps the product below from wrapping: under a limit of 65536 it is
    // at most 65537 * 65537, far inside 64 bits.
    if (columns > maxElements || rows > maxElements)
    {
        AXLOGE("{}{}: refused the grid size {} x {} (more than {} {} do not fit 16-bit indices)\n", who, w, h,
               maxElements, tiled ? "tiles" : "vertices");
        return false;
    }
    const uint64_t count = tiled ? columns * rows : (columns + 1) * (rows + 1);
    if (count > maxElements)
    {
        AXLOGE("{}{}: refused the grid size {} x {} (more than {} {} do not fit 16-bit indices)\n", who, w, h,
               maxElements, tiled ? "tiles" : "vertices");
        return false;
    }
    return true;
}

bool GridBase::initWithSize(const Size& gridSize, const Rect& rect)
{
    // The other overload checks the size again, but checking here avoids creating a window-sized
    // texture for a grid that will be refused.
    if (!acceptsSize(gridSize))
        return false;
    Director* director = Director::getInstance();
    const Size pixels = director->getWinSizeInPixels();
    // A 1920 x 1080 window gives a 2048 x 2048 texture.
    const int width = utils::nextPowerOfTwo(static_cast<int32_t>(pixels.width));
    const int height = utils::nextPowerOfTwo(static_cast<int32_t>(pixels.height));

    backend::TextureDescriptor descriptor;
    descriptor.textureType = backend::TextureType::TEXTURE_2D;
    descriptor.textureFormat = backend::PixelFormat::RGBA8;
    descriptor.textureUsage = backend::TextureUsage::RENDER_TARGET;
    descriptor.width = width;
    descriptor.height = height;
    descriptor.samplerDescriptor.minFilter = backend::SamplerFilter::LINEAR;
    descriptor.samplerDescriptor.magFilter = backend::SamplerFilter::LINEAR;
    // Clamping keeps linear filtering at the border from blending in texels of the opposite edge.
    descriptor.samplerDescriptor.sAddressMode = backend::SamplerAddressMode::CLAMP_TO_EDGE;
    descriptor.samplerDescriptor.tAddressMode = backend::SamplerAddressMode::CLAMP_TO_EDGE;
    auto* texture = new Texture2D();
    texture->updateTextureDescriptor(descriptor, false);
    const bool result = initWithSize(gridSize, texture, false, rect);
    // Drops the reference that came with new. After a successful call the grid's own retain keeps
    // the texture alive.
    texture->release();
    return result;
}

// A refused size or a null texture leaves an earlier setup untouched. A missing program is found
// later, when the new texture and size are already stored, and leaves _programState null so that
// isReady reports the grid as unusable.
bool GridBase::initWithSize(const Size& gridSize, Texture2D* texture, bool flipped, const Rect& rect)
{
    if (!acceptsSize(gridSize))
        return false;
    if (!texture)
    {
        AXLOGE("{}GridBase::initWithSize: no texture to draw the grid with\n");
        return false;
    }
    _active = false;
    _reuseGrid = 0;
    _gridSize = gridSize;
    // Retained before the old one is released, because both may be the same texture and its last
    // reference must not go in between.
    texture->retain();
    if (_texture)
        _texture->release();
    _texture = texture;
    _isTextureFlipped = flipped;

    if (gridRectIsZero(rect))
    {
        const Size content = _texture->getContentSize();
        _gridRect = Rect(0.0f, 0.0f, content.width, content.height);
    }
    else
    {
        _gridRect = rect;
    }
    // The size of one cell: a 960 x 640 rect over 15 x 10 cells gives a step of 64 x 64.
    _step = Vec2(_gridRect.size.width / _gridSize.width, _gridRect.size.height / _gridSize.height);

    if (_programState)
    {
        _programState->release();
        // Cleared at once, so that the early return below does not leave a released pointer
        // behind.
        _programState = nullptr;
    }
    auto* program =
        backend::ProgramManager::getInstance()->getBuiltinProgram(backend::ProgramType::POSITION_TEXTURE);
    if (!program)
    {
        AXLOGE("{}GridBase::initWithSize: no position-texture program to draw the grid with\n");
        return false;
    }
    _programState = new backend::ProgramState(program);
    _drawCommand.getPipelineDescriptor().programState = _programState;
    _mvpMatrixLocation = _programState->getUniformLocation("u_MVPMatrix");
    _textureLocation = _programState->getUniformLocation("u_tex0");

    // A vertex is three position floats followed by two texture floats: the coordinates start at
    // byte 12 and the next vertex at byte 20. An attribute the program does not have is skipped.
    auto* layout = _programState->getMutableVertexLayout();
    const auto& attributes = program->getActiveAttributes();
    if (auto it = attributes.find("a_position"); it != attributes.end())
        layout->setAttribute("a_position", it->second.location, backend::VertexFormat::FLOAT3, 0, false);
    if (auto it = attributes.find("a_texCoord"); it != attributes.end())
        layout->setAttribute("a_texCoord", it->second.location, backend::VertexFormat::FLOAT2, 12, false);
    layout->setStride(20);

    // Runs after size, texture, flip flag, rect and step are stored, since the geometry is derived
    // from them.
    calculateVertexPoints();

    // Premultiplied colours already contain their alpha; multiplying by it again would darken
    // translucent pixels.
    _blendFunc.src =
        _texture->hasPremultipliedAlpha() ? backend::BlendFactor::ONE : backend::BlendFactor::SRC_ALPHA;
    _blendFunc.dst = backend::BlendFactor::ONE_MINUS_SRC_ALPHA;
    return true;
}

void GridBase::setActive(bool active)
{
    _active = active;
    if (!active)
    {
        Director* director = Director::getInstance();
        // set2DProjection writes the matrix stacks without calling setProjection, so the mode the
        // director still reports is the one to apply again.
        director->setProjection(director->getProjection());
    }
}

void GridBase::setTextureFlipped(bool flipped)
{
    if (_isTextureFlipped == flipped)
        return;
    _isTextureFlipped = flipped;
    calculateVertexPoints();
}

void GridBase::set2DProjection()
{
    Director* director = Director::getInstance();
    const Size size = director->getWinSizeInPixels();
    // Maps one unit to one pixel with the origin at the lower left. Multiplying onto an identity
    // leaves exactly the orthographic matrix, and the identity model-view adds no camera.
    director->loadIdentityMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);
    Mat4 orthographic;
    Mat4::createOrthographicOffCenter(0.0f, size.width, 0.0f, size.height, -1.0f, 1.0f, &orthographic);
    director->multiplyMatrix(MatrixStackType::MATRIX_STACK_PROJECTION, orthographic);
    director->loadIdentityMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
}

bool GridBase::isReady(const char* operation) const
{
    // Both are tested because initWithSize can fail after storing the texture and before creating
    // the program state.
    if (_texture && _programState)
        return true;
    AXLOGW("{}GridBase::{}: the grid has no texture (initWithSize did not run or failed)\n", operation);
    return false;
}

void GridBase::beforeDraw()
{
    if (!isReady("beforeDraw"))
        return;
    Director* director = Director::getInstance();
    Renderer* renderer = director->getRenderer();
    GroupCommand* group = renderer->getNextGroupCommand();
    // init settles the queue id, so it comes before the id is pushed.
    group->init(0.0f);
    renderer->addCommand(group);
    renderer->pushGroup(group->getRenderQueueID());

    // The RefPtr holds the grid until the callback is gone. The clear is queued after it, so it
    // wipes the grid's texture and not the target that was bound before.
    renderer->addCallbackCommand([self = RefPtr<GridBase>(this)]() { self->onBeforeDraw(); });
    renderer->clear(backend::TargetBufferFlags::COLOR0, _clearColor, 1.0f, 0, 0.0f);
}

void GridBase::onBeforeDraw()
{
    Director* director = Director::getInstance();
    Renderer* renderer = director->getRenderer();
    // Saved before set2DProjection replaces the matrices; afterDraw's callback hands it back to
    // the director.
    _directorProjection = director->getProjection();
    set2DProjection();
    const Size size = director->getWinSizeInPixels();
    renderer->setViewPort(0, 0, static_cast<int>(size.width), static_cast<int>(size.height));
    _oldRenderTarget = renderer->getRenderTarget();
    // The target is built anew for every capture, so it refers to the texture the grid holds now.
    if (_renderTarget)
    {
        _renderTarget->release();
        _renderTarget = nullptr;
    }
    _renderTarget =
        backend::DriverBase::getInstance()->newRenderTarget(_texture->getBackendTexture(), nullptr, nullptr);
    renderer->setRenderTarget(_renderTarget);
}

void GridBase::afterDraw(Node* /*target*/)
{
    if (!isReady("afterDraw"))
        return;
    Renderer* renderer = Director::getInstance()->getRenderer();
    // Queued before popGroup, so it runs last in the group, once the captured drawing is done.
    renderer->addCallbackCommand(
        [self = RefPtr<GridBase>(this)]()
        {
            // Without a beforeDraw before it there is no target to go back to.
            if (!self->_oldRenderTarget)
                return;
            Director* director = Director::getInstance();
            Renderer* renderer = director->getRenderer();
            director->setProjection(self->_directorProjection);
            const auto& viewport = Camera::getDefaultViewport();
            renderer->setViewPort(viewport.x, viewport.y, static_cast<int>(viewport.width),
                                  static_cast<int>(viewport.height));
            renderer->setRenderTarget(self->_oldRenderTarget);
        });
    renderer->popGroup();
    // blit is called now to queue its drawing, while beforeBlit and afterBlit are deferred to run
    // on either side of it. All three come after popGroup and so land in the parent's queue.
    renderer->addCallbackCommand([self = RefPtr<GridBase>(this)]() { self->beforeBlit(); });
    blit();
    renderer->addCallbackCommand([self = RefPtr<GridBase>(this)]() { self->afterBlit(); });
}

void GridBase::applyUniforms()
{
    // The projection is read at the moment of this call. Neither pointer is checked, so isReady
    // must hold for the caller.
    const Mat4& projection = Director::getInstance()->getMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);
    _programState->setUniform(_mvpMatrixLocation, projection.m, sizeof(projection.m));
    _programState->setTexture(_textureLocation, 0, _texture->getBackendTexture());
}

} // namespace ax
