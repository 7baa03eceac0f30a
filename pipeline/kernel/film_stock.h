/* Film-stock negative: curves, stock LUT and development detail. Portable kernel dialect (see compat.h). */
#ifndef LUMBRA_KERNEL_FILM_STOCK_H
#define LUMBRA_KERNEL_FILM_STOCK_H

#include "pipeline/kernel/LumbraParams.h"
#include "pipeline/kernel/compat.h"

/* Development detail belongs to the stock stage: switching the stage off removes it too. Amounts
 * this small would not move a pixel by a code value, so the two blur passes are not worth running. */
LB_DEVICE bool stock_detail_active(LB_CONSTANT_ARG LumbraParams* p)
{
    return p->enableFilmStock != 0 && (p->stockSharpen > 0.001f || p->stockMtf > 0.001f);
}

#endif
