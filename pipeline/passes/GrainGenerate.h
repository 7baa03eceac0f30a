// Raw grain field. Runs only when grain is running. Writes a (dstGrain: RGB grain, alpha 1).
#ifndef LUMBRA_PIPELINE_PASSES_GRAIN_GENERATE_H
#define LUMBRA_PIPELINE_PASSES_GRAIN_GENERATE_H

#include "pipeline/CpuFrame.h"
#include "pipeline/kernel/grain.h"
#include "pipeline/passes/LaneSimd.h"

namespace lumbra::pipeline {

// grain_gauss_from_bits over n pairs of hash words on the given path (for checking the paths
// against each other).
void grainGaussLanes(LaneSimd simd, const uint* h1, const uint* h2, int n, float* out);

// One smooth-noise sample per pixel of a row: position = (coordinate / cell) x scale, in cells,
// with the cell cellH pixels wide and cell pixels high.
struct GrainOctave {
    float cellH = 1.0f;
    float cell = 1.0f;
    float scale = 1.0f;  // the dye layer's grid scale; 1 for the luminance octaves
    uint seedU1 = 0;     // pcg_hash(seed) and pcg_hash(seed ^ 0x9E3779B9), the two draws' seed words
    uint seedU2 = 0;
};

struct GrainGenerateSetup {
    // Luminance octaves fine, medium, clump; then dye R fine, R medium, G fine, G medium, B fine, B medium
    // (the dye layers on the fine and medium cells).
    GrainOctave octave[LB_GRAIN_OCTAVES];
    bool dye = false;
    float wFine = 0, wMed = 0, wClump = 0, sat = 0;
    LaneSimd simd = LaneSimd::Sse2;  // the width that hashes the lattice; the same field on every path
};

GrainGenerateSetup prepareGrainGenerate(const CpuFrame& frame);
void runGrainGenerateRow(const CpuFrame& frame, const GrainGenerateSetup& setup, int y);

}  // namespace lumbra::pipeline

#endif
