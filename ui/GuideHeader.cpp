/*
 * Paints the strip with cairo and Pango at each redraw from the HeaderContent its caller keeps, so
 * a changed title needs no more than a queued redraw. The draw handler lays down the gradient, the
 * rule along the bottom edge and the icon if there is one, then places two lines of text through
 * drawText. Fonts come from systemFont, which the guide window's text tags use as well.
 */
#include "ui/GuideHeader.h"

#include "plugin/help/GuideStyle.h"

namespace lumbra::ui {

using namespace plugin::guide;

namespace {

void setColour(cairo_t* cr, const Colour& c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

// The point (x, y) is the top left corner of the text, not its baseline. The text must be UTF-8,
// and its length is passed in bytes.
void drawText(cairo_t* cr, const std::string& text, double x, double y, double size, PangoWeight weight,
              const Colour& colour, double kerning)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = systemFont(size, weight);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    if (kerning > 0) {
        PangoAttrList* attrs = pango_attr_list_new();
        // Letter spacing is in Pango units of 1/1024, so a kerning of 1.5 becomes 1536. The list
        // takes over the attribute, and the layout holds its own reference to the list.
        pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(int(kerning * PANGO_SCALE)));
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
    }
    pango_layout_set_text(layout, text.c_str(), int(text.size()));
    setColour(cr, colour);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

gboolean draw(GtkWidget* widget, cairo_t* cr, gpointer data)
{
    const auto* content = static_cast<const HeaderContent*>(data);
    const double w = gtk_widget_get_allocated_width(widget), h = gtk_widget_get_allocated_height(widget);

    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, w, 0);
    cairo_pattern_add_color_stop_rgb(gradient, 0, kGradientStart.r, kGradientStart.g, kGradientStart.b);
    cairo_pattern_add_color_stop_rgb(gradient, 1, kGradientEnd.r, kGradientEnd.g, kGradientEnd.b);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);

    cairo_rectangle(cr, 0, h - kRuleHeight, w, kRuleHeight);
    setColour(cr, kAccent);
    cairo_fill(cr);

    double x = kTextXWithoutIcon;
    if (content->icon) {
        const int iw = cairo_image_surface_get_width(content->icon), ih = cairo_image_surface_get_height(content->icon);
        // The save and restore keep the clip and the scale away from the text drawn below.
        cairo_save(cr);
        cairo_rectangle(cr, kIconX, kIconY, kIconSize, kIconSize);
        cairo_clip(cr);
        cairo_translate(cr, kIconX, kIconY);
        // Stretches the image to a square of kIconSize: were that 48, an icon 96 wide and 64 high
        // would be scaled by 0.5 and 0.75. Both sides must be above zero, which loadIcon checks
        // before it stores an icon.
        cairo_scale(cr, double(kIconSize) / iw, double(kIconSize) / ih);
        cairo_set_source_surface(cr, content->icon, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
        x = kTextXWithIcon;
    }
    drawText(cr, kBrandLine, x, kBrandY, kBrandFontSize, PANGO_WEIGHT_HEAVY, kAccent, kBrandKerning);
    drawText(cr, content->title, x, kTitleY, kTitleFontSize, PANGO_WEIGHT_SEMIBOLD, kWhite, 0);
    return TRUE;
}

}  // namespace

// The caller frees the result. The setting holds a family and a size, such as "Sans 11"; the size
// and weight given here replace those in it.
PangoFontDescription* systemFont(double size, PangoWeight weight)
{
    gchar* name = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-font-name", &name, nullptr);
    PangoFontDescription* font = pango_font_description_from_string(name ? name : "Sans");
    g_free(name);
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_font_description_set_weight(font, weight);
    return font;
}

GtkWidget* makeHeader(const HeaderContent* content)
{
    GtkWidget* area = gtk_drawing_area_new();
    gtk_widget_set_size_request(area, -1, kHeaderHeight);
    gtk_widget_set_hexpand(area, TRUE);
    g_signal_connect(area, "draw", G_CALLBACK(draw), const_cast<HeaderContent*>(content));
    return area;
}

}  // namespace lumbra::ui
