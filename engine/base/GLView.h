#pragma once

#include "engine/base/Geometry.h"
#include "engine/base/Object.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ax
{

class Renderer;
class Scene;
class Touch;

enum class ResolutionPolicy : int32_t
{
    // The whole design area fills the frame; the two axes scale independently.
    EXACT_FIT = 0,
    // The frame is filled with one scale; parts of the design area may be cut off.
    NO_BORDER = 1,
    // The whole design area is shown with one scale; borders may remain.
    SHOW_ALL = 2,
    // The design height fills the frame; the design width follows the frame's aspect.
    FIXED_HEIGHT = 3,
    // The design width fills the frame; the design height follows the frame's aspect.
    FIXED_WIDTH = 4,
    UNKNOWN = 5,
};

// What the window's GL context is created with.
struct GLContextAttrs
{
    int32_t redBits = 8;
    int32_t greenBits = 8;
    int32_t blueBits = 8;
    int32_t alphaBits = 8;
    int32_t depthBits = 24;
    int32_t stencilBits = 8;
    int32_t multisamplingCount = 0;
    bool visible = true;
    bool decorated = true;
    bool vsync = true;
    void* parentWindowHandle = nullptr;
};

// The view between the platform window and the engine: frame size, design resolution
// and policy, the scales and viewport they give, and the process-wide table of active
// touches that raw platform touches are turned into.
//
// - Frame pixels are window pixels divided by the frame zoom factor; design units are
//   what scenes are laid out in; scale X and Y are frame pixels per design unit.
// - Touch input arrives in frame pixels (origin top-left) with platform ids; at most 15
//   touches are active at a time, each in a slot whose index is its id for scripts.
// - Main thread only.
class GLView : public Object
{
public:
    GLView();
    ~GLView() override;

    virtual void end() = 0;
    virtual bool isOpenGLReady() = 0;
    // True for a view without a current GL context (a test view that renders nothing): the
    // Director then gives the renderer no backend and gathers no GPU facts.
    virtual bool isHeadless() const { return false; }
    virtual void swapBuffers() = 0;
    virtual void setIMEKeyboardState(bool open) = 0;
    virtual bool windowShouldClose();
    virtual void pollEvents();

    virtual Size getFrameSize() const;
    // Also takes the frame size as the design size while none is set.
    virtual void setFrameSize(float width, float height);
    virtual void setFrameZoomFactor(float zoomFactor);
    virtual float getFrameZoomFactor() const;
    virtual void setCursorVisible(bool isVisible);
    virtual void setNormalCursorIcon(const std::string& filename, int hotX, int hotY);
    virtual void setClickCursorIcon(const std::string& filename, int hotX, int hotY);
    virtual void resetClickCursorIcon();
    virtual int getRetinaFactor() const;
    virtual bool setContentScaleFactor(float scaleFactor);
    virtual float getContentScaleFactor() const;
    virtual bool isRetinaDisplay() const;

    virtual Size getVisibleSize() const;
    virtual Vec2 getVisibleOrigin() const;
    virtual Rect getVisibleRect() const;
    virtual Rect getSafeAreaRect() const;

    // A zero width or height is ignored.
    virtual void setDesignResolutionSize(float width, float height, ResolutionPolicy resolutionPolicy);
    virtual Size getDesignResolutionSize() const;
    // Design units to window pixels; the result becomes the cameras' default viewport.
    virtual void setViewPortInPoints(float x, float y, float w, float h);
    virtual void setScissorInPoints(float x, float y, float w, float h);
    virtual bool isScissorEnabled();
    virtual Rect getScissorRect() const;
    virtual void setViewName(std::string_view viewname);
    const std::string& getViewName() const { return _viewName; }

    // Touches already down and touches beyond the 15th are skipped.
    virtual void handleTouchesBegin(int num, intptr_t ids[], float xs[], float ys[], int32_t touchType = 0);
    // Ids that are not active are skipped; the force arrays may be null.
    virtual void handleTouchesMove(int num, intptr_t ids[], float xs[], float ys[], float* fs, float* ms);
    virtual void handleTouchesMove(int num, intptr_t ids[], float xs[], float ys[]);
    virtual void handleTouchesEnd(int num, intptr_t ids[], float xs[], float ys[], int32_t touchType = 0);
    virtual void handleTouchesCancel(int num, intptr_t ids[], float xs[], float ys[], int32_t touchType = 0);

    virtual void setIcon(const std::vector<std::string>& filelist);
    virtual void setIcon(const std::string& filename);
    virtual void setDefaultIcon();
    virtual void* getWin32Window() = 0;
    // A platform hook with two opaque arguments; the base view ignores it.
    virtual void setPlatformHook(void* first, void* second);

    // Recomputes the scales and the viewport from the frame and design sizes.
    void updateDesignResolutionSize();
    // The active touches in slot order.
    std::vector<Touch*> getAllTouches() const;
    // Switching off cancels every active touch; while off, begins and moves are ignored.
    void setInteractive(bool interactive);
    bool isInteractive() const { return _interactive; }
    void renderScene(Scene* scene, Renderer* renderer);

    const Rect& getViewPortRect() const { return _viewPortRect; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    ResolutionPolicy getResolutionPolicy() const { return _resolutionPolicy; }
    float getRealSizeZoom() const { return _realSizeZoom; }
    float getScaleSizeZoom() const { return _scaleSizeZoom; }

    static GLContextAttrs getGLContextAttrs();
    static void setGLContextAttrs(const GLContextAttrs& glContextAttrs);

protected:
    // Ends or cancels the given touches and frees their slots.
    void endOrCancelTouches(int32_t eventCode, int num, intptr_t ids[], float xs[], float ys[],
                            int32_t touchType);

    Size _screenSize;
    Size _designResolutionSize;
    Rect _viewPortRect;
    std::string _viewName;
    float _realSizeZoom = 1.0f;
    float _scaleSizeZoom = 1.0f;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    ResolutionPolicy _resolutionPolicy = ResolutionPolicy::UNKNOWN;
    bool _interactive = true;

    static GLContextAttrs _glContextAttrs;
};

} // namespace ax
