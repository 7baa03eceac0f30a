// The source, destination and four scratch images of one frame, and a CpuFrame over them, for
// driving single passes the way the driver does.
#ifndef LUMBRA_TESTS_SUPPORT_PASS_BUFFERS_H
#define LUMBRA_TESTS_SUPPORT_PASS_BUFFERS_H

#include <cstddef>
#include <utility>
#include <vector>

#include "pipeline/CpuFrame.h"

namespace lbtest {

struct PassBuffers {
    int w, h;
    std::vector<float> src, a, b, c, d, dst;
    // The constants of the last frame view() made.
    lumbra::pipeline::PreparedFrame prepared;

    PassBuffers(int width, int height)
        : w(width), h(height), src(size()), a(size()), b(size()), c(size()), d(size()), dst(size())
    {
    }
    // With a source of its own, which must hold w * h RGBA pixels.
    PassBuffers(int width, int height, std::vector<float> source)
        : w(width), h(height), src(std::move(source)), a(size()), b(size()), c(size()), d(size()), dst(size())
    {
    }
    std::size_t size() const { return std::size_t(4) * std::size_t(w) * std::size_t(h); }

    // The frame's geometry, images and prepared constants; the driver's flags and LUTs stay at their
    // defaults for the caller to set. `p` must outlive the frame, and this object too.
    lumbra::pipeline::CpuFrame view(const LumbraParams& p)
    {
        lumbra::pipeline::CpuFrame f(p);
        f.width = w;
        f.height = h;
        f.src = src.data();
        f.dst = dst.data();
        f.a = a.data();
        f.b = b.data();
        f.c = c.data();
        f.d = d.data();
        prepared = lumbra::pipeline::prepareFrame(p, w, h);
        f.prepared = &prepared;
        return f;
    }
};

}  // namespace lbtest

#endif
