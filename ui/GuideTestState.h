// A test hook: with LUMBRA_GUIDE_TEST_STATE naming a file, the program writes what it shows
// there after every change, so a test can read back the window's content rather than guess it
// from pixels. Without the variable nothing is written.
#ifndef LUMBRA_UI_GUIDE_TEST_STATE_H
#define LUMBRA_UI_GUIDE_TEST_STATE_H

#include <gtk/gtk.h>

#include <string>

namespace lumbra::ui {

// One more message applied; it counts in the file once markShown() says it is on screen, so a
// reader that sees the count also sees its content drawn.
void countMessage();
void markShown();

// Replaces the file (through a temporary beside it, so a reader never sees half of it) with:
// "messages N" (shown so far), "pid P", "window X" (the X11 window id, 0 elsewhere), "visible 0|1",
// "scroll V", "title T" lines, then "text" and the text view's whole text.
void writeTestState(GtkWidget* window, bool visible, double scroll, const std::string& title, const std::string& text);

}  // namespace lumbra::ui

#endif
