// A private X server for the window tests (Xvfb on a display number it picks itself), and the
// few X calls the tests need: grabbing a window's pixels, scrolling over it, closing it as a
// user would.
#ifndef LUMBRA_TESTS_HELP_X_SERVER_H
#define LUMBRA_TESTS_HELP_X_SERVER_H

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace guide_test {

// The executable `name` on PATH, "" when there is none.
std::string findOnPath(const std::string& name);

class XServer {
public:
    // Starts Xvfb; display() is empty when that failed, with the reason in error().
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    const std::string& display() const { return display_; }
    const std::string& error() const { return error_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = 0;
    std::string display_, error_;
};

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // three bytes a pixel, rows top to bottom
    const uint8_t* at(int x, int y) const { return rgb.data() + 3 * (size_t(y) * width + x); }
};

// The window's pixels as the screen shows them; false when it is not on screen.
bool grabWindow(Display* d, Window w, Picture& out);
bool writePng(const Picture& p, const std::string& file);
bool isViewable(Display* d, Window w);
// Turns the mouse wheel down `clicks` times with the pointer at (x, y) in the window.
void scrollDown(Display* d, Window w, int x, int y, int clicks);
// The window's title, minimum size (0 when none is asked) and the atoms named in one of its
// atom-list properties (_NET_WM_WINDOW_TYPE, _NET_WM_STATE), as a window manager reads them.
std::string windowTitle(Display* d, Window w);
void minimumSize(Display* d, Window w, int& width, int& height);
std::vector<std::string> atomList(Display* d, Window w, const char* property);
// Types `text` (lower-case letters and spaces) into whatever window has the keyboard focus.
void type(Display* d, const std::string& text);
// What the close button of a window manager sends.
void requestClose(Display* d, Window w);

}  // namespace guide_test

#endif
