// The kernel headers with the own functions replaced by the C library's: the guard of lbmath.h is
// taken first, so its functions are never defined here, and their names lead to log10f, powf,
// atan2f, sinf and cosf.
#define LUMBRA_KERNEL_LBMATH_H
#define lb_log10f log10f
#define lb_exp10f(y) powf(10.0f, (y))
#define lb_powf powf
#define lb_atan2f atan2f

#include <math.h>

#include "tests/kernel/library_curves.h"

typedef struct LBSinCos {
    float s;
    float c;
} LBSinCos;
static inline LBSinCos lb_sincosf(float x) { return LBSinCos{sinf(x), cosf(x)}; }

#include "pipeline/kernel/color.h"
#include "pipeline/kernel/contrast_print.h"
#include "pipeline/kernel/halation.h"
#include "pipeline/kernel/input_transform.h"

namespace lbtest::library {

float linearToLogc3(float x) { return linear_to_logc3(x); }
float logc3ToLinear(float x) { return logc3_to_linear(x); }
float contrastCh(float val, float contrast, float pivot, float toe, float shoulder, int type)
{
    return apply_contrast_ch(val, contrast, pivot, toe, shoulder, type);
}
float halationMask(float r, float g, float b, const LumbraParams& p) { return halation_mask(make_float3(r, g, b), &p); }
void colorStage(float* rgb, const LumbraParams& p)
{
    const float3 c = apply_color_stage(make_float3(rgb[0], rgb[1], rgb[2]), &p, make_sphere_geom());
    rgb[0] = c.x, rgb[1] = c.y, rgb[2] = c.z;
}

}  // namespace lbtest::library
