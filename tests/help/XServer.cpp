/*
 * Runs a private Xvfb server for as long as an XServer object lives and gives the tests helpers
 * that look at windows and drive them over an Xlib connection. The constructor finds the program,
 * spawns it and reads the chosen display number from a pipe; the destructor ends and reaps it. The
 * other functions keep no state: they take a Display the caller has opened, presumably on that
 * server. Readers report a missing window property as an empty or zero result, while the functions
 * that send input or events finish with XSync, so the server has handled the requests when they
 * return.
 */
#include "tests/help/XServer.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

extern char** environ;

namespace guide_test {

std::string findOnPath(const std::string& name)
{
    // An unset PATH gives an empty stream, so the loop never runs and the result is "".
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty entry means the current directory, as in a shell: with "/usr/bin::/bin" the
        // second try is "./" + name.
        const std::string file = (dir.empty() ? "." : dir) + "/" + name;
        if (access(file.c_str(), X_OK) == 0)
            return file;
    }
    return {};
}

XServer::XServer()
{
    const std::string xvfb = findOnPath("Xvfb");
    if (xvfb.empty()) {
        error_ = "Xvfb is not installed (scripts/setup installs it)";
        return;
    }
    // Xvfb writes the display number it chose to this pipe once it accepts clients.
    int ready[2];
    // Close-on-exec keeps both pipe ends out of other programs this process starts. A copy of the
    // write end left open elsewhere would hide the end of file that the read loop below relies on.
    if (pipe2(ready, O_CLOEXEC) != 0) {
        error_ = "pipe failed";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate on descriptor 3 does not carry close-on-exec, so it survives into Xvfb, where
    // -displayfd 3 names it.
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // -terminate: the server goes when its last client does, so a test process that dies
    // without its destructors leaves no server behind.
    std::vector<std::string> args = {"Xvfb",        "-displayfd", "3",   "-screen",   "0",
                                     "1024x768x24", "-nolisten",  "tcp", "-terminate"};
    // These pointers borrow the strings in args, which must stay alive and unchanged until
    // posix_spawn returns.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int failed = posix_spawn(&pid_, xvfb.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, Xvfb holds the last one, so a server that dies early
    // ends the read instead of running into the timeout.
    close(ready[1]);
    if (failed) {
        // Zero keeps the destructor from signalling or waiting for a process that never started.
        pid_ = 0;
        close(ready[0]);
        error_ = "cannot start Xvfb";
        return;
    }
    std::string number;
    pollfd p{ready[0], POLLIN, 0};
    // Reads one byte at a time up to the newline; the ten seconds apply to each byte, not to the
    // whole number. "99\n" gives display ":99". If nothing arrives, pid_ stays set, so the
    // destructor still ends the server.
    while (poll(&p, 1, 10000) > 0) {
        char c;
        if (read(ready[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(ready[0]);
    if (number.empty())
        error_ = "Xvfb did not report a display";
    else
        display_ = ":" + number;
}

XServer::~XServer()
{
    // The test matters because kill with pid 0 would signal this process's whole group.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Without the wait the ended server would stay behind as a zombie child of the test
        // process.
        waitpid(pid_, nullptr, 0);
    }
}

bool isViewable(Display* d, Window w)
{
    // A mapped window whose ancestor is unmapped counts as IsUnviewable, so true means that the
    // whole chain up to the root is mapped.
    XWindowAttributes a{};
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

bool grabWindow(Display* d, Window w, Picture& out)
{
    XWindowAttributes a{};
    // XGetImage on a window that is not viewable raises a BadMatch error, and Xlib's default error
    // handler exits the process, so this is checked first. On false, out is left as it was.
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable)
        return false;
    XImage* image = XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    // Moves the mask down to bit 0, then scales the channel to 0..255. With mask 0xF800 the shift
    // is 11 and the mask becomes 31, so a channel value of 16 gives 16 * 255 / 31 = 131. An
    // eight-bit channel comes out unchanged, and an empty mask gives 0.
    auto channel = [](unsigned long pixel, unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1))
            mask >>= 1, ++shift;
        return uint8_t(((pixel >> shift) & mask) * 255 / (mask ? mask : 1));
    };
    out.width = a.width;
    out.height = a.height;
    out.rgb.resize(size_t(a.width) * a.height * 3);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const unsigned long px = XGetPixel(image, x, y);
            uint8_t* o = out.rgb.data() + 3 * (size_t(y) * a.width + x);
            o[0] = channel(px, image->red_mask);
            o[1] = channel(px, image->green_mask);
            o[2] = channel(px, image->blue_mask);
        }
    XDestroyImage(image);
    return true;
}

bool writePng(const Picture& p, const std::string& file)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, p.width, p.height);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* c = p.at(x, y);
            // An RGB24 pixel is a native-endian 32-bit word with red in bits 16 to 23, so (10, 20,
            // 30) is stored as 0x0A141E. Rows start at multiples of the stride, which cairo
            // chooses.
            reinterpret_cast<uint32_t*>(data + size_t(y) * stride)[x] = (uint32_t(c[0]) << 16) | (c[1] << 8) | c[2];
        }
    // Cairo must be told that the pixels were changed behind its back before it uses the surface
    // again.
    cairo_surface_mark_dirty(s);
    const bool ok = cairo_surface_write_to_png(s, file.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

void scrollDown(Display* d, Window w, int x, int y, int clicks)
{
    int rootX = 0, rootY = 0;
    Window child;
    // XTest moves the pointer in root coordinates, so the point is translated from the window's
    // own.
    XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(d, -1, rootX, rootY, 0);
    for (int i = 0; i < clicks; ++i) {
        // Button 5 is the wheel turned down. Each click is a press and a release, and goes to the
        // window under the pointer, hence the move first.
        XTestFakeButtonEvent(d, 5, True, 0);
        XTestFakeButtonEvent(d, 5, False, 0);
    }
    XSync(d, False);
}

std::string windowTitle(Display* d, Window w)
{
    std::string title;
    Atom type;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so up to 4096 bytes of title are read. A property of another
    // type than UTF8_STRING yields no items and so an empty title.
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return title;
}

void minimumSize(Display* d, Window w, int& width, int& height)
{
    XSizeHints hints{};
    long supplied = 0;
    width = height = 0;
    // The size fields mean something only when PMinSize is set; otherwise both results keep the 0
    // given above.
    if (XGetWMNormalHints(d, w, &hints, &supplied) && (hints.flags & PMinSize)) {
        width = hints.min_width;
        height = hints.min_height;
    }
}

std::vector<std::string> atomList(Display* d, Window w, const char* property)
{
    std::vector<std::string> names;
    Atom type;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, property, False), 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        // Xlib hands back format 32 data as an array of longs, even where a long has 64 bits,
        // which matches the size of Atom.
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            char* name = XGetAtomName(d, atoms[i]);
            names.emplace_back(name ? name : "");
            XFree(name);
        }
        XFree(data);
    }
    return names;
}

void type(Display* d, const std::string& text)
{
    for (char c : text) {
        const char name[2] = {c, 0};
        // Letters are their own keysym names, but the space is called "space", so it needs its own
        // case. No modifier is pressed, which is why the text has to be lower case.
        const KeyCode key = XKeysymToKeycode(d, c == ' ' ? XK_space : XStringToKeysym(name));
        XTestFakeKeyEvent(d, key, True, 0);
        XTestFakeKeyEvent(d, key, False, 0);
    }
    XSync(d, False);
}

void requestClose(Display* d, Window w)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    // A WM_PROTOCOLS message carries the wanted protocol in its first long and a timestamp in the
    // second. The window is not destroyed here; its program decides what to do.
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(d, w, False, NoEventMask, &e);
    XSync(d, False);
}

}  // namespace guide_test
