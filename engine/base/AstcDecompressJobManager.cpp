/*
 * Decodes ASTC images by splitting each one between the calling thread and jobs on a shared pool.
 * decompress_parallel_sync checks the sizes, gets a cached decoder from contextFor, queues helpers
 * and then works as thread 0 itself. Caller and helpers meet in a shared task whose counter and
 * finished flag tell the caller when its buffers are no longer in use. The manager's mutex guards
 * the pool pointer, job count and cache, while each decoder's own mutex is held for a whole image.
 */
#include "engine/base/AstcDecompressJobManager.h"

#include "engine/base/JobSystem.h"
#include "engine/base/Log.h"

#include <astcenc.h>

#include <algorithm>
#include <condition_variable>
#include <thread>

namespace ax
{

// Created only once a decoder has been allocated, and owns it from then on. The cache never drops
// an entry, so a pointer to it stays valid after the manager's mutex is released.
struct astc_decompress_job_manager::Context
{
    ~Context() { astcenc_context_free(decoder); }

    // Held for a whole image: astcenc keeps one image's progress per context.
    std::mutex busy;
    astcenc_context* decoder = nullptr;
    unsigned jobs = 1;
};

namespace
{

// What the caller and its jobs share for one image.
struct AstcDecodeTask
{
    astcenc_context* decoder = nullptr;
    const uint8_t* input = nullptr;
    size_t inputLength = 0;
    astcenc_image image{};
    void* slice = nullptr;
    std::mutex mutex;
    std::condition_variable idle;
    // Jobs inside the decoder; once finished is set no job enters.
    int entered = 0;
    bool finished = false;
    astcenc_error error = ASTCENC_SUCCESS;
};

constexpr astcenc_swizzle kAstcIdentitySwizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};

void astcRunJob(AstcDecodeTask& task, unsigned threadIndex)
{
    {
        std::lock_guard<std::mutex> lock(task.mutex);
        if (task.finished)
            return;
        // Counted under the same lock that checks finished, so the caller either sees this job and
        // waits, or has already shut it out. A job that starts late returns without touching the
        // caller's buffers, which may be gone by then.
        ++task.entered;
    }
    const astcenc_error error = astcenc_decompress_image(task.decoder, task.input, task.inputLength,
                                                         &task.image, &kAstcIdentitySwizzle, threadIndex);
    std::lock_guard<std::mutex> lock(task.mutex);
    // Success does not overwrite the field, so one failing thread is enough to fail the image.
    if (error != ASTCENC_SUCCESS)
        task.error = error;
    --task.entered;
    task.idle.notify_all();
}

} // namespace

astc_decompress_job_manager* astc_decompress_job_manager::get_instance()
{
    static astc_decompress_job_manager instance;
    return &instance;
}

unsigned astc_decompress_job_manager::defaultJobCount()
{
    // hardware_concurrency may return 0 when the count is unknown, which becomes 2; 6 stays 6 and
    // 32 becomes 8.
    return std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
}

void astc_decompress_job_manager::setJobSystem(JobSystem* jobSystem)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _jobSystem = jobSystem;
}

void astc_decompress_job_manager::setJobCount(unsigned jobs)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _jobCount = jobs;
}

astc_decompress_job_manager::Context*
astc_decompress_job_manager::contextFor(unsigned blockWidth, unsigned blockHeight, unsigned jobs)
{
    // The caller must hold the manager's mutex. The three fields stay apart as long as block
    // height and job count are below 2^20. The job count belongs to the key because a decoder is
    // allocated for a fixed number of threads.
    const uint64_t key = (uint64_t{blockWidth} << 40) | (uint64_t{blockHeight} << 20) | jobs;
    auto found = _contexts.find(key);
    if (found != _contexts.end())
        return found->second.get();
    astcenc_config config{};
    astcenc_error error = astcenc_config_init(ASTCENC_PRF_LDR, blockWidth, blockHeight, 1,
                                              ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY, &config);
    astcenc_context* decoder = nullptr;
    if (error == ASTCENC_SUCCESS)
        error = astcenc_context_alloc(&config, jobs, &decoder);
    if (error != ASTCENC_SUCCESS)
    {
        AXLOGE("{}astc_decompress_job_manager: no decoder for {} x {} blocks: {}\n", blockWidth, blockHeight,
               astcenc_get_error_string(error));
        return nullptr;
    }
    auto context = std::make_unique<Context>();
    context->decoder = decoder;
    context->jobs = jobs;
    return _contexts.emplace(key, std::move(context)).first->second.get();
}

int astc_decompress_job_manager::decompress_parallel_sync(const uint8_t* input, uint64_t inputLength,
                                                          uint8_t* output, unsigned width, unsigned height,
                                                          unsigned blockWidth, unsigned blockHeight)
{
    if (!input || !output || width == 0 || height == 0 || blockWidth == 0 || blockHeight == 0)
        return 1;
    // Partial blocks at the edges count as whole ones: 100 x 50 pixels in 8 x 8 blocks need 13 x 7
    // = 91 blocks, or 1456 bytes.
    const uint64_t xBlocks = (uint64_t{width} + blockWidth - 1) / blockWidth;
    const uint64_t yBlocks = (uint64_t{height} + blockHeight - 1) / blockHeight;
    // Dividing the length instead of multiplying the blocks avoids overflow, and passing this test
    // means the product with 16 below fits as well.
    if (inputLength / 16 < xBlocks * yBlocks)
        return 1;

    Context* context = nullptr;
    JobSystem* jobSystem = nullptr;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        context = contextFor(blockWidth, blockHeight, _jobCount ? _jobCount : defaultJobCount());
        jobSystem = _jobSystem;
    }
    if (!context)
        return 2;

    // Taken after the manager's mutex is released, so waiting for another image does not block
    // calls with other footprints. The pool check below locks the manager's mutex while holding
    // this one; never nest them the other way round.
    std::lock_guard<std::mutex> busy(context->busy);
    // The previous image's jobs have all left the decoder (its caller waited for them).
    astcenc_decompress_reset(context->decoder);
    // Shared with the queued jobs, because one may start after this call has returned.
    auto task = std::make_shared<AstcDecodeTask>();
    task->decoder = context->decoder;
    task->input = input;
    task->inputLength = static_cast<size_t>(xBlocks * yBlocks * 16);
    task->slice = output;
    task->image.dim_x = width;
    task->image.dim_y = height;
    task->image.dim_z = 1;
    task->image.data_type = ASTCENC_TYPE_U8;
    task->image.data = &task->slice;

    if (jobSystem)
    {
        // Held while queuing, so setJobSystem cannot return, and the pool's owner cannot go on to
        // destroy it, in the middle of the loop.
        std::lock_guard<std::mutex> lock(_mutex);
        // Cleared while we waited: the pool may be on its way out.
        if (_jobSystem == jobSystem)
        {
            // Index 0 belongs to the caller, and each index must be below the decoder's thread
            // count. With a count of 1 nothing is queued.
            for (unsigned index = 1; index < context->jobs; ++index)
            {
                if (!jobSystem->enqueue([task, index] { astcRunJob(*task, index); }))
                    break;
            }
        }
    }

    astcRunJob(*task, 0);
    std::unique_lock<std::mutex> lock(task->mutex);
    task->finished = true;
    // The caller's own decode returns once no blocks are left to claim, though helpers may still
    // be writing theirs. Returning earlier would free the caller to reuse input and output under
    // them.
    task->idle.wait(lock, [&] { return task->entered == 0; });
    if (task->error != ASTCENC_SUCCESS)
    {
        AXLOGE("{}astc_decompress_job_manager: decoding {} x {} pixels in {} x {} blocks failed: {}\n", width,
               height, blockWidth, blockHeight, astcenc_get_error_string(task->error));
        return 2;
    }
    return 0;
}

} // namespace ax
