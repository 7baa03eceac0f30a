/* Three-layer film grain. Portable kernel dialect (see compat.h). */
#ifndef LUMBRA_KERNEL_GRAIN_H
#define LUMBRA_KERNEL_GRAIN_H

#include "pipeline/kernel/LumbraParams.h"
#include "pipeline/kernel/compat.h"

/* Below this strength the grain would not reach a code value anywhere, so neither grain pass runs
 * and the image is left untouched by grain. */
LB_DEVICE bool grain_running(LB_CONSTANT_ARG LumbraParams* p)
{
    return p->enableFilmGrain != 0 && p->grainStrength > 0.0005f;
}

/* Frame-level grain geometry, in pixels of the processed frame. The CPU driver derives it once per
 * frame, always (also when grain is off); the grain passes, ColorPrint and GrainComposite read it. */
typedef struct LBGrainGeometry {
    float resScale;  /* max(width / 1920, 0.5) */
    float baseCell;  /* grain cell size */
    float soft;      /* optical softness after the format's bias */
    float sigma;     /* PSF sigma */
    float gain;      /* PSF variance compensation, applied once per axis */
    int halfWin;     /* PSF half window */
    float wFine;     /* layer weights, sum 1 */
    float wMed;
    float wClump;
    float sat;       /* dye-cloud colour amount */
    float strMul;    /* the format's strength multiplier */
} LBGrainGeometry;

#endif
