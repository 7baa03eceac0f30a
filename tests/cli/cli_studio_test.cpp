// lumbra-render's outputs as downstream tools read them: the encoding named in each format's own
// tags, who wrote the file and from what, the input's compression, and the whole look in DPX.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "ToolFixture.h"
#include "cli/Provenance.h"

namespace lumbra_test {
namespace {

// One chunk as stored: data is the payload alone, without length, type or CRC. A CRC that does not
// match is recorded here rather than ending the parse, so the test can name the damaged chunk.
struct PngChunk {
    std::string type, data;
    bool crcOk;
};

// The 32-bit number at byte `at`, most significant byte first, as PNG stores its integers: 00 00
// 7A 26 gives 31270. There is no bounds check, so callers make sure that four bytes follow.
std::uint32_t bigEndian(const std::string& s, size_t at)
{
    // The cast to unsigned char matters where char is signed: a byte of 0xA0 would otherwise widen
    // to 0xFFFFFFA0 and overwrite the higher bytes in the OR.
    return std::uint32_t((unsigned char)s[at]) << 24 | std::uint32_t((unsigned char)s[at + 1]) << 16 |
           std::uint32_t((unsigned char)s[at + 2]) << 8 | std::uint32_t((unsigned char)s[at + 3]);
}

// The CRC-32 that PNG uses, worked out bit by bit without a table, which is fast enough for the
// small images here. It is computed independently of the library that the test reads images with.
std::uint32_t crc32(const std::string& bytes)
{
    // The register starts as all ones and is inverted on return; PNG's CRC needs both, and leaving
    // out either makes every chunk look damaged.
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        // Bits leave from the low end, so the polynomial is the reflected one, applied only when
        // the bit shifted out is 1.
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return ~c;
}

// The chunks of a PNG file in order, each with whether its CRC matches.
std::vector<PngChunk> pngChunks(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    const std::string d((std::istreambuf_iterator<char>(in)), {});
    std::vector<PngChunk> chunks;
    // Starts after the 8-byte PNG signature, which is not checked itself. An empty chunk takes 12
    // bytes (length, type, CRC), so the condition keeps the length read in bounds, and a file too
    // short for one chunk gives an empty list.
    for (size_t at = 8; at + 12 <= d.size();) {
        const size_t n = bigEndian(d, at);
        // A length that runs past the end of the file stops the walk with the chunks found so far;
        // going on would read the CRC outside the string.
        if (at + 12 + n > d.size())
            break;
        // Type and data are taken together because the CRC covers both, but not the length before
        // them.
        const std::string typed = d.substr(at + 4, 4 + n);
        chunks.push_back({typed.substr(0, 4), typed.substr(4), crc32(typed) == bigEndian(d, at + 8 + n)});
        // A 13-byte IHDR at 8 puts the next chunk at 8 + 12 + 13 = 33.
        at += 12 + n;
    }
    return chunks;
}

// The first chunk of that type, or null if there is none. The pointer goes into the caller's
// vector, so it is good only while that vector lives unchanged.
const PngChunk* find(const std::vector<PngChunk>& chunks, const std::string& type)
{
    for (const PngChunk& c : chunks)
        if (c.type == type)
            return &c;
    return nullptr;
}

// A file that does not open records a failure and yields an empty spec, so the test runs on and
// its attribute checks then see empty strings.
OIIO::ImageSpec header(const fs::path& p)
{
    auto in = OIIO::ImageInput::open(p.string());
    EXPECT_TRUE(in) << p;
    return in ? in->spec() : OIIO::ImageSpec();
}

// Adds an input from another writer to the tool fixture, for tests of what the tool carries over
// from its input.
class Studio : public Tool {
protected:
    // A half EXR with another writer's name, its history and a compression of its own.
    void writeForeignExr(const fs::path& p, const std::string& compression)
    {
        OIIO::ImageSpec spec(4, 3, 3, OIIO::TypeDesc::HALF);
        spec.attribute("Software", "OtherGrader 3.1");
        spec.attribute("Exif:ImageHistory", "scanned; conformed");
        spec.attribute("compression", compression);
        std::vector<float> px(4 * 3 * 3, 0.25f);
        auto out = OIIO::ImageOutput::create(p.string());
        // A fatal assertion returns from this helper only, not from the test that called it; the
        // test then fails when the tool cannot read the input.
        ASSERT_TRUE(out && out->open(p.string(), spec));
        ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, px.data()));
        out->close();
    }
};

// Renders the chart in two encodings, each to four formats, then reads every file back and checks
// the tags that its format has for naming the encoding.
TEST_F(Studio, EachFormatNamesTheEncodingWhereItsReadersLook)
{
    if (!productBuilt())
        GTEST_SKIP() << "the product bundle is not built";
    struct Case {
        const char* name;
        std::vector<std::string> edits;
        const char* ocio;     // lumbra:colorSpace, the DPX description
        const char* interop;  // EXR colorInteropID
        const char* dpxTransfer;
    };
    // The two cases differ by one edit: with the default settings the output is for display, and
    // with enablePrintOdt off it stays LogC3. The expected names on each row belong to that one
    // encoding.
    for (const Case& c : {Case{"display", {}, "Rec.1886 Rec.709 - Display", "g24_rec709_display", "ITU-R 709-4"},
                          Case{"log",
                               {"--set", "enablePrintOdt=off"},
                               "ARRI LogC3 (EI800)",
                               "lumbra:logc3ei800_awg3_scene",
                               "User defined"}}) {
        // Adds the case's name to any failure below, since the same checks run for both.
        SCOPED_TRACE(c.name);
        for (const char* ext : {"exr", "png", "dpx", "tif"}) {
            std::vector<std::string> args = c.edits;
            const std::string out = std::string(c.name) + "." + ext;
            args.insert(args.end(), {"--chart", "--size", "48x27", out});
            const Result r = product(args);
            ASSERT_EQ(r.status, 0) << r.err;
        }
        const std::string name = c.name;
        const OIIO::ImageSpec exr = header(dir / (name + ".exr"));
        EXPECT_EQ(exr.get_string_attribute("colorInteropID"), c.interop);
        EXPECT_EQ(exr.get_string_attribute("lumbra:colorSpace"), c.ocio);
        EXPECT_TRUE(exr.find_attribute("chromaticities"));

        const OIIO::ImageSpec dpx = header(dir / (name + ".dpx"));
        EXPECT_EQ(dpx.get_string_attribute("dpx:Transfer"), c.dpxTransfer) << "never \"Logarithmic\" (Cineon)";
        EXPECT_EQ(dpx.get_string_attribute("dpx:Colorimetric"), c.dpxTransfer);
        EXPECT_EQ(dpx.get_string_attribute("ImageDescription"), c.ocio);

        // Searched rather than compared, so the TIFF description may hold more than the encoding's
        // name.
        EXPECT_NE(header(dir / (name + ".tif")).get_string_attribute("ImageDescription").find(c.ocio),
                  std::string::npos);

        // PNG: its own chunks, well formed, ahead of the image data.
        const auto chunks = pngChunks(dir / (name + ".png"));
        // Makes chunks[0] valid to read, and asks for at least three chunks, as IHDR, image data
        // and IEND alone need.
        ASSERT_GE(chunks.size(), 3u);
        EXPECT_EQ(chunks[0].type, "IHDR");
        for (const PngChunk& k : chunks)
            EXPECT_TRUE(k.crcOk) << k.type;
        const PngChunk* cicp = find(chunks, "cICP");
        const PngChunk* chrm = find(chunks, "cHRM");
        const PngChunk* gama = find(chunks, "gAMA");
        ASSERT_TRUE(chrm);
        // Eight numbers of four bytes each; the size is asserted because bigEndian below does not
        // check its bounds.
        ASSERT_EQ(chrm->data.size(), 32u);
        // White point first, then red: D65 for both, red x 0.64 (Rec.709) or 0.684 (AWG3).
        EXPECT_EQ(bigEndian(chrm->data, 0), 31270u);
        // cHRM holds x and y for white, red, green and blue in that order, times 100000. Red x is
        // therefore the third number, at byte 8: 0.64 is stored as 64000 and 0.684 as 68400.
        EXPECT_EQ(bigEndian(chrm->data, 8), name == "display" ? 64000u : 68400u);
        if (name == "display") {
            ASSERT_TRUE(cicp && gama);
            // The length is given because the third byte is zero; built from the literal alone,
            // the string would end after two bytes.
            EXPECT_EQ(cicp->data, std::string("\x01\x01\x00\x01", 4)) << "BT.709 primaries and transfer, RGB, full";
            // gAMA stores the inverse of the gamma times 100000: 100000 / 2.4 = 41666.7, rounded
            // to 41667.
            EXPECT_EQ(bigEndian(gama->data, 0), 41667u) << "gamma 2.4";
        } else {
            EXPECT_FALSE(cicp) << "no H.273 code names LogC3";
            EXPECT_FALSE(gama) << "no power law is LogC3";
        }
        // Zero serves as "not found" for idat, as index 0 is IHDR. Without an IDAT it stays 0 and
        // the comparison after the loop fails, as it should.
        size_t idat = 0, named = 0;
        for (size_t i = 0; i < chunks.size(); ++i) {
            if (chunks[i].type == "IDAT" && !idat)
                idat = i;
            if (chunks[i].type == "cHRM")
                named = i;
        }
        EXPECT_LT(named, idat);
        // The file still reads, with the same pixels as the 16-bit TIFF of the same render.
        int n = 0;
        // Equal pixels show that the added chunks did not disturb the image data. Both calls write
        // n, which is not used here.
        EXPECT_EQ(readPixels(dir / (name + ".png"), n), readPixels(dir / (name + ".tif"), n));
    }
    // --help names both encodings.
    const Result help = run({"--help"});
    for (const char* said : {"BT.1886", "gamma 2.4", "LogC3 EI800", "AWG3", "colorInteropID", "cICP"})
        EXPECT_NE(help.out.find(said), std::string::npos) << said;
}

// Two inputs with different compressions show that the output follows its input and not one fixed
// default; the last two cases show that --compression overrides the input.
TEST_F(Studio, OutputsNameTheirWriterAndKeepTheInputsHistoryAndCompression)
{
    writeForeignExr(dir / "piz.exr", "piz");
    writeForeignExr(dir / "dwaa.exr", "dwaa");
    struct Case {
        std::vector<std::string> args;
        const char* compression;
    };
    // The writer is the tool, by the name and version it gives itself.
    std::string writer = run({"--version"}).out;
    // Only the first line of --version is the writer's name; without a newline, find gives npos
    // and substr keeps the whole text.
    writer = writer.substr(0, writer.find('\n'));
    // rfind from position 0 can match only at the start, so this tests for a prefix.
    ASSERT_EQ(writer.rfind("lumbra-render ", 0), 0u) << writer;
    for (const Case& c : {Case{{"piz.exr", "a.exr"}, "piz"}, Case{{"dwaa.exr", "b.exr"}, "dwaa"},
                          Case{{"--compression", "zip", "piz.exr", "c.exr"}, "zip"},
                          Case{{"--compression", "none", "dwaa.exr", "d.exr"}, "none"}}) {
        const Result r = run(c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        const OIIO::ImageSpec h = header(dir / c.args.back());
        // Compares only as many characters as the expected name has, so a value with a level after
        // it, such as "dwaa:45", would still match "dwaa".
        EXPECT_EQ(h.get_string_attribute("compression").substr(0, std::string(c.compression).size()), c.compression)
            << c.args.back();
        EXPECT_EQ(h.get_string_attribute("Software"), writer) << c.args.back();
        // The input's Software moves to a name of the tool's own, because the output's Software
        // must name the tool.
        EXPECT_EQ(h.get_string_attribute("lumbra:inputSoftware"), "OtherGrader 3.1");
        EXPECT_EQ(h.get_string_attribute("lumbra:inputImageHistory"), "scanned; conformed");
        EXPECT_EQ(h.get_string_attribute("Exif:ImageHistory"), "") << "the input's history is not the output's";
    }
    // A second pass keeps the first input's names, not the name of the pass before.
    ASSERT_EQ(run({"a.exr", "again.exr"}).status, 0);
    // By now a.exr has the tool itself as Software and OtherGrader 3.1 as lumbra:inputSoftware;
    // the second pass must carry the latter on instead of replacing it with the former.
    EXPECT_EQ(header(dir / "again.exr").get_string_attribute("lumbra:inputSoftware"), "OtherGrader 3.1");
    // The chart and formats without named attributes still name the writer.
    ASSERT_EQ(run({"piz.exr", "e.tif"}).status, 0);
    EXPECT_EQ(header(dir / "e.tif").get_string_attribute("Software"), writer);
}

// Renders the same look to EXR and DPX and takes the EXR's lumbra:look attribute as the reference
// for what the DPX user data must give back.
TEST_F(Studio, DpxKeepsTheWholeLook)
{
    if (!productBuilt())
        GTEST_SKIP() << "the product bundle is not built";
    const std::vector<std::string> look = {"--preset", "2", "--set", "grainStrength=0.3", "--set", "exposureStops=0.4"};
    std::vector<std::string> exr = look, dpx = look;
    exr.insert(exr.end(), {"--chart", "--size", "32x18", "look.exr"});
    dpx.insert(dpx.end(), {"--chart", "--size", "32x18", "look.dpx"});
    ASSERT_EQ(product(exr).status, 0);
    ASSERT_EQ(product(dpx).status, 0);
    const std::string full = header(dir / "look.exr").get_string_attribute("lumbra:look");
    // A missing attribute reads as an empty string, so a minimum length makes sure that there is a
    // real look to compare with.
    ASSERT_GT(full.size(), 100u);
    // The function returns an optional, and an empty one equals no string, so a look that was not
    // found fails here too.
    EXPECT_EQ(lumbra::cli::lookFromDpxUserData(header(dir / "look.dpx")), full);
    // The block is ours by its identifier; anything else there is not read as a look.
    OIIO::ImageSpec other;
    // The identifier is padded with zeros to 32 bytes (12 + 20), the size of DPX's user
    // identification field, and the data follows it. The "{}" looks like JSON, so only the
    // identifier can tell this block from a look.
    const std::string block = std::string("someone:else") + std::string(20, '\0') + "{}";
    other.attribute("dpx:UserData", OIIO::TypeDesc(OIIO::TypeDesc::UINT8, int(block.size())), block.data());
    EXPECT_EQ(lumbra::cli::lookFromDpxUserData(other), std::nullopt);
}

// An EXR of `names` channels, 4x3, channel c of pixel i holding 0.01 * (c + 1) + 0.1 * i; with
// `parts` parts, each alike.
void writeChannels(const fs::path& p, const std::vector<std::string>& names, int parts = 1)
{
    std::vector<OIIO::ImageSpec> specs;
    for (int k = 0; k < parts; ++k) {
        OIIO::ImageSpec spec(4, 3, int(names.size()), OIIO::TypeDesc::FLOAT);
        spec.channelnames = names;
        // A four-channel spec marks its last channel as alpha by default; this clears the mark, as
        // the names here are arbitrary.
        spec.alpha_channel = -1;
        // Parts of a multi-part EXR need names that differ, hence the index.
        spec.attribute("name", "part" + std::to_string(k));
        specs.push_back(spec);
    }
    std::vector<float> px(4 * 3 * names.size());
    // Values differ by channel as well as by pixel, so swapped channels show up. With three names,
    // pixel 5 of channel 2 is at index 17 and holds 0.03 + 0.5 = 0.53.
    for (size_t i = 0; i < 12; ++i)
        for (size_t c = 0; c < names.size(); ++c)
            px[i * names.size() + c] = 0.01f * float(c + 1) + 0.1f * float(i);
    auto out = OIIO::ImageOutput::create(p.string());
    // EXR needs the headers of all parts before any pixels, so the specs go in together. This also
    // opens the first part, which is why the loop appends only from the second on.
    ASSERT_TRUE(out && out->open(p.string(), parts, specs.data()));
    for (int k = 0; k < parts; ++k) {
        if (k > 0) {
            ASSERT_TRUE(out->open(p.string(), specs[k], OIIO::ImageOutput::AppendSubimage));
        }
        ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, px.data()));
    }
    out->close();
}

// A DPX has one user data block, so writing the look there displaces what the input held; the tool
// must say so.
TEST_F(Studio, AnotherWritersDpxUserDataIsNamedWhenTheLookTakesItsPlace)
{
    OIIO::ImageSpec spec(4, 3, 3, OIIO::TypeDesc::UINT16);
    spec.attribute("oiio:BitsPerSample", 10);
    // 6 + 26 bytes of identifier and 10 of data make the 42 bytes that the message below must
    // report: the count is of the whole block.
    const std::string block = std::string("VENDOR") + std::string(26, '\0') + "their data";
    spec.attribute("dpx:UserData", OIIO::TypeDesc(OIIO::TypeDesc::UINT8, int(block.size())), block.data());
    std::vector<unsigned short> px(4 * 3 * 3, 512);
    auto out = OIIO::ImageOutput::create((dir / "vendor.dpx").string());
    ASSERT_TRUE(out && out->open((dir / "vendor.dpx").string(), spec));
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::UINT16, px.data()));
    out->close();
    const Result r = run({"vendor.dpx", "graded.dpx"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("vendor.dpx: its DPX user data (42 bytes) is left out"), std::string::npos) << r.err;
    EXPECT_TRUE(lumbra::cli::lookFromDpxUserData(header(dir / "graded.dpx")));
    // Our own block, read back, is no one else's: rendering the result again says nothing of it.
    const Result again = run({"graded.dpx", "again.dpx"});
    EXPECT_EQ(again.err.find("user data"), std::string::npos) << again.err;
}

// Channels are not guessed from their order: an input with other names is refused until --channels
// maps them, and the refusal must name that option.
TEST_F(Studio, ChannelsThatAreNotRgbAreRefusedUnlessChosen)
{
    struct Refused {
        std::vector<std::string> names;
        const char* said;
    };
    // The messages list the channels as read back from the file, so foo, bar, baz are reported as
    // bar, baz and foo. The R and G case shows that two of the three are not enough.
    for (const Refused& c : {Refused{{"Y", "RY", "BY"}, "has channels Y, BY and RY, not R, G and B"},
                             Refused{{"foo", "bar", "baz"}, "has channels bar, baz and foo, not R, G and B"},
                             Refused{{"R", "G"}, "has channels R and G, not R, G and B"}}) {
        writeChannels(dir / "odd.exr", c.names);
        const Result r = run({"odd.exr", "out.exr"});
        EXPECT_EQ(r.status, 2) << c.said;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--channels R=NAME,G=NAME,B=NAME"), std::string::npos) << r.err;
        // The refusal comes before any output appears under the requested name.
        EXPECT_FALSE(fs::exists(dir / "out.exr"));
    }
    // Chosen by name: the file stores bar, baz, foo (alphabetically, as EXR does), so the output's
    // R is foo's value, the last of the file's three.
    writeChannels(dir / "fb.exr", {"foo", "bar", "baz"});
    const Result chosen = run({"--channels", "R=foo,G=bar,B=baz", "fb.exr", "chosen.exr"});
    ASSERT_EQ(chosen.status, 0) << chosen.err;
    int n = 0;
    const auto in = readPixels(dir / "fb.exr", n);
    const auto out = readPixels(dir / "chosen.exr", n);
    ASSERT_EQ(n, 3);
    // Index of a named channel in the interleaved input, by the order in the file: foo of pixel 5
    // is at 5 * 3 + 2 = 17.
    auto inIndex = [&](int pixel, const char* name) {
        const std::vector<std::string> stored = {"bar", "baz", "foo"};
        return pixel * 3 + int(std::find(stored.begin(), stored.end(), name) - stored.begin());
    };
    // The first, a middle and the last pixel. With the mapping ignored, R would get bar's value,
    // which differs from foo's.
    for (int pixel : {0, 5, 11}) {
        EXPECT_FLOAT_EQ(out[pixel * 3 + 0], in[inIndex(pixel, "foo")]);
        EXPECT_FLOAT_EQ(out[pixel * 3 + 2], in[inIndex(pixel, "baz")]);
    }
    // In turn: a letter missing, a channel that the file does not have, a letter given twice, and
    // a letter that is none of R, G and B.
    for (const auto& bad : std::vector<std::pair<std::string, std::string>>{
             {"R=foo,G=bar", "--channels needs R, G and B"},
             {"R=foo,G=bar,B=nope", "has no channel \"nope\" for --channels (its channels are bar, baz and foo)"},
             {"R=foo,R=bar,B=baz", "each once"},
             {"X=foo,G=bar,B=baz", "--channels takes R=NAME"}}) {
        const Result r = run({"--channels", bad.first, "fb.exr", "bad.exr"});
        EXPECT_EQ(r.status, 2) << bad.first;
        EXPECT_NE(r.err.find(bad.second), std::string::npos) << r.err;
    }
    // A grey image stays grey.
    writeChannels(dir / "grey.exr", {"Y"});
    EXPECT_EQ(run({"grey.exr", "grey-out.exr"}).status, 0);
}

// One part of an EXR, as read back: its name, channels, types and native pixel bytes.
struct Part {
    std::string name;
    std::vector<std::string> channels;
    // One type per channel, since the channels of a part may differ in type.
    std::vector<OIIO::TypeDesc> formats;
    // Interleaved pixels exactly as stored, so that comparing bytes also catches a change that a
    // conversion to float would hide.
    std::vector<unsigned char> bytes;
};
std::vector<Part> readParts(const fs::path& p)
{
    std::vector<Part> parts;
    auto in = OIIO::ImageInput::open(p.string());
    EXPECT_TRUE(in) << p;
    // seek_subimage returns false past the last part, which ends the loop; a file that did not
    // open gives an empty list.
    for (int k = 0; in && in->seek_subimage(k, 0); ++k) {
        const OIIO::ImageSpec& s = in->spec();
        Part part{std::string(s.get_string_attribute("name")), s.channelnames, {}, {}};
        // channelformat gives the part's common type where no types are set per channel, so
        // uniform and mixed parts can be compared alike.
        for (int c = 0; c < s.nchannels; ++c)
            part.formats.push_back(s.channelformat(c));
        // With true the size counts each channel in its own type, matching TypeUnknown below,
        // which reads without conversion.
        part.bytes.resize(s.image_bytes(true));
        EXPECT_TRUE(in->read_image(k, 0, 0, s.nchannels, OIIO::TypeUnknown, part.bytes.data()));
        parts.push_back(part);
    }
    return parts;
}

// Grades a layered EXR and checks that only the first part's colour changes. The same input to PNG
// then shows the notes on what that format cannot hold.
TEST_F(Studio, LayeredExrKeepsItsPassesAndPartsAndOtherFormatsNameWhatTheyDrop)
{
    // A beauty with render passes of their own types (a half depth, a 32-bit object ID), and two
    // further parts, all tiled (OpenImageIO writes no file that mixes tiles and scan lines).
    const fs::path aov = dir / "aov.exr";
    {
        OIIO::ImageSpec beauty(4, 3, 6, OIIO::TypeDesc::FLOAT);
        beauty.channelnames = {"R", "G", "B", "A", "Z", "id"};
        beauty.channelformats = {OIIO::TypeDesc::FLOAT, OIIO::TypeDesc::FLOAT, OIIO::TypeDesc::FLOAT,
                                 OIIO::TypeDesc::FLOAT, OIIO::TypeDesc::HALF,  OIIO::TypeDesc::UINT32};
        beauty.alpha_channel = 3;
        beauty.z_channel = 4;
        beauty.attribute("name", "beauty");
        // A tile of 16 covers the whole 4x3 image; the point is only that the three parts agree in
        // being tiled.
        beauty.tile_width = beauty.tile_height = 16;
        OIIO::ImageSpec diffuse(4, 3, 3, OIIO::TypeDesc::HALF), crypto(4, 3, 2, OIIO::TypeDesc::FLOAT);
        diffuse.attribute("name", "diffuse");
        diffuse.tile_width = diffuse.tile_height = 16;
        crypto.channelnames = {"c0", "c1"};
        crypto.tile_width = crypto.tile_height = 16;
        crypto.attribute("name", "crypto");
        const OIIO::ImageSpec specs[3] = {beauty, diffuse, crypto};
        auto out = OIIO::ImageOutput::create(aov.string());
        ASSERT_TRUE(out && out->open(aov.string(), 3, specs));
        // Laid out as the file's channels are: 16 bytes of RGBA, 2 of depth, 4 of ID. Packing
        // matters, as the compiler would otherwise put two bytes of padding before id, and the raw
        // write below would read the wrong bytes.
        struct Pixel {
            float r, g, b, a;
            std::uint16_t z;
            std::uint32_t id;
        } __attribute__((packed));
        std::vector<Pixel> px(12);
        // Depth is given as half bits: 0x3C00 is 1.0 and each pixel takes the next bit pattern.
        // The IDs start at 2^24 + 1, the first whole number that a float cannot hold, so an ID
        // passed through float would not come back the same.
        for (int i = 0; i < 12; ++i)
            px[i] = {0.1f * float(i), 0.2f, 0.3f, 1.0f, std::uint16_t(0x3C00 + i), 16777217u + std::uint32_t(i)};
        ASSERT_TRUE(out->write_image(OIIO::TypeUnknown, px.data()));
        // Sized for diffuse's three channels; crypto has two and uses only the first 24 values.
        std::vector<float> rest(12 * 3, 0.7f);
        for (int k = 1; k < 3; ++k) {
            ASSERT_TRUE(out->open(aov.string(), specs[k], OIIO::ImageOutput::AppendSubimage)) << out->geterror();
            ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, rest.data()));
        }
        out->close();
    }
    // A gain of 2 is an edit with an easily known result: red must come out doubled, and anything
    // else that doubles was graded by mistake.
    const Result r = run({"--set", "gain=2", "aov.exr", "out.exr"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("left out"), std::string::npos) << r.err;
    const auto in = readParts(aov), out = readParts(dir / "out.exr");
    // Asserted, since the loops below index all three parts.
    ASSERT_EQ(out.size(), 3u);
    // The beauty graded, its passes as they were, bit for bit in their own types.
    EXPECT_EQ(out[0].channels, in[0].channels);
    EXPECT_EQ(out[0].formats, in[0].formats);
    // Bytes per pixel, 22: four floats, a half and a 32-bit ID.
    const size_t pixel = 4 * 4 + 2 + 4;
    for (int i = 0; i < 12; ++i) {
        float rIn, rOut;
        // Copied rather than read through a float pointer, because a 22-byte pixel does not keep
        // floats aligned: the second starts at byte 22.
        std::memcpy(&rIn, in[0].bytes.data() + i * pixel, 4);
        std::memcpy(&rOut, out[0].bytes.data() + i * pixel, 4);
        EXPECT_FLOAT_EQ(rOut, 2 * rIn) << i;
        // The six bytes after RGBA are the depth and the ID.
        EXPECT_EQ(std::memcmp(in[0].bytes.data() + i * pixel + 16, out[0].bytes.data() + i * pixel + 16, 6), 0)
            << "pixel " << i << ": depth and ID unchanged";
    }
    // The other parts copied whole, names and all.
    for (int k = 1; k < 3; ++k) {
        EXPECT_EQ(out[size_t(k)].name, in[size_t(k)].name);
        EXPECT_EQ(out[size_t(k)].channels, in[size_t(k)].channels);
        EXPECT_EQ(out[size_t(k)].formats, in[size_t(k)].formats);
        EXPECT_EQ(out[size_t(k)].bytes, in[size_t(k)].bytes) << in[size_t(k)].name;
    }

    // Where the format cannot hold them, a note names what is dropped; -q keeps it quiet.
    const Result png = run({"aov.exr", "out.png"});
    ASSERT_EQ(png.status, 0) << png.err;
    EXPECT_NE(png.err.find("aov.exr: channels Z and id left out of out.png"), std::string::npos) << png.err;
    EXPECT_NE(png.err.find("aov.exr has 3 parts: only the first is rendered and written to out.png"), std::string::npos)
        << png.err;
    int n = 0;
    readPixels(dir / "out.png", n);
    EXPECT_EQ(n, 4) << "RGBA, found by name";
    // This render drops the same channels and parts, yet with -q standard error must stay entirely
    // empty.
    EXPECT_EQ(run({"-q", "aov.exr", "quiet.png"}).err, "");
}

// ARRI LogC3 EI800 of scene-linear x (ARRI's published curve), and ARRI's AWG3-to-AP0 matrix,
// whose inverse takes an ACES2065-1 pixel to AWG3: a reference apart from OpenColorIO.
double logC3(double x)
{
    // Logarithmic above the cut and a straight line below it, so zero and negative values have a
    // result too. For 0.18 the log argument is 1.052272 and the result about 0.391; for 0 it is
    // 0.092809.
    return x > 0.010591 ? 0.247190 * std::log10(5.555556 * x + 0.052272) + 0.385537 : 5.367655 * x + 0.092809;
}
// Each row sums to 1 within rounding, so neutral values stay neutral: a grey of 0.18 in AP0 is
// 0.18 in AWG3.
const double kAwg3ToAp0[3][3] = {
    {0.680206, 0.236137, 0.083658}, {0.085415, 1.017471, -0.102886}, {0.002057, -0.062563, 1.060506}};

// Solves kAwg3ToAp0 * awg = ap0 (Cramer's rule).
void ap0ToAwg3(const double ap0[3], double awg[3])
{
    const auto& m = kAwg3ToAp0;
    // Determinant of a 3x3 matrix, expanded along its first row.
    auto det = [](const double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det(m);
    // Component k is the determinant with column k replaced by ap0, divided by that of the matrix
    // itself, which is not zero here.
    for (int k = 0; k < 3; ++k) {
        double a[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                a[i][j] = j == k ? ap0[i] : m[i][j];
        awg[k] = det(a) / d;
    }
}

// Adds a scene-linear input and the example config, for the tests of --ocio-in.
class OcioIn : public Studio {
protected:
    // ACES2065-1 pixels as a renderer writes them: AP0 chromaticities, values far above 1.
    const std::vector<std::array<float, 3>> kAces = {
        {0.18f, 0.18f, 0.18f}, {1.0f, 1.0f, 1.0f}, {40.0f, 40.0f, 40.0f}, {0.0f, 0.0f, 0.0f}, {0.30f, 0.12f, 0.05f}};
    void writeAces(const fs::path& p)
    {
        // One row with a pixel for each entry of kAces, so a new entry needs no other change here.
        OIIO::ImageSpec spec(int(kAces.size()), 1, 3, OIIO::TypeDesc::FLOAT);
        // In the order of the EXR attribute: x and y of red, green, blue, then white. AP0's blue
        // has a negative y.
        const float ap0[8] = {0.7347f, 0.2653f, 0.0f, 1.0f, 0.0001f, -0.0770f, 0.32168f, 0.33767f};
        spec.attribute("chromaticities", OIIO::TypeDesc(OIIO::TypeDesc::FLOAT, 8), ap0);
        auto out = OIIO::ImageOutput::create(p.string());
        ASSERT_TRUE(out && out->open(p.string(), spec));
        // The arrays lie back to back in the vector, so its data can be written as plain
        // interleaved floats.
        ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, kAces.data()));
        out->close();
    }
    const std::string config = LUMBRA_EXAMPLE_OCIO_CONFIG;
};

// Compares the converted plate with the formulas above, then checks that the conversion settles
// the look's input space whatever --set says.
TEST_F(OcioIn, AnAcesPlateIsConvertedToLogC3BeforeTheEffect)
{
    if (!productBuilt())
        GTEST_SKIP() << "the product bundle is not built";
    writeAces(dir / "aces.exr");
    // Bypassed, the output is the plate as the effect received it.
    const Result r =
        product({"--ocio-config", config, "--ocio-in", "ACES2065-1", "--set", "bypass=on", "aces.exr", "plate.exr"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The input's AP0 tags would normally draw a note, as the next test shows; after the
    // conversion they must not.
    EXPECT_EQ(r.err.find("chromaticities"), std::string::npos) << "converted, the tags no longer contradict: " << r.err;
    int n = 0;
    const auto px = readPixels(dir / "plate.exr", n);
    ASSERT_EQ(px.size(), kAces.size() * 3);
    for (size_t i = 0; i < kAces.size(); ++i) {
        const double ap0[3] = {kAces[i][0], kAces[i][1], kAces[i][2]};
        double awg[3];
        ap0ToAwg3(ap0, awg);
        // The tolerance is in LogC3 code values, where even the pixel of 40 is only about 0.966,
        // so one limit suits dark and bright pixels alike.
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(px[i * 3 + c], logC3(awg[c]), 2e-4) << "pixel " << i << " channel " << c;
    }
    // And says what it now holds.
    const OIIO::ImageSpec h = header(dir / "plate.exr");
    EXPECT_EQ(h.get_string_attribute("colorInteropID"), "lumbra:logc3ei800_awg3_scene");

    // The look renders the converted plate as passthrough, whatever input an edit chose before; $OCIO
    // serves as the config.
    const RunSetup withOcio{{{"OCIO", config}}};
    const Result graded = product({"--ocio-in", "ACES2065-1", "aces.exr", "graded.exr"}, withOcio);
    ASSERT_EQ(graded.status, 0) << graded.err;
    const Result overridden =
        product({"--set", "inputSpace=1", "--ocio-in", "ACES2065-1", "aces.exr", "overridden.exr"}, withOcio);
    ASSERT_EQ(overridden.status, 0) << overridden.err;
    EXPECT_NE(overridden.err.find("is replaced by \"Passthrough (Already ARRI LogC3)\""), std::string::npos)
        << overridden.err;
    // Equal pixels show that inputSpace=1 had no effect, beyond what the message claims.
    EXPECT_EQ(readPixels(dir / "graded.exr", n), readPixels(dir / "overridden.exr", n));
}

// Without --ocio-in the tags do not change the render: it succeeds as LogC3, with a note that
// names the option to give.
TEST_F(OcioIn, ContradictingTagsAreNamedWithTheChosenInput)
{
    if (!productBuilt())
        GTEST_SKIP() << "the product bundle is not built";
    writeAces(dir / "aces.exr");
    const Result r = product({"aces.exr", "as-log.exr"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("aces.exr has ACES AP0 chromaticities, but is rendered as \"Passthrough (Already ARRI "
                         "LogC3)\": give --ocio-in NAME"),
              std::string::npos)
        << r.err;
    // A LogC3 plate of our own, AWG3 chromaticities and all, draws no note.
    ASSERT_EQ(product({"--chart", "--size", "16x9", "--set", "bypass=on", "chart.exr"}).status, 0);
    // Reads back the tool's own LogC3 output, whose tags agree with how it is rendered.
    const Result plain = product({"chart.exr", "plain.exr"});
    EXPECT_EQ(plain.err.find("chromaticities"), std::string::npos) << plain.err;
}

// Each mistake must end with exit 2, a message that tells it apart from the others, and no output
// file.
TEST_F(OcioIn, BadConfigsAndNamesAreBadArguments)
{
    writeAces(dir / "aces.exr");
    // A config with a default role but no aces_interchange, so that it is the missing role that is
    // reported and not a failure to load.
    std::ofstream(dir / "norole.ocio") << "ocio_profile_version: 2\nroles:\n  default: raw\n"
                                          "colorspaces:\n  - !<ColorSpace>\n    name: raw\n";
    std::ofstream(dir / "broken.ocio") << "not: [a config";
    struct Case {
        std::vector<std::string> args;
        const char* said;
    };
    for (const Case& c : std::vector<Case>{
             {{"--ocio-in", "ACES2065-1", "aces.exr", "o.exr"}, "set OCIO or give --ocio-config FILE"},
             {{"--ocio-config", config, "--ocio-in", "Nope", "aces.exr", "o.exr"}, "has no colour space \"Nope\""},
             {{"--ocio-config", "norole.ocio", "--ocio-in", "raw", "aces.exr", "o.exr"},
              "has no aces_interchange role"},
             {{"--ocio-config", "broken.ocio", "--ocio-in", "raw", "aces.exr", "o.exr"}, "cannot use the OpenColorIO"},
             {{"--ocio-config", "missing.ocio", "--ocio-in", "raw", "aces.exr", "o.exr"}, "cannot use the OpenColorIO"},
             {{"--ocio-config", config, "aces.exr", "o.exr"}, "--ocio-config goes with --ocio-in"},
             {{"--ocio-in", "ACES2065-1", "--chart", "o.exr"}, "the chart is LogC3/AWG3 already"},
         }) {
        // OCIO is set for each run, so that a config in the developer's own environment cannot
        // change the outcome of the first case, which gives none.
        const Result r = run(c.args, true, RunSetup{{{"OCIO", ""}}});
        EXPECT_EQ(r.status, 2) << c.said;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "o.exr"));
    }
}

}  // namespace
}  // namespace lumbra_test
