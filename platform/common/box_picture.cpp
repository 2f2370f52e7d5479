// The message box's picture: a light grey face, the red error sign with its white cross, the
// text in the desktop's sans-serif face, and a white OK button with a dark edge.
#include "platform/common/box_picture.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace {

// Layout units: pixels at scale 1.
constexpr int kMargin = 16;
constexpr int kIconSize = 32;
constexpr int kIconGap = 12;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;
constexpr int kMinimumWidth = 220;
constexpr char kFont[] = "Sans 10";

// Rounds to the nearest whole pixel, halves away from zero: the 26-unit button height at scale
// 1.25 is 32.5 and becomes 33.
int Scaled(int units, double scale) {
  return static_cast<int>(std::lround(static_cast<double>(units) * scale));
}

// A pango layout of the text for the cairo context, at the scale's resolution.
PangoLayout* TextLayout(cairo_t* cairo, const std::string& text, double scale) {
  PangoLayout* layout = pango_cairo_create_layout(cairo);
  // The font size is in points, so the resolution does the scaling: 10 points are about 13.3
  // pixels at 96 dots per inch and twice that at scale 2. The layout already exists when its
  // context changes, so it has to be told before it measures or draws.
  pango_cairo_context_set_resolution(pango_layout_get_context(layout), 96.0 * scale);
  pango_layout_context_changed(layout);
  PangoFontDescription* font = pango_font_description_from_string(kFont);
  pango_layout_set_font_description(layout, font);
  // The layout keeps its own copy of the description. The layout itself passes to the caller, who
  // must unref it.
  pango_font_description_free(font);
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  return layout;
}

// Measures on a scratch surface: the size does not depend on where it is drawn.
void MeasureText(const std::string& text, double scale, int* width, int* height) {
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cairo = cairo_create(scratch);
  PangoLayout* layout = TextLayout(cairo, text, scale);
  pango_layout_get_pixel_size(layout, width, height);
  g_object_unref(layout);
  cairo_destroy(cairo);
  cairo_surface_destroy(scratch);
}

// Works in unrounded pixels, and the left margin serves as the top margin too. At scale 1 the disc
// has its centre at 32, 32 and radius 16, and the cross runs from 26 to 38 both ways.
void DrawErrorSign(cairo_t* cairo, double scale) {
  const double size = kIconSize * scale;
  const double left = kMargin * scale;
  const double centre = size / 2.0;
  cairo_set_source_rgb(cairo, 0.8, 0.07, 0.07);
  cairo_arc(cairo, left + centre, left + centre, centre, 0.0, 2.0 * M_PI);
  cairo_fill(cairo);
  const double inset = 10.0 * scale;
  cairo_set_source_rgb(cairo, 1.0, 1.0, 1.0);
  cairo_set_line_width(cairo, 4.0 * scale);
  cairo_set_line_cap(cairo, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cairo, left + inset, left + inset);
  cairo_line_to(cairo, left + size - inset, left + size - inset);
  cairo_move_to(cairo, left + size - inset, left + inset);
  cairo_line_to(cairo, left + inset, left + size - inset);
  cairo_stroke(cairo);
}

void DrawText(cairo_t* cairo, const std::string& text, double scale, int x, int y) {
  PangoLayout* layout = TextLayout(cairo, text, scale);
  cairo_set_source_rgb(cairo, 0.0, 0.0, 0.0);
  cairo_move_to(cairo, x, y);
  pango_cairo_show_layout(cairo, layout);
  g_object_unref(layout);
}

void DrawButton(cairo_t* cairo, const platform::BoxRect& button, double scale, bool pressed) {
  // A whole number of pixels, never below one: scale 1.75 gives 1, scale 2.5 gives 2.
  const double edge = std::max(1.0, std::floor(scale));
  if (pressed) {
    cairo_set_source_rgb(cairo, 0.8, 0.8, 0.8);
  } else {
    cairo_set_source_rgb(cairo, 1.0, 1.0, 1.0);
  }
  cairo_rectangle(cairo, button.x, button.y, button.width, button.height);
  cairo_fill(cairo);
  cairo_set_source_rgb(cairo, 0.2, 0.2, 0.2);
  cairo_set_line_width(cairo, edge);
  // A stroke lies half on each side of its path, so the path moves in by half the edge. The
  // outline then stays inside the button's rectangle and covers whole pixels.
  cairo_rectangle(cairo, button.x + edge / 2.0, button.y + edge / 2.0, button.width - edge,
                  button.height - edge);
  cairo_stroke(cairo);
  PangoLayout* layout = TextLayout(cairo, "OK", scale);
  int width = 0;
  int height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  cairo_set_source_rgb(cairo, 0.0, 0.0, 0.0);
  cairo_move_to(cairo, button.x + (button.width - width) / 2,
                button.y + (button.height - height) / 2);
  pango_cairo_show_layout(cairo, layout);
  g_object_unref(layout);
}

}  // namespace

namespace platform {

// At scale 1 with the sign, a text of 300 by 20 pixels starts at x 60 (16 + 32 + 12) and y 22,
// centred against the 32-pixel sign. The box is 376 wide and 106 high (16 + 32 + 16 + 26 + 16). A
// text taller than the sign starts at the margin and makes the box higher.
BoxPicture LayOutBox(const std::string& text, bool errorSign, double scale) {
  BoxPicture picture;
  picture.text = text;
  picture.errorSign = errorSign;
  picture.scale = scale;
  int textWidth = 0;
  int textHeight = 0;
  MeasureText(text, scale, &textWidth, &textHeight);
  const int margin = Scaled(kMargin, scale);
  picture.textX = margin + (errorSign ? Scaled(kIconSize + kIconGap, scale) : 0);
  const int contentHeight = std::max(errorSign ? Scaled(kIconSize, scale) : 0, textHeight);
  picture.textY = margin + (contentHeight - textHeight) / 2;
  picture.width = std::max({Scaled(kMinimumWidth, scale), picture.textX + textWidth + margin,
                            Scaled(kButtonWidth + 2 * kMargin, scale)});
  picture.height = margin + contentHeight + margin + Scaled(kButtonHeight, scale) + margin;
  return picture;
}

// In a box of 376 by 106 at scale 1 the button lies at 148, 64. Drawing takes its rectangle from
// here as well, so a hit test given the same size and scale matches the picture.
BoxRect OkButtonIn(int boxWidth, int boxHeight, double scale) {
  const int width = Scaled(kButtonWidth, scale);
  const int height = Scaled(kButtonHeight, scale);
  return {(boxWidth - width) / 2, boxHeight - Scaled(kMargin, scale) - height, width, height};
}

// The background covers the whole clip area, so it must come first. Save and restore keep the
// colour, line width and cap set here from reaching the caller's context.
void DrawBox(cairo_t* cairo, const BoxPicture& picture, bool okPressed) {
  cairo_save(cairo);
  cairo_set_source_rgb(cairo, 0.933, 0.933, 0.933);
  cairo_paint(cairo);
  if (picture.errorSign) {
    DrawErrorSign(cairo, picture.scale);
  }
  DrawText(cairo, picture.text, picture.scale, picture.textX, picture.textY);
  DrawButton(cairo, OkButtonIn(picture.width, picture.height, picture.scale), picture.scale,
             okPressed);
  cairo_restore(cairo);
}

}  // namespace platform
