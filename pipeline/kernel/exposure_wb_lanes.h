/* The film matrix and exposure with white balance, written once over the dialect's value type (see
 * lbmath_lanes.h for the form): per pixel through exposure_wb.h, per lane in the vector rows. The
 * branches depend on the controls only, which every lane shares. */
#if !defined(LUMBRA_KERNEL_EXPOSURE_WB_LANES_H) || defined(LB_LANE_INSTANCE)
#if !defined(LB_LANE_INSTANCE)
#define LUMBRA_KERNEL_EXPOSURE_WB_LANES_H
#endif

#include "pipeline/kernel/common.h"
#include "pipeline/kernel/compat.h"

LB_DEVICE lbf3 apply_film_matrix(lbf3 lin, int enable, float strength)
{
    if (enable == 0 || !(strength > 0.0f))
        return lin;
    lbf3 m = mul3x3(0.84f, 0.10f, 0.04f, 0.01f, 0.95f, 0.03f, -0.02f, 0.15f, 0.87f, lin);
    /* Full strength is the product itself, not lin + (m - lin), which can miss it by a rounding. */
    if (strength == 1.0f)
        return m;
    return lin + (m - lin) * strength;
}

LB_DEVICE lbf3 apply_exposure_wb(lbf3 lin, float expGain, float3 wbGain)
{
    return make_lbf3((lin.x * expGain) * wbGain.x, (lin.y * expGain) * wbGain.y, (lin.z * expGain) * wbGain.z);
}

#endif
