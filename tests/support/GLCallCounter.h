/*
 * Puts wrappers in place of epoxy's function pointers, so that a test can see how often the code
 * under test really reaches OpenGL. The constructor empties the tables and installs the wrappers,
 * and the destructor puts the saved pointers back. In between, code compiled against epoxy runs
 * through the wrappers unchanged; they write to the tables, which count(), stateCalls() and
 * uploads() read. The tables are static and have no lock, so counted calls and reads belong on one
 * thread, with one counter alive at a time.
 */
#pragma once

#include <epoxy/gl.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::test
{

// Counts calls of selected OpenGL entry points while alive by swapping epoxy's dispatch
// pointers for counting wrappers that forward to the real functions. A context must be
// current when it is created.
class GLCallCounter
{
public:
    GLCallCounter();
    ~GLCallCounter();
    // A copy's destructor would put the saved pointers back while the first counter still counts.
    GLCallCounter(const GLCallCounter&) = delete;
    GLCallCounter& operator=(const GLCallCounter&) = delete;

    // An entry point's calls; "glBufferData(GL_UNIFORM_BUFFER)" and the like count the
    // buffer uploads to one target.
    int count(std::string_view name) const
    {
        // Looks up with find, not operator[], so that asking for a name adds no entry to the
        // table.
        auto it = counts().find(std::string(name));
        if (it != counts().end())
            return it->second;
        // The keys of the two tables cannot clash, as those here carry a target in parentheses. A
        // name found in neither gives 0, so a misspelt or unhooked name looks just like one that
        // was never called.
        auto target = targetCounts().find(std::string(name));
        return target == targetCounts().end() ? 0 : target->second;
    }
    // Calls of every counted state-changing entry point (the cached ones).
    int stateCalls() const;
    // Lets a test count one phase alone: draw a first frame, clear, draw again and read only the
    // second frame's calls. The wrappers stay installed.
    void clear()
    {
        counts().clear();
        targetCounts().clear();
        uploads().clear();
    }

    // The region of one glTexSubImage2D call.
    struct Upload
    {
        // The region as passed to the call, in texels of the mip level it wrote. The level and the
        // texture are not kept, so uploads to different textures stand in one list.
        GLint x;
        GLint y;
        GLsizei width;
        GLsizei height;
    };
    // Every glTexSubImage2D call since the last clear, in order.
    static std::vector<Upload>& uploads()
    {
        // Static because the wrappers are free functions with no counter object at hand. The list
        // outlives the counter, and a reference to it stays valid but is emptied by clear() and by
        // the next counter.
        static std::vector<Upload> list;
        return list;
    }

    // Calls per entry point, one entry each.
    static std::map<std::string, int>& counts()
    {
        static std::map<std::string, int> table;
        return table;
    }
    // Buffer uploads per target, beside counts().
    static std::map<std::string, int>& targetCounts()
    {
        static std::map<std::string, int> table;
        return table;
    }
};

// One hook per entry point: the saved dispatch pointer, the real function and the wrapper.
#define VORN_GL_HOOK(name, params, args)                                                                     \
    inline decltype(epoxy_##name) vornSaved_##name = nullptr;                                                \
    inline decltype(epoxy_##name) vornReal_##name = nullptr;                                                 \
    inline void GLAPIENTRY vornCounted_##name params                                                         \
    {                                                                                                        \
        ++GLCallCounter::counts()[#name];                                                                    \
        vornReal_##name args;                                                                                \
    }

// epoxy defines glEnable and the rest as macros for its epoxy_ pointers. The hook macros therefore
// use `name` only beside # or ##, where the preprocessor leaves an argument unexpanded; used
// anywhere else, it would turn into epoxy_glEnable and break the generated names and table keys.
VORN_GL_HOOK(glEnable, (GLenum a), (a))
VORN_GL_HOOK(glDisable, (GLenum a), (a))
VORN_GL_HOOK(glEnableVertexAttribArray, (GLuint a), (a))
VORN_GL_HOOK(glDisableVertexAttribArray, (GLuint a), (a))
VORN_GL_HOOK(glVertexAttribDivisor, (GLuint a, GLuint b), (a, b))
VORN_GL_HOOK(glBindBuffer, (GLenum a, GLuint b), (a, b))
VORN_GL_HOOK(glActiveTexture, (GLenum a), (a))
VORN_GL_HOOK(glBindTexture, (GLenum a, GLuint b), (a, b))
VORN_GL_HOOK(glBindFramebuffer, (GLenum a, GLuint b), (a, b))
VORN_GL_HOOK(glViewport, (GLint a, GLint b, GLsizei c, GLsizei d), (a, b, c, d))
VORN_GL_HOOK(glFrontFace, (GLenum a), (a))
VORN_GL_HOOK(glBlendEquationSeparate, (GLenum a, GLenum b), (a, b))
VORN_GL_HOOK(glBlendFuncSeparate, (GLenum a, GLenum b, GLenum c, GLenum d), (a, b, c, d))
VORN_GL_HOOK(glColorMask, (GLboolean a, GLboolean b, GLboolean c, GLboolean d), (a, b, c, d))
VORN_GL_HOOK(glDepthMask, (GLboolean a), (a))
VORN_GL_HOOK(glDepthFunc, (GLenum a), (a))
VORN_GL_HOOK(glUseProgram, (GLuint a), (a))
VORN_GL_HOOK(glStencilFunc, (GLenum a, GLint b, GLuint c), (a, b, c))
VORN_GL_HOOK(glStencilOp, (GLenum a, GLenum b, GLenum c), (a, b, c))
VORN_GL_HOOK(glStencilMask, (GLuint a), (a))
VORN_GL_HOOK(glStencilFuncSeparate, (GLenum a, GLenum b, GLint c, GLuint d), (a, b, c, d))
VORN_GL_HOOK(glStencilOpSeparate, (GLenum a, GLenum b, GLenum c, GLenum d), (a, b, c, d))
VORN_GL_HOOK(glStencilMaskSeparate, (GLenum a, GLuint b), (a, b))
VORN_GL_HOOK(glBindBufferBase, (GLenum a, GLuint b, GLuint c), (a, b, c))
// Not cached; counted to check how often the backend calls them.
VORN_GL_HOOK(glFramebufferTexture2D, (GLenum a, GLenum b, GLenum c, GLuint d, GLint e), (a, b, c, d, e))
VORN_GL_HOOK(glDrawBuffers, (GLsizei a, const GLenum* b), (a, b))
VORN_GL_HOOK(glGenerateMipmap, (GLenum a), (a))
VORN_GL_HOOK(glTexParameteri, (GLenum a, GLenum b, GLint c), (a, b, c))
VORN_GL_HOOK(glDrawElements, (GLenum a, GLsizei b, GLenum c, const void* d), (a, b, c, d))
VORN_GL_HOOK(glVertexAttribPointer, (GLuint a, GLint b, GLenum c, GLboolean d, GLsizei e, const void* f),
             (a, b, c, d, e, f))
VORN_GL_HOOK(glUniform1i, (GLint a, GLint b), (a, b))
VORN_GL_HOOK(glUniform1iv, (GLint a, GLsizei b, const GLint* c), (a, b, c))
VORN_GL_HOOK(glScissor, (GLint a, GLint b, GLsizei c, GLsizei d), (a, b, c, d))
VORN_GL_HOOK(glCullFace, (GLenum a), (a))
VORN_GL_HOOK(glClear, (GLbitfield a), (a))

#undef VORN_GL_HOOK

// Counted and recorded: which rows each upload wrote.
inline decltype(epoxy_glTexSubImage2D) vornSaved_glTexSubImage2D = nullptr;
inline decltype(epoxy_glTexSubImage2D) vornReal_glTexSubImage2D = nullptr;
// Written out by hand because the hook macro only counts. The name must still follow the
// vornSaved_, vornReal_ and vornCounted_ pattern, since the install and restore macros build it
// from the entry point.
inline void GLAPIENTRY vornCounted_glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y,
                                                   GLsizei width, GLsizei height, GLenum format, GLenum type,
                                                   const void* pixels)
{
    ++GLCallCounter::counts()["glTexSubImage2D"];
    GLCallCounter::uploads().push_back({x, y, width, height});
    vornReal_glTexSubImage2D(target, level, x, y, width, height, format, type, pixels);
}

// Counted under their own name and, in targetCounts(), under "name(target)" for the index,
// vertex and uniform buffer targets, so that a test can tell which buffer an upload went to.
inline std::string vornGLBufferTarget(const char* name, GLenum target)
{
    // Builds the key that count() accepts, such as "glBufferData(GL_UNIFORM_BUFFER)". Targets
    // without a case, such as GL_PIXEL_UNPACK_BUFFER, share the one key "glBufferData(other)".
    switch (target)
    {
    case GL_ARRAY_BUFFER:
        return std::string(name) + "(GL_ARRAY_BUFFER)";
    case GL_ELEMENT_ARRAY_BUFFER:
        return std::string(name) + "(GL_ELEMENT_ARRAY_BUFFER)";
    case GL_UNIFORM_BUFFER:
        return std::string(name) + "(GL_UNIFORM_BUFFER)";
    default:
        return std::string(name) + "(other)";
    }
}
inline decltype(epoxy_glBufferData) vornSaved_glBufferData = nullptr;
inline decltype(epoxy_glBufferData) vornReal_glBufferData = nullptr;
inline void GLAPIENTRY vornCounted_glBufferData(GLenum target, GLsizeiptr size, const void* data,
                                                GLenum usage)
{
    // Adds to both tables, so the plain name holds the sum over its targets: two vertex uploads
    // and one uniform upload give 3 for "glBufferData", 2 for its GL_ARRAY_BUFFER key and 1 for
    // its GL_UNIFORM_BUFFER key.
    ++GLCallCounter::counts()["glBufferData"];
    ++GLCallCounter::targetCounts()[vornGLBufferTarget("glBufferData", target)];
    vornReal_glBufferData(target, size, data, usage);
}
inline decltype(epoxy_glBufferSubData) vornSaved_glBufferSubData = nullptr;
inline decltype(epoxy_glBufferSubData) vornReal_glBufferSubData = nullptr;
inline void GLAPIENTRY vornCounted_glBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size,
                                                   const void* data)
{
    // Offset and size are not recorded, so a partial update counts as much as one of the whole
    // buffer.
    ++GLCallCounter::counts()["glBufferSubData"];
    ++GLCallCounter::targetCounts()[vornGLBufferTarget("glBufferSubData", target)];
    vornReal_glBufferSubData(target, offset, size, data);
}

// The one list that both install and restore walk, which keeps them matched. A new hook takes
// effect only once it is named here; a name here without its three vorn definitions does not
// compile.
#define VORN_GL_HOOK_ALL(X)                                                                                  \
    X(glEnable)                                                                                              \
    X(glDisable)                                                                                             \
    X(glEnableVertexAttribArray)                                                                             \
    X(glDisableVertexAttribArray)                                                                            \
    X(glVertexAttribDivisor)                                                                                 \
    X(glBindBuffer) X(glActiveTexture) X(glBindTexture) X(glBindFramebuffer) X(glViewport) X(glFrontFace)    \
        X(glBlendEquationSeparate) X(glBlendFuncSeparate) X(glColorMask) X(glDepthMask) X(glDepthFunc)       \
            X(glUseProgram) X(glStencilFunc) X(glStencilOp) X(glStencilMask) X(glStencilFuncSeparate)        \
                X(glStencilOpSeparate) X(glStencilMaskSeparate) X(glBindBufferBase)                          \
                    X(glFramebufferTexture2D) X(glDrawBuffers) X(glGenerateMipmap) X(glTexParameteri)        \
                        X(glDrawElements) X(glTexSubImage2D) X(glBufferData) X(glBufferSubData)              \
                            X(glVertexAttribPointer) X(glUniform1i) X(glUniform1iv) X(glScissor)             \
                                X(glCullFace) X(glClear)

// Defined after the hooks because its body names every wrapper. A second counter made while one
// lives would save the wrappers as if they were epoxy's pointers, and the originals would be lost.
inline GLCallCounter::GLCallCounter()
{
    clear();
// The pointer is saved before it is overwritten. Calls are forwarded to the address from
// glfwGetProcAddress, not to the saved pointer: that may still be epoxy's resolver, which on its
// first call writes the resolved address into epoxy's pointer and would so remove the wrapper
// after one counted call. The lookup is what needs the current context.
#define VORN_GL_INSTALL(name)                                                                                \
    vornSaved_##name = epoxy_##name;                                                                         \
    vornReal_##name = reinterpret_cast<decltype(epoxy_##name)>(glfwGetProcAddress(#name));                   \
    epoxy_##name = vornCounted_##name;
    VORN_GL_HOOK_ALL(VORN_GL_INSTALL)
#undef VORN_GL_INSTALL
}

// Leaves the tables as they are, so the static ones can still be read afterwards.
inline GLCallCounter::~GLCallCounter()
{
#define VORN_GL_RESTORE(name) epoxy_##name = vornSaved_##name;
    VORN_GL_HOOK_ALL(VORN_GL_RESTORE)
#undef VORN_GL_RESTORE
}

inline int GLCallCounter::stateCalls() const
{
    // Names are matched as text, so one that has no hook adds 0 without an error. Draws, uploads,
    // clears and the other hooks outside this list do not count: 2 glEnable, 1 glBindBuffer and 5
    // glDrawElements calls give 3.
    static const char* const cached[] = {"glEnable",
                                         "glDisable",
                                         "glEnableVertexAttribArray",
                                         "glDisableVertexAttribArray",
                                         "glVertexAttribDivisor",
                                         "glBindBuffer",
                                         "glActiveTexture",
                                         "glBindTexture",
                                         "glBindFramebuffer",
                                         "glViewport",
                                         "glFrontFace",
                                         "glBlendEquationSeparate",
                                         "glBlendFuncSeparate",
                                         "glColorMask",
                                         "glDepthMask",
                                         "glDepthFunc",
                                         "glUseProgram",
                                         "glStencilFunc",
                                         "glStencilOp",
                                         "glStencilMask",
                                         "glStencilFuncSeparate",
                                         "glStencilOpSeparate",
                                         "glStencilMaskSeparate",
                                         "glBindBufferBase"};
    int total = 0;
    for (const char* name : cached)
        total += count(name);
    return total;
}

} // namespace vorn::test
