#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

struct astcenc_context;

namespace ax
{

class JobSystem;

// Decodes ASTC images (16 bytes a block) into RGBA8 with the job system's workers.
//
// - One process-wide manager; any thread may call it, jobs included. The caller decodes
//   alongside the jobs and waits only for jobs that have started on its image, so a call
//   made on a worker never waits for jobs queued behind it.
// - Without a job system, or when it refuses a job, the caller decodes alone.
// - Two calls with the same footprint take turns; different footprints run at once.
class astc_decompress_job_manager
{
public:
    static astc_decompress_job_manager* get_instance();

    // 0 on success, 1 when the input holds fewer bytes than the footprint's blocks need
    // (nothing decoded), 2 when the decoder fails. `output` holds width x height x 4 bytes.
    int decompress_parallel_sync(const uint8_t* input, uint64_t inputLength, uint8_t* output, unsigned width,
                                 unsigned height, unsigned blockWidth, unsigned blockHeight);

    // The workers' pool; the Director sets it while it owns one and clears it before it
    // destroys it.
    void setJobSystem(JobSystem* jobSystem);
    // Jobs per image: 0 (the default) takes the hardware threads clamped to 2 ... 8.
    void setJobCount(unsigned jobs);

    static unsigned defaultJobCount();

private:
    struct Context;

    // The decoder context for a footprint and job count, made on first use; null, with a
    // log line, when the decoder refuses it.
    Context* contextFor(unsigned blockWidth, unsigned blockHeight, unsigned jobs);

    std::mutex _mutex;
    JobSystem* _jobSystem = nullptr;
    unsigned _jobCount = 0;
    std::map<uint64_t, std::unique_ptr<Context>> _contexts;
};

} // namespace ax
