// The guide window as a user meets it: info buttons pressed through our host on the built
// bundle, the window on a private X server, its content read back through the program's test
// hook and its pixels from the screen. Screenshots of the eight guides are left in the build
// tree for a person to look at.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/Host.h"
#include "ofxImageEffect.h"
#include "plugin/LumbraProPlugin.h"
#include "plugin/help/GuideMarkup.h"
#include "plugin/help/GuideMessage.h"
#include "plugin/help/GuideStyle.h"
#include "tests/help/Processes.h"
#include "tests/help/XServer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace lh = lumbra::host;
namespace lg = lumbra::plugin::guide;
using namespace std::chrono_literals;
using guide_test::Picture;

const char* const kButtons[] = {"btnAbout",      "btnInfoInput",    "btnInfoHalation", "btnInfoStock",
                                "btnInfoColors", "btnInfoContrast", "btnInfoPrint",    "btnInfoScopes"};

// What the text view holds for a section: its runs one after another.
std::string shownText(int section)
{
    std::string s;
    for (const lg::Run& run : lg::renderMarkup(lumbra::plugin::LumbraProPlugin::sectionInfoText(section)))
        s += run.text;
    return s;
}

struct State {
    long messages = 0, pid = 0;
    unsigned long window = 0;
    int visible = -1;
    double scroll = -1;
    std::string title, text;
};

std::optional<State> readState(const std::string& file)
{
    std::ifstream in(file);
    if (!in)
        return std::nullopt;
    State s;
    std::string key, line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        l >> key;
        if (key == "messages")
            l >> s.messages;
        else if (key == "pid")
            l >> s.pid;
        else if (key == "window")
            l >> s.window;
        else if (key == "visible")
            l >> s.visible;
        else if (key == "scroll")
            l >> s.scroll;
        else if (key == "title")
            s.title = line.size() > 6 ? line.substr(6) : "";
        else if (key == "text") {
            std::stringstream rest;
            rest << in.rdbuf();
            s.text = rest.str();
            return s;
        }
    }
    return std::nullopt;
}

bool near(const uint8_t* px, const lg::Colour& c, double tolerance = 3)
{
    return std::abs(px[0] - c.r * 255) <= tolerance && std::abs(px[1] - c.g * 255) <= tolerance &&
           std::abs(px[2] - c.b * 255) <= tolerance;
}

std::string describe(const uint8_t* px)
{
    return "(" + std::to_string(px[0]) + ", " + std::to_string(px[1]) + ", " + std::to_string(px[2]) + ")";
}

// The header as drawn: gradient colours at both ends below the text, the accent rule in its
// last two rows, the icon's bright centre in the icon square.
bool headerLooksRight(const Picture& p, std::string& why)
{
    if (p.width < lg::kMinWidth || p.height < lg::kHeaderHeight) {
        why = "window too small";
        return false;
    }
    const int below = lg::kIconY + lg::kIconSize + 4;  // under the icon and the title, above the rule
    std::string out;
    if (!near(p.at(0, below), lg::kGradientStart))
        out += "left end " + describe(p.at(0, below)) + "; ";
    if (!near(p.at(p.width - 1, below), lg::kGradientEnd))
        out += "right end " + describe(p.at(p.width - 1, below)) + "; ";
    for (int y : {lg::kHeaderHeight - 2, lg::kHeaderHeight - 1})
        for (int x : {0, p.width / 2, p.width - 1})
            if (!near(p.at(x, y), lg::kAccent))
                out += "rule at " + std::to_string(x) + "," + std::to_string(y) + " " + describe(p.at(x, y)) + "; ";
    if (near(p.at(0, lg::kHeaderHeight), lg::kAccent))
        out += "the rule is more than two rows; ";
    const uint8_t* icon = p.at(lg::kIconX + lg::kIconSize / 2, lg::kIconY + lg::kIconSize / 2);
    if (icon[0] < 200 || icon[1] < 200 || icon[2] < 200)
        out += "no icon " + describe(icon) + "; ";
    why = out;
    return out.empty();
}

// Whether the brand line's row band holds an accent pixel in columns x0 ... x1 - 1: where the
// header text starts.
bool accentInColumns(const Picture& p, int x0, int x1)
{
    for (int y = lg::kBrandY; y < lg::kBrandY + 12; ++y)
        for (int x = x0; x < x1; ++x)
            if (near(p.at(x, y), lg::kAccent, 40))
                return true;
    return false;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10000ms)
{
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
        if (done())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

// The built bundle with one filter instance of the effect.
void openInstance(std::unique_ptr<lh::Bundle>& bundle, std::unique_ptr<lh::Instance>& inst)
{
    std::string error;
    bundle = lh::Bundle::open(LUMBRA_TEST_BUNDLE_DIR, error);
    ASSERT_TRUE(bundle) << error;
    lh::Plugin* plugin = bundle->plugin("com.lumbra.LumbraProPlus");
    ASSERT_NE(plugin, nullptr);
    ASSERT_EQ(plugin->describe(), kOfxStatOK);
    ASSERT_EQ(plugin->describeInContext(kOfxImageEffectContextFilter), kOfxStatOK);
    OfxStatus status = kOfxStatFailed;
    inst = plugin->createInstance(kOfxImageEffectContextFilter, &status);
    ASSERT_EQ(status, kOfxStatOK);
}

bool alive(long pid) { return pid > 0 && kill(pid_t(pid), 0) == 0; }

class GuideWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server_ = std::make_unique<guide_test::XServer>();
        if (server_->display().empty())
            GTEST_SKIP() << "no X server for the window tests: " << server_->error();
        std::string dir = (fs::temp_directory_path() / "lumbra_guide_window_XXXXXX").string();
        ASSERT_NE(mkdtemp(dir.data()), nullptr);
        dir_ = dir;
        stateFile_ = dir_ + "/state";
        setenv("DISPLAY", server_->display().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("GDK_BACKEND", "x11", 1);
        setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus on a private server
        setenv("LUMBRA_GUIDE_TEST_STATE", stateFile_.c_str(), 1);
        // A window can go between two requests (a killed program's); that is no reason to exit.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        x_ = XOpenDisplay(server_->display().c_str());
        ASSERT_NE(x_, nullptr);

        openInstance(bundle_, inst_);
    }
    void TearDown() override
    {
        const long program = lastState_.pid;
        inst_.reset();
        bundle_.reset();  // unloads the plug-in, which closes the link
        if (program > 0) {
            EXPECT_TRUE(waitUntil([&] { return !alive(program); })) << "the program outlived the plug-in";
        }
        EXPECT_TRUE(guide_test::childProcesses(true).empty());
        if (x_)
            XCloseDisplay(x_);
        unsetenv("LUMBRA_GUIDE_TEST_STATE");
        if (!dir_.empty())
            fs::remove_all(dir_);
    }

    // Presses `button` and waits for the program to have applied `messages` messages in all.
    State press(const std::string& button, long messages)
    {
        EXPECT_EQ(inst_->pressButton(button), kOfxStatOK) << button;
        return waitForState([&](const State& s) { return s.messages == messages && s.visible == 1; }, button);
    }
    State waitForState(const std::function<bool(const State&)>& want, const std::string& what)
    {
        std::optional<State> s;
        const bool ok = waitUntil([&] {
            s = readState(stateFile_);
            return s && want(*s);
        });
        EXPECT_TRUE(ok) << "the window never reached the state wanted: " << what;
        if (s)
            lastState_ = *s;
        return s.value_or(State{});
    }
    // The window's pixels once the header is drawn (or the last grab when it never is).
    Picture screenshot(const State& s)
    {
        Picture p;
        std::string why;
        waitUntil([&] { return guide_test::grabWindow(x_, Window(s.window), p) && headerLooksRight(p, why); }, 5000ms);
        return p;
    }

    std::unique_ptr<guide_test::XServer> server_;
    Display* x_ = nullptr;
    std::string dir_, stateFile_;
    std::unique_ptr<lh::Bundle> bundle_;
    std::unique_ptr<lh::Instance> inst_;
    State lastState_;
};

TEST_F(GuideWindowTest, EachInfoButtonShowsItsGuide)
{
    const fs::path screens = LUMBRA_TEST_SCREENSHOT_DIR;
    fs::create_directories(screens);
    long pid = 0;
    for (int i = 0; i < 8; ++i) {
        const State s = press(kButtons[i], i + 1);
        EXPECT_EQ(s.title, lumbra::plugin::LumbraProPlugin::sectionTitle(i)) << kButtons[i];
        EXPECT_EQ(s.text, shownText(i)) << kButtons[i];
        EXPECT_EQ(s.scroll, 0) << kButtons[i];
        if (i == 0)
            pid = s.pid;
        EXPECT_EQ(s.pid, pid) << "one program serves every call";
        const Picture p = screenshot(s);
        std::string why;
        EXPECT_TRUE(headerLooksRight(p, why)) << kButtons[i] << ": " << why;
        if (i == 0) {
            EXPECT_EQ(p.width, lg::kWindowWidth);
            EXPECT_EQ(p.height, lg::kWindowHeight);
            // Beside the icon the header text starts at x = 76; below the header, in the text
            // view's inset, the panel's own background.
            EXPECT_TRUE(accentInColumns(p, lg::kTextXWithIcon, lg::kTextXWithIcon + 10));
            EXPECT_FALSE(accentInColumns(p, lg::kIconX + lg::kIconSize, lg::kTextXWithIcon));
            EXPECT_TRUE(near(p.at(4, p.height - 4), lg::kPanelBackground)) << describe(p.at(4, p.height - 4));
        }
        char name[64];
        std::snprintf(name, sizeof name, "guide-%d-%s.png", i, kButtons[i]);
        EXPECT_TRUE(guide_test::writePng(p, (screens / name).string()));
    }
}

// A floating utility window of its own title and minimum size, as a window manager sees it. It
// stays above other windows rather than hide with the host, which another process cannot follow.
TEST_F(GuideWindowTest, AFloatingUtilityWindow)
{
    const State s = press("btnAbout", 1);
    const Window w = Window(s.window);
    EXPECT_EQ(guide_test::windowTitle(x_, w), lg::kWindowTitle);
    int width = 0, height = 0;
    guide_test::minimumSize(x_, w, width, height);
    EXPECT_EQ(width, lg::kMinWidth);
    EXPECT_EQ(height, lg::kMinHeight);
    const auto type = guide_test::atomList(x_, w, "_NET_WM_WINDOW_TYPE");
    EXPECT_NE(std::find(type.begin(), type.end(), "_NET_WM_WINDOW_TYPE_UTILITY"), type.end());
    const auto state = guide_test::atomList(x_, w, "_NET_WM_STATE");
    EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_ABOVE"), state.end());
}

// Typing into the guide changes nothing: the text is read-only (and the program reports any
// change of its text, so a change would show).
TEST_F(GuideWindowTest, TheTextIsReadOnly)
{
    const State s = press("btnInfoContrast", 1);
    XSetInputFocus(x_, Window(s.window), RevertToParent, CurrentTime);
    guide_test::type(x_, "typed over");
    std::this_thread::sleep_for(300ms);
    const std::optional<State> after = readState(stateFile_);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->text, shownText(5));
}

TEST_F(GuideWindowTest, ASecondCallReplacesTheContentScrolledToTheTop)
{
    const State first = press("btnInfoStock", 1);
    ASSERT_NE(first.window, 0u);
    // Wheel down until the program reports it scrolled.
    const State scrolled = waitForState(
        [&](const State& s) {
            if (s.scroll > 0)
                return true;
            guide_test::scrollDown(x_, Window(first.window), lg::kWindowWidth / 2, lg::kWindowHeight / 2, 3);
            return false;
        },
        "scrolled down");
    ASSERT_GT(scrolled.scroll, 0);

    const State second = press("btnAbout", 2);
    EXPECT_EQ(second.title, lumbra::plugin::LumbraProPlugin::sectionTitle(0));
    EXPECT_EQ(second.text, shownText(0));
    EXPECT_EQ(second.scroll, 0);
    EXPECT_EQ(second.pid, first.pid);
}

TEST_F(GuideWindowTest, ClosingHidesItAndTheNextCallShowsItAgain)
{
    const State shown = press("btnInfoColors", 1);
    ASSERT_TRUE(waitUntil([&] { return guide_test::isViewable(x_, Window(shown.window)); }));
    guide_test::requestClose(x_, Window(shown.window));
    const State hidden = waitForState([](const State& s) { return s.visible == 0; }, "hidden");
    EXPECT_EQ(hidden.pid, shown.pid) << "closing hides the window; the program stays";
    EXPECT_TRUE(waitUntil([&] { return !guide_test::isViewable(x_, Window(shown.window)); }));

    const State again = press("btnInfoPrint", 2);
    EXPECT_EQ(again.pid, shown.pid);
    EXPECT_EQ(again.title, lumbra::plugin::LumbraProPlugin::sectionTitle(6));
    EXPECT_TRUE(waitUntil([&] { return guide_test::isViewable(x_, Window(again.window)); }));
}

TEST_F(GuideWindowTest, AKilledProgramIsReplacedAtTheNextCall)
{
    const State first = press("btnInfoHalation", 1);
    ASSERT_GT(first.pid, 0);
    kill(pid_t(first.pid), SIGKILL);
    // Reaped by the plug-in as soon as the link closes: gone, not a zombie.
    EXPECT_TRUE(waitUntil([&] { return !alive(first.pid); }));
    EXPECT_TRUE(guide_test::childProcesses(true).empty());

    // A new program counts its messages from one again, in a state file of its own.
    fs::remove(stateFile_);
    const State second = press("btnInfoScopes", 1);
    EXPECT_NE(second.pid, first.pid);
    EXPECT_EQ(second.title, lumbra::plugin::LumbraProPlugin::sectionTitle(7));
    EXPECT_EQ(second.text, shownText(7));
    std::string why;
    EXPECT_TRUE(headerLooksRight(screenshot(second), why)) << why;
}

// lumbra-render --press without images keeps the bundle, and the window, until its standard
// input ends or it is interrupted; then both go.
TEST_F(GuideWindowTest, TheCommandLineKeepsTheGuideOpenUntilInputEndsOrAnInterrupt)
{
    for (const bool interrupt : {false, true}) {
        fs::remove(stateFile_);
        int input = -1;
        const pid_t tool = guide_test::spawnWithInput(
            LUMBRA_RENDER, {"lumbra-render", "--bundle", LUMBRA_TEST_BUNDLE_DIR, "--press", "btnInfoStock"}, input);
        ASSERT_GT(tool, 0);

        const State s = waitForState([](const State& st) { return st.messages == 1 && st.visible == 1; }, "shown");
        EXPECT_EQ(s.title, lumbra::plugin::LumbraProPlugin::sectionTitle(3));
        std::this_thread::sleep_for(200ms);
        int status = 0;
        EXPECT_EQ(waitpid(tool, &status, WNOHANG), 0) << "the tool left while its input was open";

        if (interrupt)
            kill(tool, SIGINT);
        else
            close(input);
        ASSERT_EQ(waitpid(tool, &status, 0), tool);
        if (interrupt)
            close(input);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << (interrupt ? "interrupted" : "input ended");
        EXPECT_TRUE(waitUntil([&] { return !alive(s.pid); })) << "the window program outlived the tool";
    }
}

// The program on its own: a missing icon file leaves the header without one and the text
// moves left to x = 18; a title that is not UTF-8 shows as empty.
TEST_F(GuideWindowTest, WithoutItsIconTheHeaderTextMovesLeft)
{
    const std::string program = std::string(LUMBRA_TEST_BUNDLE_DIR) + "/Contents/Linux-x86-64/lumbra-guide";
    int link = -1;
    const pid_t pid = guide_test::spawnWithInput(program, {program}, link);
    ASSERT_GT(pid, 0);
    const std::string bytes = lg::encodeMessage({"\xC3(", "Plain text.", dir_ + "/missing.png"});
    ASSERT_EQ(write(link, bytes.data(), bytes.size()), ssize_t(bytes.size()));

    const State s = waitForState([](const State& st) { return st.messages == 1 && st.visible == 1; }, "shown");
    EXPECT_EQ(s.title, "");
    EXPECT_EQ(s.text, "Plain text.");
    Picture p;
    ASSERT_TRUE(waitUntil([&] { return guide_test::grabWindow(x_, Window(s.window), p); }));
    std::string why;
    EXPECT_FALSE(headerLooksRight(p, why));
    EXPECT_EQ(why.rfind("no icon", 0), 0u) << "all but the icon as drawn: " << why;
    // The brand line's first letter, in the accent colour, now starts at x = 18.
    EXPECT_TRUE(accentInColumns(p, lg::kTextXWithoutIcon, lg::kTextXWithoutIcon + 10));
    EXPECT_FALSE(accentInColumns(p, 0, lg::kTextXWithoutIcon));

    close(link);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the program leaves when its link closes";
}

// No display at all: nothing is started, the press returns, and rendering goes on.
TEST(GuideWithoutDisplay, ThePressReturnsAndTheRenderAfterItWorks)
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::unique_ptr<lh::Bundle> bundle;
    std::unique_ptr<lh::Instance> inst;
    openInstance(bundle, inst);
    if (HasFatalFailure())
        return;
    for (const char* button : kButtons)
        EXPECT_EQ(inst->pressButton(button), kOfxStatOK) << button;

    lh::Image source = lh::Image::make(16, 8, 0.25f), output = lh::Image::make(16, 8);
    const lh::RenderResult r = inst->render(source, output, lh::RenderRequest{});
    EXPECT_EQ(r.status, kOfxStatOK);
    EXPECT_TRUE(std::isfinite(output.pixels[0]));
    EXPECT_TRUE(guide_test::childProcesses(false).empty()) << "nothing is started without a display";
}

}  // namespace
