// Draws the plug-in icon: a frame of film stock with a glowing highlight, as a PNG of
// 256 x 256 pixels. Run by the build; the argument is the file to write.
#include <cairo.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr int kSize = 256;

void roundedRectangle(cairo_t* cr, double x, double y, double w, double h, double r)
{
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void draw(cairo_t* cr)
{
    // The film base, dark with a warm cast, darker towards the bottom.
    cairo_pattern_t* base = cairo_pattern_create_linear(0, 0, 0, kSize);
    cairo_pattern_add_color_stop_rgb(base, 0, 0.2, 0.07, 0.07);
    cairo_pattern_add_color_stop_rgb(base, 1, 0.1, 0.105, 0.115);
    roundedRectangle(cr, 8, 8, kSize - 16, kSize - 16, 36);
    cairo_set_source(cr, base);
    cairo_fill(cr);
    cairo_pattern_destroy(base);

    // Perforations along the top and bottom edges.
    cairo_set_source_rgba(cr, 0.86, 0.87, 0.89, 0.85);
    for (int i = 0; i < 7; ++i) {
        const double x = 38 + i * 29.0;
        roundedRectangle(cr, x - 7, 22, 14, 18, 3);
        roundedRectangle(cr, x - 7, kSize - 40, 14, 18, 3);
    }
    cairo_fill(cr);

    // The frame, and in it a highlight with its red halation glow.
    roundedRectangle(cr, 36, 54, kSize - 72, kSize - 108, 10);
    cairo_set_source_rgb(cr, 0.06, 0.06, 0.07);
    cairo_fill_preserve(cr);
    cairo_clip(cr);
    const double cx = kSize / 2.0, cy = kSize / 2.0;
    cairo_pattern_t* glow = cairo_pattern_create_radial(cx, cy, 8, cx, cy, 86);
    cairo_pattern_add_color_stop_rgba(glow, 0, 1.0, 0.55, 0.4, 1.0);
    cairo_pattern_add_color_stop_rgba(glow, 0.35, 0.93, 0.27, 0.22, 0.9);
    cairo_pattern_add_color_stop_rgba(glow, 1, 0.93, 0.27, 0.22, 0.0);
    cairo_set_source(cr, glow);
    cairo_paint(cr);
    cairo_pattern_destroy(glow);
    cairo_arc(cr, cx, cy, 22, 0, 2 * M_PI);
    cairo_set_source_rgb(cr, 1.0, 0.97, 0.92);
    cairo_fill(cr);
    cairo_reset_clip(cr);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
    cairo_t* cr = cairo_create(surface);
    draw(cr);
    cairo_destroy(cr);
    const cairo_status_t status = cairo_surface_write_to_png(surface, argv[1]);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[1], cairo_status_to_string(status));
        return 1;
    }
    return 0;
}
