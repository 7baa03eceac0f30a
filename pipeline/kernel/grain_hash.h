/* The 32-bit integer hash the grain field is built on. Portable kernel dialect (see compat.h).
 *
 * PCG's RXS-M-XS output permutation applied to one LCG step. All arithmetic is unsigned 32-bit
 * with wrap-around, so the CPU passes and the GPU kernels draw the same numbers bit for bit.
 */
#ifndef LUMBRA_KERNEL_GRAIN_HASH_H
#define LUMBRA_KERNEL_GRAIN_HASH_H

#include "pipeline/kernel/compat.h"

/* The output permutation alone: the frame key of the seed hash enters the LCG step with its own
 * increment and then goes through exactly this. */
LB_DEVICE uint pcg_hash_permute(uint state)
{
    uint word = ((state >> ((state >> 28u) + 4u)) ^ state) * 277803737u;
    return (word >> 22u) ^ word;
}

LB_DEVICE uint pcg_hash(uint v) { return pcg_hash_permute(v * 747796405u + 2891336453u); }

#endif
