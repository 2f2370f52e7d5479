// The message box's picture, the same under every window system: the text, the error sign and
// the OK button, laid out with pango and drawn with cairo onto the surface the backend gives,
// antialiased and at the desktop's scale.
#pragma once

#include <cairo.h>

#include <string>

#include "platform/common/box_layout.h"

namespace platform {

struct BoxPicture {
  std::string text;
  bool errorSign = false;
  double scale = 1.0;  // pixels per unit of the layout: 1 at 96 dots per inch
  int width = 0;       // the box's size in pixels
  int height = 0;
  int textX = 0;  // where the text's block starts
  int textY = 0;
};

// Measures the text and places everything: the size the box must be.
BoxPicture LayOutBox(const std::string& text, bool errorSign, double scale);

// Paints the whole box; okPressed shows the button held down.
void DrawBox(cairo_t* cairo, const BoxPicture& picture, bool okPressed);

}  // namespace platform
