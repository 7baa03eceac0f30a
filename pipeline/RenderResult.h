// What a frame's render came to, the same for the CPU and the GPU driver, so that a caller tells an
// abort (nothing written, no error) from arguments no frame can be made of and from a failure.
#ifndef LUMBRA_PIPELINE_RENDER_RESULT_H
#define LUMBRA_PIPELINE_RENDER_RESULT_H

namespace lumbra::pipeline {

enum class LumbraRenderStatus {
    Done,              // the frame is written (on the GPU: every command of it completed)
    Aborted,           // the host asked to stop; the output is as it was
    InvalidArguments,  // no frame of these sizes, images or rows; the output is as it was
    Failed,            // the device refused the frame (GPU), the message says why
};

struct LumbraRenderResult {
    LumbraRenderStatus status = LumbraRenderStatus::Done;

    // True only for a frame that was made.
    explicit operator bool() const { return status == LumbraRenderStatus::Done; }
    bool operator==(LumbraRenderStatus s) const { return status == s; }
    bool operator!=(LumbraRenderStatus s) const { return status != s; }
};

}  // namespace lumbra::pipeline

#endif
