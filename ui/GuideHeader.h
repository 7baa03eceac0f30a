// The header strip of the guide window, drawn with cairo: gradient, accent rule, icon, brand
// line and section title.
#ifndef LUMBRA_UI_GUIDE_HEADER_H
#define LUMBRA_UI_GUIDE_HEADER_H

#include <gtk/gtk.h>

#include <string>

namespace lumbra::ui {

struct HeaderContent {
    cairo_surface_t* icon = nullptr;  // null for none
    std::string title;
};

// A drawing area of the header's height that draws `content` (which must outlive it).
GtkWidget* makeHeader(const HeaderContent* content);

// The system font family at an absolute size in points (one point a pixel at scale 1).
PangoFontDescription* systemFont(double size, PangoWeight weight);

}  // namespace lumbra::ui

#endif
