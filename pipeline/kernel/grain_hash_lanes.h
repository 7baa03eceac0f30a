/* The grain's 32-bit hash, written once over the dialect's value type (see lbmath_lanes.h for the
 * form): per pixel through grain_hash.h (the GPU, the seed hash and the CPU's pixel rows), per lane
 * where GrainGenerate hashes the points of a lattice row. */
#if !defined(LUMBRA_KERNEL_GRAIN_HASH_LANES_H) || defined(LB_LANE_INSTANCE)
#if !defined(LB_LANE_INSTANCE)
#define LUMBRA_KERNEL_GRAIN_HASH_LANES_H
#endif

#include "pipeline/kernel/compat.h"

/* The output permutation alone: the frame key of the seed hash enters the LCG step with its own
 * increment and then goes through exactly this. */
LB_DEVICE lbu pcg_hash_permute(lbu state)
{
    /* state >> ((state >> 28) + 4), the shift split so that its part per lane is below 16 */
    lbu word = (lb_shr15(state >> 4u, state >> 28u) ^ state) * 277803737u;
    return (word >> 22u) ^ word;
}

LB_DEVICE lbu pcg_hash(lbu v) { return pcg_hash_permute(v * 747796405u + 2891336453u); }

#endif
