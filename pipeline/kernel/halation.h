/* Highlight halation. Portable kernel dialect (see compat.h). */
#ifndef LUMBRA_KERNEL_HALATION_H
#define LUMBRA_KERNEL_HALATION_H

#include "pipeline/kernel/LumbraParams.h"
#include "pipeline/kernel/compat.h"

/* With no mix or no radius there is nothing to scatter: the mask stays 0 and the blur passes
 * are skipped, so the frame is exactly the one with halation switched off. */
LB_DEVICE bool halation_active(LB_CONSTANT_ARG LumbraParams* p)
{
    return p->enableHalation != 0 && p->halationMix > 0.0f && p->halationBlurAmt > 0.0f;
}

#endif
