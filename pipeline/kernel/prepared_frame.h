/* The per-frame constants of the film pipeline, derived once per frame from the record and the frame
 * size (pipeline/PreparedFrame.cpp) and read by every pass: the CPU passes from host memory, the
 * GPU kernels from one buffer the driver uploads with the frame. Portable kernel dialect (see
 * compat.h).
 *
 * Only ints, floats and arrays of them, so that the C++ and OpenCL C declarations lay the record out
 * alike (the GPU's float3 is four floats wide); the kernel text checks its size against the host's.
 * The blur tap weights are a table of their own, at the floats the record's LBBlurTaps name; the
 * GPU buffer holds the record with that table right after it. */
#ifndef LUMBRA_KERNEL_PREPARED_FRAME_H
#define LUMBRA_KERNEL_PREPARED_FRAME_H

#include "pipeline/kernel/common.h"
#include "pipeline/kernel/compat.h"
#include "pipeline/kernel/film_stock.h"
#include "pipeline/kernel/grain.h"
#include "pipeline/kernel/halation.h"
#include "pipeline/kernel/overlays.h"

typedef struct LBPreparedFrame {
    /* The stock curves' segment tables (stock_curve_segments): pre ("High Curve") and post. First,
     * so that each segment starts on 16 bytes as the buffer does: the GPU reads one as a float4. */
    float stockPreSeg[4 * (LB_STOCK_CURVE_KNOTS - 1)];
    float stockPostSeg[4 * (LB_STOCK_CURVE_KNOTS - 1)];
    /* Exposure and white balance (PreHalation). */
    float exposureGain;
    float wbGain[3];
    /* Halation: the glow (FilmStock) and the blur of the mask, horizontal and vertical. */
    LBHalationGlow glow;
    int halationGaussian;
    LBBlurTaps halationH;
    LBBlurTaps halationV;
    /* Development detail: the narrow and the wide blur along each axis, and the sharpening amount. */
    LBBlurTaps detailNarrowH;
    LBBlurTaps detailWideH;
    LBBlurTaps detailNarrowV;
    LBBlurTaps detailWideV;
    float detailAmount;
    /* Grain: lattice and PSF geometry, and the PSF of each axis. */
    LBGrainGeometry grain;
    LBGrainPsf grainPsfH;
    LBGrainPsf grainPsfV;
    /* Lattice cells a pixel of each octave along x and y, for the span of a group of pixels; from the
     * host, so that no GPU compiler turns the pixels' own divisions by the cell into products. */
    float grainCellsPerPixel[2 * LB_GRAIN_OCTAVES];
    /* Each octave (grain_octave) and its weight (grain_octave_weight), for the GPU's octave loop,
     * which reads them at the octave it is on instead of selecting them from constant tables. */
    LBGrainOctave grainOctave[LB_GRAIN_OCTAVES];
    float grainOctaveWeight[LB_GRAIN_OCTAVES];
    /* Colour stage: the spherical model's rotations (sphere_geom_of). */
    float sphere[36];
    /* Overlays: where the box goes. */
    LBOverlayBox overlayBox;
    /* Floats of tap weights after the record. */
    int tapFloats;
} LBPreparedFrame;

#endif
