/* Tetrahedral interpolation in a 3D LUT, written once over the dialect's value type (see
 * lbmath_lanes.h for the form): per pixel through sample_lut_tetrahedral (lut_sample.h), per lane in
 * the vector rows, where each lane reads its own corners through lb_gather4.
 *
 * The table is the reader's entry array: n^3 entries of four floats (r, g, b, unused), red index
 * fastest, point (r, g, b) at entry (b n + g) n + r; n >= 2.
 */
#if !defined(LUMBRA_KERNEL_LUT_SAMPLE_LANES_H) || defined(LB_LANE_INSTANCE)
#if !defined(LB_LANE_INSTANCE)
#define LUMBRA_KERNEL_LUT_SAMPLE_LANES_H
#endif

#include "pipeline/kernel/compat.h"

/* Lattice coordinate of one channel: the cell index in 0 .. n - 2 and the fraction within it.
 * Clamped as a float before the conversion to int, which would be undefined for NaN or out-of-range
 * values; comparisons with NaN are false, so NaN goes to the domain minimum. The index is clamped
 * on both sides as well, so that no read leaves the lattice even where fast maths round a NaN or an
 * infinity in ways the language leaves open. */
LB_DEVICE lbi lut_cell(lbf v, float lo, float hi, int n, LB_PRIVATE lbf* frac)
{
    lbf u = (v - lo) / lb_fmaxf(hi - lo, 1e-6f);
    u = u > 0.0f ? u : 0.0f;
    u = u < 1.0f ? u : 1.0f;
    lbf t = u * (float)(n - 1);
    lbi i = lb_to_int(t); /* t lies in 0 .. n - 1 here, so truncation is floor */
    i = i > n - 2 ? n - 2 : i;
    i = i < 0 ? 0 : i;
    *frac = t - lb_to_float(i);
    return i;
}

/* The LUT applied to (r, g, b) into out[0 .. 2]. The ordering of the three fractions picks the
 * tetrahedron: its walk from the cell's first corner to its last takes the axis of the largest
 * fraction first (offset o1), then the middle one (o2). Ties between the fractions fall to the later
 * tetrahedra (strict comparisons, in the order c1 to c6), and each channel sums its four corners in
 * one fixed order. */
LB_DEVICE void lut_sample_tetrahedral_lanes(LB_GLOBAL const float* lut, int n, float loR, float loG, float loB,
                                            float hiR, float hiG, float hiB, lbf r, lbf g, lbf b, LB_PRIVATE lbf* out)
{
    lbf fr, fg, fb;
    lbi ir = lut_cell(r, loR, hiR, n, &fr);
    lbi ig = lut_cell(g, loG, hiG, n, &fg);
    lbi ib = lut_cell(b, loB, hiB, n, &fb);
    int dr = 4, dg = 4 * n, db = 4 * n * n;
    lbi base = 4 * ((ib * n + ig) * n + ir);

    lbi rg = fr > fg, gb = fg > fb, rb = fr > fb, bg = fb > fg, br = fb > fr;
    lbi c1 = rg & gb, c2 = rg & (!gb) & rb, c3 = rg & (!gb) & (!rb);
    lbi c4 = (!rg) & bg, c5 = (!rg) & (!bg) & br;
    lbf hi = c1 | c2 ? fr : (c3 | c4 ? fb : fg);
    lbf mid = c1 ? fg : (c2 ? fb : (c3 ? fr : (c4 ? fg : (c5 ? fb : fr))));
    lbf lo = c1 ? fb : (c2 ? fg : (c3 ? fg : (c4 ? fr : (c5 ? fr : fb))));
    lbi o1 = c1 | c2 ? dr : (c3 | c4 ? db : dg);
    lbi o2 = c1 ? dr + dg : (c2 | c3 ? dr + db : (c4 | c5 ? dg + db : dr + dg));
    lbf w0 = 1.0f - hi, w1 = hi - mid, w2 = mid - lo, w3 = lo;

    lbf v0[4], v1[4], v2[4], v3[4];
    lb_gather4(lut, base, v0);
    lb_gather4(lut, base + o1, v1);
    lb_gather4(lut, base + o2, v2);
    lb_gather4(lut, base + (dr + dg + db), v3);
    for (int k = 0; k < 3; ++k)
        out[k] = ((w0 * v0[k] + w1 * v1[k]) + w2 * v2[k]) + w3 * v3[k];
}

#endif
