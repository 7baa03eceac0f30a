// The curves that use the kernel's own log10, 10^x, x^y, atan2, sin and cos, compiled a second
// time with the C library's functions in their place (library_curves.cpp): what the curves gave before the
// own functions, to hold the kernel's curves to.
#ifndef LUMBRA_TESTS_KERNEL_LIBRARY_CURVES_H
#define LUMBRA_TESTS_KERNEL_LIBRARY_CURVES_H

#include "pipeline/kernel/LumbraParams.h"

namespace lbtest::library {

float linearToLogc3(float x);
float logc3ToLinear(float x);
float contrastCh(float val, float contrast, float pivot, float toe, float shoulder, int type);
float halationMask(float r, float g, float b, const LumbraParams& p);
// The colour stage on (r, g, b), written back in place.
void colorStage(float* rgb, const LumbraParams& p);

}  // namespace lbtest::library

#endif
