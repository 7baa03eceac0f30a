// The lane versions of the kernel's own log10, 10^x and x^y against the scalar functions: the same
// bits in every lane, four wide and eight wide, over sweeps of every float class.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "pipeline/kernel/input_transform.h"
#include "pipeline/passes/LaneMath.h"
#include "tests/support/Records.h"

using namespace lumbra::pipeline;

namespace {

template <int N>
LB_LANES void powOver(const std::vector<float>& x, const std::vector<float>& y, std::vector<float>& out)
{
    using L = Lanes<N>;
    for (std::size_t i = 0; i + N <= x.size(); i += N)
        L::store(&out[i], lanes::lb_powf(L::load(&x[i]), L::load(&y[i])));
}

// The attribute enables AVX2 for this function, not for the whole file. The caller must ask
// __builtin_cpu_supports first, as a processor without AVX2 would stop at an illegal instruction.
__attribute__((target("avx2"))) void powAvx2(const std::vector<float>& x, const std::vector<float>& y,
                                             std::vector<float>& out)
{
    powOver<8>(x, y, out);
}

// Needs no attribute and no check at run time: SSE2 belongs to the x86-64 baseline, and its
// vectors hold four floats.
void powSse2(const std::vector<float>& x, const std::vector<float>& y, std::vector<float>& out)
{
    powOver<4>(x, y, out);
}

template <int N>
LB_LANES void lanesOver(const std::vector<float>& in, std::vector<float>& log10, std::vector<float>& exp10,
                        std::vector<float>& enc, std::vector<float>& dec)
{
    using L = Lanes<N>;
    for (std::size_t i = 0; i + N <= in.size(); i += N) {
        const auto x = L::load(&in[i]);
        L::store(&log10[i], lanes::lb_log10f(x));
        L::store(&exp10[i], lanes::lb_exp10f(x));
        L::store(&enc[i], lanes::linear_to_logc3(x));
        L::store(&dec[i], lanes::logc3_to_linear(x));
    }
}

__attribute__((target("avx2"))) void lanesAvx2(const std::vector<float>& in, std::vector<float>& a,
                                               std::vector<float>& b, std::vector<float>& c, std::vector<float>& d)
{
    lanesOver<8>(in, a, b, c, d);
}

void lanesSse2(const std::vector<float>& in, std::vector<float>& a, std::vector<float>& b, std::vector<float>& c,
               std::vector<float>& d)
{
    lanesOver<4>(in, a, b, c, d);
}

// gather4 over every group of N indexes: float j of lane k to out[4 (i + k) + j].
template <int N>
LB_LANES void gather4Over(const std::vector<float>& table, const std::vector<int>& index, std::vector<float>& out)
{
    using L = Lanes<N>;
    for (std::size_t i = 0; i + N <= index.size(); i += N) {
        typename L::I at;
        // Copied and not read through a cast pointer, because a vector<int> does not promise the
        // alignment that the vector type wants.
        __builtin_memcpy(&at, &index[i], sizeof at);
        // The result comes transposed: v[j] holds float j of all the lanes. With i = 4, lane k = 1
        // and j = 2, v[2][1] goes to out[4 * 5 + 2] = out[22].
        typename L::F v[4];
        L::gather4(table.data(), at, v);
        for (int k = 0; k < N; ++k)
            for (int j = 0; j < 4; ++j)
                out[4 * (i + k) + j] = v[j][k];
    }
}

__attribute__((target("avx2"))) void gather4Avx2(const std::vector<float>& t, const std::vector<int>& i,
                                                 std::vector<float>& out)
{
    gather4Over<8>(t, i, out);
}

void gather4Sse2(const std::vector<float>& t, const std::vector<int>& i, std::vector<float>& out)
{
    gather4Over<4>(t, i, out);
}

// The node-style mask of one block of pixels, each lane's red channel at r[lane].
template <int N>
LB_LANES void nodeMaskOver(const LumbraParams& p, const float* r, float* out)
{
    using L = Lanes<N>;
    const auto red = L::load(r), dark = L::splat(0.0f);
    L::store(out, lanes::halation_node_mask(LaneF3<N>{red, dark, dark}, &p));
}

__attribute__((target("avx2"))) void nodeMaskAvx2(const LumbraParams& p, const float* r, float* out)
{
    nodeMaskOver<8>(p, r, out);
}

void nodeMaskSse2(const LumbraParams& p, const float* r, float* out) { nodeMaskOver<4>(p, r, out); }

// Sixteen lanes built for the baseline processor: the compiler splits the vectors, the folding of
// the lanes is the one the AVX-512 rows take.
void nodeMask16(const LumbraParams& p, const float* r, float* out) { nodeMaskOver<16>(p, r, out); }

// Comparing bits and not values makes a NaN equal to itself and tells -0 from +0, neither of which
// the float == does.
std::uint32_t bitsOf(float v)
{
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Each lane's four floats, from any offset, the first and last of the table included, whatever
// the order of the lanes' indexes.
TEST(LaneMath, Gather4GivesEachLaneItsFourFloats)
{
    // The largest index used is 199, and 199 + 3 = 202 is the last of the 203 floats. The values
    // all differ and are exact, so a read from a wrong offset cannot go unnoticed.
    std::vector<float> table(203);
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = 0.5f + float(i);
    std::mt19937 rng(3u);
    // Both ends of the table, overlapping groups of four and a falling order, all within one
    // vector of eight. With the 56 random ones there are 64 indexes, so neither width leaves a
    // remainder.
    std::vector<int> index{0, 199, 1, 4, 198, 7, 3, 2};
    for (int i = 0; i < 56; ++i)
        index.push_back(int(rng() % 200));
    std::vector<float> want(4 * index.size());
    for (std::size_t k = 0; k < index.size(); ++k)
        for (int j = 0; j < 4; ++j)
            want[4 * k + j] = table[std::size_t(index[k] + j)];
    // -1 does not occur in the table, so a float that was never written shows as a difference.
    std::vector<float> got(want.size(), -1.0f);
    gather4Sse2(table, index, got);
    EXPECT_EQ(got, want) << "four lanes";
    if (__builtin_cpu_supports("avx2")) {
        std::fill(got.begin(), got.end(), -1.0f);
        gather4Avx2(table, index, got);
        EXPECT_EQ(got, want) << "eight lanes";
    }
}

TEST(LaneMath, Log10AndExp10GiveTheScalarBitsInEveryLane)
{
    // Every 4099th bit pattern, both signs: zeros, subnormals, normals, infinities and NaNs, and
    // the neighbours of each (a lane's value must not depend on the others').
    std::vector<float> in;
    // The counter has 64 bits because a 32-bit one could never exceed 0xffffffff and the loop
    // would not end. The step is odd, so the low mantissa bits vary too, and it gives about a
    // million inputs.
    for (std::uint64_t b = 0; b <= 0xffffffffu; b += 4099) {
        float x;
        const std::uint32_t u = std::uint32_t(b);
        std::memcpy(&x, &u, sizeof x);
        in.push_back(x);
    }
    // Edges that the step may jump over, given by their bits: both zeros, both infinities, quiet
    // NaNs of both signs, the smallest and largest subnormal, the smallest normal and 1, among
    // others.
    for (std::uint32_t u : {0x00000000u, 0x80000000u, 0x7f800000u, 0xff800000u, 0x7fc00000u, 0xffc00000u, 0x00000001u,
                            0x007fffffu, 0x00800000u, 0x3f800000u, 0x421a209bu, 0xc2340000u})
        in.push_back(0.0f), std::memcpy(&in.back(), &u, sizeof u);
    // Rounds up to whole vectors of eight, since lanesOver skips a remainder: the 1047821 inputs
    // become 1047824, the last three of them 1.
    in.resize((in.size() + 7) / 8 * 8, 1.0f);

    std::vector<float> log10(in.size()), exp10(in.size()), enc(in.size()), dec(in.size());
    std::vector<void (*)(const std::vector<float>&, std::vector<float>&, std::vector<float>&, std::vector<float>&,
                         std::vector<float>&)>
        paths{lanesSse2};
    if (__builtin_cpu_supports("avx2"))
        paths.push_back(lanesAvx2);
    for (auto run : paths) {
        std::fill(log10.begin(), log10.end(), -7.0f);
        run(in, log10, exp10, enc, dec);
        int mismatches = 0;
        // Stops after ten mismatches, as a broken function could otherwise report a million.
        for (std::size_t i = 0; i < in.size() && mismatches < 10; ++i) {
            const float x = in[i];
            const bool ok = bitsOf(log10[i]) == bitsOf(lb_log10f(x)) && bitsOf(exp10[i]) == bitsOf(lb_exp10f(x)) &&
                            bitsOf(enc[i]) == bitsOf(linear_to_logc3(x)) &&
                            bitsOf(dec[i]) == bitsOf(logc3_to_linear(x));
            if (!ok) {
                ++mismatches;
                ADD_FAILURE() << (run == lanesSse2 ? "SSE2" : "AVX2") << " at x = " << x << " (bits " << std::hex
                              << bitsOf(x) << std::dec << "): log10 " << log10[i] << " / " << lb_log10f(x) << ", exp10 "
                              << exp10[i] << " / " << lb_exp10f(x) << ", encode " << enc[i] << " / "
                              << linear_to_logc3(x) << ", decode " << dec[i] << " / " << logc3_to_linear(x);
            }
        }
    }
}

TEST(LaneMath, PowGivesTheScalarBitsInEveryLane)
{
    // Every pair of a table of special and ordinary operands, then random bases and exponents of
    // the callers' ranges and beyond.
    const float special[] = {0.0f,
                             -0.0f,
                             1.0f,
                             -1.0f,
                             0.5f,
                             -0.5f,
                             2.0f,
                             -3.0f,
                             2.5f,
                             1e-40f,
                             1e30f,
                             -1e30f,
                             16777217.0f,
                             64.0f,
                             0.38f,
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN()};
    // The 18 special values give 18 * 18 = 324 pairs. The inner loop varies the exponent, so
    // neighbouring lanes mix zeros, infinities, NaN and ordinary operands.
    std::vector<float> x, y;
    for (float a : special)
        for (float b : special)
            x.push_back(a), y.push_back(b);
    std::mt19937 rng(3u);
    // The range of bases reaches below zero, so the random pairs also include negative bases with
    // fractional exponents, where a real power does not exist and both versions must still agree
    // on the bits.
    std::uniform_real_distribution<float> base(-2.0f, 70.0f), exponent(-10.0f, 10.0f);
    for (int i = 0; i < 200000; ++i)
        x.push_back(base(rng)), y.push_back(exponent(rng));
    // 324 + 200000 = 200324 pairs are rounded up to 200328, a multiple of eight; the four added
    // ones are 1^1.
    x.resize((x.size() + 7) / 8 * 8, 1.0f);
    y.resize(x.size(), 1.0f);
    std::vector<void (*)(const std::vector<float>&, const std::vector<float>&, std::vector<float>&)> paths{powSse2};
    if (__builtin_cpu_supports("avx2"))
        paths.push_back(powAvx2);
    for (auto run : paths) {
        // A fresh output for each path, so the AVX2 run cannot pass on results that the SSE2 run
        // left behind.
        std::vector<float> out(x.size(), -7.0f);
        run(x, y, out);
        int mismatches = 0;
        for (std::size_t i = 0; i < x.size() && mismatches < 10; ++i)
            if (bitsOf(out[i]) != bitsOf(lb_powf(x[i], y[i]))) {
                ++mismatches;
                ADD_FAILURE() << (run == powSse2 ? "SSE2" : "AVX2") << ": " << x[i] << "^" << y[i] << " is " << out[i]
                              << " not " << lb_powf(x[i], y[i]);
            }
    }
}

}  // namespace

// The mask skips its power for a block with no keyed lane: a block with one keyed pixel, in any
// lane, still gets that pixel's mask, and the dark lanes beside it stay 0.
TEST(LaneMath, NodeMaskKeysALoneBrightPixelInEveryLane)
{
    LumbraParams p = lbtest::panelDefaultRecord();
    p.halationStyle = 0;
    p.halationThreshold = 0.3f;
    const float bright = 40.0f, dark = 0.01f;
    const float want = halation_node_mask(make_float3(bright, 0.0f, 0.0f), &p);
    ASSERT_GT(want, 0.0f);
    ASSERT_EQ(halation_node_mask(make_float3(dark, 0.0f, 0.0f), &p), 0.0f);
    for (int n : {4, 8, 16}) {
        if (n == 8 && !__builtin_cpu_supports("avx2"))
            continue;
        for (int lane = 0; lane < n; ++lane) {
            float r[16], got[16];
            std::fill(r, r + 16, dark);
            r[lane] = bright;
            (n == 4 ? nodeMaskSse2 : n == 8 ? nodeMaskAvx2 : nodeMask16)(p, r, got);
            for (int k = 0; k < n; ++k)
                EXPECT_EQ(got[k], k == lane ? want : 0.0f) << n << " lanes, bright lane " << lane << ", lane " << k;
        }
    }
}
