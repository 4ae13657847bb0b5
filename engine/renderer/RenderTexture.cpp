/*
 * Draws nodes into a texture, shows it through a sprite, and reads it back for saving. begin and
 * end run while commands are queued: they push and pop the matrix stacks and a render group, and
 * queue onBegin and onEnd, which switch matrices, viewport and render target when the renderer
 * runs the group. A save queues a step that reads the pixels back, undoes premultiplied alpha in a
 * job when asked, and writes the file. One atomic byte count, shared by the render textures,
 * bounds the saves in flight.
 */
#include "engine/renderer/RenderTexture.h"

#include "engine/2d/Sprite.h"
#include "engine/base/Configuration.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/JobSystem.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/base/Utils.h"
#include "engine/renderer/GroupCommand.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/backend/CommandBuffer.h"
#include "engine/renderer/backend/DriverBase.h"
#include "engine/renderer/backend/RenderTarget.h"
#include "engine/renderer/backend/Texture.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <exception>
#include <memory>
#include <string>
#include <utility>

namespace ax
{

namespace
{

using backend::TargetBufferFlags;

// Turns read-back pixels into an image for the caller; null when nothing (or too little)
// was read.
void renderTextureDeliver(const RenderTexture::ImageCallback& callback, bool premultiplied,
                          const backend::PixelBufferDescriptor& pixels)
{
    // The product is taken in 64 bits with negative sides clamped to 0, so a bad size cannot wrap
    // round to a small figure. A 100 x 50 picture needs 100 * 50 * 4 = 20000 bytes, and one byte
    // less counts as too little.
    const uint64_t needed = static_cast<uint64_t>(std::max(pixels.width, 0)) *
                            static_cast<uint64_t>(std::max(pixels.height, 0)) * 4u;
    if (pixels.data.isNull() || needed == 0 || pixels.data.getSize() < needed)
    {
        callback(nullptr);
        return;
    }
    auto image = RefPtr<Image>::adopt(new Image());
    if (!image->initWithRawData(pixels.data.getBytes(), static_cast<int64_t>(pixels.data.getSize()),
                                pixels.width, pixels.height, 8, premultiplied))
        image = nullptr;
    callback(std::move(image));
}

// A queued step that holds the render texture until the renderer has run it: a script may
// let the node go (remove it from its parent) between queuing and the frame's render.
template <typename Step>
std::function<void()> renderTextureStep(RenderTexture* renderTexture, Step step)
{
    // The reference is dropped right after the step has run, without waiting for the renderer to
    // destroy the function. A second call finds it null and does nothing.
    return [self = RefPtr<RenderTexture>(renderTexture), step = std::move(step)]() mutable
    {
        if (!self)
            return;
        step(self.get());
        self.reset();
    };
}

// Whether writablePath + fileName is a path the file system takes: no part of the name past
// NAME_MAX bytes, the whole shorter than PATH_MAX.
bool renderTextureNameFits(std::string_view writablePath, std::string_view fileName)
{
    // PATH_MAX counts the closing null byte, so the sum must stay below it, while NAME_MAX does
    // not count it and a part of exactly that length passes.
    if (writablePath.size() + fileName.size() >= PATH_MAX)
        return false;
    // Walks the parts between slashes: for "a/bc" it measures 1 and then 2 bytes. The <= gives an
    // empty name, or the empty part after a last slash, one turn of length 0, and the loop ends
    // once start is past the end.
    size_t start = 0;
    while (start <= fileName.size())
    {
        size_t end = fileName.find('/', start);
        if (end == std::string_view::npos)
            end = fileName.size();
        if (end - start > NAME_MAX)
            return false;
        start = end + 1;
    }
    return true;
}

// A save whose queued work threw: the save fails with one line, the frame goes on.
void renderTextureSaveFailed(const std::string& fullPath, const std::exception& error)
{
    AXLOGE("{}RenderTexture::saveToFile: the save to \"{}\" failed: {}\n", fullPath, error.what());
}

// The bytes of the pictures that the saves in flight hold, over every render texture.
std::atomic<uint64_t> renderTextureSaveBytes{0};

// One save's share of that figure, given back when the last step of the save lets it go
// (written, failed, or dropped unrun).
class RenderTextureSaveShare
{
public:
    explicit RenderTextureSaveShare(uint64_t bytes) : _bytes(bytes) {}
    // A copy would give the same bytes back twice.
    RenderTextureSaveShare(const RenderTextureSaveShare&) = delete;
    RenderTextureSaveShare& operator=(const RenderTextureSaveShare&) = delete;
    ~RenderTextureSaveShare() { renderTextureSaveBytes.fetch_sub(_bytes, std::memory_order_acq_rel); }

private:
    uint64_t _bytes;
};

// Takes `bytes` of the bound; null when the saves in flight hold so much that this one would
// pass it. A save alone is always taken, whatever its size.
std::shared_ptr<RenderTextureSaveShare> renderTextureReserveSave(uint64_t bytes)
{
    uint64_t held = renderTextureSaveBytes.load(std::memory_order_acquire);
    do
    {
        // Testing bytes against the limit first keeps the subtraction from going below zero. With
        // a limit of 100 and 60 held, 40 more are taken, as 60 > 100 - 40 is false, and 41 are
        // refused. When another thread changes the figure meanwhile, the exchange fails, reloads
        // held, and the test runs again.
        if (held > 0 && (bytes > RenderTexture::kSaveBytesInFlightLimit ||
                         held > RenderTexture::kSaveBytesInFlightLimit - bytes))
            return nullptr;
    } while (!renderTextureSaveBytes.compare_exchange_weak(held, held + bytes, std::memory_order_acq_rel));
    return std::make_shared<RenderTextureSaveShare>(bytes);
}

} // namespace

// The caller gets an autoreleased node, or null when init fails. The half-built object is then
// deleted directly, which works because the destructor tests each member before letting it go.
RenderTexture* RenderTexture::create(int w, int h, backend::PixelFormat format,
                                     backend::PixelFormat depthStencilFormat, bool sharedRenderTarget)
{
    auto* renderTexture = new RenderTexture();
    if (renderTexture->initWithWidthAndHeight(w, h, format, depthStencilFormat, sharedRenderTarget))
    {
        renderTexture->autorelease();
        return renderTexture;
    }
    delete renderTexture;
    return nullptr;
}

RenderTexture* RenderTexture::create(int w, int h, backend::PixelFormat format, bool sharedRenderTarget)
{
    return create(w, h, format, backend::PixelFormat::NONE, sharedRenderTarget);
}

RenderTexture* RenderTexture::create(int w, int h, bool sharedRenderTarget)
{
    return create(w, h, backend::PixelFormat::RGBA8, backend::PixelFormat::NONE, sharedRenderTarget);
}

RenderTexture::RenderTexture() = default;

RenderTexture::~RenderTexture()
{
    // _texture2D is not released in this destructor, because the sprite holds it and this class
    // gave up its own reference at the end of init.
    if (_renderTarget)
        _renderTarget->release();
    if (_sprite)
    {
        unlinkWalked(this, _sprite);
        releaseHeld(_sprite);
    }
    if (_depthStencilTexture)
        _depthStencilTexture->release();
}

bool RenderTexture::initWithWidthAndHeight(int w, int h, backend::PixelFormat format, bool sharedRenderTarget)
{
    return initWithWidthAndHeight(w, h, format, backend::PixelFormat::NONE, sharedRenderTarget);
}

// Checks the renderer and the size before allocating, then builds the colour texture, the optional
// depth-stencil texture, the target and the sprite, and queues a first clear to transparent. The
// colour format asked for is ignored and RGBA8 is used. It can run again on the same object: the
// old target, depth texture and sprite are let go as their successors are made.
bool RenderTexture::initWithWidthAndHeight(int w, int h, backend::PixelFormat /*format*/,
                                           backend::PixelFormat depthStencilFormat, bool sharedRenderTarget)
{
    Renderer* renderer = _director ? _director->getRenderer() : nullptr;
    if (!renderer)
    {
        AXLOGE("{}RenderTexture: no renderer to create a {}x{} render texture with\n", w, h);
        return false;
    }
    if (w < 0 || h < 0)
    {
        AXLOGE("{}RenderTexture: refused the size {}x{} (expected no negative side)\n", w, h);
        return false;
    }

    const float scale = _director->getContentScaleFactor();
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    // The storage follows the size: a side the driver cannot hold is refused before anything
    // is allocated for it.
    const int32_t maxSide = backend::DriverBase::getInstance()->getMaxTextureSize();
    // Written as a negated <= so that a NaN product is refused as well, which a plain > would let
    // through.
    if (!(fw * scale <= static_cast<float>(maxSide)) || !(fh * scale <= static_cast<float>(maxSide)))
    {
        AXLOGE("{}RenderTexture: refused the size {}x{} (at most {} pixels a side)\n", w, h, maxSide);
        return false;
    }
    _fullRect = _rtTextureRect = Rect(0.0f, 0.0f, fw, fh);
    _fullviewPort = Rect(0.0f, 0.0f, fw * scale, fh * scale);
    setContentSize(Size(fw * scale, fh * scale));
    int pixelsWide = static_cast<int>(fw * scale);
    int pixelsHigh = static_cast<int>(fh * scale);
    if (!Configuration::getInstance()->supportsNPOT())
    {
        pixelsWide = utils::nextPowerOfTwo(pixelsWide);
        pixelsHigh = utils::nextPowerOfTwo(pixelsHigh);
    }

    backend::TextureDescriptor descriptor;
    descriptor.textureType = backend::TextureType::TEXTURE_2D;
    descriptor.textureFormat = backend::PixelFormat::RGBA8;
    descriptor.textureUsage = backend::TextureUsage::RENDER_TARGET;
    descriptor.width = pixelsWide;
    descriptor.height = pixelsHigh;
    descriptor.samplerDescriptor.minFilter = backend::SamplerFilter::LINEAR;
    descriptor.samplerDescriptor.magFilter = backend::SamplerFilter::LINEAR;
    descriptor.samplerDescriptor.sAddressMode = backend::SamplerAddressMode::CLAMP_TO_EDGE;
    descriptor.samplerDescriptor.tAddressMode = backend::SamplerAddressMode::CLAMP_TO_EDGE;
    // The sprite made below holds the colour texture; this field only borrows it.
    _texture2D = new Texture2D();
    _texture2D->updateTextureDescriptor(descriptor, true);

    if (_depthStencilTexture)
    {
        _depthStencilTexture->release();
        _depthStencilTexture = nullptr;
    }
    // A shared target gets a depth-stencil texture whatever format was asked for. The descriptor
    // is reused with another format, so this texture matches the colour one in size.
    if (depthStencilFormat == backend::PixelFormat::D24S8 || sharedRenderTarget)
    {
        descriptor.textureFormat = backend::PixelFormat::D24S8;
        _depthStencilTexture = new Texture2D();
        _depthStencilTexture->updateTextureDescriptor(descriptor, false);
    }

    if (_renderTarget)
    {
        _renderTarget->release();
        _renderTarget = nullptr;
    }
    backend::TextureBackend* color = _texture2D->getBackendTexture();
    backend::TextureBackend* depthStencil =
        _depthStencilTexture ? _depthStencilTexture->getBackendTexture() : nullptr;
    if (sharedRenderTarget)
    {
        // The shared target is the renderer's, so it is retained here to balance the release in
        // the destructor or in a later init.
        _renderTarget = renderer->getOffscreenRenderTarget();
        if (_renderTarget)
            _renderTarget->retain();
    }
    else
    {
        _renderTarget =
            backend::DriverBase::getInstance()->newRenderTarget(color, depthStencil, depthStencil);
    }
    if (_renderTarget)
    {
        _renderTarget->setColorAttachment(0, color);
        _renderTarget->setDepthAttachment(depthStencil);
        _renderTarget->setStencilAttachment(depthStencil);
    }

    _texture2D->setAntiAliasTexParameters();
    if (_sprite)
    {
        _sprite->removeFromParent();
        unlinkWalked(this, _sprite);
        _sprite->release();
    }
    _sprite = Sprite::createWithTexture(_texture2D);
    if (!_sprite)
    {
        AXLOGE("{}RenderTexture: no sprite to show the {}x{} render texture\n", w, h);
        _texture2D->release();
        _texture2D = nullptr;
        return false;
    }
    _sprite->retain();
    // Visits and enters follow the sprite: recorded, an edit that would lead it back here is refused.
    linkWalked(this, _sprite);
    _sprite->setAnchorPoint(Vec2(0.5f, 0.5f));
    _sprite->setPosition(fw * scale / 2.0f, fh * scale / 2.0f);
    _sprite->setFlippedY(true);
    if (_texture2D->hasPremultipliedAlpha())
    {
        // Premultiplied colours already carry their alpha. White at alpha 0.5 is stored as 0.5,
        // and SRC_ALPHA would multiply it once more to 0.25, so the source factor is ONE.
        _sprite->setBlendFunc(
            BlendFunc{backend::BlendFactor::ONE, backend::BlendFactor::ONE_MINUS_SRC_ALPHA});
        _sprite->setOpacityModifyRGB(true);
    }
    else
    {
        _sprite->setBlendFunc(
            BlendFunc{backend::BlendFactor::SRC_ALPHA, backend::BlendFactor::ONE_MINUS_SRC_ALPHA});
        _sprite->setOpacityModifyRGB(false);
    }

    // The first clear is queued only once nothing can fail: a render texture deleted by a
    // failed create would leave commands that reach into it.
    renderer->addCallbackCommand(renderTextureStep(this, [](RenderTexture* rt)
                                                   { rt->bindRenderTarget(rt->_director->getRenderer()); }),
                                 0.0f);
    renderer->clear(TargetBufferFlags::COLOR0, Color4F(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0, _globalZOrder);
    renderer->addCallbackCommand(
        renderTextureStep(this, [](RenderTexture* rt)
                          { rt->_director->getRenderer()->setRenderTarget(rt->_oldRenderTarget); }),
        0.0f);

    _texture2D->release();
    _autoDraw = false;
    return true;
}

bool RenderTexture::isSharedRenderTarget() const
{
    Renderer* renderer = _director ? _director->getRenderer() : nullptr;
    return renderer && _renderTarget && _renderTarget == renderer->getOffscreenRenderTarget();
}

// Without a depth-stencil texture there is nothing but colour to clear, so ALL becomes COLOR0,
// while an empty set stays empty.
TargetBufferFlags RenderTexture::effectiveClearFlags(TargetBufferFlags flags) const
{
    if (flags != TargetBufferFlags{} && !_depthStencilTexture)
        return TargetBufferFlags::COLOR0;
    return flags;
}

void RenderTexture::setClearFlags(TargetBufferFlags clearFlags)
{
    _clearFlags = effectiveClearFlags(clearFlags);
}

// Lets the texture stand for a part of a larger area. Just the origin of the texture's rectangle
// changes, and the values are read in onBegin, when the renderer runs the group, not when this is
// called.
void RenderTexture::setVirtualViewport(const Vec2& rtBegin, const Rect& fullRect, const Rect& fullViewport)
{
    _rtTextureRect.origin = rtBegin;
    _fullRect = fullRect;
    _fullviewPort = fullViewport;
}

void RenderTexture::clearDepth(float depthValue)
{
    _clearDepth = depthValue;
}

void RenderTexture::clearStencil(int stencilValue)
{
    _clearStencil = stencilValue;
}

// Drawing

void RenderTexture::applyOffscreenProjection()
{
    // A render texture that was never initialised has no texture to project onto: the
    // window's projection stays.
    if (!_texture2D)
        return;
    // Setting the current projection again brings back the window's own matrix, so the factor
    // below is not multiplied onto an earlier one.
    _director->setProjection(_director->getProjection());
    // Scale the window's projection so that the texture's pixels stand where the window's
    // would: world (0, 0) lands in the texture's bottom-left corner.
    const Size& textureSize = _texture2D->getContentSizeInPixels();
    const Size windowSize = _director->getWinSizeInPixels();
    const float widthRatio = windowSize.width / textureSize.width;
    const float heightRatio = windowSize.height / textureSize.height;
    // An orthographic box from -1/ratio to 1/ratio scales by ratio. With a window 1000 pixels wide
    // and a texture 500 wide the ratio is 2 and the box runs from -0.5 to 0.5, so x = 500 is
    // doubled to 1000, the window's right edge, and lands on the texture's right edge.
    Mat4 orthographic;
    Mat4::createOrthographicOffCenter(-1.0f / widthRatio, 1.0f / widthRatio, -1.0f / heightRatio,
                                      1.0f / heightRatio, -1.0f, 1.0f, &orthographic);
    _director->multiplyMatrix(MatrixStackType::MATRIX_STACK_PROJECTION, orthographic);
}

// Opens the recording: what is queued until end goes into a group of its own. Each call needs one
// end, which pops the two matrix stacks and the group pushed here.
void RenderTexture::begin()
{
    _director->pushMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);
    // The matrix is saved before the offscreen projection is applied, because onBegin loads this
    // copy and applies that projection itself. With _keepMatrix neither place applies it, and the
    // matrix current at begin is used as it stands.
    _projectionMatrix = _director->getMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);
    _director->pushMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
    _transformMatrix = _director->getMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
    if (!_keepMatrix)
        applyOffscreenProjection();

    Renderer* renderer = _director->getRenderer();
    GroupCommand* group = renderer->getNextGroupCommand();
    group->init(_globalZOrder);
    // The group is added before it is pushed, so that it lands in the queue outside and not inside
    // itself.
    renderer->addCommand(group);
    renderer->pushGroup(group->getRenderQueueID());
    renderer->addCallbackCommand(renderTextureStep(this, [](RenderTexture* rt) { rt->onBegin(); }),
                                 _globalZOrder);
}

void RenderTexture::beginWithClear(float r, float g, float b, float a, float depthValue, int stencilValue,
                                   TargetBufferFlags flags)
{
    // The values are kept in the fields, so a later draw with _autoDraw on clears with them too.
    _clearColor = Color4F(r, g, b, a);
    _clearDepth = depthValue;
    _clearStencil = stencilValue;
    _clearFlags = effectiveClearFlags(flags);
    begin();
    // The clear follows begin so that it lands inside the group, behind the onBegin step that
    // binds the target; queued ahead of begin it would act on the outer target.
    _director->getRenderer()->clear(_clearFlags, _clearColor, _clearDepth,
                                    static_cast<unsigned>(_clearStencil), _globalZOrder);
}

void RenderTexture::beginWithClear(float r, float g, float b, float a, float depthValue, int stencilValue)
{
    beginWithClear(r, g, b, a, depthValue, stencilValue, TargetBufferFlags::ALL);
}

void RenderTexture::beginWithClear(float r, float g, float b, float a, float depthValue)
{
    beginWithClear(r, g, b, a, depthValue, 0, TargetBufferFlags::COLOR0 | TargetBufferFlags::DEPTH);
}

void RenderTexture::beginWithClear(float r, float g, float b, float a)
{
    beginWithClear(r, g, b, a, 0.0f, 0, TargetBufferFlags::COLOR0);
}

void RenderTexture::end()
{
    Renderer* renderer = _director->getRenderer();
    // onEnd is queued before popGroup, which makes it part of this group; queued after, it would
    // land in the outer queue.
    renderer->addCallbackCommand(renderTextureStep(this, [](RenderTexture* rt) { rt->onEnd(); }),
                                 _globalZOrder);
    renderer->popGroup();
    _director->popMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);
    _director->popMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
}

void RenderTexture::clear(float r, float g, float b, float a)
{
    beginWithClear(r, g, b, a);
    end();
}

void RenderTexture::bindRenderTarget(Renderer* renderer)
{
    // Saved before the null test, since the restoring step sets _oldRenderTarget back whether or
    // not a target was bound.
    _oldRenderTarget = renderer->getRenderTarget();
    if (!_renderTarget)
        return;
    // Another shared render texture may have put its textures on the shared target since;
    // an attachment that is already ours changes nothing.
    if (_texture2D)
        _renderTarget->setColorAttachment(0, _texture2D->getBackendTexture());
    backend::TextureBackend* depthStencil =
        _depthStencilTexture ? _depthStencilTexture->getBackendTexture() : nullptr;
    _renderTarget->setDepthAttachment(depthStencil);
    _renderTarget->setStencilAttachment(depthStencil);
    renderer->setRenderTarget(_renderTarget);
}

// Runs when the renderer reaches the group, after begin has returned. It saves the matrices,
// viewport and target in fields that hold one set, so a render texture must not be begun again
// between its own begin and end. Different ones can nest, each restoring what it found.
void RenderTexture::onBegin()
{
    _oldProjMatrix = _director->getMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);
    _oldTransMatrix = _director->getMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
    _director->loadMatrix(MatrixStackType::MATRIX_STACK_PROJECTION, _projectionMatrix);
    _director->loadMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW, _transformMatrix);
    if (!_keepMatrix)
        applyOffscreenProjection();

    Renderer* renderer = _director->getRenderer();
    const Renderer::Viewport& viewport = renderer->getViewport();
    _oldViewport = SavedViewport{viewport.x, viewport.y, viewport.w, viewport.h};
    // An empty full rectangle has no scale to offset by.
    const float xScale =
        _fullRect.size.width != 0.0f ? _fullviewPort.size.width / _fullRect.size.width : 0.0f;
    const float yScale =
        _fullRect.size.height != 0.0f ? _fullviewPort.size.height / _fullRect.size.height : 0.0f;
    // The viewport is shifted so that the texture's part of the full area falls on the texture.
    // With a full area 480 wide from x = 0, a viewport 960 wide and the texture beginning at x =
    // 100, x becomes 2 * (0 - 100) = -200.
    renderer->setViewPort(static_cast<int>(xScale * (_fullRect.origin.x - _rtTextureRect.origin.x)),
                          static_cast<int>(yScale * (_fullRect.origin.y - _rtTextureRect.origin.y)),
                          static_cast<int>(_fullviewPort.size.width),
                          static_cast<int>(_fullviewPort.size.height));
    bindRenderTarget(renderer);
}

void RenderTexture::onEnd()
{
    _director->loadMatrix(MatrixStackType::MATRIX_STACK_PROJECTION, _oldProjMatrix);
    _director->loadMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW, _oldTransMatrix);
    Renderer* renderer = _director->getRenderer();
    renderer->setViewPort(_oldViewport.x, _oldViewport.y, _oldViewport.w, _oldViewport.h);
    renderer->setRenderTarget(_oldRenderTarget);
}

// The sprite shows the texture in the scene, while the other children are visited in draw, into
// the texture, and then just with _autoDraw on. With _autoDraw off this method draws none of them.
void RenderTexture::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (!_visible)
        return;
    LinkedWalkScope walk(this, LinkedWalk::Visit, "RenderTexture::visit");
    if (!walk)
        return;
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    _director->pushMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
    _director->loadMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW, _modelViewTransform);
    if (_sprite)
        _sprite->visit(renderer, _modelViewTransform, flags);
    if (isVisitableByVisitingCamera())
        draw(renderer, _modelViewTransform, flags);
    _director->popMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
}

void RenderTexture::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    if (!_autoDraw)
        return;
    begin();
    renderer->clear(_clearFlags, _clearColor, _clearDepth, static_cast<unsigned>(_clearStencil),
                    _globalZOrder);
    sortAllChildren();
    // By index: a child's visit may change the list.
    for (size_t i = 0; i < _children.size(); ++i)
        if (Node* child = _children[i]; child && child != _sprite)
            child->visit(renderer, transform, flags);
    end();
}

void RenderTexture::onEnter()
{
    LinkedWalkScope walk(this, LinkedWalk::Enter, "RenderTexture::onEnter");
    if (!walk)
        return;
    Node::onEnter();
    // The sprite is held in a field, so this class passes enter and exit on to it itself.
    if (_sprite)
        _sprite->onEnter();
}

void RenderTexture::onExit()
{
    LinkedWalkScope walk(this, LinkedWalk::Exit, "RenderTexture::onExit");
    if (!walk)
        return;
    // Leaves in the reverse order of onEnter, the sprite first.
    if (_sprite)
        _sprite->onExit();
    Node::onExit();
}

// Read-back and saving

void RenderTexture::newImage(ImageCallback callback, bool eager)
{
    if (!_texture2D || !callback)
        return;
    const bool premultiplied = _texture2D->hasPremultipliedAlpha();
    if (eager)
    {
        // The eager path reads at once and runs the callback before returning; the other leaves
        // both to the renderer. A missing target, command buffer or colour texture ends the eager
        // path without calling back.
        backend::CommandBuffer* commandBuffer = _director->getRenderer()->getCommandBuffer();
        if (!_renderTarget || !commandBuffer)
            return;
        const backend::TextureBackend* color = _renderTarget->getColorAttachment(0).texture;
        if (!color)
            return;
        backend::PixelBufferDescriptor pixels;
        commandBuffer->readPixels(_renderTarget, 0, 0, color->getWidth(), color->getHeight(),
                                  static_cast<uint32_t>(color->getWidth()) * 4u, true, pixels);
        renderTextureDeliver(callback, premultiplied, pixels);
        return;
    }
    _director->getRenderer()->readPixels(_renderTarget, [callback = std::move(callback), premultiplied](
                                                            const backend::PixelBufferDescriptor& pixels)
                                         { renderTextureDeliver(callback, premultiplied, pixels); });
}

bool RenderTexture::saveToFile(std::string_view fileName, ImageFormat /*format*/, bool isRGBA,
                               SaveFileCallback callback)
{
    return queueSave(fileName, isRGBA, std::move(callback), false);
}

bool RenderTexture::saveToFileAsNonPMA(std::string_view fileName, ImageFormat /*format*/, bool isRGBA,
                                       SaveFileCallback callback)
{
    return queueSave(fileName, isRGBA, std::move(callback), true);
}

// Checks and queues, so true means that the save was accepted, not that a file exists. Both
// refusals come before the callback is stored, so a refused save leaves the callback of an earlier
// one in place and its own is not called.
bool RenderTexture::queueSave(std::string_view fileName, bool isRGBA, SaveFileCallback callback,
                              bool forceNonPMA)
{
    const std::string writablePath = FileUtils::getInstance()->getWritablePath();
    if (!renderTextureNameFits(writablePath, fileName))
    {
        AXLOGW("{}RenderTexture::saveToFile: a name of {} bytes (\"{}...\") is past the file system's limit "
               "({} bytes a name, {} a path)\n",
               fileName.size(), fileName.substr(0, 64), NAME_MAX, PATH_MAX - 1);
        return false;
    }
    // Estimates the picture at 4 bytes a pixel, so 1024 x 1024 reserves 4194304 bytes. Without a
    // texture it reserves 0.
    const uint64_t bytes = _texture2D
                               ? static_cast<uint64_t>(std::max(_texture2D->getPixelsWide(), 0)) *
                                     static_cast<uint64_t>(std::max(_texture2D->getPixelsHigh(), 0)) * 4u
                               : 0u;
    std::shared_ptr<RenderTextureSaveShare> share = renderTextureReserveSave(bytes);
    if (!share)
    {
        AXLOGW("{}RenderTexture::saveToFile: the save to \"{}...\" is refused: the saves in flight hold {} "
               "bytes of pictures, and its {} would pass the bound of {}\n",
               fileName.substr(0, 64), renderTextureSaveBytes.load(std::memory_order_acquire), bytes,
               kSaveBytesInFlightLimit);
        return false;
    }
    _saveFileCallback = std::move(callback);
    std::string fullPath = writablePath + std::string(fileName);
    _director->getRenderer()->addCallbackCommand(
        renderTextureStep(
            this,
            [fullPath = std::move(fullPath), isRGBA, forceNonPMA, share = std::move(share)](RenderTexture* rt)
            {
                try
                {
                    rt->onSaveToFile(fullPath, isRGBA, forceNonPMA, share);
                }
                catch (const std::exception& error)
                {
                    renderTextureSaveFailed(fullPath, error);
                }
            }),
        _globalZOrder);
    return true;
}

namespace
{

bool renderTextureNamesPng(std::string_view fileName)
{
    std::string lower(fileName);
    // std::tolower needs the value of an unsigned char; a negative char, as in UTF-8 text, would
    // be undefined behaviour. The search below then finds "Shot.PNG" too, and accepts the match
    // anywhere in the name.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find(".png") != std::string::npos;
}

} // namespace

bool RenderTexture::saveToFile(std::string_view fileName, bool isRGBA, SaveFileCallback callback)
{
    if (renderTextureNamesPng(fileName))
        return saveToFile(fileName, ImageFormat::PNG, isRGBA, std::move(callback));
    // JPEG has no alpha channel, so isRGBA is passed as false whatever the caller asked for.
    return saveToFile(fileName, ImageFormat::JPG, false, std::move(callback));
}

bool RenderTexture::saveToFileAsNonPMA(std::string_view fileName, bool isRGBA, SaveFileCallback callback)
{
    if (renderTextureNamesPng(fileName))
        return saveToFileAsNonPMA(fileName, ImageFormat::PNG, isRGBA, std::move(callback));
    return saveToFileAsNonPMA(fileName, ImageFormat::JPG, false, std::move(callback));
}

// The share comes as shared_ptr<void>: nothing here reads it, the lambdas just hold it until the
// last of them is gone, and its real destructor still runs then. Undoing premultiplied alpha
// touches the whole picture, so it goes to a job, and the file is written back on the main thread.
// Without that step the file is written straight from the read-back callback.
void RenderTexture::onSaveToFile(const std::string& fullPath, bool isRGBA, bool forceNonPMA,
                                 const std::shared_ptr<void>& share)
{
    newImage(
        [this, fullPath, isRGBA, forceNonPMA, share](RefPtr<Image> image)
        {
            try
            {
                if (image && forceNonPMA && image->hasPremultipliedAlpha())
                {
                    JobSystem* jobs = _director->getJobSystem();
                    Scheduler* scheduler = _director->getScheduler();
                    // The references travel with the work and are let go on the main thread:
                    // object counts are not atomic.
                    auto self = RefPtr<RenderTexture>(this);
                    // The lambda is mutable so that it can move its references on into the next
                    // one; after that hand-over the job itself holds none of them.
                    auto job = [self, image, fullPath, isRGBA, scheduler, share]() mutable
                    {
                        image->reversePremultipliedAlpha();
                        scheduler->runOnAxonThread(
                            [self = std::move(self), image = std::move(image), fullPath, isRGBA,
                             share = std::move(share)]
                            {
                                // The try around the enqueue has been left by the time this runs,
                                // so this function needs its own.
                                try
                                {
                                    image->saveToFile(fullPath, !isRGBA);
                                    if (self->_saveFileCallback)
                                        self->_saveFileCallback(self.get(), fullPath);
                                }
                                catch (const std::exception& error)
                                {
                                    renderTextureSaveFailed(fullPath, error);
                                }
                            });
                    };
                    // Once queued, the job does the rest, hence the return. Without a job system
                    // or scheduler, or when enqueue returns false, the code falls through and does
                    // the same work here; image is still set because the job captured a copy.
                    if (jobs && scheduler && jobs->enqueue(std::move(job)))
                        return;
                    image->reversePremultipliedAlpha();
                }
                if (image)
                    image->saveToFile(fullPath, !isRGBA);
                if (_saveFileCallback)
                    _saveFileCallback(this, fullPath);
            }
            catch (const std::exception& error)
            {
                renderTextureSaveFailed(fullPath, error);
            }
        },
        false);
}

} // namespace ax
