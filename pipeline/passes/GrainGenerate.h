// Raw grain field. Runs only when grain is running. Writes a (dstGrain: RGB grain, alpha 1).
#ifndef LUMBRA_PIPELINE_PASSES_GRAIN_GENERATE_H
#define LUMBRA_PIPELINE_PASSES_GRAIN_GENERATE_H

#include "pipeline/CpuFrame.h"

struct GrainGenerateSetup {
};

GrainGenerateSetup prepareGrainGenerate(const CpuFrame& frame);
void runGrainGenerateRow(const CpuFrame& frame, const GrainGenerateSetup& setup, int y);

#endif
