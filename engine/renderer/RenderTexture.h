#pragma once

#include "engine/2d/Node.h"
#include "engine/base/Color.h"
#include "engine/base/Geometry.h"
#include "engine/base/Mat4.h"
#include "engine/base/RefPtr.h"
#include "engine/renderer/backend/PixelFormat.h"
#include "engine/renderer/backend/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ax
{

class Image;
class Renderer;
class Sprite;
class Texture2D;

namespace backend
{
class RenderTarget;
}

// A node that draws into its own texture: between begin and end everything visited lands
// in the colour texture (and the depth-stencil texture when there is one), and a vertically
// flipped sprite shows the texture like any other sprite.
//
// - begin, the clears and end are queued as render commands in the renderer's current
//   queue; they take effect when the renderer reaches them, so call them while the scene is
//   being visited (or render in the same frame). Every begin needs its end within one visit.
// - With auto draw set, each visit draws the node's children into the texture; the sprite
//   shows what earlier frames drew, and no child is drawn to the screen.
// - newImage and the saves call back on the main thread; saveToFileAsNonPMA reverses the
//   premultiplied alpha on a job worker and holds this node and the image until its
//   callback has run.
// - A shared render texture draws into the renderer's one off-screen render target and
//   attaches its own textures each time it starts drawing.
// - Main thread only.
class RenderTexture : public Node
{
public:
    // The file format of a save; the encoder follows the file name's extension.
    enum class ImageFormat : int
    {
        JPG = 0,
        PNG = 1,
    };

    using ImageCallback = std::function<void(RefPtr<Image>)>;
    using SaveFileCallback = std::function<void(RenderTexture*, std::string_view)>;

    static RenderTexture* create(int w, int h, backend::PixelFormat format,
                                 backend::PixelFormat depthStencilFormat, bool sharedRenderTarget = false);
    static RenderTexture* create(int w, int h, backend::PixelFormat format, bool sharedRenderTarget = false);
    static RenderTexture* create(int w, int h, bool sharedRenderTarget = false);

    RenderTexture();
    ~RenderTexture() override;

    // The colour attachment is RGBA8 whatever format is passed. False, with a log line, only
    // without a renderer to draw with or for a negative size.
    bool initWithWidthAndHeight(int w, int h, backend::PixelFormat format,
                                backend::PixelFormat depthStencilFormat, bool sharedRenderTarget = false);
    bool initWithWidthAndHeight(int w, int h, backend::PixelFormat format, bool sharedRenderTarget = false);

    // Node
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void onEnter() override;
    void onExit() override;
    using Node::draw;
    using Node::visit;

    virtual void begin();
    virtual void beginWithClear(float r, float g, float b, float a, float depthValue, int stencilValue,
                                backend::TargetBufferFlags flags);
    virtual void beginWithClear(float r, float g, float b, float a, float depthValue, int stencilValue);
    virtual void beginWithClear(float r, float g, float b, float a, float depthValue);
    virtual void beginWithClear(float r, float g, float b, float a);
    virtual void end();
    // Record the value only, like the setters: nothing is cleared until a clear runs.
    virtual void clearDepth(float depthValue);
    virtual void clearStencil(int stencilValue);

    void clear(float r, float g, float b, float a);

    void setClearColor(const Color4F& clearColor) { _clearColor = clearColor; }
    const Color4F& getClearColor() const { return _clearColor; }
    void setClearDepth(float clearDepth) { _clearDepth = clearDepth; }
    float getClearDepth() const { return _clearDepth; }
    void setClearStencil(int clearStencil) { _clearStencil = clearStencil; }
    int getClearStencil() const { return _clearStencil; }
    // Without a depth-stencil texture any non-zero flags become COLOR0.
    void setClearFlags(backend::TargetBufferFlags clearFlags);
    backend::TargetBufferFlags getClearFlags() const { return _clearFlags; }

    void setAutoDraw(bool autoDraw) { _autoDraw = autoDraw; }
    bool isAutoDraw() const { return _autoDraw; }
    void setKeepMatrix(bool keepMatrix) { _keepMatrix = keepMatrix; }
    void setVirtualViewport(const Vec2& rtBegin, const Rect& fullRect, const Rect& fullViewport);

    Sprite* getSprite() const { return _sprite; }
    backend::RenderTarget* getRenderTarget() const { return _renderTarget; }
    bool isSharedRenderTarget() const;

    // Reads the colour texture back. Eager reads at once and keeps OpenGL's row order
    // (bottom row first); otherwise the renderer reads, rows top first. The callback gets
    // null when nothing was read; without a colour texture it is not called at all.
    void newImage(ImageCallback callback, bool eager = true);

    // The bytes of pictures (4 a pixel) that the saves in flight of every render texture may
    // hold together: each keeps a copy of its texture until its file is written. A save that
    // would pass it is refused; a save alone is taken whatever its size.
    static constexpr uint64_t kSaveBytesInFlightLimit = uint64_t{256} << 20;

    // Queue the save of the texture to the writable folder as the next render command; the
    // callback runs with the full path whether or not the file was written. False, with one
    // line, for a name the file system refuses or a save past the bound above.
    bool saveToFile(std::string_view fileName, ImageFormat format, bool isRGBA = true,
                    SaveFileCallback callback = nullptr);
    bool saveToFileAsNonPMA(std::string_view fileName, ImageFormat format, bool isRGBA,
                            SaveFileCallback callback);
    // PNG (with the RGBA flag as given) when the name contains ".png" in any case, else JPG
    // without alpha.
    bool saveToFile(std::string_view fileName, bool isRGBA = true, SaveFileCallback callback = nullptr);
    bool saveToFileAsNonPMA(std::string_view fileName, bool isRGBA = true,
                            SaveFileCallback callback = nullptr);

private:
    struct SavedViewport
    {
        int32_t x = 0;
        int32_t y = 0;
        int32_t w = 0;
        int32_t h = 0;
    };

    void onBegin();
    void onEnd();
    // False, with one line, for a name the file system would refuse.
    bool queueSave(std::string_view fileName, bool isRGBA, SaveFileCallback callback, bool forceNonPMA);
    // `share` is the save's part of the bound on saves in flight, held until it is done.
    void onSaveToFile(const std::string& fullPath, bool isRGBA, bool forceNonPMA,
                      const std::shared_ptr<void>& share);
    // Gives the target this render texture's attachments (the shared target is also used
    // by others) and makes it the renderer's current target.
    void bindRenderTarget(Renderer* renderer);
    void applyOffscreenProjection();
    backend::TargetBufferFlags effectiveClearFlags(backend::TargetBufferFlags flags) const;

    bool _keepMatrix = false;
    Rect _rtTextureRect;
    Rect _fullRect;
    Rect _fullviewPort;
    SavedViewport _oldViewport;
    Texture2D* _texture2D = nullptr;
    Texture2D* _depthStencilTexture = nullptr;
    backend::RenderTarget* _renderTarget = nullptr;
    backend::RenderTarget* _oldRenderTarget = nullptr;
    Color4F _clearColor{0.0f, 0.0f, 0.0f, 0.0f};
    float _clearDepth = 1.0f;
    int _clearStencil = 0;
    bool _autoDraw = false;
    backend::TargetBufferFlags _clearFlags{};
    Sprite* _sprite = nullptr;
    SaveFileCallback _saveFileCallback;
    Mat4 _oldTransMatrix;
    Mat4 _oldProjMatrix;
    Mat4 _transformMatrix;
    Mat4 _projectionMatrix;
};

} // namespace ax
