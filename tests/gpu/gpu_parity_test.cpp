// The GPU kernels on this machine's OpenCL device against the CPU passes: pass group by pass group
// (each group fed the CPU's own inputs, so that a fault shows where it is) and through the whole
// driver, on frames with rows of NaN, infinities, negative and huge values. Where the CPU result is
// finite the GPU result must be finite and within 2e-4 (relative above 1). One OpenCL context for
// the whole program and small frames, so that the suite stays quick on a CPU OpenCL device. Every
// comparison runs on the host's in-order queue and on an out-of-order queue of the same device,
// whose commands run in the order of their events only.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gpu/GpuDriver.h"
#include "gpu/OpenCLGpu.h"
#include "host/OpenCLDevice.h"
#include "pipeline/CpuFrame.h"
#include "pipeline/CpuPipeline.h"
#include "pipeline/RecordFields.h"
#include "pipeline/kernel/film_stock.h"
#include "pipeline/kernel/grain.h"
#include "pipeline/kernel/halation.h"
#include "pipeline/passes/ColorPrint.h"
#include "pipeline/passes/DetailBlurH.h"
#include "pipeline/passes/DetailBlurV.h"
#include "pipeline/passes/FilmStock.h"
#include "pipeline/passes/GrainBlurH.h"
#include "pipeline/passes/GrainComposite.h"
#include "pipeline/passes/GrainGenerate.h"
#include "pipeline/passes/HalationBlurH.h"
#include "pipeline/passes/HalationBlurV.h"
#include "pipeline/passes/PreHalation.h"
#include "tests/gpu/OpenCLQueues.h"
#include "tests/support/PassBuffers.h"
#include "tests/support/Records.h"

using namespace lumbra::gpu;
using namespace lumbra::pipeline;
using lumbra::lut::CubeLut3D;
namespace lh = lumbra::host;

namespace {

using Image = std::vector<float>;
// A whole number of this size is exact in a float, so an untouched value can be compared with
// plain equality.
constexpr float kSentinel = -12345.0f;

// ---- One OpenCL device, its queue and the ten pipeline states, for the whole program ----

struct Device {
    lh::OpenCLDevice* cl = nullptr;
    GpuApi* api = nullptr;
    GpuQueue* queue = nullptr;
    GpuQueue* outOfOrderQueue = nullptr;
    GpuDevice* device = nullptr;
    // Indexed by GpuPass. An entry stays null when its kernel is absent or its pipeline doesn't
    // compile, and runKernel checks for that before using it.
    GpuPipeline* pass[kPassCount] = {};
    // Process-wide and never destroyed, as the plug-in's own driver state is: its kernels and buffers
    // belong to a queue that outlives every test.
    GpuDriverState* driver = nullptr;
    std::string failure;
};

Device& device()
{
    static Device d = [] {
        Device d;
        std::string why;
        d.cl = lh::OpenCLDevice::get(why);
        d.api = d.cl ? openCLApi(why) : nullptr;
        if (!d.api) {
            d.failure = "no OpenCL device: " + why;
            return d;
        }
        d.queue = static_cast<GpuQueue*>(d.cl->queue());
        d.outOfOrderQueue = static_cast<GpuQueue*>(
            lumbra::gpu::testing::makeOpenCLQueue(d.queue, lumbra::gpu::testing::kQueueOutOfOrder, why));
        if (!d.outOfOrderQueue) {
            d.failure = "no out-of-order queue: " + why;
            d.api = nullptr;
            return d;
        }
        d.device = d.api->queueDevice(d.queue);
        const std::string text = LumbraGpuKernelText();
        std::string error;
        GpuLibrary* library = d.api->newLibrary(d.device, text.data(), text.size(), error);
        if (!library) {
            d.failure = "the kernel text does not build: " + error;
            d.api = nullptr;
            return d;
        }
        for (int i = 0; i < kPassCount; ++i) {
            GpuFunction* f = d.api->newFunction(library, kGpuKernelNames[i]);
            d.pass[i] = f ? d.api->newPipeline(d.device, f, error) : nullptr;
            d.api->release(f);
        }
        d.api->release(library);
        d.driver = new GpuDriverState(*d.api);
        return d;
    }();
    return d;
}

#define REQUIRE_GPU()                                                                                                  \
    do {                                                                                                               \
        if (!device().api)                                                                                             \
            GTEST_SKIP() << device().failure;                                                                          \
    } while (0)

// Owns one device buffer: the data is uploaded on construction and the memory released at the end
// of the scope. Copying is deleted because two owners would release the same memory twice.
struct Buffer {
    GpuBuffer* mem = nullptr;
    // A count of floats and not of bytes, so both transfers multiply it by sizeof(float).
    std::size_t floats = 0;
    explicit Buffer(const Image& data) : floats(data.size())
    {
        mem = static_cast<GpuBuffer*>(device().cl->upload(data.data(), data.size() * sizeof(float)));
    }
    ~Buffer() { device().cl->release(mem); }
    Buffer(const Buffer&) = delete;
    Image read() const
    {
        Image out(floats);
        // A failed download marks the test as failed but doesn't stop it, and the image returned
        // then holds whatever was in out.
        EXPECT_TRUE(device().cl->download(mem, out.data(), floats * sizeof(float)));
        return out;
    }
};

struct Step {
    GpuPass pass;
    std::vector<const Buffer*> buffers;
};

// Kernels over the frame in one command buffer, each reading what the ones before wrote, waited for.
void runPasses(GpuQueue* queue, int w, int h, const LumbraParams& p, const std::vector<Step>& steps)
{
    Device& d = device();
    GpuApi& api = *d.api;
    // The frame's constants, bound last to every kernel, as the driver binds them.
    const std::vector<unsigned char> constants = preparedFrameBytes(prepareFrame(p, w, h));
    GpuBuffer* prepared = api.newSharedBuffer(d.device, constants.data(), constants.size());
    ASSERT_NE(prepared, nullptr);
    GpuCommandBuffer* cb = api.newCommandBuffer(queue);
    std::string names;
    for (const Step& step : steps) {
        GpuPipeline* pipeline = d.pass[step.pass];
        ASSERT_NE(pipeline, nullptr) << kGpuKernelNames[step.pass];
        names += std::string(kGpuKernelNames[step.pass]) + " ";
        GpuEncoder* e = api.computeEncoder(cb);
        api.setPipeline(e, pipeline);
        api.setBytes(e, &w, 4, 0);
        api.setBytes(e, &h, 4, 1);
        api.setBytes(e, &p, sizeof p, 2);
        unsigned index = 3;
        for (const Buffer* b : step.buffers)
            api.setBuffer(e, b->mem, index++);
        api.setBuffer(e, prepared, index);
        const unsigned gw = api.executionWidth(pipeline);
        const unsigned gh = std::max(1u, std::min(16u, api.maxThreadsPerGroup(pipeline) / gw));
        const unsigned threads[2] = {gw, gh}, groups[2] = {(unsigned(w) + gw - 1) / gw, (unsigned(h) + gh - 1) / gh};
        api.dispatch(e, groups, threads);
        api.endEncoding(e);
    }
    api.commit(cb);
    std::string error;
    EXPECT_TRUE(api.waitUntilCompleted(cb, error)) << names << error;
    api.discard(cb);
    api.release(prepared);
}

// ---- Frames, LUTs and records ----

// Random LogC3-range pixels with a row each of NaN, +inf, -inf, negative and huge values.
Image testFrame(int w, int h, unsigned seed)
{
    // A fixed seed gives the same frame on every run, so a reported pixel can be found again.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.2f), neg(-0.5f, -0.001f), alpha(0.0f, 1.0f);
    Image img(std::size_t(4) * w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* px = &img[4 * (std::size_t(y) * w + x)];
            for (int c = 0; c < 3; ++c) {
                // The special rows stand three apart with ordinary rows between them, so a blur
                // mixes both kinds. A frame needs at least 15 rows to contain them all, and the
                // shortest used here has 17.
                switch (y) {
                case 2: px[c] = NAN; break;
                case 5: px[c] = INFINITY; break;
                case 8: px[c] = -INFINITY; break;
                case 11: px[c] = neg(rng); break;
                // The exponent runs from 3 to 30, which stays below the float limit of about
                // 3.4e38. These values are huge but finite inputs.
                case 14: px[c] = std::pow(10.0f, 3.0f + 27.0f * alpha(rng)); break;
                default: px[c] = u(rng);
                }
            }
            // Alpha is an ordinary value in every row, also where the colours are NaN or infinite.
            px[3] = alpha(rng);
        }
    return img;
}

// A smooth, non-separable table over the given domain, so that a wrong tetrahedron shows.
std::shared_ptr<const CubeLut3D> curvedLut(int n, float lo, float hi)
{
    auto lut = std::make_shared<CubeLut3D>();
    lut->size = n;
    for (int c = 0; c < 3; ++c)
        lut->domainMin[c] = lo, lut->domainMax[c] = hi;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                const float fr = float(r) / (n - 1), fg = float(g) / (n - 1), fb = float(b) / (n - 1);
                // Products such as fr * fb tie the inputs together. On an identity table every
                // tetrahedron of a cell interpolates to the same result, so a wrong choice would
                // pass unnoticed. Red varies fastest, as the loop order shows, and n must be at
                // least 2 for the divisions above.
                lut->data.insert(lut->data.end(), {0.8f * fr * fr + 0.1f * fg * fb, 0.2f + 0.6f * fg - 0.1f * fr * fb,
                                                   0.9f * std::sqrt(fb) * (0.5f + 0.5f * fg), 1.0f});
            }
    return lut;
}

// The driver keys its LUT buffers by record address, relying on records living as long as the
// process (as the LUT cache's do): so do these.
const std::shared_ptr<const CubeLut3D>& stockTable()
{
    static const auto lut = curvedLut(17, 0.0f, 1.0f);
    return lut;
}
const std::shared_ptr<const CubeLut3D>& printTable()
{
    // Size and domain both differ from the stock table's, so swapping the two tables or leaving
    // out the domain scaling changes the result.
    static const auto lut = curvedLut(9, -0.05f, 1.3f);
    return lut;
}

// Call this after a variant's edit and before frameFor, which reads the sizes stored here. A null
// table leaves a default block. In the variant without LUTs frameFor is still handed both tables,
// so it is this block's size that keeps them out of the CPU frame.
void useLuts(LumbraParams& p, const CubeLut3D* stock, const CubeLut3D* print)
{
    p.stockLut = stock ? lutBlockOf(*stock) : LBLutBlock{};
    p.printLut = print ? lutBlockOf(*print) : LBLutBlock{};
}

// Every stage on at its panel defaults, with the overlays shown.
LumbraParams everything()
{
    // The full default record comes first, as the setters after it change fields in place and
    // would be overwritten by it.
    LumbraParams p = lbtest::panelDefaultRecord();
    lbtest::setHalationDefaults(p);
    lbtest::setFilmStockDefaults(p);
    lbtest::setGrainDefaults(p);
    // Both paths draw their grain from this hash, so a fixed value makes the fields comparable and
    // the run repeatable.
    p.grainSeedHash = 0x2545F491u;
    return p;
}

struct Variant {
    // Also becomes part of the test's name, with every character other than a letter or digit
    // turned into an underscore. Names must still differ after that.
    const char* name;
    std::function<void(LumbraParams&)> edit;
    // False leaves both tables out of the record, and the kernels then get an ordinary image
    // buffer in the LUT slot.
    bool luts = true;
};

const std::vector<Variant>& variants()
{
    static const std::vector<Variant> v = {
        {"panel defaults", [](LumbraParams&) {}},
        {"no LUTs", [](LumbraParams&) {}, false},
        {"halation off", [](LumbraParams& p) { p.enableHalation = 0; }},
        {"physical halation, Gaussian", [](LumbraParams& p) { p.halationStyle = 1, p.halationBlurType = 0; }},
        {"physical halation, exponential", [](LumbraParams& p) { p.halationStyle = 1, p.halationBlurType = 1; }},
        {"node halation, exponential", [](LumbraParams& p) { p.halationStyle = 0, p.halationBlurType = 1; }},
        {"red shift kept", [](LumbraParams& p) { p.halationStyle = 1, p.halationRedShiftMode = 0; }},
        {"red shift white-neutral", [](LumbraParams& p) { p.halationStyle = 1, p.halationRedShiftMode = 1; }},
        {"red shift inverse", [](LumbraParams& p) { p.halationStyle = 1, p.halationRedShiftMode = 2; }},
        {"film stock off", [](LumbraParams& p) { p.enableFilmStock = 0; }},
        {"no stock detail", [](LumbraParams& p) { p.stockSharpen = 0, p.stockMtf = 0; }},
        {"grain off", [](LumbraParams& p) { p.enableFilmGrain = 0; }},
        {"grain on the final image", [](LumbraParams& p) { p.grainPosition = 1; }},
        {"grain monochrome, coarse", [](LumbraParams& p) { p.grainSaturation = 0, p.grainPreset = 3; }},
        {"colours off", [](LumbraParams& p) { p.enableColors = 0; }},
        {"colour stage in full",
         [](LumbraParams& p) {
             p.enableTechnicolor = 1, p.technicolorStrength = 0.7f, p.useHsvCmyg = 1, p.cmygCyan = 1.3f;
             p.enableSplitTone = 1, p.splitAmount = 0.4f, p.skinTone = 0.3f, p.filmDensity = 0.4f;
         }},
        {"contrast off", [](LumbraParams& p) { p.enableContrast = 0; }},
        {"contrast type 1", [](LumbraParams& p) { p.contrastType = 1, p.contrastAmount = 1.4f; }},
        {"print off", [](LumbraParams& p) { p.enablePrintOdt = 0; }},
        {"overlays and indicators",
         [](LumbraParams& p) {
             p.showWbIndicator = 1, p.showSkinIndicator = 1, p.showContrastCurve = 1, p.showWaveform = 1;
             p.overlaySize = 0.5f, p.overlayPosX = 0.2f, p.overlayPosY = 0.2f;
         }},
        {"half mix", [](LumbraParams& p) { p.masterMix = 0.5f; }},
        {"anamorphic pixels at half render scale", [](LumbraParams& p) { p.pixelAspect = 2.0f, p.renderScale = 0.5f; }},
        {"narrow pixels, physical exponential halation",
         [](LumbraParams& p) { p.pixelAspect = 0.75f, p.halationStyle = 1, p.halationBlurType = 1; }},
        {"Sony S-Log3 input, DWG linear", [](LumbraParams& p) { p.inputSpace = 1, p.workingLinearMode = 1; }},
        {"a frame of a wider format, its origin left of and below the format's",
         [](LumbraParams& p) { p.formatWidth = 150.0f, p.originX = -13, p.originY = -7; }},
        {"a proxy of a region inside a format",
         [](LumbraParams& p) { p.formatWidth = 1920.0f, p.renderScale = 0.25f, p.originX = 311, p.originY = 97; }},
    };
    return v;
}

// ---- Comparison ----

struct Mismatch {
    // Counts single lanes and not pixels, so one bad pixel can add up to four.
    std::size_t count = 0;
    // Updated for every compared lane, also those within tolerance, and infinite when the GPU gave
    // a non-finite value for a finite CPU one.
    double worst = 0;
    std::string first;
};

// Where the CPU value is finite, the GPU value is finite and within tol (relative above 1).
Mismatch compare(const Image& cpu, const Image& gpu, int w, double tol, bool rgbOnly = false)
{
    Mismatch m;
    // The loop follows the CPU image, so the GPU image must be at least as long.
    for (std::size_t i = 0; i < cpu.size(); ++i) {
        // Lanes where the CPU gives NaN or infinity are left out, so the GPU may return anything
        // there.
        if ((rgbOnly && i % 4 == 3) || !std::isfinite(cpu[i]))
            continue;
        // Dividing by at least 1 makes the error absolute for small values and relative for large
        // ones. With a tolerance of 2e-4, a CPU value of 0.5 may be off by 0.0002 and one of 1000
        // by 0.2. The subtraction is done in double, so it adds no float rounding of its own.
        const double err = std::isfinite(gpu[i])
                               ? std::fabs(double(gpu[i]) - cpu[i]) / std::max(1.0, std::fabs(double(cpu[i])))
                               : INFINITY;
        m.worst = std::max(m.worst, err);
        // The counter moves only when the first condition holds, so it counts failures, and the
        // text is built for the first one alone. For i = 250 and a width of 61, the pixel number
        // is 62 and the text reads pixel (1, 1) lane 2.
        if (err > tol && m.count++ == 0) {
            const std::size_t px = i / 4;
            m.first = "pixel (" + std::to_string(px % w) + ", " + std::to_string(px / w) + ") lane " +
                      std::to_string(i % 4) + ": CPU " + std::to_string(cpu[i]) + ", GPU " + std::to_string(gpu[i]);
        }
    }
    return m;
}

// The arguments go straight into one call, so a read() passed in downloads the buffer once. A
// mismatch doesn't end the test, so the pass groups after it are still compared.
#define EXPECT_CLOSE(cpu, gpu, w, tol, what)                                                                           \
    do {                                                                                                               \
        const Mismatch m_ = compare(cpu, gpu, w, tol);                                                                 \
        EXPECT_EQ(m_.count, 0u) << (what) << ": worst " << m_.worst << ", first at " << m_.first;                      \
    } while (0)

// The CPU driver's per-frame flags and LUT choice, for driving its passes one by one.
CpuFrame frameFor(lbtest::PassBuffers& pb, const LumbraParams& p, const CubeLut3D* stock, const CubeLut3D* print)
{
    CpuFrame f = pb.view(p);
    if (p.enableFilmStock != 0 && p.filmStockStrength > 0.0f && p.stockLut.size >= 2)
        f.stockLut = stock;
    if (p.enablePrintOdt != 0 && p.printStrength > 0.0f && p.printLut.size >= 2)
        f.printLut = print;
    f.halationActive = halation_active(&p);
    f.detailActive = stock_detail_active(&p);
    f.grainRunning = grain_running(&p);
    f.negativeGrain = f.grainRunning && p.grainPosition == 0;
    f.finalGrain = f.grainRunning && p.grainPosition != 0;
    return f;
}

template <class Setup, class Row>
void cpuRows(const CpuFrame& f, Setup (*prepare)(const CpuFrame&), Row row)
{
    // The setup is built once, when the pass starts, so the passes before it must already have
    // run. Its type is deduced from prepare, which ties the row function to the matching setup.
    const Setup s = prepare(f);
    for (int y = 0; y < f.height; ++y)
        row(f, s, y);
}

template <class Setup, class Strip>
void cpuStrips(const CpuFrame& f, Setup (*prepare)(const CpuFrame&), Strip strip)
{
    const Setup s = prepare(f);
    // The vertical blurs divide the frame into strips, and their setup decides how many.
    for (int i = 0; i < s.stripCount; ++i)
        strip(f, s, i);
}

constexpr double kTolerance = 2e-4;
// The grain field gets a tighter limit than the image passes. The rounding described in the grain
// step moves it by about 2e-5, which leaves a factor of 2.5.
constexpr double kGrainTolerance = 5e-5;

// A look on one of the two queue kinds.
struct Case {
    Variant variant;
    bool outOfOrder;
};

std::vector<Case> cases()
{
    std::vector<Case> all;
    for (bool outOfOrder : {false, true})
        for (const Variant& v : variants())
            all.push_back({v, outOfOrder});
    return all;
}

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.variant.name << (c.outOfOrder ? ", out-of-order queue" : ", in-order queue");
}

class GpuParityTest : public ::testing::TestWithParam<Case> {
protected:
    static const Variant& look() { return GetParam().variant; }
    static GpuQueue* queue() { return GetParam().outOfOrder ? device().outOfOrderQueue : device().queue; }
};

// Each group of passes on the GPU from the CPU's own inputs, against the CPU's outputs; the passes of
// a group in one command buffer.
TEST_P(GpuParityTest, EveryPassGroupMatchesTheCpu)
{
    REQUIRE_GPU();
    const int w = 61, h = 37;
    const auto &stock = stockTable(), &print = printTable();
    LumbraParams p = everything();
    look().edit(p);
    useLuts(p, look().luts ? stock.get() : nullptr, look().luts ? print.get() : nullptr);
    lbtest::PassBuffers pb(w, h, testFrame(w, h, 7));
    const CpuFrame f = frameFor(pb, p, stock.get(), print.get());
    const Buffer src(pb.src), stockLut(stock->data), printLut(print->data);

    cpuRows(f, preparePreHalation, runPreHalationRow);
    {
        const Buffer a(Image(pb.size())), b(Image(pb.size()));
        runPasses(queue(), w, h, p, {{kPassPreHalation, {&src, &a, &b}}});
        EXPECT_CLOSE(pb.a, a.read(), w, kTolerance, "PreHalation linear");
        EXPECT_CLOSE(pb.b, b.read(), w, kTolerance, "PreHalation mask");
    }
    if (f.halationActive) {
        const Buffer b(pb.b), c(Image(pb.size()));
        cpuRows(f, prepareHalationBlurH, runHalationBlurHRow);
        cpuStrips(f, prepareHalationBlurV, runHalationBlurVStrip);
        runPasses(queue(), w, h, p, {{kPassHalationBlurH, {&b, &c}}, {kPassHalationBlurV, {&c, &b}}});
        EXPECT_CLOSE(pb.b, b.read(), w, kTolerance, "HalationBlurH/V");
    }
    {
        const Buffer a(pb.a), b(pb.b), c(Image(pb.size()));
        cpuRows(f, prepareFilmStock, runFilmStockRow);
        runPasses(queue(), w, h, p, {{kPassFilmStock, {&a, &b, look().luts ? &stockLut : &a, &c}}});
        EXPECT_CLOSE(pb.c, c.read(), w, kTolerance, "FilmStock");
    }
    if (f.detailActive) {
        const Buffer b(Image(pb.size())), c(pb.c), d(Image(pb.size()));
        cpuRows(f, prepareDetailBlurH, runDetailBlurHRow);
        cpuStrips(f, prepareDetailBlurV, runDetailBlurVStrip);
        runPasses(queue(), w, h, p, {{kPassDetailBlurH, {&c, &b, &d}}, {kPassDetailBlurV, {&b, &d, &c}}});
        EXPECT_CLOSE(pb.c, c.read(), w, kTolerance, "DetailBlurH/V");
    }
    if (f.grainRunning) {
        const Buffer a(Image(pb.size())), d(Image(pb.size()));
        cpuRows(f, prepareGrainGenerate, runGrainGenerateRow);
        cpuRows(f, prepareGrainBlurH, runGrainBlurHRow);
        runPasses(queue(), w, h, p, {{kPassGrainGenerate, {&a}}, {kPassGrainBlurH, {&a, &d}}});
        // The grain field is the same draws on both paths, equal within rounding: fast maths may
        // turn x / cell into x * (1 / cell), which moves a lattice position by an ulp (about 2e-5 on
        // a field of deviation 1, which the grain amount then scales down a hundredfold).
        EXPECT_CLOSE(pb.a, a.read(), w, kGrainTolerance, "GrainGenerate");
        EXPECT_CLOSE(pb.d, d.read(), w, kGrainTolerance, "GrainBlurH");
    }
    {
        const Buffer c(pb.c), d(pb.d), a(Image(pb.size())), b(Image(pb.size()));
        cpuRows(f, prepareColorPrint, runColorPrintRow);
        runPasses(queue(), w, h, p, {{kPassColorPrint, {&src, &c, look().luts ? &printLut : &c, &a, &b, &d}}});
        EXPECT_CLOSE(pb.a, a.read(), w, kTolerance, "ColorPrint printed");
        EXPECT_CLOSE(pb.b, b.read(), w, kTolerance, "ColorPrint before contrast");
    }
    {
        const Buffer a(pb.a), b(pb.b), d(pb.d), dst(Image(pb.size()));
        cpuRows(f, prepareGrainComposite, runGrainCompositeRow);
        runPasses(queue(), w, h, p, {{kPassGrainComposite, {&src, &a, &d, &b, &dst}}});
        EXPECT_CLOSE(pb.dst, dst.read(), w, kTolerance, "GrainComposite");
    }
}

// The whole driver on the queue against the whole CPU pipeline, into an output buffer with
// sentinel pixels beyond the frame: an odd-sized frame's groups write nothing outside it.
TEST_P(GpuParityTest, TheDriverMatchesTheCpuPipelineAndStaysInsideTheFrame)
{
    REQUIRE_GPU();
    const int w = 45, h = 29, spare = 200;
    const auto &stock = stockTable(), &print = printTable();
    LumbraParams p = everything();
    look().edit(p);
    std::shared_ptr<const CubeLut3D> s = look().luts ? stock : nullptr, pr = look().luts ? print : nullptr;
    useLuts(p, s.get(), pr.get());
    const Image srcImage = testFrame(w, h, 11);
    Image cpu(srcImage.size(), kSentinel);
    ASSERT_TRUE(RunLumbraCpuPipeline(w, h, p, s, pr, srcImage.data(), cpu.data(), nullptr, nullptr));

    Image padded(srcImage.size() + 4 * spare, kSentinel);
    const Buffer src(srcImage), dst(padded);
    std::string error;
    ASSERT_TRUE(RunLumbraGpuKernel(*device().driver, queue(), w, h, p, s, pr, src.mem, dst.mem, error)) << error;
    Image gpu = dst.read();
    for (std::size_t i = srcImage.size(); i < gpu.size(); ++i)
        ASSERT_EQ(gpu[i], kSentinel) << "written beyond the frame at float " << i;
    gpu.resize(srcImage.size());
    EXPECT_CLOSE(cpu, gpu, w, kTolerance, "whole frame");
}

INSTANTIATE_TEST_SUITE_P(Looks, GpuParityTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string n;
                             for (char c : std::string(info.param.variant.name))
                                 n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return n + (info.param.outOfOrder ? "_out_of_order_queue" : "_in_order_queue");
                         });

// The work items carry every input space's decode and raise one power of each base a channel for
// whichever space the frame has: each space (and one beyond them, taken as scene linear), in every
// working-linear mode, comes out of PreHalation as on the CPU. Code values span the curves' toes and
// logarithmic segments, with the test frame's rows of NaN, infinities, negatives and huge values.
TEST(GpuInputSpaces, EverySpaceAndWorkingModeMatchesTheCpu)
{
    REQUIRE_GPU();
    const int w = 29, h = 17;
    for (int space = LB_IDT_PASSTHROUGH_LOGC3; space <= LB_IDT_DJI_DLOG + 1; ++space)
        for (int mode : {LB_LIN_LOGC3, LB_LIN_DWG, LB_LIN_NONE}) {
            SCOPED_TRACE("input space " + std::to_string(space) + ", working-linear mode " + std::to_string(mode));
            LumbraParams p = everything();
            p.inputSpace = space;
            p.workingLinearMode = mode;
            useLuts(p, nullptr, nullptr);
            lbtest::PassBuffers pb(w, h, testFrame(w, h, 13 + unsigned(space)));
            const CpuFrame f = frameFor(pb, p, nullptr, nullptr);
            cpuRows(f, preparePreHalation, runPreHalationRow);
            const Buffer src(pb.src), a(Image(pb.size())), b(Image(pb.size()));
            runPasses(device().queue, w, h, p, {{kPassPreHalation, {&src, &a, &b}}});
            EXPECT_CLOSE(pb.a, a.read(), w, kTolerance, "PreHalation linear");
            EXPECT_CLOSE(pb.b, b.read(), w, kTolerance, "PreHalation mask");
        }
}

TEST(GpuBypass, TheOutputIsTheSourceBitForBitAlphaIncluded)
{
    REQUIRE_GPU();
    const int w = 33, h = 17;
    LumbraParams p = everything();
    // Every stage stays enabled, so the test shows that bypass overrides them all.
    p.bypass = 1;
    const auto& lut = stockTable();
    useLuts(p, lut.get(), lut.get());
    const Image srcImage = testFrame(w, h, 3);
    const Buffer src(srcImage), dst(Image(srcImage.size(), kSentinel));
    std::string error;
    ASSERT_TRUE(RunLumbraGpuKernel(*device().driver, device().queue, w, h, p, lut, lut, src.mem, dst.mem, error))
        << error;
    ASSERT_TRUE(device().cl->finish());
    const Image out = dst.read();
    ASSERT_EQ(out.size(), srcImage.size());
    // Bytes are compared because NaN is unequal to itself, so a comparison of floats would fail on
    // the NaN row even for a perfect copy.
    EXPECT_EQ(std::memcmp(out.data(), srcImage.data(), out.size() * sizeof(float)), 0) << "bit for bit, NaN rows too";
}

// Frames of different looks encoded on several threads at once on one queue, of either kind: each
// binds its own arguments to kernels the frames share, and each comes out as the CPU renders it alone.
TEST(GpuThreads, FramesEncodedAtOnceOnOneQueueEachMatchTheCpu)
{
    REQUIRE_GPU();
    const int w = 40, h = 24, frames = 4;
    const Image srcImage = testFrame(w, h, 5);
    const Buffer src(srcImage);
    std::vector<LumbraParams> records(frames, everything());
    for (int i = 0; i < frames; ++i) {
        variants()[size_t(i) * 3].edit(records[size_t(i)]);
        useLuts(records[size_t(i)], stockTable().get(), printTable().get());
    }
    for (GpuQueue* queue : {device().queue, device().outOfOrderQueue}) {
        SCOPED_TRACE(queue == device().queue ? "in-order queue" : "out-of-order queue");
        std::vector<std::unique_ptr<Buffer>> outputs;
        for (int i = 0; i < frames; ++i)
            outputs.push_back(std::make_unique<Buffer>(Image(srcImage.size(), kSentinel)));
        std::vector<std::string> errors(frames);
        std::vector<std::thread> threads;
        for (int i = 0; i < frames; ++i)
            threads.emplace_back([&, i] {
                for (int repeat = 0; repeat < 3; ++repeat)
                    if (!RunLumbraGpuKernel(*device().driver, queue, w, h, records[size_t(i)], stockTable(),
                                            printTable(), src.mem, outputs[size_t(i)]->mem, errors[size_t(i)]))
                        return;
            });
        for (std::thread& t : threads)
            t.join();
        for (int i = 0; i < frames; ++i) {
            SCOPED_TRACE(variants()[size_t(i) * 3].name);
            ASSERT_EQ(errors[size_t(i)], "");
            Image cpu(srcImage.size());
            ASSERT_TRUE(RunLumbraCpuPipeline(w, h, records[size_t(i)], stockTable(), printTable(), srcImage.data(),
                                             cpu.data(), nullptr, nullptr));
            EXPECT_CLOSE(cpu, outputs[size_t(i)]->read(), w, kTolerance, "frame");
        }
    }
}

// The OpenCL operations the driver's failure messages rest on: a build that fails gives the device
// compiler's log, and a name the program lacks gives no kernel.
TEST(OpenCLDevice, ABrokenProgramGivesItsBuildLogAndAMissingNameNoKernel)
{
    REQUIRE_GPU();
    GpuApi& api = *device().api;
    const std::string broken = "__kernel void Broken(__global float* a) { a[0] = undeclared; }";
    std::string error;
    EXPECT_EQ(api.newLibrary(device().device, broken.data(), broken.size(), error), nullptr);
    // Only the identifier from the faulty line is looked for, because the wording of the log
    // differs between OpenCL compilers.
    EXPECT_NE(error.find("undeclared"), std::string::npos) << error;

    const std::string good = "__kernel void Fine(__global float* a) { a[0] = 1.0f; }";
    error.clear();
    GpuLibrary* library = api.newLibrary(device().device, good.data(), good.size(), error);
    ASSERT_NE(library, nullptr) << error;
    // The driver's own kernel name is valid but not in this small program, so the lookup has to
    // give null and not a handle that fails later.
    EXPECT_EQ(api.newFunction(library, "PreHalationKernel"), nullptr);
    GpuFunction* fine = api.newFunction(library, "Fine");
    ASSERT_NE(fine, nullptr);
    GpuPipeline* pipeline = api.newPipeline(device().device, fine, error);
    ASSERT_NE(pipeline, nullptr) << error;
    // The group height is this maximum divided by the width, so the relation means the quotient is
    // at least 1 on a real device.
    EXPECT_GE(api.maxThreadsPerGroup(pipeline), api.executionWidth(pipeline));
    api.release(pipeline);
    api.release(fine);
    api.release(library);
}

// A command the device refuses fails its command buffer with the call and the error's name, after
// the commands before it have run; nothing after it is enqueued.
TEST(OpenCLDevice, ARefusedEnqueueFailsTheCommandBufferWithTheErrorsName)
{
    REQUIRE_GPU();
    Device& d = device();
    GpuApi& api = *d.api;
    const int w = 8, h = 4;
    const LumbraParams p = everything();
    const Image pixels(std::size_t(4) * w * h, 0.25f);
    const Buffer src(pixels), a(pixels), b(pixels);
    const std::vector<unsigned char> constants = preparedFrameBytes(prepareFrame(p, w, h));
    GpuBuffer* prepared = api.newSharedBuffer(d.device, constants.data(), constants.size());
    ASSERT_NE(prepared, nullptr);
    for (GpuQueue* queue : {d.queue, d.outOfOrderQueue}) {
        GpuCommandBuffer* cb = api.newCommandBuffer(queue);
        for (int pass = 0; pass < 2; ++pass) {
            GpuEncoder* e = api.computeEncoder(cb);
            api.setPipeline(e, d.pass[kPassPreHalation]);
            api.setBytes(e, &w, 4, 0);
            api.setBytes(e, &h, 4, 1);
            api.setBytes(e, &p, sizeof p, 2);
            api.setBuffer(e, src.mem, 3);
            api.setBuffer(e, a.mem, 4);
            api.setBuffer(e, b.mem, 5);
            api.setBuffer(e, prepared, 6);
            // The second pass asks for a work group beyond the kernel's largest.
            const unsigned groups[2] = {1, 1};
            const unsigned fine[2] = {1, 1}, tooLarge[2] = {api.maxThreadsPerGroup(d.pass[kPassPreHalation]) + 1, 1};
            api.dispatch(e, groups, pass == 0 ? fine : tooLarge);
            api.endEncoding(e);
        }
        api.commit(cb);
        std::string error;
        EXPECT_FALSE(api.waitUntilCompleted(cb, error));
        EXPECT_EQ(error.rfind("clEnqueueNDRangeKernel returned CL_INVALID_WORK_", 0), 0u) << error;
        EXPECT_NE(error.find(" for PreHalationKernel"), std::string::npos) << error;
        api.discard(cb);
    }
    api.release(prepared);
}

TEST(OpenCLDevice, TheDeviceStatesItsLargestBufferAndItsMemory)
{
    REQUIRE_GPU();
    const GpuDeviceLimits limits = device().api->deviceLimits(device().device);
    EXPECT_GE(limits.maxBufferBytes, 1u << 20);
    EXPECT_GE(limits.memoryBytes, limits.maxBufferBytes);
}

TEST(OpenCLErrorNames, StatusCodesAreNamedAsTheStandardNamesThem)
{
    const std::pair<int, const char*> cases[] = {{0, "CL_SUCCESS"},
                                                 {-4, "CL_MEM_OBJECT_ALLOCATION_FAILURE"},
                                                 {-5, "CL_OUT_OF_RESOURCES"},
                                                 {-14, "CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST"},
                                                 {-19, "CL_KERNEL_ARG_INFO_NOT_AVAILABLE"},
                                                 {-20, "OpenCL error -20"},
                                                 {-29, "OpenCL error -29"},
                                                 {-30, "CL_INVALID_VALUE"},
                                                 {-38, "CL_INVALID_MEM_OBJECT"},
                                                 {-52, "CL_INVALID_KERNEL_ARGS"},
                                                 {-54, "CL_INVALID_WORK_GROUP_SIZE"},
                                                 {-72, "CL_MAX_SIZE_RESTRICTION_EXCEEDED"},
                                                 {-73, "OpenCL error -73"},
                                                 {-1001, "OpenCL error -1001"},
                                                 {3, "OpenCL error 3"}};
    for (const auto& [code, name] : cases)
        EXPECT_EQ(OpenCLErrorName(code), name) << code;
}

}  // namespace
