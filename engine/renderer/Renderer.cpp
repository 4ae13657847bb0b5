/*
 * Collects render commands into queues and turns them into draw calls on the backend command
 * buffer. Between frames' renders, addCommand, addQuad, addCallbackCommand and clear append to the
 * queue on top of the group stack; render then sorts the queues, walks queue 0 (group commands
 * lead into the others) and empties them all. Triangle commands are copied into shared vertex and
 * index arrays and merged into batches by material, and any command of another kind flushes them
 * first so that drawing order holds. The arrays mirror what the GPU buffers contain, so a flush
 * uploads just the ranges that changed. Call init before rendering: without a command buffer,
 * nothing is drawn.
 */
#include "engine/renderer/Renderer.h"

#include "engine/2d/Camera.h"
#include "engine/base/Director.h"
#include "engine/base/Geometry.h"
#include "engine/base/Log.h"
#include "engine/base/Mat4.h"
#include "engine/base/Vec2.h"
#include "engine/base/Vec3.h"
#include "engine/base/Vec4.h"
#include "engine/renderer/CallbackCommand.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/GroupCommand.h"
#include "engine/renderer/GroupCommandManager.h"
#include "engine/renderer/QuadCommand.h"
#include "engine/renderer/TrianglesCommand.h"
#include "engine/renderer/backend/Buffer.h"
#include "engine/renderer/backend/CommandBuffer.h"
#include "engine/renderer/backend/DepthStencilState.h"
#include "engine/renderer/backend/DriverBase.h"
#include "engine/renderer/backend/RenderPipeline.h"
#include "engine/renderer/backend/RenderTarget.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ax
{

using backend::DepthStencilFlags;
using backend::TargetBufferFlags;

namespace
{
void rendererSetFlag(DepthStencilFlags& flags, DepthStencilFlags bit, bool on)
{
    if (on)
        flags |= bit;
    else
        flags &= ~bit;
}

// Indices 6q … 6q+5 of the quad pattern, for one quad's own four vertices.
constexpr uint16_t rendererQuadIndices[6] = {0, 1, 2, 3, 2, 1};

// Keeps a run's counts far inside 32 bits.
constexpr uint32_t kRendererMaxRunQuads = 1u << 24;
// Vertices compared at a time where a fill lands on what the vertex buffer holds, and the
// gap below which two changed ranges go up in one upload.
constexpr uint32_t kRendererCompareChunk = 256;
constexpr uint32_t kRendererUploadGap = 1024;

// A scissor coordinate in the rectangle's int32: beyond the range it saturates, which clips
// no more than the value asked for (the views pass widths of up to 2^32 - 1).
int32_t rendererScissorInt(float value)
{
    // The clamp is done in double because a float cannot hold INT32_MAX exactly: it rounds up to
    // 2147483648, and casting that to int32 is undefined. A width of 4294967296 becomes
    // 2147483647. NaN would pass through the clamp, so setScissorRect refuses it before calling
    // this.
    return static_cast<int32_t>(std::clamp(static_cast<double>(value), static_cast<double>(INT32_MIN),
                                           static_cast<double>(INT32_MAX)));
}

// A run of addQuad: its quads are in the renderer's vertex store from vertex `first` on,
// already transformed; the command itself carries their material and pipeline.
class RendererQuadRun final : public TrianglesCommand
{
public:
    // Prepares a new or reused run. The triangles are empty and the matrix is the identity because
    // the vertices are found through first() and were transformed by addQuad; a run therefore goes
    // through queueQuadRun, not queueTriangles, which wants arrays.
    void start(float globalZOrder, backend::TextureBackend* texture, const BlendFunc& blend,
               backend::ProgramState* programState, std::size_t first)
    {
        static const Mat4 identity;
        resetForReuse();
        _pipelineDescriptor.programState = programState;
        init(globalZOrder, texture, blend, Triangles{}, identity, 0);
        _first = first;
        _quads = 0;
    }

    // Keeps the counts of the base class in step with the quads: after three calls the run reports
    // 12 vertices and 18 indices. The four vertices themselves are put in the store by addQuad.
    void addOne()
    {
        ++_quads;
        _triangles.vertCount += 4;
        _triangles.indexCount += 6;
    }

    std::size_t first() const { return _first; }
    uint32_t quads() const { return _quads; }

private:
    // An offset, not a pointer: the store is a vector that may move when it grows while runs are
    // already queued.
    std::size_t _first = 0;
    uint32_t _quads = 0;
};
} // namespace

// Queue 0 exists from here on and lies at the bottom of the group stack, so commands can be added
// before init; the backend objects are made there.
Renderer::Renderer()
{
    std::memset(static_cast<void*>(_verts), 0, sizeof(_verts));
    _groupCommandManager = new GroupCommandManager(this);
    _commandGroupStack.push_back(0);
    _renderGroups.emplace_back();
    _queuedTriangleCommands.reserve(BATCH_TRIAGCOMMAND_RESERVED_SIZE);
    _changedVertices.reserve(static_cast<std::size_t>(VBO_SIZE / kRendererCompareChunk) + 1);
    _triBatchesToDraw = static_cast<TriangleBatch*>(
        std::malloc(sizeof(TriangleBatch) * static_cast<std::size_t>(_triBatchesToDrawCapacity)));
    // Has to be checked before resetFill, which writes the first batch entry.
    if (!_triBatchesToDraw)
        throw std::bad_alloc();
    resetFill();
    _depthStencilDescriptor.depthCompareFunction = backend::CompareFunction::LESS;
    _depthStencilDescriptor.flags = DepthStencilFlags::ALL;
}

// The queues and pools hold plain pointers to commands, so emptying them frees nothing. Deletion
// goes through the three lists of commands made, where each pooled command appears once; commands
// that belong to nodes are left alone.
Renderer::~Renderer()
{
    _renderGroups.clear();
    // Every pooled command made, also those still queued by a frame that was never rendered.
    for (CallbackCommand* command : _callbackCommandsMade)
        delete command;
    for (GroupCommand* command : _groupCommandsMade)
        delete command;
    for (TrianglesCommand* command : _quadRunsMade)
        delete command;
    // The pools name commands that were deleted just above, so they are emptied, never deleted
    // from.
    _callbackCommandPool.clear();
    _groupCommandPool.clear();
    // Group commands still held by nodes keep the manager; they must not reach this renderer.
    _groupCommandManager->detachRenderer();
    _groupCommandManager->release();
    std::free(_triBatchesToDraw);
    if (_depthStencilState)
        _depthStencilState->release();
    if (_commandBuffer)
        _commandBuffer->release();
    if (_renderPipeline)
        _renderPipeline->release();
    if (_defaultRenderTarget)
        _defaultRenderTarget->release();
    if (_offscreenRenderTarget)
        _offscreenRenderTarget->release();
    // _vertexBuffer and _indexBuffer are aliases of entries in these lists, and
    // _currentRenderTarget is not a reference of its own either; releasing any of them too would
    // release an object twice.
    for (backend::Buffer* buffer : _triangleBuffers.vertexBufferList)
        if (buffer)
            buffer->release();
    for (backend::Buffer* buffer : _triangleBuffers.indexBufferList)
        if (buffer)
            buffer->release();
}

// Makes the backend objects, once. The command buffer serves as the mark that this has been done.
void Renderer::init()
{
    // A second view must not leak the first set of backend objects.
    if (_commandBuffer)
        return;
    auto* driver = backend::DriverBase::getInstance();
    _triangleBuffers.vertexBufferList.push_back(driver->newBuffer(
        sizeof(PosColorTexVertex) * VBO_SIZE, backend::BufferType::VERTEX, backend::BufferUsage::DYNAMIC));
    _triangleBuffers.indexBufferList.push_back(driver->newBuffer(
        sizeof(uint16_t) * INDEX_VBO_SIZE, backend::BufferType::INDEX, backend::BufferUsage::DYNAMIC));
    _triangleBuffers.currentPair = 0;
    _vertexBuffer = _triangleBuffers.vertexBufferList[0];
    _indexBuffer = _triangleBuffers.indexBufferList[0];
    // Their storage is sized once, for the largest batch; every flush writes into it, so the
    // driver never reallocates while frames stream through.
    if (_vertexBuffer)
        _vertexBuffer->updateData(nullptr, sizeof(PosColorTexVertex) * VBO_SIZE);
    // The storage has a size now but no contents that match _verts, so the first flush has to send
    // all its vertices.
    _verticesInBuffer = 0;
    _changedVertices.clear();
    if (_indexBuffer)
        _indexBuffer->updateData(nullptr, sizeof(uint16_t) * INDEX_VBO_SIZE);

    _commandBuffer = driver->newCommandBuffer();
    _depthStencilDescriptor.flags = DepthStencilFlags::ALL;
    _defaultRenderTarget = driver->newDefaultRenderTarget();
    // Drawing goes to the window until something, such as a render texture's begin command, makes
    // another target current.
    _currentRenderTarget = _defaultRenderTarget;
    _renderPipeline = driver->newRenderPipeline();
    if (_commandBuffer)
        _commandBuffer->setRenderPipeline(_renderPipeline);
    _depthStencilState = driver->newDepthStencilState();
    if (_commandBuffer)
        _commandBuffer->setDepthStencilState(_depthStencilState);
}

// Queues into the group opened by the latest pushGroup, or into the main queue when none is open.
void Renderer::addCommand(RenderCommand* command)
{
    addCommand(command, _commandGroupStack.empty() ? 0 : _commandGroupStack.back());
}

// Stores the pointer only: the command must stay alive until the queue is emptied by clean. A null
// command is ignored, and an unknown queue is logged and the command dropped.
void Renderer::addCommand(RenderCommand* command, int renderQueueID)
{
    if (!command)
        return;
    if (renderQueueID < 0 || static_cast<std::size_t>(renderQueueID) >= _renderGroups.size())
    {
        AXLOGE("{}Renderer: addCommand to render queue {}, which does not exist ({} queues)\n", renderQueueID,
               _renderGroups.size());
        return;
    }
    _renderGroups[static_cast<std::size_t>(renderQueueID)].push_back(command);
}

// The function runs when render reaches the command, not now, so whatever it captures must live
// until then. The command comes from the pool and is taken back by clean.
void Renderer::addCallbackCommand(std::function<void()> func, float globalZOrder)
{
    CallbackCommand* command = nextCallbackCommand();
    command->init(globalZOrder);
    command->func = std::move(func);
    addCommand(command);
}

// Queues one textured quad without a command object of the caller's. Consecutive quads of equal
// order, texture, blend and program state share one run, so a long row of them costs a single
// entry in the queue.
void Renderer::addQuad(float globalZOrder, backend::TextureBackend* texture, const BlendFunc& blend,
                       backend::ProgramState* programState, const PosColorTexVertex* vertices,
                       const Mat4& transform)
{
    const int renderQueueID = _commandGroupStack.empty() ? 0 : _commandGroupStack.back();
    if (renderQueueID < 0 || static_cast<std::size_t>(renderQueueID) >= _renderGroups.size())
    {
        AXLOGE("{}Renderer: addQuad to render queue {}, which does not exist ({} queues)\n", renderQueueID,
               _renderGroups.size());
        return;
    }
    // The group RenderQueue::push_back gives a 2D command of this order.
    RenderQueue& queue = _renderGroups[static_cast<std::size_t>(renderQueueID)];
    // A NaN order fails both comparisons and lands in the zero group.
    std::vector<RenderCommand*>& list = queue.getSubQueue(globalZOrder < 0.0f   ? RenderQueue::NEGATIVE_Z
                                                          : globalZOrder > 0.0f ? RenderQueue::POSITIVE_Z
                                                                                : RenderQueue::ZERO_Z);
    RendererQuadRun* run = nullptr;
    if (!list.empty() && list.back()->_pooledByRenderer &&
        list.back()->getType() == RenderCommand::Type::TRIANGLES)
    {
        // Only the newest run ends where the store does.
        auto* last = static_cast<RendererQuadRun*>(list.back());
        // A run's quads must lie side by side in the store. With 40 vertices stored, a run that
        // starts at 24 and has 16 ends at 40 and can grow; one that starts at 0 and has 24 has
        // been followed by another run and cannot. The other conditions keep one draw state and
        // one order for the whole run.
        if (last->first() + last->getVertexCount() == _quadVertexCount &&
            last->getGlobalOrder() == globalZOrder && last->getTextureBackend() == texture &&
            last->getBlendType() == blend && last->getPipelineDescriptor().programState == programState &&
            last->quads() < kRendererMaxRunQuads)
            run = last;
    }
    if (!run)
    {
        // Runs below _quadRunsUsed are taken this frame and those above it are free; a new one is
        // made only when all are taken. They stay in the list from frame to frame.
        if (_quadRunsUsed == _quadRunsMade.size())
        {
            auto* made = new RendererQuadRun();
            made->_pooledByRenderer = true;
            _quadRunsMade.push_back(made);
        }
        run = static_cast<RendererQuadRun*>(_quadRunsMade[_quadRunsUsed++]);
        // Starts at the present end of the store, which is where the quad below is written.
        run->start(globalZOrder, texture, blend, programState, _quadVertexCount);
        list.push_back(run);
    }
    // Grown by steps (the vector doubles its capacity underneath): only what frames used
    // is ever written, so untouched capacity costs no resident memory.
    if (_quadVertexCount + 4 > _quadVertices.size())
        _quadVertices.resize(_quadVertices.size() + 4096);
    // The vertices are copied and transformed here and now, so the caller may change or free them,
    // and move the node, as soon as this returns.
    transformVertices(_quadVertices.data() + _quadVertexCount, vertices, 4, transform);
    _quadVertexCount += 4;
    run->addOne();
}

// Hands out a group command that the renderer owns: callers must not delete it, and it goes back
// to the pool at the next clean. A reused one has its wireframe flag turned off so that nothing
// carries over from its last user.
GroupCommand* Renderer::getNextGroupCommand()
{
    if (_groupCommandPool.empty())
    {
        GroupCommand* made = _groupCommandsMade.emplace_back(new GroupCommand(_groupCommandManager));
        made->_pooledByRenderer = true;
        return made;
    }
    GroupCommand* command = _groupCommandPool.back();
    _groupCommandPool.pop_back();
    command->resetForReuse();
    command->setWireframe(false);
    return command;
}

// The same scheme as for group commands. The function of a reused command is already empty, since
// clean drops it.
CallbackCommand* Renderer::nextCallbackCommand()
{
    if (_callbackCommandPool.empty())
    {
        CallbackCommand* made = _callbackCommandsMade.emplace_back(new CallbackCommand());
        made->_pooledByRenderer = true;
        return made;
    }
    CallbackCommand* command = _callbackCommandPool.back();
    _callbackCommandPool.pop_back();
    command->resetForReuse();
    return command;
}

// Commands added from here on go to this queue until popGroup. The ID is not checked here but when
// a command is added.
void Renderer::pushGroup(int renderQueueID)
{
    _commandGroupStack.push_back(renderQueueID);
}

void Renderer::popGroup()
{
    // The main queue stays at the bottom, whatever unbalanced callers do.
    if (_commandGroupStack.size() > 1)
        _commandGroupStack.pop_back();
    else
        AXLOGW("{}Renderer: popGroup without a matching pushGroup\n");
}

// The ID returned is the queue's index. Queues are emptied every frame but not removed, so an ID
// can be kept and used again.
int Renderer::createRenderQueue()
{
    _renderGroups.emplace_back();
    return static_cast<int>(_renderGroups.size()) - 1;
}

// Draws everything queued and leaves the queues empty. All queues are sorted before the walk
// starts; what a callback adds during the walk is drawn in the order it was added.
void Renderer::render()
{
    _isRendering = true;
    for (auto& queue : _renderGroups)
        queue.sort();
    visitQueue(0);
    clean();
    // The queued clear callbacks look their values up by index, so the list may be emptied only
    // after the queues have been walked.
    _clearParams.clear();
    _isRendering = false;
}

// Forgets everything queued and takes all pooled commands back. Pointers to pooled commands and
// offsets into the quad store mean nothing after this. The memory of the store stays for the next
// frame.
void Renderer::clean()
{
    for (auto& queue : _renderGroups)
        queue.clear();
    _queuedTriangleCommands.clear();
    _quadRunsUsed = 0;
    _quadVertexCount = 0;
    resetFill();
    // Rebuilt from the owned lists rather than refilled as commands run: a queue that no
    // group reaches is never walked, and one that two groups reach is walked twice.
    _callbackCommandPool.assign(_callbackCommandsMade.begin(), _callbackCommandsMade.end());
    // Destroys what the functions captured now; otherwise objects held by a capture would live
    // until the command happens to be reused.
    for (CallbackCommand* command : _callbackCommandPool)
        command->func = nullptr;
    _groupCommandPool.assign(_groupCommandsMade.begin(), _groupCommandsMade.end());
}

// Saves depth test, depth write and cull mode. Stencil, compare function, viewport and scissor are
// not part of the block, so a change to those outlives popStateBlock.
void Renderer::pushStateBlock()
{
    StateBlock block;
    block.depthTest = getDepthTest();
    block.depthWrite = getDepthWrite();
    block.cullMode = _cullMode;
    _stateBlockStack.push_back(block);
}

void Renderer::popStateBlock()
{
    if (_stateBlockStack.empty())
        return;
    const StateBlock block = _stateBlockStack.back();
    _stateBlockStack.pop_back();
    setDepthTest(block.depthTest);
    setDepthWrite(block.depthWrite);
    _cullMode = block.cullMode;
}

// Draws one queue in the order negative, opaque 3D, transparent 3D, zero, positive. Group commands
// come back here through processCommands, so queues nest; a queue must not contain a group that
// leads back to itself, as the recursion would not end.
void Renderer::visitQueue(int renderQueueID)
{
    if (renderQueueID < 0 || static_cast<std::size_t>(renderQueueID) >= _renderGroups.size())
    {
        AXLOGE("{}Renderer: group command names render queue {}, which does not exist\n", renderQueueID);
        return;
    }
    // A deque keeps this queue where it is if a callback makes new queues meanwhile.
    RenderQueue& queue = _renderGroups[static_cast<std::size_t>(renderQueueID)];

    // The outer block gives the caller its depth and cull state back when this queue is done,
    // which matters for a group drawn in the middle of another queue.
    pushStateBlock();
    setDepthTest(false);
    setDepthWrite(false);
    _cullMode = backend::CullMode::NONE;
    processCommands(queue.getSubQueue(RenderQueue::NEGATIVE_Z));

    // The inner block covers the two 3D groups alone: the pop after them brings back the
    // depth-free, unculled state for the zero and positive groups.
    pushStateBlock();
    setDepthTest(true);
    setDepthWrite(true);
    _cullMode = backend::CullMode::BACK;
    processCommands(queue.getSubQueue(RenderQueue::OPAQUE_3D));

    // Transparent objects are still tested against the opaque depth but do not write their own, so
    // one cannot hide another that is drawn after it.
    setDepthWrite(false);
    processCommands(queue.getSubQueue(RenderQueue::TRANSPARENT_3D));

    popStateBlock();
    processCommands(queue.getSubQueue(RenderQueue::ZERO_Z));
    processCommands(queue.getSubQueue(RenderQueue::POSITIVE_Z));

    popStateBlock();
}

// Walks one sorted group. Triangles only gather here; every other kind that draws or runs code
// flushes them first, because it may draw over them or change the target, viewport or clipping
// they were queued under.
void Renderer::processCommands(const std::vector<RenderCommand*>& commands)
{
    // By index: a callback may add commands to the list being walked.
    constexpr std::size_t kPrefetchAhead = 6;
    for (std::size_t i = 0; i < commands.size(); ++i)
    {
        RenderCommand* command = commands[i];
        // Commands live in their nodes, spread over the heap: fetch a few ahead.
        if (i + kPrefetchAhead < commands.size())
        {
            const char* ahead = reinterpret_cast<const char*>(commands[i + kPrefetchAhead]);
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
            __builtin_prefetch(ahead + 128);
            __builtin_prefetch(ahead + 192);
        }
        switch (command->getType())
        {
        case RenderCommand::Type::TRIANGLES:
            // Pooled triangle commands are quad runs made by addQuad; their vertices are in the
            // renderer's store and need no transform.
            if (command->_pooledByRenderer)
                queueQuadRun(static_cast<TrianglesCommand*>(command));
            else
                queueTriangles(static_cast<TrianglesCommand*>(command));
            break;
        case RenderCommand::Type::GROUP:
        {
            flushTriangles();
            auto* group = static_cast<GroupCommand*>(command);
            visitQueue(group->getRenderQueueID());
            break;
        }
        case RenderCommand::Type::CUSTOM:
        case RenderCommand::Type::MESH:
            flushTriangles();
            drawCustomCommand(static_cast<CustomCommand*>(command));
            break;
        case RenderCommand::Type::CALLBACK:
        {
            flushTriangles();
            auto* callback = static_cast<CallbackCommand*>(command);
            callback->execute();
            break;
        }
        default:
            break;
        }
    }
    // The caller may change depth and cull state right after this group, so nothing may stay
    // gathered past its end.
    flushTriangles();
}

// Checks a command, makes room for it and appends it to the batch arrays. A command is never split
// here: one that does not fit behind the others starts a new fill, and one that does not fit at
// all is drawn in pieces.
void Renderer::queueTriangles(TrianglesCommand* command)
{
    const uint32_t vertexCount = command->getVertexCount();
    const uint32_t indexCount = command->getIndexCount();
    if ((vertexCount && !command->getVertices()) || (indexCount && !command->getIndices()))
    {
        AXLOGE("{}Renderer: triangles command with {} vertices and {} indices has no arrays; skipped\n",
               vertexCount, indexCount);
        return;
    }
    if (vertexCount > static_cast<uint32_t>(VBO_SIZE) || indexCount > static_cast<uint32_t>(INDEX_VBO_SIZE) ||
        command->getQuadCount() > static_cast<std::size_t>(QuadCommand::MAX_QUADS))
    {
        // Too large for the batch arrays in one piece: draw it alone, piece by piece, in place.
        flushTriangles();
        _queuedTotalVertexCount = 0;
        _queuedTotalIndexCount = 0;
        drawOversizedTriangles(command);
        return;
    }
    // Added in 64 bits so that the sum cannot wrap. flushTriangles does not touch these totals, so
    // they run on when a group or callback causes a flush; they are at least as large as the
    // present fill, and the arrays cannot overflow.
    if (static_cast<uint64_t>(_queuedTotalVertexCount) + vertexCount > static_cast<uint64_t>(VBO_SIZE) ||
        static_cast<uint64_t>(_queuedTotalIndexCount) + indexCount > static_cast<uint64_t>(INDEX_VBO_SIZE))
    {
        flushTriangles();
        _queuedTotalVertexCount = 0;
        _queuedTotalIndexCount = 0;
    }
    // The arrays already hold the data after appendTriangles; this list serves to tell
    // flushTriangles that there is something to draw.
    _queuedTriangleCommands.push_back(command);
    _queuedTotalVertexCount += vertexCount;
    _queuedTotalIndexCount += indexCount;
    appendTriangles(command);
}

namespace
{
// True when the command's indices are the quad pattern over its own vertices: the shared
// array of quad commands (generated, never edited), or a single quad spelled out.
bool rendererIsQuadRun(const TrianglesCommand* command)
{
    const uint32_t vertexCount = command->getVertexCount();
    const uint32_t indexCount = command->getIndexCount();
    // Four vertices and six indices per quad: 12 vertices need exactly 18 indices. An empty
    // command is not a quad run.
    if (vertexCount % 4 != 0 || indexCount != vertexCount / 4 * 6 || indexCount == 0)
        return false;
    const uint16_t* indices = command->getIndices();
    if (indices == QuadCommand::getSharedIndices() &&
        indexCount <= static_cast<uint32_t>(QuadCommand::getSharedIndexCount()))
        return true;
    return indexCount == 6 && std::memcmp(indices, rendererQuadIndices, sizeof(rendererQuadIndices)) == 0;
}
} // namespace

// Copies a command's transformed vertices and shifted indices behind what is already filled. The
// caller has made sure that both fit.
void Renderer::appendTriangles(TrianglesCommand* cmd)
{
    const uint32_t vertexCount = cmd->getVertexCount();
    const uint32_t indexCount = cmd->getIndexCount();
    // Where the vertex buffer already holds data, the result goes to a scratch array first so that
    // storeVertices can compare it with the old; written straight into _verts, it would destroy
    // what it must be compared with. Beyond that point there is nothing to compare and it is
    // written in place.
    if (_filledVertex < _verticesInBuffer)
    {
        if (_transformedVertices.size() < vertexCount)
            _transformedVertices.resize(vertexCount);
        transformVertices(_transformedVertices.data(), cmd->getVertices(), vertexCount, cmd->getMV());
        storeVertices(_filledVertex, _transformedVertices.data(), vertexCount);
    }
    else
    {
        transformVertices(_verts + _filledVertex, cmd->getVertices(), vertexCount, cmd->getMV());
        markVerticesChanged(_filledVertex, vertexCount);
    }

    // A quad run that continues a quad run from vertex 0 lands on the pattern itself.
    const bool onPattern = _fillIsQuadPattern && rendererIsQuadRun(cmd);
    const uint32_t end = _filledIndex + indexCount;
    // _quadPatternIndices counts the leading entries of _indices that hold the quad pattern. After
    // three quads the fill stands at vertex 12 and index 18, and a fourth needs 12, 13, 14, 15,
    // 14, 13; if the count is 24 or more, these are already there.
    if (onPattern && _quadPatternIndices >= end)
    {
        // Already there from an earlier flush.
    }
    else
    {
        // The command's indices count from its own first vertex; adding _filledVertex makes them
        // point at its place in the shared array.
        transformIndices(_indices + _filledIndex, cmd->getIndices(), indexCount,
                         static_cast<uint16_t>(_filledVertex));
        if (onPattern && _quadPatternIndices >= _filledIndex)
            _quadPatternIndices = end;
        else if (!onPattern)
            _quadPatternIndices = std::min(_quadPatternIndices, _filledIndex);
    }
    // Once a command breaks the pattern this stays false until the next resetFill, because later
    // quads no longer sit at matching vertex and index positions.
    _fillIsQuadPattern = onPattern;
    _filledVertex += vertexCount;
    _filledIndex = end;
    batchTriangles(cmd, indexCount);
}

// Appends a run of quads, split over several fills when it does not fit in one. The result is the
// same as queueing its quads one at a time, without a transform or a material check for each.
void Renderer::queueQuadRun(TrianglesCommand* command)
{
    auto* run = static_cast<RendererQuadRun*>(command);
    // A render called from inside this one has emptied the store.
    if (run->first() + run->getVertexCount() > _quadVertexCount)
        return;
    const PosColorTexVertex* source = _quadVertices.data() + run->first();
    uint32_t left = run->quads();
    while (left > 0)
    {
        // As many quads as would have fitted one by one before the arrays are flushed.
        const uint32_t vertexRoom = _queuedTotalVertexCount < static_cast<uint32_t>(VBO_SIZE)
                                        ? static_cast<uint32_t>(VBO_SIZE) - _queuedTotalVertexCount
                                        : 0;
        const uint32_t indexRoom = _queuedTotalIndexCount < static_cast<uint32_t>(INDEX_VBO_SIZE)
                                       ? static_cast<uint32_t>(INDEX_VBO_SIZE) - _queuedTotalIndexCount
                                       : 0;
        // Whole quads only: with room for 10 vertices and 100 indices, min(10 / 4, 100 / 6) gives
        // 2 quads.
        const uint32_t room = std::min(vertexRoom / 4, indexRoom / 6);
        if (room == 0)
        {
            // The totals are zeroed along with the flush; if they were not, the room would stay
            // zero and the loop would never end.
            flushTriangles();
            _queuedTotalVertexCount = 0;
            _queuedTotalIndexCount = 0;
            continue;
        }
        const uint32_t count = std::min(room, left);
        const uint32_t vertexCount = count * 4;
        const uint32_t indexCount = count * 6;
        _queuedTriangleCommands.push_back(run);
        _queuedTotalVertexCount += vertexCount;
        _queuedTotalIndexCount += indexCount;

        storeVertices(_filledVertex, source, vertexCount);
        const uint32_t end = _filledIndex + indexCount;
        // The indices are written unless the fill is all quads so far and the pattern already
        // reaches far enough, the same rule as in appendTriangles.
        if (!(_fillIsQuadPattern && _quadPatternIndices >= end))
        {
            uint16_t* out = _indices + _filledIndex;
            for (uint32_t q = 0; q < count; ++q)
            {
                // The quad's first vertex in the shared array: with 8 vertices filled, the quad q
                // = 1 starts at 12 and gets 12, 13, 14, 15, 14, 13.
                const auto base = static_cast<uint16_t>(_filledVertex + q * 4);
                for (int k = 0; k < 6; ++k)
                    out[q * 6 + k] = static_cast<uint16_t>(base + rendererQuadIndices[k]);
            }
            // The known pattern grows when this fill continues it from index 0; when the fill is
            // mixed, it is cut back to where these indices overwrote it.
            if (_fillIsQuadPattern && _quadPatternIndices >= _filledIndex)
                _quadPatternIndices = end;
            else if (!_fillIsQuadPattern)
                _quadPatternIndices = std::min(_quadPatternIndices, _filledIndex);
        }
        _filledVertex += vertexCount;
        _filledIndex = end;
        batchTriangles(run, indexCount);
        source += vertexCount;
        left -= count;
    }
}

// Adds freshly appended indices to the current batch when the material is that of the command
// before, else opens a new batch. Only neighbours are merged, so the drawing order never changes.
void Renderer::batchTriangles(TrianglesCommand* cmd, uint32_t indexCount)
{
    uint32_t currentMaterialID = cmd->getMaterialID();
    const bool batchable = !cmd->isSkipBatching();
    if (batchable && (_prevMaterialID == currentMaterialID || _firstCommand))
    {
        _triBatchesToDraw[_batchIndex].indicesToDraw += indexCount;
        // The last command of a batch stands for the whole batch: drawBatches takes the pipeline
        // descriptor from it, which is why equal material IDs must mean equal draw state.
        _triBatchesToDraw[_batchIndex].cmd = cmd;
    }
    else
    {
        if (!_firstCommand)
        {
            ++_batchIndex;
            // Offsets count indices, not bytes. A batch at offset 12 with 18 indices is followed
            // by one at offset 30.
            _triBatchesToDraw[_batchIndex].offset =
                _triBatchesToDraw[_batchIndex - 1].offset + _triBatchesToDraw[_batchIndex - 1].indicesToDraw;
        }
        _triBatchesToDraw[_batchIndex].cmd = cmd;
        _triBatchesToDraw[_batchIndex].indicesToDraw = indexCount;
        if (!batchable)
            currentMaterialID = 0;
    }
    // Grown ahead of need, so that the next command can step to the following entry without a
    // check.
    if (_batchIndex + 1 >= _triBatchesToDrawCapacity)
        growBatches();
    _prevMaterialID = currentMaterialID;
    _firstCommand = false;
}

// The product is cut to a whole number, so the capacity must be at least 3 to grow at all: 3
// becomes 4, while 2 would stay 2. The new entries are not initialised; batchTriangles sets
// offset, command and count of an entry when it opens it.
void Renderer::growBatches()
{
    const auto newCapacity = static_cast<int32_t>(static_cast<double>(_triBatchesToDrawCapacity) * 1.4);
    void* grown =
        std::realloc(_triBatchesToDraw, sizeof(TriangleBatch) * static_cast<std::size_t>(newCapacity));
    // The old array is still owned by _triBatchesToDraw when this throws, since the member is not
    // replaced before the check.
    if (!grown)
        throw std::bad_alloc();
    _triBatchesToDraw = static_cast<TriangleBatch*>(grown);
    _triBatchesToDrawCapacity = newCapacity;
}

// Uploads and draws what has gathered, then starts a new fill at vertex 0. Calling it with nothing
// gathered costs nothing, so callers need not check.
void Renderer::flushTriangles()
{
    if (_queuedTriangleCommands.empty())
        return;
    // The queued commands are already in the batch arrays (appendTriangles).
    uploadTriangles(_filledVertex, _filledIndex);
    // _batchIndex is the index of the last batch in use, hence the one added for the count.
    drawBatches(static_cast<std::size_t>(_batchIndex) + 1);
    _queuedTriangleCommands.clear();
    resetFill();
}

// Copies already transformed vertices into _verts and marks what has to be uploaded. It rests on
// one rule: below _verticesInBuffer, _verts equals the vertex buffer except in the ranges listed
// in _changedVertices.
void Renderer::storeVertices(uint32_t at, const PosColorTexVertex* source, uint32_t count)
{
    PosColorTexVertex* target = _verts + at;
    uint32_t done = 0;
    // Inside what the buffer holds, a chunk that reads the same stays as it is.
    while (done < count && at + done < _verticesInBuffer)
    {
        // A chunk ends at the limit of what the buffer holds. For 600 vertices stored at 0 with
        // 500 in the buffer, the loop compares 256 and then 244, and the last 100 are copied
        // without comparing.
        const uint32_t chunk = std::min({kRendererCompareChunk, count - done, _verticesInBuffer - (at + done)});
        const std::size_t bytes = sizeof(PosColorTexVertex) * chunk;
        // Compared byte by byte: values that are equal but stored differently, such as 0 and -0,
        // count as changed, which costs an upload but never leaves old data in the buffer.
        if (std::memcmp(static_cast<const void*>(target + done), source + done, bytes) != 0)
        {
            std::memcpy(static_cast<void*>(target + done), source + done, bytes);
            markVerticesChanged(at + done, chunk);
        }
        done += chunk;
    }
    if (done < count)
    {
        std::memcpy(static_cast<void*>(target + done), source + done, sizeof(PosColorTexVertex) * (count - done));
        markVerticesChanged(at + done, count - done);
    }
}

// Records a range to upload. After the range 0 to 256, one that starts at 1000 is joined to it, as
// 1000 is within 256 + 1024; one that starts at 1500 stands alone. The unchanged vertices between
// joined ranges are sent again with the values the buffer already has.
void Renderer::markVerticesChanged(uint32_t at, uint32_t count)
{
    if (count == 0)
        return;
    const uint32_t end = at + count;
    // Fills only move forward; ranges a few chunks apart go up as one.
    if (!_changedVertices.empty() && at <= _changedVertices.back().second + kRendererUploadGap)
        _changedVertices.back().second = std::max(_changedVertices.back().second, end);
    else
        _changedVertices.emplace_back(at, end);
}

// Needed whenever a fill is given up before its upload: _verts then differs from the buffer, and a
// later comparison would wrongly find the vertices already there.
void Renderer::dropChangedVertices()
{
    // Written and never sent: the buffer is known to match only below the first such range.
    if (!_changedVertices.empty())
    {
        // The ranges are recorded in rising order, so the first one starts lowest.
        _verticesInBuffer = std::min(_verticesInBuffer, _changedVertices.front().first);
        _changedVertices.clear();
    }
}

// Starts an empty fill. The contents of _verts and _indices and the length of the known quad
// pattern are kept on purpose: the next fill is compared with them, and a frame that repeats the
// last one uploads almost nothing.
void Renderer::resetFill()
{
    dropChangedVertices();
    _triBatchesToDraw[0] = TriangleBatch{};
    _batchIndex = 0;
    _prevMaterialID = 0;
    _firstCommand = true;
    _filledVertex = 0;
    _filledIndex = 0;
    // An empty fill begins at vertex 0 and index 0, where the quad pattern begins too.
    _fillIsQuadPattern = true;
}

// Brings the GPU buffers up to date for a draw of this many vertices and indices. It must run
// before drawBatches and before resetFill, which would discard the recorded ranges.
void Renderer::uploadTriangles(uint32_t vertexCount, uint32_t indexCount)
{
    if (_vertexBuffer)
    {
        for (const auto& [first, end] : _changedVertices)
        {
            const std::size_t bytes = sizeof(_verts[0]) * (end - first);
            _vertexBuffer->updateSubData(_verts + first, sizeof(_verts[0]) * first, bytes);
            _uploadedVertexBytes += bytes;
        }
        _changedVertices.clear();
        // A fill shorter than an earlier one leaves the rest of the buffer as it was, so the known
        // length does not shrink.
        _verticesInBuffer = std::max(_verticesInBuffer, vertexCount);
    }
    if (!_indexBuffer || !indexCount)
        return;
    // _indices [0, indexCount) is what the draws need; the buffer may hold it already.
    if (_quadPatternIndices >= indexCount && _quadPatternUploaded >= indexCount)
        return;
    _indexBuffer->updateSubData(_indices, 0, sizeof(_indices[0]) * indexCount);
    // After a mixed fill, the buffer holds the pattern just as far as _indices does: 120 pattern
    // indices followed by 30 others leave 120. After a pure one, the longer of the old and the new
    // length stands.
    _quadPatternUploaded =
        _quadPatternIndices >= indexCount ? std::max(_quadPatternUploaded, indexCount) : _quadPatternIndices;
}

// Draws the first batchCount batches in one render pass, from buffers that have already been
// uploaded.
void Renderer::drawBatches(std::size_t batchCount)
{
    if (!_commandBuffer)
        return;
    beginRenderPass();
    _commandBuffer->setVertexBuffer(_vertexBuffer);
    _commandBuffer->setIndexBuffer(_indexBuffer);
    for (std::size_t i = 0; i < batchCount; ++i)
    {
        const TriangleBatch& batch = _triBatchesToDraw[i];
        auto& descriptor = batch.cmd->getPipelineDescriptor();
        _commandBuffer->updatePipelineState(_currentRenderTarget, descriptor);
        _commandBuffer->setProgramState(descriptor.programState);
        // The backend takes the start as a byte offset: a batch at index 30 starts at byte 60.
        _commandBuffer->drawElements(backend::PrimitiveType::TRIANGLE, backend::IndexFormat::U_SHORT,
                                     batch.indicesToDraw, sizeof(uint16_t) * batch.offset, false);
        _drawnBatches++;
        _drawnVertices += batch.indicesToDraw;
    }
    endRenderPass();
}

// Draws one piece of an oversized command by itself, from the start of the shared arrays. Whatever
// was gathered must have been flushed before, as it is overwritten here; the counts must fit the
// arrays.
void Renderer::drawDirect(TrianglesCommand* command, const PosColorTexVertex* verts, uint32_t vertexCount,
                          const uint16_t* indices, uint32_t indexCount)
{
    // _verts is about to be overwritten from 0 without a comparison, so older ranges go first and
    // the whole piece is then marked as changed.
    dropChangedVertices();
    transformVertices(_verts, verts, vertexCount, command->getMV());
    markVerticesChanged(0, vertexCount);
    std::memcpy(_indices, indices, sizeof(_indices[0]) * indexCount);
    // The command's indices now lie over the start of the pattern. Without this, a later run of
    // quads would take them for its own.
    _quadPatternIndices = 0;
    _filledVertex = vertexCount;
    _filledIndex = indexCount;
    uploadTriangles(vertexCount, indexCount);
    _triBatchesToDraw[0] = TriangleBatch{command, indexCount, 0};
    drawBatches(1);
    resetFill();
}

// Draws a command that is too big for the batch arrays, as several draws with the same material.
// The caller has flushed, so it keeps its place in the order.
void Renderer::drawOversizedTriangles(TrianglesCommand* command)
{
    if (command->getQuadCount() > 0)
    {
        drawQuadRuns(command, command->getQuadCount());
        return;
    }
    // Sixteen-bit indices reach at most the first 65,536 vertices, so those are all a piece
    // needs; the indices go in runs of whole triangles.
    const uint32_t vertexCount = std::min<uint32_t>(command->getVertexCount(), VBO_SIZE);
    const uint32_t indexCount = command->getIndexCount();
    // Rounded down to a multiple of three, so that no triangle is torn between two pieces: a size
    // of 100 would give 99.
    constexpr uint32_t kRun = INDEX_VBO_SIZE / 3 * 3;
    for (uint32_t start = 0; start < indexCount; start += kRun)
    {
        const uint32_t count = std::min(kRun, indexCount - start);
        // Every piece gets the same vertices, since its indices may point at any of them; only the
        // start in the index array moves on.
        drawDirect(command, command->getVertices(), vertexCount, command->getIndices() + start, count);
    }
}

// Two and a half times MAX_QUADS quads make three draws, the last one of half size. The vertex
// pointer moves on by four per quad while the indices start over, because each piece is placed at
// vertex 0 again.
void Renderer::drawQuadRuns(TrianglesCommand* command, std::size_t quadCount)
{
    // Every run of up to MAX_QUADS quads draws over the shared indices of its first quads.
    const PosColorTexVertex* verts = command->getVertices();
    const uint16_t* indices = command->getIndices();
    if (!verts || !indices)
        return;
    constexpr std::size_t kRun = static_cast<std::size_t>(QuadCommand::MAX_QUADS);
    for (std::size_t first = 0; first < quadCount; first += kRun)
    {
        const std::size_t count = std::min(kRun, quadCount - first);
        drawDirect(command, verts + first * 4, static_cast<uint32_t>(count * 4), indices,
                   static_cast<uint32_t>(count * 6));
    }
}

// Draws a command that brings its own buffers, in a render pass of its own. The two callbacks run
// outside the pass, and they run even when there is no command buffer to draw with.
void Renderer::drawCustomCommand(CustomCommand* command)
{
    if (const auto& before = command->getBeforeCallback())
        before();
    if (_commandBuffer)
    {
        beginRenderPass();
        _commandBuffer->setVertexBuffer(command->getVertexBuffer());
        // Read after the before callback, so the callback can still change the command's pipeline,
        // buffers and counts for this draw.
        auto& descriptor = command->getPipelineDescriptor();
        _commandBuffer->updatePipelineState(_currentRenderTarget, descriptor);
        _commandBuffer->setProgramState(descriptor.programState);
        switch (command->getDrawType())
        {
        case CustomCommand::DrawType::ELEMENT:
            _commandBuffer->setIndexBuffer(command->getIndexBuffer());
            _commandBuffer->drawElements(command->getPrimitiveType(), command->getIndexFormat(),
                                         command->getIndexDrawCount(), command->getIndexDrawOffset(),
                                         command->isWireframe());
            _drawnVertices += command->getIndexDrawCount();
            break;
        case CustomCommand::DrawType::ELEMENT_INSTANCED:
            _commandBuffer->setIndexBuffer(command->getIndexBuffer());
            _commandBuffer->setInstanceBuffer(command->getInstanceBuffer());
            _commandBuffer->drawElementsInstanced(command->getPrimitiveType(), command->getIndexFormat(),
                                                  command->getIndexDrawCount(), command->getIndexDrawOffset(),
                                                  command->getInstanceCount(), command->isWireframe());
            // Counts the indices of all instances: 36 indices drawn 10 times add 360.
            _drawnVertices += command->getIndexDrawCount() * command->getInstanceCount();
            break;
        case CustomCommand::DrawType::ARRAY:
            _commandBuffer->drawArrays(command->getPrimitiveType(), command->getVertexDrawStart(),
                                       command->getVertexDrawCount(), command->isWireframe());
            _drawnVertices += command->getVertexDrawCount();
            break;
        }
        _drawnBatches++;
        endRenderPass();
    }
    if (const auto& after = command->getAfterCallback())
        after();
}

// Opens a pass on the current target and hands the renderer's whole fixed state to the command
// buffer. State set through the setters is merely recorded and takes effect here, at the next
// pass, so each setter must come before the draw it is meant for.
void Renderer::beginRenderPass()
{
    if (!_commandBuffer)
        return;
    // Draw passes never clear: the descriptor is all zeros.
    _commandBuffer->beginRenderPass(_currentRenderTarget, backend::RenderPassDescriptor{});
    // Works on a copy: the flags taken away below concern this target alone, and the next pass on
    // a target with depth and stencil must find them again.
    backend::DepthStencilDescriptor descriptor = _depthStencilDescriptor;
    if (_currentRenderTarget && !_currentRenderTarget->isDefaultRenderTarget())
    {
        // A target without a depth texture has nothing to test against or write to; a render
        // texture made without a depth-stencil format is such a case.
        if (!_currentRenderTarget->getDepthAttachment().texture)
            descriptor.flags &= ~(DepthStencilFlags::DEPTH_TEST | DepthStencilFlags::DEPTH_WRITE);
        if (!_currentRenderTarget->getStencilAttachment().texture)
            descriptor.flags &= ~DepthStencilFlags::STENCIL_TEST;
    }
    _commandBuffer->updateDepthStencilState(descriptor);
    _commandBuffer->setStencilReferenceValue(_stencilReferenceValue);
    _commandBuffer->setViewport(_viewport.x, _viewport.y, _viewport.w, _viewport.h);
    _commandBuffer->setCullMode(_cullMode);
    _commandBuffer->setWinding(_winding);
    _commandBuffer->setScissorRect(_scissorTest, static_cast<float>(_scissorRect.x),
                                   static_cast<float>(_scissorRect.y), static_cast<float>(_scissorRect.width),
                                   static_cast<float>(_scissorRect.height));
}

void Renderer::endRenderPass()
{
    if (_commandBuffer)
        _commandBuffer->endRenderPass();
}

void Renderer::beginFrame()
{
    if (_commandBuffer)
        _commandBuffer->beginFrame();
}

void Renderer::endFrame()
{
    if (_commandBuffer)
        _commandBuffer->endFrame();
    // A new frame starts with empty arrays, so the running totals that queueTriangles and
    // queueQuadRun use for their room start from zero as well.
    _queuedTotalVertexCount = 0;
    _queuedTotalIndexCount = 0;
}

// Queues a clear that happens when render reaches it, on the target that is current then. That is
// what lets a render texture's begin, clear and end work as commands in sequence. The flags, depth
// and stencil are also recorded at once in the members, but the colour member follows when the
// clear runs.
void Renderer::clear(TargetBufferFlags flags, const Color4F& color, float depth, unsigned int stencil,
                     float globalOrder)
{
    _clearFlag = flags;
    _clearDepth = depth;
    _clearStencil = stencil;
    ClearParams params;
    params.flags = flags;
    params.color = color;
    params.depth = depth;
    params.stencil = stencil;
    _clearParams.push_back(params);
    // The callback keeps the index, because a reference into the vector would dangle when a later
    // clear makes it grow.
    const std::size_t index = _clearParams.size() - 1;

    CallbackCommand* command = nextCallbackCommand();
    command->init(globalOrder);
    command->func = [this, index] { runClear(index); };
    addCommand(command);
}

// Performs a queued clear as an empty render pass: the clearing is done by opening the pass with
// the flags set. An index past the end, left when the list has been emptied meanwhile, does
// nothing.
void Renderer::runClear(std::size_t paramsIndex)
{
    if (paramsIndex >= _clearParams.size() || !_commandBuffer)
        return;
    const ClearParams params = _clearParams[paramsIndex];
    backend::RenderPassDescriptor descriptor{};
    descriptor.flags = params.flags;
    if (backend::hasAny(params.flags, TargetBufferFlags::COLOR0))
    {
        _clearColor = params.color;
        descriptor.clearColorValue[0] = params.color.r;
        descriptor.clearColorValue[1] = params.color.g;
        descriptor.clearColorValue[2] = params.color.b;
        descriptor.clearColorValue[3] = params.color.a;
    }
    if (backend::hasAny(params.flags, TargetBufferFlags::DEPTH))
        descriptor.clearDepthValue = params.depth;
    if (backend::hasAny(params.flags, TargetBufferFlags::STENCIL))
        descriptor.clearStencilValue = static_cast<float>(params.stencil);
    // Set before the pass begins, since the pass itself clears: with the scissor test on, the
    // clear is clipped to the rectangle.
    _commandBuffer->setScissorRect(_scissorTest, static_cast<float>(_scissorRect.x),
                                   static_cast<float>(_scissorRect.y), static_cast<float>(_scissorRect.width),
                                   static_cast<float>(_scissorRect.height));
    _commandBuffer->beginRenderPass(_currentRenderTarget, descriptor);
    _commandBuffer->endRenderPass();
}

void Renderer::setDepthTest(bool value)
{
    rendererSetFlag(_depthStencilDescriptor.flags, DepthStencilFlags::DEPTH_TEST, value);
}

void Renderer::setDepthWrite(bool value)
{
    rendererSetFlag(_depthStencilDescriptor.flags, DepthStencilFlags::DEPTH_WRITE, value);
}

void Renderer::setStencilTest(bool value)
{
    rendererSetFlag(_depthStencilDescriptor.flags, DepthStencilFlags::STENCIL_TEST, value);
}

bool Renderer::getDepthTest() const
{
    return backend::hasAny(_depthStencilDescriptor.flags, DepthStencilFlags::DEPTH_TEST);
}

bool Renderer::getDepthWrite() const
{
    return backend::hasAny(_depthStencilDescriptor.flags, DepthStencilFlags::DEPTH_WRITE);
}

bool Renderer::getStencilTest() const
{
    return backend::hasAny(_depthStencilDescriptor.flags, DepthStencilFlags::STENCIL_TEST);
}

void Renderer::setDepthCompareFunction(backend::CompareFunction func)
{
    _depthStencilDescriptor.depthCompareFunction = func;
}

backend::CompareFunction Renderer::getDepthCompareFunction() const
{
    return _depthStencilDescriptor.depthCompareFunction;
}

// Sets both faces alike. The reference value is not part of the descriptor; it is kept beside it
// and handed over separately in beginRenderPass.
void Renderer::setStencilCompareFunction(backend::CompareFunction func, unsigned int ref,
                                         unsigned int readMask)
{
    for (auto* face : {&_depthStencilDescriptor.frontFaceStencil, &_depthStencilDescriptor.backFaceStencil})
    {
        face->stencilCompareFunction = func;
        face->readMask = readMask;
    }
    _stencilReferenceValue = ref;
}

void Renderer::setStencilOperation(backend::StencilOperation stencilFailureOp,
                                   backend::StencilOperation depthFailureOp,
                                   backend::StencilOperation stencilDepthPassOp)
{
    for (auto* face : {&_depthStencilDescriptor.frontFaceStencil, &_depthStencilDescriptor.backFaceStencil})
    {
        face->stencilFailureOperation = stencilFailureOp;
        face->depthFailureOperation = depthFailureOp;
        face->depthStencilPassOperation = stencilDepthPassOp;
    }
}

void Renderer::setStencilWriteMask(unsigned int mask)
{
    _depthStencilDescriptor.frontFaceStencil.writeMask = mask;
    _depthStencilDescriptor.backFaceStencil.writeMask = mask;
}

// This and the other stencil getters read the back face. The setters above keep both faces equal,
// so it speaks for both, unless setDepthStencilDesc has given them different values.
backend::CompareFunction Renderer::getStencilCompareFunction() const
{
    return _depthStencilDescriptor.backFaceStencil.stencilCompareFunction;
}

backend::StencilOperation Renderer::getStencilFailureOperation() const
{
    return _depthStencilDescriptor.backFaceStencil.stencilFailureOperation;
}

backend::StencilOperation Renderer::getStencilPassDepthFailureOperation() const
{
    return _depthStencilDescriptor.backFaceStencil.depthFailureOperation;
}

backend::StencilOperation Renderer::getStencilDepthPassOperation() const
{
    return _depthStencilDescriptor.backFaceStencil.depthStencilPassOperation;
}

unsigned int Renderer::getStencilReadMask() const
{
    return _depthStencilDescriptor.backFaceStencil.readMask;
}

unsigned int Renderer::getStencilWriteMask() const
{
    return _depthStencilDescriptor.backFaceStencil.writeMask;
}

// Replaces everything at once, including the depth flags that visitQueue sets for its groups. The
// stencil reference value stays as it was.
void Renderer::setDepthStencilDesc(const backend::DepthStencilDescriptor& descriptor)
{
    _depthStencilDescriptor = descriptor;
}

void Renderer::setViewPort(int x, int y, int w, int h)
{
    _viewport = Viewport{x, y, w, h};
}

// Records the rectangle for the following passes; it clips only while the scissor test is on.
// Fractions are cut towards zero.
void Renderer::setScissorRect(float x, float y, float width, float height)
{
    // Scripts reach this with any number: with a NaN there is no rectangle, the earlier one stays.
    if (std::isnan(x) || std::isnan(y) || std::isnan(width) || std::isnan(height))
    {
        AXLOGW("{}Renderer::setScissorRect: refused ({}, {}, {}, {}): numbers are expected\n", x, y, width,
               height);
        return;
    }
    _scissorRect = ScissorRect{rendererScissorInt(x), rendererScissorInt(y), rendererScissorInt(width),
                               rendererScissorInt(height)};
}

// Made on first use, without textures, and owned by the renderer: callers attach their own before
// drawing and must not release it.
backend::RenderTarget* Renderer::getOffscreenRenderTarget()
{
    if (!_offscreenRenderTarget)
        _offscreenRenderTarget =
            backend::DriverBase::getInstance()->newRenderTarget(nullptr, nullptr, nullptr);
    return _offscreenRenderTarget;
}

// Tells whether content of this size can show in the visible area, by projecting a point of it and
// allowing a margin around the area.
bool Renderer::checkVisibility(const Mat4& transform, const Size& size)
{
    Director* director = Director::getInstance();
    Camera* camera = Camera::getVisitingCamera();
    // Without a camera there is nothing to project with; draw rather than drop content.
    if (!director->getRunningScene() || !camera)
        return true;
    const Size visibleSize = director->getVisibleSize();
    const Vec2 origin = director->getVisibleOrigin();
    const float hx = size.width * 0.5f;
    const float hy = size.height * 0.5f;

    // The point at half the size, which is the middle of content that spans from (0, 0) to size.
    Vec4 corner(hx, hy, 0.0f, 1.0f);
    transform.transformVector(&corner);
    const Vec2 p = camera->projectGL(Vec3(corner.x, corner.y, corner.z));

    float wshw = 0.0f;
    float wshh = 0.0f;
    if (camera->getType() == Camera::Type::PERSPECTIVE)
    {
        Vec4 centre(0.0f, 0.0f, 0.0f, 1.0f);
        transform.transformVector(&centre);
        const Vec2 q = camera->projectGL(Vec3(centre.x, centre.y, centre.z));
        wshw = std::fabs(p.x - q.x);
        wshh = std::fabs(p.y - q.y);
    }
    else
    {
        const float* m = transform.m;
        // Half the width of the upright box around the transformed rectangle: the larger of its
        // two half diagonals, measured along x. For a half size of 50 by 20 turned by 90 degrees,
        // m[0] is 0 and m[4] is -1, so the half width is 20.
        wshw = std::max(std::fabs(hx * m[0] - hy * m[4]), std::fabs(hx * m[0] + hy * m[4]));
        wshh = std::max(std::fabs(hx * m[1] - hy * m[5]), std::fabs(hx * m[1] + hy * m[5]));
    }
    // The visible range widened by the margin on both sides: from origin 0 with width 960 and a
    // margin of 50, x may lie between -50 and 1010.
    const bool insideX = origin.x - wshw <= p.x && p.x <= origin.x - wshw + visibleSize.width + 2 * wshw;
    const bool insideY = origin.y - wshh <= p.y && p.y <= origin.y - wshh + visibleSize.height + 2 * wshh;
    return insideX && insideY;
}

// Passes the request to the command buffer. Without one, the callback is never called, so a caller
// must not wait for it.
void Renderer::readPixels(backend::RenderTarget* target, ReadPixelsCallback callback)
{
    if (!_commandBuffer)
        return;
    if (target == _defaultRenderTarget)
    {
        backend::DriverBase::getInstance()->prepareReadback(false);
        // The command buffer reads the window over the viewport of the last pass it began,
        // which is a render texture's when one drew last; the window's is the renderer's own.
        _commandBuffer->setViewport(_viewport.x, _viewport.y, _viewport.w, _viewport.h);
    }
    _commandBuffer->readPixels(target, std::move(callback));
}

} // namespace ax
