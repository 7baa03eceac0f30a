// The kernel text as the driver builds it, compiled with clang and libclc for two real GPU back ends
// with the driver's build options: AMD RDNA2 (amdgcn, gfx1030) and NVIDIA Ampere (nvptx64, sm_86).
// Every kernel must build and none may use scratch memory. On amdgcn that is read from the code
// object's metadata (each kernel's private segment and its register spill counts); on nvptx64 from
// the PTX, where a local-memory stack frame is what spills and private arrays become. Physical
// registers on NVIDIA are given by ptxas, which Debian does not ship: its own spills are beyond this
// test. Skipped with a message where clang, llvm-link or libclc is absent.
//
// The test also prints each kernel's instruction count, and on amdgcn its vector registers and the
// instructions of each loop body (the compiler marks loop headers there, not in PTX), which the
// paper estimate in bench/README.md is made from.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gpu/GpuDriver.h"
#include "gpu/OpenCLGpu.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using lumbra::gpu::kGpuKernelNames;
using lumbra::gpu::kPassCount;

struct Target {
    const char* name;
    const char* triple;
    const char* cpuFlag;  // -mcpu= or -march=
    const char* libclc;   // the libclc library of the triple
    bool amdgcn;
};

const Target kTargets[] = {
    {"amdgcn gfx1030", "amdgcn-amd-amdhsa", "-mcpu=gfx1030", "amdgcn--amdhsa.bc", true},
    {"nvptx64 sm_86", "nvptx64-nvidia-nvcl", "-march=sm_86", "nvptx64--nvidiacl.bc", false},
};

void PrintTo(const Target& t, std::ostream* os) { *os << t.name; }

struct Toolchain {
    std::string clang = LUMBRA_BACKEND_CLANG;
    std::string llvmLink = LUMBRA_BACKEND_LLVM_LINK;
    std::string libclcDir = LUMBRA_BACKEND_LIBCLC_DIR;
    std::string missing() const
    {
        if (clang.empty())
            return "clang-14";
        if (llvmLink.empty())
            return "llvm-link";
        if (libclcDir.empty())
            return "libclc";
        return "";
    }
};

// Runs a program without a shell, its output (both streams) into `logFile`; true when it exited 0.
bool run(const std::vector<std::string>& args, const fs::path& logFile, std::string& log)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    const bool ok = spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::ifstream in(logFile);
    std::stringstream text;
    text << in.rdbuf();
    log = text.str();
    if (spawned != 0)
        log = "could not start " + args[0];
    return ok;
}

std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

class Scratch {
public:
    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "lumbra-backend-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            dir_ = pattern;
    }
    ~Scratch()
    {
        std::error_code ignored;
        if (!dir_.empty())
            fs::remove_all(dir_, ignored);
    }
    const fs::path& dir() const { return dir_; }

private:
    fs::path dir_;
};

// The assembly of `source` for a target, or empty with the failing step's output in `log`.
std::string compile(const Toolchain& tc, const Target& t, const std::string& source, const fs::path& dir,
                    std::string& log)
{
    const fs::path cl = dir / "kernels.cl", bc = dir / "kernels.bc", linked = dir / "linked.bc", s = dir / "out.s";
    std::ofstream(cl) << source;
    std::vector<std::string> front = {tc.clang, "-x", "cl", "-cl-std=CL1.2", "-target", t.triple, t.cpuFlag, "-O3"};
    if (t.amdgcn)
        front.push_back("-nogpulib");  // libclc serves the built-ins, not the ROCm device library
    for (const std::string& option : words(lumbra::gpu::kOpenCLBuildOptions))
        front.push_back(option);
    for (const char* a : {"-include", "clc/clc.h", "-Dcl_clang_storage_class_specifiers", "-c", "-emit-llvm"})
        front.push_back(a);
    for (const std::string& a : {cl.string(), std::string("-o"), bc.string()})
        front.push_back(a);
    if (!run(front, dir / "front.log", log))
        return "";
    if (!run({tc.llvmLink, bc.string(), (fs::path(tc.libclcDir) / t.libclc).string(), "-o", linked.string()},
             dir / "link.log", log))
        return "";
    std::vector<std::string> back = {tc.clang, "-target",       t.triple, t.cpuFlag, "-O3",
                                     "-S",     linked.string(), "-o",     s.string()};
    if (t.amdgcn)
        back.insert(back.begin() + 4, "-nogpulib");
    if (!run(back, dir / "back.log", log))
        return "";
    std::ifstream in(s);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct KernelUse {
    bool found = false;
    long scratchBytes = 0;  // private segment (amdgcn) or local depot (nvptx64)
    long spills = 0;        // registers spilled (amdgcn)
    long registers = 0;     // vector registers (amdgcn)
    long instructions = 0;
    long vector = 0;  // of which vector ALU instructions (amdgcn): the ones the FP32 rate is for
    struct Loop {
        long instructions = 0, vector = 0;
    };
    std::vector<Loop> loops;  // each loop body
};

long numberAfter(const std::string& line, const std::string& key)
{
    const auto at = line.find(key);
    return at == std::string::npos ? -1 : std::atol(line.c_str() + at + key.size());
}

bool isInstruction(const std::string& line)
{
    const auto first = line.find_first_not_of(" \t");
    return first != std::string::npos && first > 0 && line[first] != '.' && line[first] != ';' && line[first] != '/' &&
           line[first] != '{' && line[first] != '}' && line.back() != ':';
}

// The loop a block belongs to from the compiler's mark on its label line (or on the comment line
// right after it, where the label carries the block's name): its own name for a header, its
// header's for a block inside; "" for none.
std::string loopOfMark(const std::string& mark, const std::string& block)
{
    if (mark.find("Loop Header") != std::string::npos)
        return block;
    if (const auto in = mark.find("in Loop: Header="); in != std::string::npos) {
        const auto start = in + 16;
        return mark.substr(start, mark.find(' ', start) - start);
    }
    return "";
}

// Instruction counts of one function body: the whole, and on amdgcn each loop's, from the blocks the
// compiler marks as its header and as in it (inner loops counted in their own loop only).
void countCode(const std::vector<std::string>& body, KernelUse& use)
{
    std::map<std::string, KernelUse::Loop> loops;
    std::string loop;   // the header of the loop the current block is in, "" outside loops
    std::string block;  // the current block while no instruction of it has been seen yet
    long count = 0;
    for (const std::string& line : body) {
        const bool label = (!line.empty() && line[0] != '\t' && line[0] != ' ' && line[0] != ';' &&
                            line.find(':') != std::string::npos && line.find(':') < line.find(';')) ||
                           line.rfind("; %bb.", 0) == 0;
        if (label) {
            block = line.rfind("; %bb.", 0) == 0
                        ? line.substr(2, line.find(':') - 2)
                        : line.substr(line[0] == '.' ? 2 : 0, line.find(':') - (line[0] == '.' ? 2 : 0));
            loop = loopOfMark(line, block);
            continue;
        }
        const auto first = line.find_first_not_of(" \t");
        if (loop.empty() && !block.empty() && first != std::string::npos && line[first] == ';') {
            loop = loopOfMark(line, block);
            continue;
        }
        if (!isInstruction(line))
            continue;
        block.clear();
        const bool vector = line.find("v_") == line.find_first_not_of(" \t");
        ++count;
        use.vector += vector;
        if (!loop.empty()) {
            ++loops[loop].instructions;
            loops[loop].vector += vector;
        }
    }
    use.instructions = count;
    for (const auto& [header, n] : loops)
        use.loops.push_back(n);
}

std::map<std::string, KernelUse> readAmdgcn(const std::string& s)
{
    std::map<std::string, KernelUse> uses;
    std::istringstream in(s);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // Code: from "Name:" to ".Lfunc_endN".
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string l = lines[i].substr(0, lines[i].find(';'));  // "Name:   ; @Name"
        while (!l.empty() && (l.back() == ' ' || l.back() == '\t'))
            l.pop_back();
        if (l.empty() || l[0] == '.' || l[0] == '\t' || l[0] == ' ' || l.back() != ':')
            continue;
        const std::string name = l.substr(0, l.size() - 1);
        std::vector<std::string> body;
        for (std::size_t j = i + 1; j < lines.size() && lines[j].rfind(".Lfunc_end", 0) != 0; ++j)
            body.push_back(lines[j]);
        countCode(body, uses[name]);
    }
    // Metadata: ".name: X" then its segment sizes and counts until the next kernel.
    KernelUse* current = nullptr;
    for (const std::string& l : lines) {
        const auto trimmed = l.find_first_not_of(' ');
        if (trimmed == std::string::npos)
            continue;
        const std::string t = l.substr(trimmed);
        if (t.rfind(".name:", 0) == 0) {
            const std::string name = t.substr(t.find_first_not_of(' ', 6));
            current = uses.count(name) ? &uses[name] : nullptr;
            if (current)
                current->found = true;
        } else if (current != nullptr) {
            if (t.rfind(".private_segment_fixed_size:", 0) == 0)
                current->scratchBytes = numberAfter(t, ":");
            else if (t.rfind(".sgpr_spill_count:", 0) == 0 || t.rfind(".vgpr_spill_count:", 0) == 0)
                current->spills += numberAfter(t, ":");
            else if (t.rfind(".vgpr_count:", 0) == 0)
                current->registers = numberAfter(t, ":");
        }
    }
    // Only kernels have metadata; plain functions are left out.
    for (auto it = uses.begin(); it != uses.end();)
        it = it->second.found ? std::next(it) : uses.erase(it);
    return uses;
}

std::map<std::string, KernelUse> readNvptx(const std::string& s)
{
    std::map<std::string, KernelUse> uses;
    std::istringstream in(s);
    std::string name;
    std::vector<std::string> body;
    auto close = [&] {
        if (!name.empty())
            countCode(body, uses[name]);
        body.clear();
    };
    // Kernels are ".entry Name(", device functions ".func ... Name(": the local depot of either counts.
    for (std::string line; std::getline(in, line);) {
        const bool entry = line.rfind(".entry ", 0) == 0 || line.rfind(".visible .entry ", 0) == 0;
        const bool func = line.rfind(".func ", 0) == 0 || line.rfind(".visible .func ", 0) == 0;
        if (entry || func) {
            close();
            std::string rest = line.substr(line.find(entry ? ".entry " : ".func ") + (entry ? 7 : 6));
            if (!entry && rest.find(')') != std::string::npos && rest.find('(') < rest.find(')'))
                rest = rest.substr(rest.find(')') + 1);  // the return parameter
            const auto start = rest.find_first_not_of(" ");
            name = rest.substr(start, rest.find('(', start) - start);
            while (!name.empty() && name.back() == ' ')
                name.pop_back();
            if (line.back() == ';') {  // a declaration only
                name.clear();
                continue;
            }
            uses[name].found = true;
            continue;
        }
        if (!name.empty()) {
            if (line.find(".local ") != std::string::npos)
                uses[name].scratchBytes += std::max(1L, numberAfter(line, "["));
            body.push_back(line);
        }
    }
    close();
    return uses;
}

std::map<std::string, KernelUse> resourceUse(const Target& t, const std::string& assembly)
{
    return t.amdgcn ? readAmdgcn(assembly) : readNvptx(assembly);
}

class BackendCompile : public ::testing::TestWithParam<Target> {
protected:
    void SetUp() override
    {
        if (!tc.missing().empty())
            GTEST_SKIP() << tc.missing() << " not found: scripts/setup installs it";
        ASSERT_FALSE(scratch.dir().empty()) << "no temporary folder";
    }
    std::string compileText(const std::string& source) { return compile(tc, GetParam(), source, scratch.dir(), log); }

    const Toolchain tc;
    Scratch scratch;
    std::string log;  // the output of the last step that ran
};

TEST_P(BackendCompile, EveryKernelBuildsWithoutScratchMemory)
{
    const Target& t = GetParam();
    const std::string assembly = compileText(lumbra::gpu::LumbraGpuKernelText());
    ASSERT_FALSE(assembly.empty()) << "the kernel text does not build for " << t.name << ":\n" << log;
    const auto uses = resourceUse(t, assembly);
    for (int i = 0; i < kPassCount; ++i) {
        const std::string name = kGpuKernelNames[i];
        SCOPED_TRACE(name);
        const auto it = uses.find(name);
        ASSERT_TRUE(it != uses.end()) << "no code for the kernel";
        const KernelUse& u = it->second;
        EXPECT_EQ(u.scratchBytes, 0) << "scratch memory";
        EXPECT_EQ(u.spills, 0) << "spilled registers";
        EXPECT_GT(u.instructions, 0);
        std::cout << t.name << " " << name << ": " << u.instructions << " instructions";
        if (t.amdgcn)
            std::cout << " (" << u.vector << " vector), " << u.registers << " VGPRs";
        if (!u.loops.empty()) {
            std::cout << ", loop bodies";
            for (const KernelUse::Loop& n : u.loops)
                std::cout << " " << n.instructions << " (" << n.vector << " vector)";
        }
        std::cout << "\n";
    }
    // Device functions left out of line (nvptx64) must not spill either.
    for (const auto& [name, u] : uses)
        EXPECT_EQ(u.scratchBytes, 0) << name << " uses scratch memory";
}

// The readings are not vacuous: a private array indexed at run time lives in scratch memory, and a
// text that does not compile gives the compiler's message.
TEST_P(BackendCompile, ScratchMemoryAndBuildErrorsAreSeen)
{
    const Target& t = GetParam();
    const std::string spills = "__kernel void Spills(__global float* a, int i) {\n"
                               "    float t[512];\n"
                               "    for (int k = 0; k < 512; ++k) t[k] = a[k] * (float)k;\n"
                               "    a[0] = t[i & 511];\n"
                               "}\n"
                               "__kernel void Fits(__global float* a) { a[get_global_id(0)] *= 2.0f; }\n";
    const std::string assembly = compileText(spills);
    ASSERT_FALSE(assembly.empty()) << log;
    const auto uses = resourceUse(t, assembly);
    ASSERT_TRUE(uses.count("Spills") && uses.count("Fits"));
    EXPECT_GT(uses.at("Spills").scratchBytes, 0);
    EXPECT_EQ(uses.at("Fits").scratchBytes, 0);
    if (t.amdgcn) {
        EXPECT_EQ(uses.at("Spills").loops.size(), 1u) << "the loop is seen";
        EXPECT_TRUE(uses.at("Fits").loops.empty());
    }

    EXPECT_TRUE(compileText("__kernel void Broken(__global float* a) { a[0] = undeclared; }").empty());
    EXPECT_NE(log.find("undeclared"), std::string::npos) << log;
}

// The loop marks as the amdgcn back end writes them: on the label line, or on the comment line
// after a label that carries the block's name; an inner loop's blocks count in the inner loop only.
TEST(BackendCounts, LoopMarksOnTheLabelLineOrTheLineAfterIt)
{
    const std::vector<std::string> body = {
        "\tv_mov_b32_e32 v0, 0",
        ".LBB0_1:                                ; =>This Loop Header: Depth=1",
        "\tv_add_f32_e32 v0, 1.0, v0",
        ".LBB0_2:                                ; %Flow",
        "                                        ;   in Loop: Header=BB0_1 Depth=1",
        "\tv_mul_f32_e32 v0, v0, v0",
        ".LBB0_3:                                ; %.preheader",
        "                                        ; =>  This Inner Loop Header: Depth=2",
        "\tv_fma_f32 v0, v0, v0, v0",
        "\ts_cbranch_scc1 .LBB0_3",
        "; %bb.4:                                ;   in Loop: Header=BB0_1 Depth=1",
        "\tv_sub_f32_e32 v0, v0, v0",
        "\ts_cbranch_scc1 .LBB0_1",
        "; %bb.5:",
        "                                        ; implicit-def: $vgpr1",
        "\tv_mov_b32_e32 v1, v0",
        "\ts_endpgm",
    };
    KernelUse use;
    countCode(body, use);
    EXPECT_EQ(use.vector, 6);
    ASSERT_EQ(use.loops.size(), 2u);
    long outer = 0, inner = 0;
    for (const KernelUse::Loop& loop : use.loops)
        (loop.instructions == 2 ? inner : outer) = loop.vector;
    EXPECT_EQ(outer, 3) << "the header, the named block after it and the block after the inner loop";
    EXPECT_EQ(inner, 1) << "the inner loop's own block";
}

INSTANTIATE_TEST_SUITE_P(Targets, BackendCompile, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& info) {
                             return std::string(info.param.amdgcn ? "amdgcn_gfx1030" : "nvptx64_sm_86");
                         });

}  // namespace
