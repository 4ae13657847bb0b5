#pragma once

// An OpenGL context for fuzz targets that reach textures (a label's glyphs, a sprite's image):
// the harness runs without a display, so the context is Mesa's surfaceless one. The engine's
// GL calls go through epoxy, which follows whichever context is current.
#include <epoxy/egl.h>

#include <cstdio>
#include <cstdlib>

namespace vorn::fuzz
{

// Once per process: a desktop OpenGL 3.3 core context, current on the calling thread with no
// surface. Aborts when none can be made, since the target would only measure that failure.
inline void makeGLContextCurrent()
{
    static const bool once = []
    {
        const auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        EGLDisplay display = getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA,
                                                                     EGL_DEFAULT_DISPLAY, nullptr)
                                                : EGL_NO_DISPLAY;
        EGLint major = 0;
        EGLint minor = 0;
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor) ||
            !eglBindAPI(EGL_OPENGL_API))
        {
            std::fprintf(stderr, "fuzz: no surfaceless EGL display (error 0x%x)\n", eglGetError());
            std::abort();
        }
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                     3,
                                     EGL_CONTEXT_MINOR_VERSION,
                                     3,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_NONE};
        EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        {
            std::fprintf(stderr, "fuzz: no OpenGL 3.3 context without a surface (error 0x%x)\n",
                         eglGetError());
            std::abort();
        }
        return true;
    }();
    (void)once;
}

} // namespace vorn::fuzz
