/*
 * Keeps two message counters and writes them with the window's state to the file the environment
 * names. A failed write leaves the previous file in place.
 */
#include "ui/GuideTestState.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace lumbra::ui {
namespace {

// After three messages of which two have been drawn, these are 3 and 2, and the file says 2.
long g_Applied = 0, g_Shown = 0;

unsigned long windowId(GtkWidget* window)
{
#ifdef GDK_WINDOWING_X11
    GdkWindow* w = gtk_widget_get_window(window);
    if (w && GDK_IS_X11_WINDOW(w))
        return gdk_x11_window_get_xid(w);
#endif
    (void)window;
    return 0;
}

}  // namespace

void countMessage() { ++g_Applied; }

void markShown() { g_Shown = g_Applied; }

void writeTestState(GtkWidget* window, bool visible, double scroll, const std::string& title, const std::string& text)
{
    const char* path = std::getenv("LUMBRA_GUIDE_TEST_STATE");
    if (!path || !*path)
        return;
    const std::string temporary = std::string(path) + ".part";
    FILE* f = std::fopen(temporary.c_str(), "w");
    if (!f)
        return;
    // The text goes last because it may hold line breaks of its own.
    std::fprintf(f, "messages %ld\npid %ld\nwindow %lu\nvisible %d\nscroll %g\ntitle %s\ntext\n%s", g_Shown,
                 long(getpid()), windowId(window), visible ? 1 : 0, scroll, title.c_str(), text.c_str());
    // Buffered output may fail only at the close, for instance on a full disk, so its result
    // decides whether the file is replaced.
    const bool written = std::fclose(f) == 0;
    if (written)
        std::rename(temporary.c_str(), path);
    else
        std::remove(temporary.c_str());
}

}  // namespace lumbra::ui
