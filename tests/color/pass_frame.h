// Buffers of one small frame with ColorPrint and GrainComposite run over them row by row, as the
// driver runs them, for the pass tests of this folder.
#ifndef LUMBRA_TESTS_COLOR_PASS_FRAME_H
#define LUMBRA_TESTS_COLOR_PASS_FRAME_H

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "lut/CubeLut3D.h"
#include "pipeline/CpuFrame.h"
#include "pipeline/passes/ColorPrint.h"
#include "pipeline/passes/GrainComposite.h"
#include "tests/support/PassBuffers.h"
#include "tests/support/Records.h"

// Every stage of the two passes off, their controls at neutral.
inline LumbraParams offParams()
{
    LumbraParams p = lbtest::zeroRecord();
    p.masterMix = 1.0f;
    p.filmSaturation = 1.0f;
    p.cmygCyan = p.cmygMagenta = p.cmygYellow = p.cmygGreen = 1.0f;
    p.contrastPivot = 0.5f;
    p.contrastToe = p.contrastShoulder = 0.5f;
    p.skinIndTolerance = 10.0f;
    p.skinIndOpacity = 0.8f;
    p.overlaySize = 0.1f;
    return p;
}

// An affine map, which tetrahedral interpolation reproduces exactly: (1 - r, 0.5 g + 0.25, b).
inline std::shared_ptr<lumbra::lut::CubeLut3D> affineLut(int n)
{
    auto lut = std::make_shared<lumbra::lut::CubeLut3D>();
    lut->size = n;
    lut->data.resize(std::size_t(4) * n * n * n);
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                float* e = &lut->data[4 * ((std::size_t(b) * n + g) * n + r)];
                float fr = float(r) / float(n - 1), fg = float(g) / float(n - 1), fb = float(b) / float(n - 1);
                e[0] = 1.0f - fr;
                e[1] = 0.5f * fg + 0.25f;
                e[2] = fb;
                e[3] = 1.0f;
            }
    return lut;
}

// The buffers of one frame, with the two passes run over it row by row as the driver would.
struct Frame : lbtest::PassBuffers {
    LumbraParams params;

    Frame(int width, int height, const LumbraParams& p) : PassBuffers(width, height), params(p) { }
    float* px(std::vector<float>& img, int x, int y) { return &img[4 * (std::size_t(y) * w + x)]; }
    void fill(std::vector<float>& img, float3 rgb, float alpha)
    {
        for (std::size_t i = 0; i < img.size(); i += 4) {
            img[i] = rgb.x;
            img[i + 1] = rgb.y;
            img[i + 2] = rgb.z;
            img[i + 3] = alpha;
        }
    }

    lumbra::pipeline::CpuFrame view(const lumbra::lut::CubeLut3D* printLut = nullptr)
    {
        lumbra::pipeline::CpuFrame f = PassBuffers::view(params);
        f.printLut = printLut;
        return f;
    }
    void colorPrint(const lumbra::lut::CubeLut3D* printLut = nullptr)
    {
        lumbra::pipeline::CpuFrame f = view(printLut);
        lumbra::pipeline::ColorPrintSetup s = lumbra::pipeline::prepareColorPrint(f);
        for (int y = 0; y < h; ++y)
            lumbra::pipeline::runColorPrintRow(f, s, y);
    }
    void grainComposite()
    {
        lumbra::pipeline::CpuFrame f = view();
        lumbra::pipeline::GrainCompositeSetup s = lumbra::pipeline::prepareGrainComposite(f);
        for (int y = 0; y < h; ++y)
            lumbra::pipeline::runGrainCompositeRow(f, s, y);
    }
};

inline void expectPixel(const float* px, float3 rgb, float alpha, double tol, const char* what)
{
    EXPECT_NEAR(px[0], rgb.x, tol) << what << " R";
    EXPECT_NEAR(px[1], rgb.y, tol) << what << " G";
    EXPECT_NEAR(px[2], rgb.z, tol) << what << " B";
    EXPECT_EQ(px[3], alpha) << what << " A";
}

#endif
