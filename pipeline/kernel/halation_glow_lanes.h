/* The halation glow laid onto the working-linear pixel at the start of FilmStock, written once over
 * the dialect's value type (see lbmath_lanes.h for the form): per pixel through halation.h, per lane
 * in the vector rows. The style and the red-shift correction are the frame's, shared by every lane. */
#if !defined(LUMBRA_KERNEL_HALATION_GLOW_LANES_H) || defined(LB_LANE_INSTANCE)
#if !defined(LB_LANE_INSTANCE)
#define LUMBRA_KERNEL_HALATION_GLOW_LANES_H
#endif

#include "pipeline/kernel/LumbraParams.h"
#include "pipeline/kernel/compat.h"

/* The scatter fed into each layer: red loses eLin on reflection, green a further gLin, blue bLin. */
LB_DEVICE lbf3 halation_combine(lbf3 scene, lbf scatter, float eLin, float gLin, float bLin)
{
    return make_lbf3(scene.x + scatter * eLin, scene.y + scatter * eLin * gLin, scene.z + scatter * eLin * gLin * bLin);
}

/* Node style: only the glow that spreads beyond the key is added (inside a uniformly bright area
 * the blurred key equals the local one). Left unclamped: the stock curves shape what it adds. */
LB_DEVICE lbf3 halation_node_apply(lbf3 lin, lbf blurred, lbf localKey, LBHalationGlow g)
{
    lbf glow = lb_fmaxf(blurred - localKey, 0.0f) * g.nodeGain;
    return make_lbf3(lin.x + g.nodeTint[0] * glow, lin.y + g.nodeTint[1] * glow, lin.z + g.nodeTint[2] * glow);
}

/* Physical style. The scatter is the red channel as if the whole frame had been blurred: where the
 * mask has no structure the blurred mask equals the local one and the scatter is the pixel's red. */
LB_DEVICE lbf3 halation_physical_apply(lbf3 lin, lbf blurred, LBHalationGlow g)
{
    lbf maskLocal = lb_fmaxf(lin.x - g.threshold, 0.0f);
    lbf scatter = lin.x + (blurred - maskLocal);
    lbf3 hal = halation_combine(lin, scatter, g.eLin, g.gLin, g.bLin);
    if (g.redShiftMode == 2) {
        /* The inverse of the response to a pixel scattering its own red, whose determinant is
         * 1 + eLin: flat areas come back exactly, only the glow around highlights remains. */
        lbf r = hal.x / (1.0f + g.eLin);
        hal = make_lbf3(r, hal.y - g.eLin * g.gLin * r, hal.z - g.eLin * g.gLin * g.bLin * r);
    } else if (g.redShiftMode == 1) {
        /* Divides by the response of white (the scatter of a white pixel), which keeps white
         * neutral. */
        float3 wo =
            lb_max3s(make_float3(1.0f + g.eLin, 1.0f + g.eLin * g.gLin, 1.0f + g.eLin * g.gLin * g.bLin), 1e-5f);
        hal = make_lbf3(hal.x / wo.x, hal.y / wo.y, hal.z / wo.z);
    }
    lbf3 v = lin + (hal - lin) * g.mix;
    return make_lbf3(lb_fmaxf(v.x, 0.0f), lb_fmaxf(v.y, 0.0f), lb_fmaxf(v.z, 0.0f));
}

/* The glow step at the start of FilmStock: blurred is the scatter field at this pixel. */
LB_DEVICE lbf3 halation_apply(lbf3 lin, lbf blurred, LBHalationGlow g, LB_PARAMS_ARG LumbraParams* p)
{
    if (g.nodeStyle != 0)
        return halation_node_apply(lin, blurred, halation_node_mask(lin, p), g);
    return halation_physical_apply(lin, blurred, g);
}

#endif
