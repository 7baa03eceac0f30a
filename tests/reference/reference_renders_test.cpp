// Reference renders: the built-in chart rendered through the product bundle at the panel defaults,
// in every look preset and with the print off, against committed EXRs at 1e-6; and the raw grain
// field, whose checksum must match exactly. A change to any curve, table or the grain's noise then
// fails here until the references are regenerated on purpose (references/README.md):
//
//     LUMBRA_REGENERATE_REFERENCES=1 build/bin/reference_renders_test
#include <gtest/gtest.h>

#include <OpenImageIO/imageio.h>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pipeline/CpuFrame.h"
#include "pipeline/GrainSeedHash.h"
#include "pipeline/PreparedFrame.h"
#include "pipeline/kernel/grain.h"
#include "pipeline/passes/GrainGenerate.h"
#include "tests/cli/ToolFixture.h"
#include "tests/support/Records.h"

namespace fs = std::filesystem;

namespace {

const fs::path kReferences = LUMBRA_REFERENCE_DIR;
const char* const kIfMeant = "\n(a change meant to alter the look regenerates the references with "
                             "scripts/regenerate-references; see tests/reference/references/README.md)";
// Read twice: `difference` counts the values beyond it, and a regeneration uses that count to tell
// a change within the tolerance from a larger one.
constexpr float kTolerance = 1e-6f;
constexpr int kWidth = 64, kHeight = 36;

// Only the exact value "1" turns regeneration on. Unset, empty, "0" or "true" all leave the tests
// comparing, so the committed references are not overwritten by accident.
bool regenerating()
{
    const char* v = std::getenv("LUMBRA_REGENERATE_REFERENCES");
    return v != nullptr && std::strcmp(v, "1") == 0;
}

// Values are interleaved, row after row: channel c of pixel (x, y) is at (y * width + x) *
// channels + c. `describe` relies on this order to turn an index back into a position.
struct Pixels {
    int width = 0, height = 0, channels = 0;
    std::vector<float> values;
};

// Reads every channel as float, whatever type the file stores. On false only `error` is
// meaningful: `out` may already hold the new shape with pixels that were never filled.
bool readExr(const fs::path& path, Pixels& out, std::string& error)
{
    auto in = OIIO::ImageInput::open(path.string());
    if (!in) {
        // With no reader object to ask, the reason comes from the library's global error; once a
        // reader exists, its own `geterror` is used.
        error = "cannot read " + path.string() + ": " + OIIO::geterror();
        return false;
    }
    const OIIO::ImageSpec& spec = in->spec();
    out.width = spec.width, out.height = spec.height, out.channels = spec.nchannels;
    out.values.resize(std::size_t(out.width) * out.height * out.channels);
    if (!in->read_image(0, 0, 0, out.channels, OIIO::TypeDesc::FLOAT, out.values.data())) {
        error = "cannot read the pixels of " + path.string() + ": " + in->geterror();
        return false;
    }
    return true;
}

// Pixels only: what the test compares is all a reference holds.
bool writeExr(const fs::path& path, const Pixels& px)
{
    // `create` returns null when no writer handles the extension, so the chain below tests the
    // pointer first. `close` belongs to the result because data may reach the disk only then.
    auto out = OIIO::ImageOutput::create(path.string());
    OIIO::ImageSpec spec(px.width, px.height, px.channels, OIIO::TypeDesc::FLOAT);
    // Zip is lossless, so a reference reads back with the very floats written; the bitwise
    // "unchanged" test in a regeneration depends on that.
    spec.attribute("compression", "zip");
    return out && out->open(path.string(), spec) && out->write_image(OIIO::TypeDesc::FLOAT, px.values.data()) &&
           out->close();
}

// How far a render is from its reference: the values beyond the tolerance and the worst of them.
struct Difference {
    // `worst` is an index into the values, not a pixel number. It means something only when `over`
    // is above zero; for equal images it stays 0.
    std::size_t over = 0, worst = 0;
    float by = 0.0f;
};

Difference difference(const Pixels& got, const Pixels& want)
{
    Difference d;
    // Stopping at the shorter buffer only prevents an overrun. Callers check `sameShape` first,
    // since otherwise equal indices could name different pixels.
    for (std::size_t i = 0; i < got.values.size() && i < want.values.size(); ++i) {
        const float delta = std::fabs(got.values[i] - want.values[i]);
        // A NaN on either side is a difference of its own, never hidden by the comparison.
        if (!(delta <= kTolerance))
            ++d.over;
        if (!(delta <= d.by))
            d.by = delta, d.worst = i;
    }
    return d;
}

bool sameShape(const Pixels& a, const Pixels& b)
{
    return a.width == b.width && a.height == b.height && a.channels == b.channels;
}

std::string describe(const Difference& d, const Pixels& got, const Pixels& want)
{
    // With 4 channels and width 64, index 1001 is pixel 250, channel 1; 250 = 3 * 64 + 58, so the
    // text says (58, 3).
    const std::size_t pixel = d.worst / std::size_t(got.channels);
    std::ostringstream s;
    s << d.over << " values differ by more than " << kTolerance << "; the worst by " << d.by << " at pixel ("
      << pixel % std::size_t(got.width) << ", " << pixel / std::size_t(got.width) << ") channel "
      << d.worst % std::size_t(got.channels) << ": " << got.values[d.worst] << " where the reference has "
      << want.values[d.worst];
    return s.str();
}

struct LookCase {
    const char* file;  // under references/
    std::vector<std::string> edits;
};

// Each row needs its own file name, since it is both the reference's path and the trace label. A
// new row fails in a normal run until a regeneration has written its file.
const LookCase kLooks[] = {
    {"chart_defaults.exr", {}},
    {"chart_preset1.exr", {"--preset", "1"}},
    {"chart_preset2.exr", {"--preset", "2"}},
    {"chart_preset3.exr", {"--preset", "3"}},
    {"chart_preset4.exr", {"--preset", "4"}},
    {"chart_print_off.exr", {"--set", "enablePrintOdt=off"}},
};

class ReferenceRenders : public lumbra_test::Tool { };

TEST_F(ReferenceRenders, TheChartInEveryLookMatchesItsReference)
{
    ASSERT_TRUE(productBuilt()) << "the product bundle is not built";
    if (regenerating())
        fs::create_directories(kReferences);
    for (const LookCase& look : kLooks) {
        SCOPED_TRACE(look.file);
        // A copy, so the shared table stays as it is. The second look ends up as: --preset 1
        // --chart --size 64x36 render.exr.
        std::vector<std::string> args = look.edits;
        args.insert(args.end(),
                    {"--chart", "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight), "render.exr"});
        const lumbra_test::Result r = product(args);
        // Every look renders to the same render.exr, so a failed run must stop here; otherwise the
        // previous look's image could be read as this one's.
        ASSERT_EQ(r.status, 0) << r.err;
        Pixels got, want;
        std::string error;
        ASSERT_TRUE(readExr(dir / "render.exr", got, error)) << error;
        // Checked before either branch, so a regeneration cannot store a reference of the wrong
        // size.
        ASSERT_EQ(got.width, kWidth);
        ASSERT_EQ(got.height, kHeight);
        const fs::path reference = kReferences / look.file;
        if (regenerating()) {
            // Say what changed, so that the regeneration is a decision about a known difference. A
            // file whose pixels are the same to the bit is left alone (the writer dates each file).
            const bool had = readExr(reference, want, error);
            // The order matters: `want` is usable only if it was read, and `memcmp` may run over
            // `got`'s length only if the shapes agree. Being bitwise, it tells 0 from -0, which
            // `difference` does not.
            const bool same =
                had && sameShape(got, want) &&
                std::memcmp(got.values.data(), want.values.data(), got.values.size() * sizeof(float)) == 0;
            if (!same) {
                ASSERT_TRUE(writeExr(reference, got)) << reference;
            }
            // `want` still holds the old pixels in memory, so the comparison is valid although the
            // file may just have been replaced.
            const Difference d = had && sameShape(got, want) ? difference(got, want) : Difference{};
            // New files and new shapes must be named first: both leave `d` empty, and its zero
            // count would otherwise read as a change within the tolerance.
            std::cout << reference.filename().string() << ": "
                      << (!had                    ? "new"
                          : !sameShape(got, want) ? "new shape"
                          : same                  ? "unchanged"
                          : d.over == 0           ? "changed within the tolerance"
                                                  : "changed, " + describe(d, got, want))
                      << "\n";
            continue;
        }
        ASSERT_TRUE(readExr(reference, want, error)) << error << kIfMeant;
        ASSERT_TRUE(sameShape(got, want)) << got.width << "x" << got.height << "x" << got.channels << " against "
                                          << want.width << "x" << want.height << "x" << want.channels;
        const Difference d = difference(got, want);
        EXPECT_EQ(d.over, 0u) << describe(d, got, want) << kIfMeant;
    }
}

// The raw field the grain passes start from, on the path the processor picks.
std::vector<float> rawGrainField(const LumbraParams& params, int width, int height)
{
    std::vector<float> field(std::size_t(4) * width * height);
    lumbra::pipeline::CpuFrame frame(params);
    frame.width = width;
    frame.height = height;
    // The frame only points at `field` and, below, at `prepared`; both must stay alive and unmoved
    // until the last row has run.
    frame.a = field.data();
    frame.grainRunning = grain_running(&params);
    const lumbra::pipeline::PreparedFrame prepared = lumbra::pipeline::prepareFrame(params, width, height);
    frame.prepared = &prepared;
    const lumbra::pipeline::GrainGenerateSetup setup = lumbra::pipeline::prepareGrainGenerate(frame);
    for (int y = 0; y < height; ++y)
        lumbra::pipeline::runGrainGenerateRow(frame, setup, y);
    return field;
}

// FNV-1a over the bytes of every value: any changed bit of any value changes it.
std::string checksum(const std::vector<float>& values)
{
    std::uint64_t h = 1469598103934665603ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(values.data());
    for (std::size_t i = 0; i < values.size() * sizeof(float); ++i)
        h = (h ^ bytes[i]) * 1099511628211ull;
    // Sixteen hex digits and the terminator. Zero padding keeps the width fixed, so checksums can
    // be compared as text.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

struct GrainCase {
    const char* name;  // one word: the key in grain_fields.txt
    int width, height;
    int preset;
    float size, saturation;
    double seed, time;
    float pixelAspect = 1.0f, renderScale = 1.0f;
};

// The first two cases differ only in time, so they pin how the frame's time enters the field
// through the seed hash.
const GrainCase kGrains[] = {
    {"defaults", kWidth, kHeight, 0, 1.0f, 0.35f, 0.0, 0.0},
    {"defaults_frame37", kWidth, kHeight, 0, 1.0f, 0.35f, 0.0, 37.0},
    {"monochrome_coarse_seed411", 200, 90, 1, 2.5f, 0.0f, 411.0, 0.0},
    {"wide_pixels_half_proxy", 160, 48, 0, 1.0f, 0.35f, 7.0, 12.0, 2.0f, 0.5f},
};

// A file that cannot be opened gives an empty map: a regeneration then reports every case as new,
// and a comparison fails for lack of a checksum. If a name occurs twice, the later line wins.
std::map<std::string, std::string> readChecksums(const fs::path& path)
{
    std::map<std::string, std::string> sums;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name, sum;
        if (line.empty() || line[0] == '#' || !(words >> name >> sum))
            continue;
        sums[name] = sum;
    }
    return sums;
}

TEST(ReferenceGrain, TheRawFieldIsTheCommittedOneBitForBit)
{
    const fs::path file = kReferences / "grain_fields.txt";
    std::map<std::string, std::string> got;
    for (const GrainCase& c : kGrains) {
        LumbraParams p = lbtest::neutralRecord();
        lbtest::setGrainDefaults(p);
        p.grainPreset = c.preset;
        p.grainSize = c.size;
        p.grainSaturation = c.saturation;
        p.grainSeedHash = lumbra::pipeline::LumbraGrainSeedHash(c.seed, c.time, true);
        p.pixelAspect = c.pixelAspect;
        p.renderScale = c.renderScale;
        // Without running grain the checksum would pin a field that says nothing about the noise.
        ASSERT_TRUE(grain_running(&p)) << c.name;
        got[c.name] = checksum(rawGrainField(p, c.width, c.height));
    }
    if (regenerating()) {
        // Must be read before the output stream below opens, because opening truncates the file.
        const std::map<std::string, std::string> before = readChecksums(file);
        for (const auto& [name, sum] : got) {
            const auto it = before.find(name);
            std::cout << "grain " << name << ": "
                      << (it == before.end()  ? "new"
                          : it->second == sum ? "unchanged"
                                              : "changed")
                      << "\n";
        }
        fs::create_directories(kReferences);
        std::ofstream out(file);
        out << "# FNV-1a 64 of the raw grain field's floats (RGBA, row after row), per case of\n"
               "# tests/reference/reference_renders_test.cpp.\n";
        for (const auto& [name, sum] : got)
            out << name << " " << sum << "\n";
        ASSERT_TRUE(out.good()) << file;
        return;
    }
    const std::map<std::string, std::string> want = readChecksums(file);
    // Walks the computed cases only, so a leftover name in the file goes unnoticed until a
    // regeneration rewrites it whole.
    for (const auto& [name, sum] : got) {
        const auto it = want.find(name);
        ASSERT_TRUE(it != want.end()) << name << " has no checksum in " << file.string() << kIfMeant;
        EXPECT_EQ(sum, it->second) << "the raw grain field of " << name << " changed" << kIfMeant;
    }
}

}  // namespace
