// The texts of --help, --version and the usage lines.
#include <string>

#include "cli/Lists.h"
#include "cli/Options.h"

#ifndef LUMBRA_VERSION
// Used when the build defines no version: softwareName then gives "lumbra-render unknown".
#define LUMBRA_VERSION "unknown"
#endif

namespace lumbra::cli {
namespace {

// Shared by usageText and helpText, so both show the same lines. Its closing newline matters to
// helpText, which adds one more for the blank line before the first section.
const char* kUsage = "usage: lumbra-render [OPTIONS] [EDITS] INPUT OUTPUT\n"
                     "       lumbra-render [OPTIONS] [EDITS] --chart [--size WxH] OUTPUT\n"
                     "       lumbra-render [EDITS] --save-look FILE.json | --export-cube FILE.cube [--cube-size N]\n"
                     "       lumbra-render [EDITS] --dump-instance [--json]\n"
                     "       lumbra-render --describe [--json] [--context filter|general]\n"
                     "       lumbra-render --list KIND\n"
                     "       lumbra-render --help | --version\n";

// Exit statuses scripts can rely on; the README repeats this table.
const char* kExitTable = "exit status:\n"
                         "  0   done\n"
                         "  1   the render failed or memory ran out\n"
                         "  2   bad arguments or unreadable input\n"
                         "  3   an output could not be written\n"
                         "  a signal (SIGINT, SIGTERM, SIGHUP) ends the tool by that signal, after removing the\n"
                         "  partial file of every frame in flight; finished frames are kept\n";

// Help for an option whose table entry has none of its own. It is built from listKindNames, so a
// new kind appears here without an edit.
std::string listHelp()
{
    std::string s = "list ";
    const auto kinds = listKindNames();
    // Commas between the kinds and "or" before the last: three kinds A, B, C give "A, B or C", and
    // a single kind gets no separator.
    for (size_t i = 0; i < kinds.size(); ++i)
        s += (i == 0 ? "" : i + 1 == kinds.size() ? " or " : ", ") + kinds[i];
    return s + " with their option texts and indexes";
}

// Wraps `text` to the right of a 24-column option field.
void addOption(std::string& out, const std::string& field, const std::string& text)
{
    const size_t indent = 24, width = 100;
    std::string line = "  " + field;
    // At least two blanks must separate field and text. A field of 20 characters makes a line of
    // 22 and still shares it; one of 21 goes on a line of its own, and the text starts on the
    // next.
    if (line.size() + 2 > indent) {
        out += line + "\n";
        line.clear();
    }
    line.resize(indent, ' ');
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(' ', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(pos, end - pos);
        // A line longer than the indent already holds a word. Without that test, a word too wide
        // for the text column would first push out a blank line; as it is, it goes alone on a line
        // and overruns the width.
        if (line.size() > indent && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.assign(indent, ' ');
        }
        line += (line.size() > indent ? " " : "") + word;
        // After the last word this passes the end of the text, which stops the loop.
        pos = end + 1;
    }
    out += line + "\n";
}

}  // namespace

std::string usageText() { return kUsage; }

// Has no newline, so that it can be used as a plain name; versionText adds one for printing.
std::string softwareName() { return std::string("lumbra-render ") + LUMBRA_VERSION; }

std::string versionText() { return softwareName() + "\n"; }

std::string helpText()
{
    std::string s = "lumbra-render renders image files, sequences and movies through the Lumbra PRO+ OFX plug-in.\n\n";
    s += kUsage;
    std::string section;
    for (const OptionSpec& o : optionTable()) {
        // A heading is written whenever the section changes from the previous entry, so options of
        // one section must be adjacent in optionTable or their heading is repeated.
        if (section != o.section) {
            section = o.section;
            s += "\n" + section + ":\n";
        }
        std::string field = o.name;
        if (o.alias)
            field = std::string(o.alias) + ", " + field;
        if (o.value)
            field += std::string(" ") + o.value;
        addOption(s, field, o.help ? o.help : listHelp());
    }
    // Wrapped by hand, as it does not go through addOption. The encoding names are typed out here:
    // a change to kDisplay709Names or kLogC3Names in cli/EncodingTags.h must be repeated in this
    // text.
    s += "\nOutput encodings: with the print on, display Rec.709 (BT.1886, gamma 2.4, Rec.709 primaries,\n"
         "D65); with it off, the working encoding ARRI LogC3 EI800 / AWG3; bypassed, the source's own. Each\n"
         "output names its encoding where its readers look: EXR chromaticities, colorInteropID\n"
         "(g24_rec709_display or lumbra:logc3ei800_awg3_scene) and lumbra:colorSpace (\"Rec.1886 Rec.709 -\n"
         "Display\" or \"ARRI LogC3 (EI800)\"); PNG cICP with cHRM and gAMA (display) or cHRM (LogC3);\n"
         "DPX transfer and colorimetric BT.709 or user defined, the name in the description; TIFF and\n"
         "JPEG the name in the description. Outputs keep the input's metadata, name lumbra-render as their\n"
         "Software (the input's writer and history move to lumbra:inputSoftware and\n"
         "lumbra:inputImageHistory), keep an EXR input's compression, and record the look (lumbra:look;\n"
         "in DPX a user-data block). An EXR output keeps the input's other channels and parts as they were;\n"
         "other formats name in a note what they leave out.\n\n";
    s += kExitTable;
    return s;
}

}  // namespace lumbra::cli
