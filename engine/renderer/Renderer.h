#pragma once

#include "engine/base/Color.h"
#include "engine/base/VertexBatch.h"
#include "engine/renderer/RenderQueue.h"
#include "engine/renderer/backend/Types.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

namespace ax
{

class CallbackCommand;
class CustomCommand;
struct BlendFunc;
class GroupCommand;
class GroupCommandManager;
class Mat4;
class RenderCommand;
class Size;
class TrianglesCommand;

namespace backend
{
class Buffer;
class ProgramState;
class TextureBackend;
class CommandBuffer;
class DepthStencilState;
class RenderPipeline;
class RenderTarget;
struct PixelBufferDescriptor;
} // namespace backend

// Turns the render commands of a frame into sorted, batched backend draw calls.
//
// - Main thread only. Construct, then init once a window and its OpenGL context exist.
// - Each frame: beginFrame, clear, the scene's visit (addCommand), render, endFrame.
// - Commands are borrowed until render returns; pooled group and callback commands belong
//   to the renderer and return to their pool when processed.
// - Triangle commands larger than the batch arrays (65,536 vertices or 98,304 indices) are
//   drawn in pieces across flushes; quad commands of more quads than the shared index array
//   addresses are drawn in runs over the same indices.
class Renderer
{
public:
    static constexpr int VBO_SIZE = 65536;
    static constexpr int INDEX_VBO_SIZE = VBO_SIZE * 6 / 4;
    static constexpr int BATCH_TRIAGCOMMAND_RESERVED_SIZE = 64;
    static constexpr float DEFAULT_CLEAR_GLOBAL_Z = -10000.0f;

    // Pixels; signed so that a viewport may start left of or below the window.
    struct Viewport
    {
        int32_t x = 0;
        int32_t y = 0;
        int32_t w = 0;
        int32_t h = 0;
    };

    struct ScissorRect
    {
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
        int32_t height = 0;
    };

    struct TriangleBatch
    {
        TrianglesCommand* cmd = nullptr;
        uint32_t indicesToDraw = 0;
        uint32_t offset = 0;
    };

    struct TriangleBufferSet
    {
        std::size_t currentPair = 0;
        std::vector<backend::Buffer*> vertexBufferList;
        std::vector<backend::Buffer*> indexBufferList;
    };

    struct StateBlock
    {
        bool depthTest = false;
        bool depthWrite = false;
        backend::CullMode cullMode = backend::CullMode::NONE;
    };

    using ReadPixelsCallback = std::function<void(const backend::PixelBufferDescriptor&)>;

    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    void init();

    void addCommand(RenderCommand* command);
    void addCommand(RenderCommand* command, int renderQueueID);
    void addCallbackCommand(std::function<void()> func, float globalZOrder = 0.0f);
    // One quad (triangles 0-1-2 and 3-2-1 of the four vertices) drawn as a triangles command
    // of it would be, without one: the vertices go through the transform now into the
    // renderer's own store, and the quad joins the run of quads queued right before it in
    // the same queue when texture, state, blend and global z order are the same.
    // - For 2D drawing only (no depth from a camera); the state must be batchable and stay
    //   alive until render returns.
    void addQuad(float globalZOrder, backend::TextureBackend* texture, const BlendFunc& blend,
                 backend::ProgramState* programState, const PosColorTexVertex* vertices,
                 const Mat4& transform);
    // Pooled commands serve one frame: clean (and so render) hands every one of them back,
    // a callback command without its function, so nothing it captured outlives the frame.
    GroupCommand* getNextGroupCommand();
    CallbackCommand* nextCallbackCommand();

    void pushGroup(int renderQueueID);
    void popGroup();
    int createRenderQueue();

    void render();
    void clean();

    void clear(backend::TargetBufferFlags flags, const Color4F& color, float depth, unsigned int stencil,
               float globalOrder);
    const Color4F& getClearColor() const { return _clearColor; }
    backend::TargetBufferFlags getClearFlag() const { return _clearFlag; }
    float getClearDepth() const { return _clearDepth; }
    unsigned int getClearStencil() const { return _clearStencil; }

    void beginFrame();
    void endFrame();
    void beginRenderPass();
    void endRenderPass();

    void setDepthTest(bool value);
    void setDepthWrite(bool value);
    void setStencilTest(bool value);
    bool getDepthTest() const;
    bool getDepthWrite() const;
    bool getStencilTest() const;
    void setDepthCompareFunction(backend::CompareFunction func);
    backend::CompareFunction getDepthCompareFunction() const;

    void setStencilCompareFunction(backend::CompareFunction func, unsigned int ref, unsigned int readMask);
    void setStencilOperation(backend::StencilOperation stencilFailureOp,
                             backend::StencilOperation depthFailureOp,
                             backend::StencilOperation stencilDepthPassOp);
    void setStencilWriteMask(unsigned int mask);
    backend::CompareFunction getStencilCompareFunction() const;
    backend::StencilOperation getStencilFailureOperation() const;
    backend::StencilOperation getStencilPassDepthFailureOperation() const;
    backend::StencilOperation getStencilDepthPassOperation() const;
    unsigned int getStencilReadMask() const;
    unsigned int getStencilWriteMask() const;
    unsigned int getStencilReferenceValue() const { return _stencilReferenceValue; }
    void setDepthStencilDesc(const backend::DepthStencilDescriptor& descriptor);
    const backend::DepthStencilDescriptor& getDepthStencilDesc() const { return _depthStencilDescriptor; }

    void setCullMode(backend::CullMode mode) { _cullMode = mode; }
    backend::CullMode getCullMode() const { return _cullMode; }
    void setWinding(backend::Winding winding) { _winding = winding; }
    backend::Winding getWinding() const { return _winding; }

    void setViewPort(int x, int y, int w, int h);
    const Viewport& getViewport() const { return _viewport; }
    void setScissorTest(bool enabled) { _scissorTest = enabled; }
    bool getScissorTest() const { return _scissorTest; }
    void setScissorRect(float x, float y, float width, float height);
    const ScissorRect& getScissorRect() const { return _scissorRect; }

    void setRenderTarget(backend::RenderTarget* target) { _currentRenderTarget = target; }
    backend::RenderTarget* getRenderTarget() const { return _currentRenderTarget; }
    backend::RenderTarget* getDefaultRenderTarget() const { return _defaultRenderTarget; }
    backend::RenderTarget* getOffscreenRenderTarget();

    bool checkVisibility(const Mat4& transform, const Size& size);
    void readPixels(backend::RenderTarget* target, ReadPixelsCallback callback);

    unsigned int getDrawnBatches() const { return _drawnBatches; }
    unsigned int getDrawnVertices() const { return _drawnVertices; }
    // Bytes of batched vertices sent to the vertex buffer since the stats were cleared: only
    // what differs from what the buffer already holds goes up.
    std::size_t getUploadedVertexBytes() const { return _uploadedVertexBytes; }
    void addDrawnBatches(unsigned int number) { _drawnBatches += number; }
    void addDrawnVertices(unsigned int number) { _drawnVertices += number; }
    void clearDrawStats()
    {
        _drawnBatches = 0;
        _drawnVertices = 0;
        _uploadedVertexBytes = 0;
    }

    GroupCommandManager* getGroupCommandManager() const { return _groupCommandManager; }
    backend::CommandBuffer* getCommandBuffer() const { return _commandBuffer; }
    bool isRendering() const { return _isRendering; }

private:
    struct ClearParams
    {
        backend::TargetBufferFlags flags{};
        Color4F color;
        float depth = 0.0f;
        unsigned int stencil = 0;
    };

    void visitQueue(int renderQueueID);
    void processCommands(const std::vector<RenderCommand*>& commands);
    void queueTriangles(TrianglesCommand* command);
    // Transforms a queued command into the batch arrays at once and merges it into the
    // current batch; flushTriangles then only uploads and draws.
    void appendTriangles(TrianglesCommand* command);
    // A run of addQuad, in pieces where the batch arrays fill up, as its quads one by one.
    void queueQuadRun(TrianglesCommand* run);
    // Adds the indices of a command just written to the batch arrays to the current batch.
    void batchTriangles(TrianglesCommand* command, uint32_t indexCount);
    void flushTriangles();
    // Back to an empty flush: no vertices, no indices, one empty batch.
    void resetFill();
    // Puts count vertices at _verts + at, noting what now differs from the vertex buffer.
    void storeVertices(uint32_t at, const PosColorTexVertex* source, uint32_t count);
    // _verts [at, at + count) no longer matches the vertex buffer.
    void markVerticesChanged(uint32_t at, uint32_t count);
    // Forgets changes not yet sent, and with them the claim on the buffer from the first on.
    void dropChangedVertices();
    // Writes the changed vertices and the filled indices into the triangle buffers, sized
    // once at init.
    void uploadTriangles(uint32_t vertexCount, uint32_t indexCount);
    void drawBatches(std::size_t batchCount);
    void drawOversizedTriangles(TrianglesCommand* command);
    void drawQuadRuns(TrianglesCommand* command, std::size_t quadCount);
    void drawCustomCommand(CustomCommand* command);
    void drawDirect(TrianglesCommand* command, const PosColorTexVertex* verts, uint32_t vertexCount,
                    const uint16_t* indices, uint32_t indexCount);
    void growBatches();
    void runClear(std::size_t paramsIndex);
    void pushStateBlock();
    void popStateBlock();

    backend::RenderPipeline* _renderPipeline = nullptr;
    Viewport _viewport;
    backend::CullMode _cullMode = backend::CullMode::NONE;
    backend::Winding _winding = backend::Winding::COUNTER_CLOCK_WISE;
    std::vector<int> _commandGroupStack;
    std::deque<RenderQueue> _renderGroups;
    std::vector<TrianglesCommand*> _queuedTriangleCommands;
    std::vector<CallbackCommand*> _callbackCommandPool;
    std::vector<GroupCommand*> _groupCommandPool;
    // The renderer owns these; the pools above hold the ones not in use.
    std::vector<CallbackCommand*> _callbackCommandsMade;
    std::vector<GroupCommand*> _groupCommandsMade;
    // The runs of addQuad this frame (pooled, renderer-made), and their transformed vertices.
    std::vector<TrianglesCommand*> _quadRunsMade;
    std::size_t _quadRunsUsed = 0;
    std::vector<PosColorTexVertex> _quadVertices;
    std::size_t _quadVertexCount = 0;
    PosColorTexVertex _verts[VBO_SIZE];
    uint16_t _indices[INDEX_VBO_SIZE];
    backend::Buffer* _vertexBuffer = nullptr;
    backend::Buffer* _indexBuffer = nullptr;
    TriangleBufferSet _triangleBuffers;
    backend::CommandBuffer* _commandBuffer = nullptr;
    backend::DepthStencilState* _depthStencilState = nullptr;
    backend::DepthStencilDescriptor _depthStencilDescriptor;
    int32_t _triBatchesToDrawCapacity = 500;
    TriangleBatch* _triBatchesToDraw = nullptr;
    uint32_t _queuedTotalVertexCount = 0;
    uint32_t _queuedTotalIndexCount = 0;
    uint32_t _filledVertex = 0;
    uint32_t _filledIndex = 0;
    // Batch state of the flush being filled.
    int _batchIndex = 0;
    uint32_t _prevMaterialID = 0;
    bool _firstCommand = true;
    // Most frames are runs of quads, whose indices are the same pattern at every position
    // (4q, 4q+1, 4q+2, 4q+3, 4q+2, 4q+1 for quad q): how many leading entries of _indices
    // and of the index buffer are known to hold it, so that such runs neither refill nor
    // upload indices again. _fillIsQuadPattern: the flush so far is such a run from 0.
    uint32_t _quadPatternIndices = 0;
    uint32_t _quadPatternUploaded = 0;
    bool _fillIsQuadPattern = true;
    // Frames mostly redraw what the last one drew (text, still sprites, the interface), at
    // the same place in the stream: the vertex buffer holds _verts [0, _verticesInBuffer)
    // as it stands, except the ranges in _changedVertices (in order, disjoint), which the
    // next upload sends. Commands landing inside it are compared before they are written.
    uint32_t _verticesInBuffer = 0;
    std::vector<std::pair<uint32_t, uint32_t>> _changedVertices;
    // Where a command inside that range is transformed before it is compared.
    std::vector<PosColorTexVertex> _transformedVertices;
    std::size_t _uploadedVertexBytes = 0;
    unsigned int _drawnBatches = 0;
    unsigned int _drawnVertices = 0;
    bool _isRendering = false;
    GroupCommandManager* _groupCommandManager = nullptr;
    unsigned int _stencilReferenceValue = 0;
    backend::RenderTarget* _defaultRenderTarget = nullptr;
    backend::RenderTarget* _currentRenderTarget = nullptr;
    backend::RenderTarget* _offscreenRenderTarget = nullptr;
    Color4F _clearColor{0.0f, 0.0f, 0.0f, 1.0f};
    backend::TargetBufferFlags _clearFlag{};
    float _clearDepth = 0.0f;
    unsigned int _clearStencil = 0;
    ScissorRect _scissorRect;
    bool _scissorTest = false;
    std::vector<StateBlock> _stateBlockStack;
    // Parameters of the clears queued this frame; a clear's callback captures only an index,
    // so it fits std::function's local storage and queuing a clear does not allocate.
    std::vector<ClearParams> _clearParams;
};

} // namespace ax
