/* Target prelude of the portable kernel dialect.
 *
 * The per-pixel maths in pipeline/kernel/ is written once and compiled twice: as C++ for the CPU
 * passes and as OpenCL C inside the GPU kernel text. This header is the only place that knows
 * which of the two it is. Rules for code written against it:
 *   - no references, templates, overloads, classes, namespaces or standard-library calls;
 *   - every function has its own name and is declared LB_DEVICE;
 *   - vectors are float3/float4 built with make_float3/make_float4, lanes .x .y .z .w;
 *   - maths through the C99 single-precision names below (powf, exp2f, ...), which the OpenCL
 *     side maps onto its built-ins, except where the CPU's vector rows must compute the same
 *     bits: lbmath.h has the kernel's own log10, 10^x and x^y for that;
 *   - functions the vector rows run per lane are written over lbf/lbi/lbu, branch-free (selection
 *     by the ternary, truth values combined with & and |), and instantiated per lane width from
 *     the same text (lbmath_lanes.h shows the form);
 *   - constant tables are declared LB_CONSTANT at file scope and passed on as LB_CONSTANT_ARG
 *     pointers, device buffers as LB_GLOBAL pointers, the parameter record as an LB_PARAMS_ARG
 *     pointer.
 */
#ifndef LUMBRA_KERNEL_COMPAT_H
#define LUMBRA_KERNEL_COMPAT_H

#if defined(__OPENCL_C_VERSION__) || defined(__OPENCL_VERSION__)
#define LB_OPENCL 1
#endif

#if defined(LB_OPENCL)

#define LB_DEVICE static inline
#define LB_CONSTANT __constant
#define LB_GLOBAL __global
#define LB_PRIVATE
/* Pointer arguments into constant memory: the constant tables. */
#define LB_CONSTANT_ARG __constant
/* The parameter record reaches every kernel by value, so helpers see it through a pointer to the
 * kernel's private copy. */
#define LB_PARAMS_ARG const

#define make_float3(a, b, c) ((float3)((a), (b), (c)))
#define make_float4(a, b, c, d) ((float4)((a), (b), (c), (d)))

#define powf pow
#define exp2f exp2
#define expf exp
#define logf log
#define log2f log2
#define log10f log10
#define sqrtf sqrt
#define cbrtf cbrt
#define fabsf fabs
#define floorf floor
#define ceilf ceil
#define roundf round
#define fminf fmin
#define fmaxf fmax
#define lb_fminf fmin
#define lb_fmaxf fmax
#define fmodf fmod
#define sinf sin
#define cosf cos
#define tanf tan
#define atan2f atan2
#define acosf acos
#define asinf asin
#define atanf atan
#define lb_isfinite(x) isfinite(x)
#define lb_isnan(x) isnan(x)
#define lb_as_int(x) as_int(x)
#define lb_as_float(x) as_float(x)

#else /* C++ */

#include <math.h>
#include <stdint.h>

#define LB_DEVICE static inline
#define LB_CONSTANT static const
#define LB_GLOBAL
#define LB_PRIVATE
#define LB_CONSTANT_ARG const
#define LB_PARAMS_ARG const

typedef unsigned int uint;

struct float3 {
    float x, y, z;
};
struct float4 {
    float x, y, z, w;
};

static inline float3 make_float3(float a, float b, float c) { return float3{a, b, c}; }
static inline float4 make_float4(float a, float b, float c, float d) { return float4{a, b, c, d}; }

/* Component-wise operators, as OpenCL C has them built in. */
static inline float3 operator+(float3 a, float3 b) { return float3{a.x + b.x, a.y + b.y, a.z + b.z}; }
static inline float3 operator-(float3 a, float3 b) { return float3{a.x - b.x, a.y - b.y, a.z - b.z}; }
static inline float3 operator*(float3 a, float3 b) { return float3{a.x * b.x, a.y * b.y, a.z * b.z}; }
static inline float3 operator/(float3 a, float3 b) { return float3{a.x / b.x, a.y / b.y, a.z / b.z}; }
static inline float3 operator+(float3 a, float s) { return float3{a.x + s, a.y + s, a.z + s}; }
static inline float3 operator-(float3 a, float s) { return float3{a.x - s, a.y - s, a.z - s}; }
static inline float3 operator*(float3 a, float s) { return float3{a.x * s, a.y * s, a.z * s}; }
static inline float3 operator/(float3 a, float s) { return float3{a.x / s, a.y / s, a.z / s}; }
static inline float3 operator+(float s, float3 a) { return float3{s + a.x, s + a.y, s + a.z}; }
static inline float3 operator-(float s, float3 a) { return float3{s - a.x, s - a.y, s - a.z}; }
static inline float3 operator*(float s, float3 a) { return float3{s * a.x, s * a.y, s * a.z}; }
static inline float3 operator/(float s, float3 a) { return float3{s / a.x, s / a.y, s / a.z}; }
static inline float3 operator-(float3 a) { return float3{-a.x, -a.y, -a.z}; }
static inline float3& operator+=(float3& a, float3 b)
{
    a = a + b;
    return a;
}
static inline float3& operator-=(float3& a, float3 b)
{
    a = a - b;
    return a;
}
static inline float3& operator*=(float3& a, float3 b)
{
    a = a * b;
    return a;
}
static inline float3& operator*=(float3& a, float s)
{
    a = a * s;
    return a;
}

static inline float4 operator+(float4 a, float4 b) { return float4{a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
static inline float4 operator-(float4 a, float4 b) { return float4{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
static inline float4 operator*(float4 a, float4 b) { return float4{a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }
static inline float4 operator*(float4 a, float s) { return float4{a.x * s, a.y * s, a.z * s, a.w * s}; }
static inline float4 operator+(float4 a, float s) { return float4{a.x + s, a.y + s, a.z + s, a.w + s}; }
static inline float4& operator+=(float4& a, float4 b)
{
    a = a + b;
    return a;
}

#define lb_isfinite(x) isfinite(x)
#define lb_isnan(x) isnan(x)

/* fminf/fmaxf without the library call the compiler emits for them (it may not inline them without
 * relaxing NaN and signed-zero rules). The non-NaN operand when one is NaN, and the second operand
 * when both compare equal, so that max(+0, -0) is -0 and max(-0, +0) is +0 at every optimisation
 * level; C leaves that choice to the library, whose answer depends on how it is called. */
static inline float lb_fmaxf(float a, float b) { return (a > b || b != b) ? a : b; }
static inline float lb_fminf(float a, float b) { return (a < b || b != b) ? a : b; }

/* The bits of a float as an int and back, as OpenCL C's as_int and as_float. */
static inline int lb_as_int(float x)
{
    int i;
    __builtin_memcpy(&i, &x, sizeof i);
    return i;
}
static inline float lb_as_float(int i)
{
    float x;
    __builtin_memcpy(&x, &i, sizeof x);
    return x;
}

#endif

/* The value types of the lane-generic functions (lbmath_lanes.h): one pixel's float, int and uint on
 * every target here; a lane vector of each where the CPU's vector rows instantiate those functions
 * (pipeline/passes/LaneMath.h, which also gives these conversions and the bit casts per lane). */
typedef float lbf;
typedef int lbi;
typedef uint lbu;
typedef float3 lbf3;

/* c = fn(c, ...) for a pixel function fn of a float3 and uniform arguments: the pixel itself here,
 * each lane in turn there. For steps whose branches depend on the pixel. */
#define LB_PIXELWISE(c, fn, ...) ((c) = fn((c), __VA_ARGS__))

/* The square root of every lane; a pixel's here. */
LB_DEVICE float lb_sqrtf(float x) { return sqrtf(x); }

/* x >> s for s < 16, each lane by its own count there. */
LB_DEVICE uint lb_shr15(uint x, uint s) { return x >> s; }

/* A uniform float as a value of the type: itself here, in every lane there. */
LB_DEVICE float lb_splat(float x) { return x; }

/* Whether a comparison holds in any lane: for work that every lane may skip together. */
LB_DEVICE int lb_any(int truth) { return truth != 0; }
LB_DEVICE float3 make_lbf3(float a, float b, float c) { return make_float3(a, b, c); }

/* Conversions by value, truncating toward zero as a C cast; a cast of a lane vector would
 * reinterpret its bits instead. */
LB_DEVICE int lb_to_int(float x) { return (int)x; }
LB_DEVICE float lb_to_float(int i) { return (float)i; }

/* Element `index` of an array of four-float elements (an image's pixels, a table's entries) that
 * starts on a 16-byte boundary. The GPU's images are arrays of float4, so the read is one 16-byte
 * load there rather than four loads of a float. */
LB_DEVICE float4 lb_load4(LB_GLOBAL const float* array, size_t index)
{
#if defined(LB_OPENCL)
    return ((LB_GLOBAL const float4*)array)[index];
#else
    const float* p = array + index * 4u;
    return make_float4(p[0], p[1], p[2], p[3]);
#endif
}

/* The four floats at table + index into out: a pixel's read of a table entry, which the vector rows
 * make per lane. Entries start at multiples of four floats, so on the GPU this is one 16-byte load. */
LB_DEVICE void lb_gather4(LB_GLOBAL const float* table, int index, LB_PRIVATE float* out)
{
#if defined(LB_OPENCL)
    float4 v = *(LB_GLOBAL const float4*)(table + index);
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = v.w;
#else
    for (int k = 0; k < 4; ++k)
        out[k] = table[index + k];
#endif
}

/* Helpers shared by every target, written in the dialect itself. */

#define LB_PI 3.14159265358979323846f

LB_DEVICE float lb_clampf(float x, float lo, float hi) { return lb_fminf(lb_fmaxf(x, lo), hi); }
LB_DEVICE float lb_saturatef(float x) { return lb_fminf(lb_fmaxf(x, 0.0f), 1.0f); }
LB_DEVICE float lb_mixf(float a, float b, float t) { return a + (b - a) * t; }
LB_DEVICE float3 lb_mix3(float3 a, float3 b, float t) { return a + (b - a) * t; }
LB_DEVICE float lb_fractf(float x) { return x - floorf(x); }
LB_DEVICE float3 lb_clamp3(float3 v, float lo, float hi)
{
    return make_float3(lb_clampf(v.x, lo, hi), lb_clampf(v.y, lo, hi), lb_clampf(v.z, lo, hi));
}
LB_DEVICE float3 lb_max3s(float3 v, float lo)
{
    return make_float3(lb_fmaxf(v.x, lo), lb_fmaxf(v.y, lo), lb_fmaxf(v.z, lo));
}

#endif
