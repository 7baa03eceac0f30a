// The per-frame constants of the film pipeline, computed once per frame by one function for both
// drivers: the CPU passes read them through CpuFrame, the GPU driver uploads them (the record, then
// the tap table) as one buffer that every kernel reads.
#ifndef LUMBRA_PIPELINE_PREPARED_FRAME_H
#define LUMBRA_PIPELINE_PREPARED_FRAME_H

#include <vector>

#include "pipeline/kernel/LumbraParams.h"
#include "pipeline/kernel/prepared_frame.h"

namespace lumbra::pipeline {

struct PreparedFrame {
    LBPreparedFrame head = {};
    // The blur weights the head's LBBlurTaps point into; head.tapFloats of them.
    std::vector<float> taps;

    const float* tapsOf(const LBBlurTaps& k) const { return taps.data() + k.first; }
};

// Everything a pass needs beyond the record and the pixels, for a frame of width x height (both at
// least 1), whichever stages run. Pure: the same record and size give the same bits.
PreparedFrame prepareFrame(const LumbraParams& params, int width, int height);

// The bytes the GPU kernels read: the head, then the tap table.
std::vector<unsigned char> preparedFrameBytes(const PreparedFrame& frame);

}  // namespace lumbra::pipeline

#endif
