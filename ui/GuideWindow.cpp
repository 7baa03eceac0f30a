/*
 * Builds one GTK window on the first message and refills it for later ones, with the widgets and
 * flags shared through g_Window. showGuide sets the title and text at once, then leaves the final
 * scroll to settle, which runs when the main loop has nothing more urgent. From there the next
 * draw schedules recordLater, which counts the messages as shown and writes the test state.
 * Closing, scrolling and outside edits write the state directly, with the count as it stands.
 * Everything here runs on the thread of the GTK main loop.
 */
#include "ui/GuideWindow.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "plugin/help/GuideMarkup.h"
#include "plugin/help/GuideStyle.h"
#include "ui/GuideHeader.h"
#include "ui/GuideTestState.h"

namespace lumbra::ui {

using namespace plugin::guide;

namespace {

// The widget pointers are null until makeWindow has run, and showGuide takes a null window as the
// sign to build it.
struct Window {
    GtkWidget* window = nullptr;
    GtkWidget* header = nullptr;
    GtkWidget* scroller = nullptr;
    GtkWidget* view = nullptr;
    // The header's draw handler keeps a pointer to this member, so it may be assigned to but must
    // stay at the same address.
    HeaderContent content;
    // Set by settle and cleared by the next draw, so that one settled message leads to one record
    // rather than one per redraw.
    bool recordAfterDraw = false;
    // True while setText rebuilds the buffer, which keeps onTextChanged from recording a
    // half-filled text.
    bool settingText = false;
};

Window g_Window;

// Turns channels from 0 to 1 into a CSS colour: 0.5 gives 127.5, rounded to 128. Whole numbers
// also keep a locale's decimal comma out of the style sheet.
std::string rgb(const Colour& c)
{
    char s[64];
    std::snprintf(s, sizeof s, "rgb(%d,%d,%d)", int(std::lround(c.r * 255)), int(std::lround(c.g * 255)),
                  int(std::lround(c.b * 255)));
    return s;
}

PangoWeight pangoWeight(FontWeight w)
{
    switch (w) {
    case FontWeight::Regular: return PANGO_WEIGHT_NORMAL;
    case FontWeight::Semibold: return PANGO_WEIGHT_SEMIBOLD;
    case FontWeight::Bold: return PANGO_WEIGHT_BOLD;
    case FontWeight::Heavy: return PANGO_WEIGHT_HEAVY;
    }
    // Reached only by a value outside the enumerators.
    return PANGO_WEIGHT_NORMAL;
}

// Creates the named tags that setText looks up for its runs, so it must run before any text is
// inserted.
void makeTags(GtkTextBuffer* buffer)
{
    for (const TextAttributes& a : kRunAttributes) {
        PangoFontDescription* font = systemFont(a.fontSize, pangoWeight(a.weight));
        const GdkRGBA colour{a.colour.r, a.colour.g, a.colour.b, 1.0};
        const ParagraphStyle& p = a.paragraph;
        // GTK spaces lines in whole pixels: the 2.5 of the line spacing rounds to 3.
        GtkTextTag* tag = gtk_text_buffer_create_tag(
            buffer, a.name, "font-desc", font, "foreground-rgba", &colour, "pixels-inside-wrap",
            int(std::lround(p.lineSpacing)), "pixels-above-lines", int(std::lround(p.paragraphSpacingBefore)),
            "pixels-below-lines", int(std::lround(p.paragraphSpacing)), "letter-spacing",
            int(std::lround(a.kerning * PANGO_SCALE)), nullptr);
        // The tag has its own copy of the description by now, as it has of the tab array below.
        pango_font_description_free(font);
        // The view's own margin is the inset. Pango indents by a negative amount every line but
        // the first, so the margin is the lesser of the two indents.
        if (p.headIndent != p.firstLineHeadIndent)
            g_object_set(tag, "left-margin", int(kInsetX + std::min(p.headIndent, p.firstLineHeadIndent)), "indent",
                         int(p.firstLineHeadIndent - p.headIndent), nullptr);
        if (p.tabStop > 0) {
            // TRUE gives the position in pixels instead of Pango units.
            PangoTabArray* tabs = pango_tab_array_new_with_positions(1, TRUE, PANGO_TAB_LEFT, int(p.tabStop));
            g_object_set(tag, "tabs", tabs, nullptr);
            pango_tab_array_free(tabs);
        }
    }
}

// The scroller and the text view are transparent so that the panel colour of the window shows
// through them.
void applyStyleSheet()
{
    const std::string css = "window.lumbra-guide { background-color: " + rgb(kPanelBackground) +
                            "; }\n"
                            "window.lumbra-guide scrolledwindow, window.lumbra-guide textview,"
                            " window.lumbra-guide textview text { background-color: transparent; }\n";
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

double scrollPosition()
{
    return gtk_adjustment_get_value(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(g_Window.scroller)));
}

// Reads the state from the live widgets, so it needs g_Window filled in.
void recordState()
{
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(g_Window.view));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    writeTestState(g_Window.window, gtk_widget_get_visible(g_Window.window), scrollPosition(), g_Window.content.title,
                   text ? text : "");
    g_free(text);
}

// Returning TRUE stops GTK from destroying the window, whose pointers g_Window still holds. The
// state is recorded after the hide, so it says "visible 0".
gboolean onDelete(GtkWidget* window, GdkEvent*, gpointer)
{
    // Closing only hides: the next message shows the same window again.
    gtk_widget_hide(window);
    recordState();
    return TRUE;
}

// Also runs when scrollToTop moves the position, and then writes the new text with the old count,
// since markShown has not run yet.
void onScrolled(GtkAdjustment*, gpointer) { recordState(); }

// Only an edit from outside reaches this: the view is read-only, so a test that types into it
// must find the text unchanged.
void onTextChanged(GtkTextBuffer*, gpointer)
{
    if (!g_Window.settingText)
        recordState();
}

gboolean onDrawn(GtkWidget*, cairo_t*, gpointer);

void makeWindow()
{
    applyStyleSheet();
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), kWindowTitle);
    gtk_window_set_default_size(GTK_WINDOW(window), kWindowWidth, kWindowHeight);
    GdkGeometry minimum{};
    minimum.min_width = kMinWidth;
    minimum.min_height = kMinHeight;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &minimum, GDK_HINT_MIN_SIZE);
    // A window in another process cannot follow the host's activation, so instead of hiding
    // when the host is deactivated it floats above other windows as a utility window.
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_UTILITY);
    gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gtk_style_context_add_class(gtk_widget_get_style_context(window), "lumbra-guide");
    g_signal_connect(window, "delete-event", G_CALLBACK(onDelete), nullptr);
    // Connected after the default handler, so onDrawn runs once the window's children have been
    // painted.
    g_signal_connect_after(window, "draw", G_CALLBACK(onDrawn), nullptr);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* header = makeHeader(&g_Window.content);
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    // External, not never: the wrapped text needs no horizontal scrolling, and its width must not
    // become the window's minimum.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_EXTERNAL, GTK_POLICY_ALWAYS);
    gtk_widget_set_vexpand(scroller, TRUE);
    GtkWidget* view = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), FALSE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view), kInsetX);
    gtk_text_view_set_right_margin(GTK_TEXT_VIEW(view), kInsetX);
    gtk_text_view_set_top_margin(GTK_TEXT_VIEW(view), kInsetY);
    gtk_text_view_set_bottom_margin(GTK_TEXT_VIEW(view), kInsetY);
    makeTags(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)));
    gtk_container_add(GTK_CONTAINER(scroller), view);
    gtk_box_pack_start(GTK_BOX(box), header, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), scroller, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    // Both handlers read g_Window, which is filled in at the end of this function, so nothing in
    // between may scroll the view or change its text.
    g_signal_connect(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller)), "value-changed",
                     G_CALLBACK(onScrolled), nullptr);
    g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), "changed", G_CALLBACK(onTextChanged), nullptr);

    // This resets the content as well, so an icon or title stored before this point would be lost.
    // The content's address, already given to the header, does not change.
    g_Window = {window, header, scroller, view, {}};
}

void loadIcon(const std::string& path)
{
    if (path.empty())
        return;
    // Cairo returns a surface even on failure, so the status has to be checked, and a failed
    // surface still has to be destroyed.
    cairo_surface_t* icon = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(icon) == CAIRO_STATUS_SUCCESS && cairo_image_surface_get_width(icon) > 0 &&
        cairo_image_surface_get_height(icon) > 0) {
        // The reference is kept, since the header draws from this surface at each redraw.
        g_Window.content.icon = icon;
        return;
    }
    cairo_surface_destroy(icon);  // a missing or unreadable file: the header goes without
}

void setText(const std::string& text)
{
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(g_Window.view));
    g_Window.settingText = true;
    gtk_text_buffer_set_text(buffer, "", 0);
    GtkTextIter at;
    gtk_text_buffer_get_end_iter(buffer, &at);
    // Each insertion moves the iterator to the end of what it added, so the runs follow one
    // another. Lengths are in bytes.
    for (const Run& run : renderMarkup(text))
        gtk_text_buffer_insert_with_tags_by_name(buffer, &at, run.text.data(), int(run.text.size()),
                                                 attributesOf(run.style).name, nullptr);
    GtkTextIter start;
    gtk_text_buffer_get_start_iter(buffer, &start);
    // Otherwise the cursor would stay at the end of the inserted text.
    gtk_text_buffer_place_cursor(buffer, &start);
    g_Window.settingText = false;
}

void scrollToTop()
{
    GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(g_Window.scroller));
    gtk_adjustment_set_value(v, gtk_adjustment_get_lower(v));
}

// Flushes the drawing requests to the display first, then raises the shown count, then writes it;
// recording before markShown would put the old count beside the new content.
gboolean recordLater(gpointer)
{
    gdk_display_flush(gdk_display_get_default());
    markShown();
    recordState();
    return G_SOURCE_REMOVE;
}

// The state goes out once the new content is on screen, so that what a test reads and what it
// sees agree.
gboolean onDrawn(GtkWidget*, cairo_t*, gpointer)
{
    if (g_Window.recordAfterDraw) {
        g_Window.recordAfterDraw = false;
        // Deferred because the frame is still being drawn inside this handler.
        g_idle_add_full(G_PRIORITY_LOW, recordLater, nullptr, nullptr);
    }
    return FALSE;
}

// After the new text has been laid out, which may move the scroll position once more.
gboolean settle(gpointer)
{
    scrollToTop();
    g_Window.recordAfterDraw = true;
    // Asks for a draw even if the scroll changed nothing, since recordAfterDraw waits for one.
    gtk_widget_queue_draw(g_Window.window);
    return G_SOURCE_REMOVE;
}

}  // namespace

// Messages that arrive together each replace the text at once, and the first record after the next
// draw counts them all: two in a row take the count from 0 to 2.
void showGuide(const Message& m)
{
    if (!g_Window.window) {
        makeWindow();
        // Must follow makeWindow, which resets the content. An invalid path counts as none.
        loadIcon(isValidUtf8(m.iconPath) ? m.iconPath : std::string());
    }
    // Pango needs valid UTF-8, so a title that is not becomes empty.
    g_Window.content.title = isValidUtf8(m.title) ? m.title : std::string();
    gtk_widget_queue_draw(g_Window.header);
    setText(m.text);
    scrollToTop();
    gtk_widget_show_all(g_Window.window);
    gtk_window_present(GTK_WINDOW(g_Window.window));
    countMessage();
    // The low priority lets GTK's own resizing and text layout, which run at higher priorities, go
    // first.
    g_idle_add_full(G_PRIORITY_LOW, settle, nullptr, nullptr);
}

}  // namespace lumbra::ui
