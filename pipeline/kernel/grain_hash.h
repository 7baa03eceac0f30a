/* The 32-bit integer hash the grain field is built on. Portable kernel dialect (see compat.h).
 *
 * PCG's RXS-M-XS output permutation applied to one LCG step. All arithmetic is unsigned 32-bit
 * with wrap-around, so the CPU passes and the GPU kernels draw the same numbers bit for bit.
 */
#ifndef LUMBRA_KERNEL_GRAIN_HASH_H
#define LUMBRA_KERNEL_GRAIN_HASH_H

#include "pipeline/kernel/compat.h"

/* pcg_hash and its output permutation over the dialect's value type; a pixel's uint here. */
#include "pipeline/kernel/grain_hash_lanes.h"

#endif
