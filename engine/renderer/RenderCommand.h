#pragma once

#include "engine/base/Mat4.h"
#include "engine/renderer/backend/Types.h"

#include <cstdint>

namespace ax
{

// The unit of work a node hands to the renderer while the scene is visited.
//
// - Emitters keep their commands as members and call init every frame before addCommand.
// - The renderer borrows a command until the end of render; a command must not be
//   destroyed or re-initialised while it sits in a render queue.
class alignas(16) RenderCommand
{
public:
    enum class Type : int32_t
    {
        UNKNOWN = 0,
        UNUSED = 1,
        CUSTOM = 2,
        GROUP = 3,
        MESH = 4,
        TRIANGLES = 5,
        CALLBACK = 6,
    };

    virtual ~RenderCommand() = default;

    // Sets the global z order; with the render-as-3D flag (8) also the depth in the view of
    // the visiting camera, when there is one. The matrix is not stored here.
    void init(float globalZOrder, const Mat4& modelViewTransform, uint32_t flags);

    float getGlobalOrder() const { return _globalOrder; }
    void setGlobalZOrder(float z) { _globalOrder = z; }
    Type getType() const { return _type; }
    bool isTransparent() const { return _isTransparent; }
    void setTransparent(bool isTransparent) { _isTransparent = isTransparent; }
    bool isSkipBatching() const { return _skipBatching; }
    void setSkipBatching(bool value) { _skipBatching = value; }
    bool is3D() const { return _is3D; }
    void set3D(bool value) { _is3D = value; }
    float getDepth() const { return _depth; }
    void setDepth(float depth) { _depth = depth; }
    bool isWireframe() const { return _isWireframe; }
    void setWireframe(bool value) { _isWireframe = value; }
    const Mat4& getMV() const { return _mv; }
    void setMV(const Mat4& mv) { _mv = mv; }

    backend::PipelineDescriptor& getPipelineDescriptor() { return _pipelineDescriptor; }
    const backend::PipelineDescriptor& getPipelineDescriptor() const { return _pipelineDescriptor; }

    // Back to the state of a fresh command, as the renderer's pools hand it out again.
    void resetForReuse();

protected:
    RenderCommand() = default;
    explicit RenderCommand(Type type) : _type(type) {}

    Type _type = Type::UNKNOWN;
    float _globalOrder = 0.0f;
    bool _isTransparent = true;
    bool _skipBatching = false;
    bool _is3D = false;
    float _depth = 0.0f;
    bool _isWireframe = false;
    Mat4 _mv;
    backend::PipelineDescriptor _pipelineDescriptor;

private:
    friend class Renderer;
    // Set on the group and callback commands a renderer makes for its pools: only those go
    // back to a pool after they ran, never one that an emitter owns.
    bool _pooledByRenderer = false;
};

} // namespace ax
