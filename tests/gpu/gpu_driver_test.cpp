// The GPU render driver on the scripted device: every failure message and the state it leaves,
// the caches per queue and per device, the scratch pool, pass selection, bindings and geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gpu/GpuDriver.h"
#include "pipeline/PreparedFrame.h"
#include "tests/gpu/FakeGpu.h"
#include "tests/support/Records.h"

using namespace lumbra::gpu;
using lumbra::gpu::testing::FakeCommandBuffer;
using lumbra::gpu::testing::FakeGpu;
using lumbra::gpu::testing::FakePass;
using lumbra::lut::CubeLut3D;

using lumbra::pipeline::LumbraRenderResult;
using lumbra::pipeline::LumbraRenderStatus;

namespace {

// Writes n³ entries with red varying fastest, each three ramp values and a 1.0, so the data holds
// 4·n³ floats: 128 bytes for n = 2, 432 for n = 3. Tests pick LUT buffers out by these lengths, so
// a changed layout moves their fault triggers and counts. n must be at least 2, because n = 1
// divides zero by zero.
std::shared_ptr<const CubeLut3D> identityLut(int n)
{
    auto lut = std::make_shared<CubeLut3D>();
    lut->size = n;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                lut->data.insert(lut->data.end(),
                                 {float(r) / float(n - 1), float(g) / float(n - 1), float(b) / float(n - 1), 1.0f});
    return lut;
}

// Gives distinct non-null handles, 0x1000 and 0x2000 for ids 1 and 2, with no object behind them.
// They serve only for comparing and binding; looking inside one through FakeGpu::fb would read
// memory that was never allocated. Id 0 would give a null handle.
GpuBuffer* fakeImage(int id) { return reinterpret_cast<GpuBuffer*>(std::uintptr_t(0x1000 * id)); }

// Everything off but the four passes that always run.
LumbraParams plainRecord() { return lbtest::neutralRecord(); }

// Halation, stock detail and grain all on.
LumbraParams fullRecord()
{
    // With this record a frame runs ten passes, which puts FilmStockKernel at index 3 and
    // ColorPrintKernel at index 8. Tests that look up a LUT by those positions depend on it, since
    // a frame with fewer passes has other kernels there.
    LumbraParams p = lbtest::panelDefaultRecord();
    lbtest::setHalationDefaults(p);
    lbtest::setFilmStockDefaults(p);
    lbtest::setGrainDefaults(p);
    return p;
}

// GoogleTest constructs a new fixture for every test, so the counters, the caches and the pool
// start empty and no fault scripted in one test reaches the next.
class DriverTest : public ::testing::Test {
protected:
    FakeGpu gpu;
    // Built on a reference to gpu, so it has to be declared after it: members are constructed in
    // this order and destroyed in reverse, which keeps the device alive for as long as the state.
    GpuDriverState state{gpu};
    GpuQueue* queue = gpu.makeQueue(0);
    GpuBuffer* src = fakeImage(1);
    GpuBuffer* dst = fakeImage(2);
    std::shared_ptr<const CubeLut3D> noLut;

    // A null q selects the fixture's own queue, so this helper cannot pass a null queue to the
    // driver; the argument test calls RunLumbraGpuKernel directly for that reason.
    LumbraRenderResult render(const LumbraParams& p, std::string& error, int w = 64, int h = 32, GpuQueue* q = nullptr,
                              const std::shared_ptr<const CubeLut3D>& stock = nullptr,
                              const std::shared_ptr<const CubeLut3D>& print = nullptr)
    {
        return RunLumbraGpuKernel(state, q ? q : queue, w, h, p, stock, print, src, dst, error);
    }
    std::string failure(const LumbraParams& p, int w = 64, int h = 32)
    {
        std::string error;
        EXPECT_EQ(render(p, error, w, h).status, LumbraRenderStatus::Failed);
        return error;
    }
    // Frames are numbered from 0 in the order they were committed. The at() call throws on a
    // number beyond the last frame, so a render that committed nothing shows as a test failure and
    // not as a stray read.
    std::vector<std::string> kernels(int frame) const
    {
        std::vector<std::string> names;
        for (const FakePass& pass : gpu.committed.at(size_t(frame))->passes)
            names.push_back(pass.kernel);
        return names;
    }
};

TEST_F(DriverTest, UnusableArgumentsFailBeforeAnythingIsTouched)
{
    const LumbraParams p = plainRecord();
    struct Case {
        int w, h;
        bool queue, src, dst;
    };
    // Each case spoils exactly one argument and leaves the others valid, so a refusal can only
    // come from that one. Both a zero and a negative size are covered.
    for (const Case c : {Case{0, 8, true, true, true}, Case{8, -1, true, true, true}, Case{8, 8, false, true, true},
                         Case{8, 8, true, false, true}, Case{8, 8, true, true, false}}) {
        std::string error;
        EXPECT_EQ(RunLumbraGpuKernel(state, c.queue ? queue : nullptr, c.w, c.h, p, noLut, noLut, c.src ? src : nullptr,
                                     c.dst ? dst : nullptr, error)
                      .status,
                  LumbraRenderStatus::InvalidArguments);
        EXPECT_EQ(error, "invalid OpenCL render arguments");
    }
    // The counters are read after all five refusals, so a compile or a buffer made by any one of
    // them would show here.
    EXPECT_EQ(gpu.librariesBuilt, 0);
    EXPECT_EQ(gpu.liveBuffers(), 0);
}

TEST_F(DriverTest, KernelSetFailuresGiveTheirMessageAndLeaveNoEntry)
{
    struct Case {
        const char* what;
        std::function<void(FakeGpu&)> script;
        std::string message;
    };
    // Each script sets one fault and the message it must produce. Where the device supplies no
    // text, the driver fills in "unknown error". The fallback LUT is singled out by its 16-byte
    // length, the same length MissingOrUnusableLutsBindTheFallback expects to see bound.
    const std::vector<Case> cases = {
        {"build log", [](FakeGpu& g) { g.failLibrary = true, g.libraryLog = "line 3: error"; },
         "OpenCL program build failed: line 3: error"},
        {"empty build log", [](FakeGpu& g) { g.failLibrary = true; }, "OpenCL program build failed: unknown error"},
        {"missing kernel", [](FakeGpu& g) { g.missingKernel = "GrainBlurHKernel"; },
         "missing OpenCL kernel GrainBlurHKernel"},
        {"pipeline", [](FakeGpu& g) { g.failPipelineFor = "ColorPrintKernel", g.pipelineError = "no registers"; },
         "OpenCL pipeline compile failed for ColorPrintKernel: no registers"},
        {"pipeline, no text", [](FakeGpu& g) { g.failPipelineFor = "PreHalationKernel"; },
         "OpenCL pipeline compile failed for PreHalationKernel: unknown error"},
        {"fallback LUT", [](FakeGpu& g) { g.failSharedOfLength = 16; },
         "could not allocate OpenCL fallback LUT buffer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case needs a device and state of its own, because the counts below are absolute
        // and one state would carry its entries over to the next case.
        FakeGpu fake;
        GpuDriverState s(fake);
        GpuQueue* q = fake.makeQueue(0);
        c.script(fake);
        std::string error;
        const LumbraParams p = plainRecord();
        EXPECT_FALSE(RunLumbraGpuKernel(s, q, 8, 8, p, noLut, noLut, src, dst, error));
        EXPECT_EQ(error, c.message);
        // The second identical call is what tells a forgotten failure from a cached one: a cached
        // failure would leave the count at 1. The count covers attempts, since it also reaches 2
        // where the library itself fails to build.
        EXPECT_FALSE(RunLumbraGpuKernel(s, q, 8, 8, p, noLut, noLut, src, dst, error));
        EXPECT_EQ(fake.librariesBuilt, 2) << "a failed build leaves no entry, so the next render builds again";
        EXPECT_EQ(fake.liveBuffers(), 0);
        // Zero here means the scratch buffers are requested only after the kernels and the
        // fallback LUT exist, so these failures have no pool set to hand back.
        EXPECT_EQ(fake.privateAllocations, 0);
    }
}

TEST_F(DriverTest, TheCompiledTextStatesTheHostRecordSize)
{
    std::string error;
    ASSERT_TRUE(render(plainRecord(), error)) << error;
    // Searching backwards from position 0 can match only at the very start, so this demands that
    // the define is the first line of the text. The 376 is written out on purpose: a change to the
    // record's size fails here until the number is updated as well.
    EXPECT_EQ(gpu.lastSource.rfind("#define LB_HOST_PARAMS_SIZE 376\n", 0), 0u);
    EXPECT_NE(gpu.lastSource.find("__kernel void GrainCompositeKernel("), std::string::npos);
}

TEST_F(DriverTest, OneCompilePerQueueAndOneUploadAndPoolPerDevice)
{
    // The same table goes in as stock and as print LUT, so a single 432-byte buffer has to serve
    // both bindings; the count of 1 below covers this as well as the sharing between queues.
    const auto lut = identityLut(3);
    const LumbraParams p = fullRecord();
    std::string error;
    ASSERT_TRUE(render(p, error, 64, 32, queue, lut, lut)) << error;
    ASSERT_TRUE(render(p, error, 64, 32, queue, lut, lut)) << error;
    EXPECT_EQ(gpu.librariesBuilt, 1);
    GpuQueue* second = gpu.makeQueue(0);
    ASSERT_TRUE(render(p, error, 64, 32, second, lut, lut)) << error;
    // Compiles are counted per queue, even on one device: 1 after two frames on the first queue, 2
    // with the second queue, 3 with the queue on device 1, and 4 once the first queue has moved to
    // device 2.
    EXPECT_EQ(gpu.librariesBuilt, 2);
    // The LUT went up once, the four intermediate buffers were made once: both shared by the queues.
    EXPECT_EQ(gpu.liveBuffersOfLength(lut->data.size() * 4), 1);
    EXPECT_EQ(gpu.privateAllocations, 4);
    const FakePass& stock0 = gpu.committed[0]->passes[3];
    const FakePass& stock2 = gpu.committed[2]->passes[3];
    // Guards the fixed index 3: if the pass order changed, the comparison below would look at
    // buffers that are not the LUT.
    ASSERT_EQ(stock0.kernel, "FilmStockKernel");
    EXPECT_EQ(stock0.buffers.at(5), stock2.buffers.at(5));
    // A queue of another device has its own LUT buffer and pool.
    ASSERT_TRUE(render(p, error, 64, 32, gpu.makeQueue(1), lut, lut)) << error;
    EXPECT_EQ(gpu.liveBuffersOfLength(lut->data.size() * 4), 2);
    EXPECT_EQ(gpu.privateAllocations, 8);
    // A known queue handle that now names a queue of another device gets that device's kernels.
    gpu.moveQueue(queue, 2);
    ASSERT_TRUE(render(p, error, 64, 32, queue, lut, lut)) << error;
    EXPECT_EQ(gpu.librariesBuilt, 4);
    // Rendering again after the move shows that the new device's kernels have replaced the entry
    // for this handle; otherwise each further frame would compile once more.
    ASSERT_TRUE(render(p, error, 64, 32, queue, lut, lut)) << error;
    EXPECT_EQ(gpu.librariesBuilt, 4);
}

TEST_F(DriverTest, LutsWithoutUnifiedMemoryMoveIntoPrivateMemoryUnlessTheCopyFails)
{
    const auto lut = identityLut(2);
    const std::size_t bytes = lut->data.size() * 4;
    // Both runs must succeed, and they differ only in which copy survives: the private one after a
    // good copy, the shared one after a failed one. The length count is not disturbed by the
    // scratch buffers, which take 8 · 8 · 16 = 1024 bytes against the table's 128.
    for (bool blitFails : {false, true}) {
        SCOPED_TRACE(blitFails ? "failed copy" : "copy");
        FakeGpu fake;
        GpuDriverState s(fake);
        fake.unifiedMemory = false;
        fake.failBlit = blitFails;
        std::string error;
        ASSERT_TRUE(RunLumbraGpuKernel(s, fake.makeQueue(0), 8, 8, fullRecord(), lut, noLut, src, dst, error)) << error;
        GpuBuffer* bound = fake.committed[0]->passes[3].buffers.at(5);
        EXPECT_EQ(FakeGpu::fb(bound)->length, bytes);
        EXPECT_EQ(FakeGpu::fb(bound)->isPrivate, !blitFails);
        EXPECT_EQ(fake.liveBuffersOfLength(bytes), 1) << "the other copy is released";
    }
}

TEST_F(DriverTest, MissingOrUnusableLutsBindTheFallback)
{
    auto broken = std::make_shared<CubeLut3D>(*identityLut(3));
    // Leaves 107 floats where a size of 3 calls for 108, so the table is present but its data does
    // not match its size. It has to be treated like an absent one: the frame still succeeds.
    broken->data.pop_back();
    for (const auto& lut : {std::shared_ptr<const CubeLut3D>(), std::shared_ptr<const CubeLut3D>(broken)}) {
        std::string error;
        ASSERT_TRUE(render(fullRecord(), error, 8, 8, queue, lut, lut)) << error;
        const FakeCommandBuffer* frame = gpu.committed.back();
        for (const FakePass& pass : frame->passes) {
            // Index 5 is a LUT only in these two kernels; in other passes the same index holds a
            // scratch buffer or the frame constants, so the length check must not reach them.
            if (pass.kernel == "FilmStockKernel" || pass.kernel == "ColorPrintKernel") {
                EXPECT_EQ(FakeGpu::fb(pass.buffers.at(5))->length, 16u) << pass.kernel;
            }
        }
    }
}

TEST_F(DriverTest, AFailedLutUploadKeepsTheKernelsAndTakesNothing)
{
    const auto stock = identityLut(2), print = identityLut(3);
    // The two tables differ in size so that the fault can hit one alone: 432 bytes for the print
    // table, while the stock table's 128 bytes still upload.
    gpu.failSharedOfLength = print->data.size() * 4;
    std::string error;
    EXPECT_EQ(render(fullRecord(), error, 8, 8, queue, stock, print).status, LumbraRenderStatus::Failed);
    EXPECT_EQ(error, "could not upload 3D LUT to the GPU");
    // LUTs are uploaded before any scratch is taken, so this failure has no set to return to the
    // pool.
    EXPECT_EQ(gpu.privateAllocations, 0);
    GpuBuffer* stockBuffer = nullptr;
    gpu.failSharedOfLength = 0;
    ASSERT_TRUE(render(fullRecord(), error, 8, 8, queue, stock, print)) << error;
    // Still 1 after the retry: the kernels compiled for the failed frame were kept, unlike after a
    // failure in the kernel set itself.
    EXPECT_EQ(gpu.librariesBuilt, 1);
    stockBuffer = gpu.committed.back()->passes[3].buffers.at(5);
    EXPECT_EQ(gpu.refsOf(stockBuffer), 1) << "the stock LUT stayed cached once, its frame reference dropped";
    EXPECT_EQ(gpu.liveBuffersOfLength(stock->data.size() * 4), 1);
}

TEST_F(DriverTest, ScratchAllocationFailureNamesTheMegabytesAndLeavesThePoolAlone)
{
    const auto lut = identityLut(2);
    gpu.failPrivateAfter = 2;  // the third of the four buffers fails
    std::string error;
    EXPECT_EQ(render(plainRecord(), error, 1920, 1080, queue, lut, lut).status, LumbraRenderStatus::Failed);
    // Each buffer takes 1920 · 1080 · 16 = 33,177,600 bytes, and four take 132,710,400, which is
    // 126.56 in units of 2^20 bytes. The message cuts the fraction off; rounding would give 127.
    EXPECT_EQ(error, "out of GPU memory for intermediate buffers (126 MB needed)");
    EXPECT_EQ(gpu.liveBuffersOfLength(1920u * 1080u * 16u), 0) << "the two that were made are released";
    // A partly made set must not enter the pool, because a later frame that took it would be short
    // of buffers.
    EXPECT_TRUE(GpuIdleScratch(state, gpu.deviceOf(0)).empty());
    // Only the cache's own reference on the LUT buffer is left.
    gpu.failPrivateAfter = -1;
    ASSERT_TRUE(render(plainRecord(), error, 8, 8, queue, lut, lut)) << error;
    EXPECT_EQ(gpu.refsOf(gpu.committed.back()->passes[3].buffers.at(5)), 1);
}

TEST_F(DriverTest, CommandBufferFailureReturnsTheScratchAndTheLutReferences)
{
    const auto lut = identityLut(2);
    gpu.failCommandBuffer = true;
    std::string error;
    EXPECT_EQ(render(plainRecord(), error, 40, 20, queue, lut, lut).status, LumbraRenderStatus::Failed);
    EXPECT_EQ(error, "OpenCL command buffer allocation failed");
    // The pool lists each idle set by its pixel count, here 40 · 20 = 800. The scratch is taken
    // before the command buffer is requested, so this failure has to put a complete set back,
    // ready for reuse.
    EXPECT_EQ(GpuIdleScratch(state, gpu.deviceOf(0)), std::vector<std::uint64_t>{800});
    gpu.failCommandBuffer = false;
    ASSERT_TRUE(render(plainRecord(), error, 40, 20, queue, lut, lut)) << error;
    EXPECT_EQ(gpu.privateAllocations, 4) << "the returned set serves the next frame";
    EXPECT_EQ(gpu.refsOf(gpu.committed.back()->passes[3].buffers.at(5)), 1);
}

// Every pass reads the frame's constants from one uploaded buffer: the prepared frame of the record
// at the frame's size, byte for byte, held until the frame completes; when it cannot be made the
// frame is not submitted and everything it took goes back.
TEST_F(DriverTest, TheFrameConstantsAreUploadedOnceAndLiveUntilTheFrameCompletes)
{
    const auto lut = identityLut(2);
    const LumbraParams record = fullRecord();
    // Built with the same record and the same 48 x 20 size as the render below; the comparison is
    // byte for byte, so all three have to change together.
    const std::vector<unsigned char> expected =
        lumbra::pipeline::preparedFrameBytes(lumbra::pipeline::prepareFrame(record, 48, 20));
    std::string error;
    gpu.holdCompletion = true;
    LumbraRenderResult result{LumbraRenderStatus::Aborted};
    std::thread frameThread([&] { result = render(record, error, 48, 20, queue, lut, lut); });
    // The main thread may look at the committed list only once the frame is in it. From then on
    // the frame thread is blocked waiting for the device, so nothing appends to the list while it
    // is read.
    while (gpu.committedFrames() < 1)
        std::this_thread::yield();
    const FakeCommandBuffer* frame = gpu.committed.back();
    // The constants follow the last buffer a kernel takes; PreHalationKernel has the source, A and
    // B at 3 to 5, which leaves 6.
    GpuBuffer* constants = frame->passes[0].buffers.at(6);
    EXPECT_EQ(FakeGpu::fb(constants)->bytes, expected);
    EXPECT_FALSE(FakeGpu::fb(constants)->isPrivate);
    EXPECT_EQ(gpu.liveBuffersOfLength(expected.size()), 1) << "one upload serves every pass";
    // Must come before the join: the frame thread returns only when the device completes, so
    // joining first would wait forever.
    gpu.completeAll();
    frameThread.join();
    ASSERT_TRUE(result) << error;
    EXPECT_EQ(gpu.liveBuffersOfLength(expected.size()), 0) << "released with the frame";

    gpu.holdCompletion = false;
    // The fault is matched by length alone, so it reaches the constants only as long as no LUT
    // upload has the same size; the table here takes 128 bytes.
    gpu.failSharedOfLength = expected.size();
    EXPECT_EQ(render(record, error, 48, 20, queue, lut, lut).status, LumbraRenderStatus::Failed);
    EXPECT_EQ(error, "could not upload the frame constants to the GPU");
    // 48 · 20 = 960 pixels: the set was already in the frame's hands when the upload failed, and
    // it came back whole.
    EXPECT_EQ(GpuIdleScratch(state, gpu.deviceOf(0)), std::vector<std::uint64_t>{960});
    gpu.failSharedOfLength = 0;
    ASSERT_TRUE(render(record, error, 48, 20, queue, lut, lut)) << error;
    EXPECT_EQ(gpu.refsOf(gpu.committed.back()->passes[3].buffers.at(5)), 1) << "no LUT reference kept by the failure";
}

TEST_F(DriverTest, AGpuFaultFailsTheFrameLogsOneLineAndStillReturnsEverything)
{
    const auto lut = identityLut(2);
    gpu.gpuFault = "device lost";
    std::string error;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(render(plainRecord(), error, 40, 20, queue, lut, lut)) << "a frame that failed is no success";
    // Compared as a whole, so a second log line or any other output on stderr during the render
    // also fails the test.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[Lumbra PRO+] OpenCL command buffer failed: device lost\n");
    EXPECT_EQ(error, "OpenCL command buffer failed: device lost");
    EXPECT_EQ(GpuIdleScratch(state, gpu.deviceOf(0)), std::vector<std::uint64_t>{800});
    GpuBuffer* bound = gpu.committed.back()->passes[3].buffers.at(5);
    EXPECT_EQ(gpu.refsOf(bound), 1);
}

TEST_F(DriverTest, ThePoolReusesTheLargerSetAndKeepsTheTwoLargestIdle)
{
    std::string error;
    ASSERT_TRUE(render(plainRecord(), error, 1920, 1080)) << error;
    ASSERT_TRUE(render(plainRecord(), error, 1280, 720)) << error;
    EXPECT_EQ(gpu.privateAllocations, 4);
    // The smaller frame borrowed the existing set, since 921,600 pixels fit into 2,073,600, and
    // the set goes back under the size it was made with, not the size last used.
    EXPECT_EQ(GpuIdleScratch(state, gpu.deviceOf(0)), std::vector<std::uint64_t>{1920u * 1080u});

    // Three frames on three threads, held on the device until all three are committed.
    FakeGpu fake;
    GpuDriverState s(fake);
    GpuQueue* q = fake.makeQueue(0);
    fake.holdCompletion = true;
    std::vector<std::thread> threads;
    std::vector<std::string> errors(3);
    // Plain ints, because the threads write neighbouring elements at the same time; a vector<bool>
    // packs its elements into shared words, and those writes would race. The -1 marks a frame that
    // has not returned, distinct from a failed one, which gives 0.
    std::vector<int> results(3, -1);
    const int widths[3] = {300, 100, 200};
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&, i] {
            results[size_t(i)] =
                bool(RunLumbraGpuKernel(s, q, widths[i], 10, plainRecord(), noLut, noLut, src, dst, errors[size_t(i)]));
        });
        // Waiting for each commit before the next thread starts makes the frames overlap for
        // certain: every earlier set is still in use when the next frame asks for one.
        while (fake.committedFrames() < size_t(i) + 1)
            std::this_thread::yield();
    }
    EXPECT_EQ(fake.privateAllocations, 12) << "three frames in flight, three sets";
    EXPECT_TRUE(GpuIdleScratch(s, fake.deviceOf(0)).empty());
    EXPECT_EQ(results, (std::vector<int>{-1, -1, -1})) << "no frame is done before the device is";
    fake.completeAll();
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(results, (std::vector<int>{1, 1, 1})) << errors[0] << errors[1] << errors[2];
    auto idle = GpuIdleScratch(s, fake.deviceOf(0));
    // The sets return in whatever order the threads finish, so the list is sorted before it is
    // compared.
    std::sort(idle.begin(), idle.end());
    // The sets hold 3000, 1000 and 2000 pixels. The pool keeps two, so the set of 1000 goes in any
    // order of return, and its 16,000-byte buffers must be freed.
    EXPECT_EQ(idle, (std::vector<std::uint64_t>{2000, 3000}));
    EXPECT_EQ(fake.liveBuffersOfLength(1000 * 16), 0);
}

TEST_F(DriverTest, PassesFollowTheirConditionsWithTheBindingsOfTheTable)
{
    const auto stock = identityLut(2), print = identityLut(3);
    std::string error;
    ASSERT_TRUE(render(fullRecord(), error, 64, 32, queue, stock, print)) << error;
    const FakeCommandBuffer* frame = gpu.committed.back();
    EXPECT_EQ(frame->label, "LumbraProPlusPipeline");
    ASSERT_EQ(frame->passes.size(), 10u);
    // Name the buffers from PreHalation's bindings, then read every pass's bindings back.
    std::map<GpuBuffer*, std::string> names = {
        {src, "src"}, {dst, "dst"}, {frame->passes[0].buffers.at(4), "A"}, {frame->passes[0].buffers.at(5), "B"}};
    // A label is taken from the first pass that binds the buffer, so the table below really tests
    // that later passes bind the same ones.
    names[frame->passes[1].buffers.at(4)] = "C";
    names[frame->passes[4].buffers.at(5)] = "D";
    names[frame->passes[3].buffers.at(5)] = "stockLut";
    names[frame->passes[8].buffers.at(5)] = "printLut";
    names[frame->passes[0].buffers.at(6)] = "frame";
    std::vector<std::string> got;
    for (const FakePass& pass : frame->passes) {
        std::string line = pass.kernel;
        for (const auto& [index, buffer] : pass.buffers) {
            // Appended piece by piece: the one-expression form trips a false -Wrestrict in GCC 12.
            line += ' ';
            line += std::to_string(index);
            line += ':';
            // Looking up a buffer without a label inserts an empty name, so an unexpected binding
            // shows as an index with nothing after it and fails the comparison with the table.
            line += names[buffer];
        }
        got.push_back(line);
        EXPECT_EQ(pass.byteLengths, (std::map<unsigned, std::size_t>{{0, 4}, {1, 4}, {2, sizeof(LumbraParams)}}));
    }
    // Four scratch buffers are enough because each is overwritten only after its last reader.
    // GrainGenerateKernel takes over A once FilmStockKernel has read it, and ColorPrintKernel
    // writes A again after GrainBlurHKernel has moved the grain to D. Reordering passes or
    // swapping bindings would destroy an input that is still needed.
    EXPECT_EQ(got, (std::vector<std::string>{
                       "PreHalationKernel 3:src 4:A 5:B 6:frame",
                       "HalationBlurHKernel 3:B 4:C 5:frame",
                       "HalationBlurVKernel 3:C 4:B 5:frame",
                       "FilmStockKernel 3:A 4:B 5:stockLut 6:C 7:frame",
                       "DetailBlurHKernel 3:C 4:B 5:D 6:frame",
                       "DetailBlurVKernel 3:B 4:D 5:C 6:frame",
                       "GrainGenerateKernel 3:A 4:frame",
                       "GrainBlurHKernel 3:A 4:D 5:frame",
                       "ColorPrintKernel 3:src 4:C 5:printLut 6:A 7:B 8:D 9:frame",
                       "GrainCompositeKernel 3:src 4:A 5:D 6:B 7:dst 8:frame",
                   }));
    EXPECT_NE(frame->passes[3].buffers.at(5), frame->passes[8].buffers.at(5));

    const std::vector<std::string> always = {"PreHalationKernel", "FilmStockKernel", "ColorPrintKernel",
                                             "GrainCompositeKernel"};
    // Starts from the record with everything on, so the six optional passes must be dropped
    // because of the bypass flag alone.
    LumbraParams bypassed = fullRecord();
    bypassed.bypass = 1;
    ASSERT_TRUE(render(bypassed, error)) << error;
    EXPECT_EQ(kernels(int(gpu.committed.size()) - 1), always);
    ASSERT_TRUE(render(plainRecord(), error)) << error;
    EXPECT_EQ(kernels(int(gpu.committed.size()) - 1), always);
}

TEST_F(DriverTest, GroupsAreOneExecutionWidthWideAndAtMostSixteenTall)
{
    struct Case {
        unsigned width, maxThreads;
        int w, h;
        unsigned threads[2], groups[2];
    };
    // The height is the thread limit divided by the width, held between 1 and 16: 256 / 32 = 8,
    // 1024 / 32 = 32 cut to 16, and 32 / 64 = 0 raised to 1. Group counts round up so that the
    // edge is covered: 100 / 32 gives 4 and 50 / 8 gives 7. A reported width of 0 counts as 1,
    // which avoids a division by zero.
    for (const Case& c : {Case{32, 256, 100, 50, {32, 8}, {4, 7}}, Case{32, 1024, 100, 50, {32, 16}, {4, 4}},
                          Case{64, 32, 65, 3, {64, 1}, {2, 3}}, Case{0, 0, 5, 5, {1, 1}, {5, 5}}}) {
        // The kernels are compiled once and serve all four cases, so the driver has to work with
        // the values reported for the current frame.
        gpu.width = c.width, gpu.maxThreads = c.maxThreads;
        std::string error;
        ASSERT_TRUE(render(plainRecord(), error, c.w, c.h)) << error;
        for (const FakePass& pass : gpu.committed.back()->passes) {
            EXPECT_EQ(pass.threads[0], c.threads[0]) << pass.kernel;
            EXPECT_EQ(pass.threads[1], c.threads[1]) << pass.kernel;
            EXPECT_EQ(pass.groups[0], c.groups[0]) << pass.kernel;
            EXPECT_EQ(pass.groups[1], c.groups[1]) << pass.kernel;
        }
    }
}

// Whichever command of a frame fails, on enqueue or on the device, the render fails with what the
// device said, after the whole command buffer was waited for, and gives back all it took.
TEST_F(DriverTest, AnyFailedCommandFailsTheFrameAfterTheWaitAndReturnsEverything)
{
    const auto lut = identityLut(2);
    std::vector<std::string> commands(kGpuKernelNames, kGpuKernelNames + kPassCount);
    // Besides the ten kernels, the commit itself can be the command that fails. The full record
    // below makes sure each named kernel is really encoded, so no scripted fault goes unused.
    commands.push_back("commit");
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        FakeGpu fake;
        GpuDriverState s(fake);
        GpuQueue* q = fake.makeQueue(0);
        fake.failCommand = command;
        fake.commandError = command + " ended with CL_OUT_OF_RESOURCES (-5)";
        std::string error;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(RunLumbraGpuKernel(s, q, 40, 20, fullRecord(), lut, lut, src, dst, error));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "[Lumbra PRO+] OpenCL command buffer failed: " + fake.commandError + "\n");
        EXPECT_EQ(error, "OpenCL command buffer failed: " + fake.commandError);
        // The frame is committed even when one of its commands failed on enqueue; the error
        // surfaces at the wait, which gives every kind of failure a single path for cleaning up.
        ASSERT_EQ(fake.committed.size(), 1u);
        EXPECT_TRUE(fake.committed[0]->waited && fake.committed[0]->discarded);
        EXPECT_EQ(GpuIdleScratch(s, fake.deviceOf(0)), std::vector<std::uint64_t>{800});
        EXPECT_EQ(fake.refsOf(fake.committed[0]->passes[3].buffers.at(5)), 1) << "the frame's LUT reference dropped";
        // The next frame, with the fault gone, succeeds on the returned set.
        fake.failCommand.clear();
        EXPECT_TRUE(RunLumbraGpuKernel(s, q, 40, 20, fullRecord(), lut, lut, src, dst, error)) << error;
        EXPECT_EQ(fake.privateAllocations, 4);
    }
}

// A failed LUT copy into device memory is no frame failure: the table stays where it is.
TEST_F(DriverTest, AFailedLutCopyKeepsTheSharedTableAndTheFrameGoesOn)
{
    const auto lut = identityLut(2);
    gpu.unifiedMemory = false;
    gpu.failCommand = "copy";
    gpu.commandError = "the buffer copy ended with CL_MEM_OBJECT_ALLOCATION_FAILURE (-4)";
    std::string error;
    ASSERT_TRUE(render(fullRecord(), error, 8, 8, queue, lut, noLut)) << error;
    // One command buffer for the LUT copy, then one for the frame. The copy's buffer must be
    // waited for and discarded although it failed, and its error must not reach the frame.
    ASSERT_EQ(gpu.made.size(), 2u);
    EXPECT_EQ(gpu.made[0]->blits.size(), 1u);
    EXPECT_TRUE(gpu.made[0]->waited && gpu.made[0]->discarded);
    EXPECT_FALSE(FakeGpu::fb(gpu.committed[0]->passes[3].buffers.at(5))->isPrivate);
}

// A frame larger than the device's largest buffer, or than its memory, is refused before anything
// is compiled or made, naming the frame, what it needs and the device's limit.
TEST_F(DriverTest, AFrameTheDeviceCannotHoldIsRefusedBeforeAnythingIsMade)
{
    const auto lut = identityLut(2);  // 128 bytes
    // Valid only for the 64 x 32 cases that add it to their memory limit.
    const std::uint64_t constants =
        lumbra::pipeline::preparedFrameBytes(lumbra::pipeline::prepareFrame(plainRecord(), 64, 32)).size();
    struct Case {
        int w, h;
        std::uint64_t maxBuffer, memory;
        bool fits;
        const char* message;  // the whole refusal, where the case checks it
    };
    // A buffer takes 16 bytes a pixel, so 4096 x 2160 needs 135.0 MiB and 3840 x 2160 about 126.6.
    // Memory is counted as six such buffers, the constants and both LUTs: 7680 x 4320 needs 6 ·
    // 506.25 = 3037.5 MiB, so 3037 is too little. The small cases probe the exact edge: 64 · 32 ·
    // 16 = 32768, and 256 is the 128-byte table counted once as stock and once as print. A limit
    // met exactly still fits; one byte less does not.
    const Case cases[] = {
        {4096, 2160, 128u << 20, 8ull << 30, false,
         "the 4096 x 2160 frame needs intermediate buffers of 135.0 MiB each; the OpenCL device allows at most "
         "128.0 MiB in one buffer"},
        {3840, 2160, 128u << 20, 8ull << 30, true, nullptr},
        {7680, 4320, 1u << 30, 2ull << 30, false,
         "the 7680 x 4320 frame needs 3037.5 MiB of device memory (four intermediate buffers of 506.2 MiB, the "
         "source, the output, the frame constants and the LUTs); the OpenCL device has 2048.0 MiB"},
        {7680, 4320, 1u << 30, 3037ull << 20, false, nullptr},
        {7680, 4320, 0, 0, true, nullptr},  // a device that does not say is not second-guessed
        {64, 32, 32768, 6 * 32768 + 256 + constants, true, nullptr},
        {64, 32, 32768, 6 * 32768 + 255 + constants, false, nullptr},
        {64, 32, 32767, 1ull << 30, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + ", limits " + std::to_string(c.maxBuffer) +
                     " / " + std::to_string(c.memory));
        FakeGpu fake;
        GpuDriverState s(fake);
        fake.limits = {c.maxBuffer, c.memory};
        std::string error;
        const LumbraRenderResult result =
            RunLumbraGpuKernel(s, fake.makeQueue(0), c.w, c.h, plainRecord(), lut, lut, src, dst, error);
        const bool ok = bool(result);
        EXPECT_EQ(ok, c.fits) << error;
        EXPECT_EQ(result.status, c.fits ? LumbraRenderStatus::Done : LumbraRenderStatus::Failed);
        if (c.message != nullptr) {
            EXPECT_EQ(error, c.message);
        }
        // Checked for refusals only: no compile, no buffer and no command buffer, so the size
        // check has to run ahead of all three.
        if (!ok) {
            EXPECT_EQ(fake.librariesBuilt, 0);
            EXPECT_EQ(fake.liveBuffers(), 0);
            EXPECT_TRUE(fake.made.empty());
        }
    }
}

TEST_F(DriverTest, ABenchmarkHookSeesEachCommandTimeOfACompletedFrame)
{
    std::vector<GpuCommandTime> seen;
    // The hook keeps a reference to a local, while state belongs to the fixture and outlives it,
    // so no render may run once this test's body has ended.
    state.commandTimes = [&seen](const std::vector<GpuCommandTime>& times) { seen = times; };
    std::string error;
    ASSERT_TRUE(render(plainRecord(), error)) << error;
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].name, "PreHalationKernel");
    EXPECT_EQ(seen[3].name, "GrainCompositeKernel");
    EXPECT_EQ(seen[3].milliseconds, 2.0);
    // Emptied so that a call for the failing frame below would show, even one that repeated the
    // same times.
    seen.clear();
    gpu.gpuFault = "device lost";
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(render(plainRecord(), error));
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(seen.empty()) << "a failed frame has no times worth reporting";
}

}  // namespace
