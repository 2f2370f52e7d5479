// Where the message box puts its parts, for the backends that hit-test them and the tests that
// click them: a header with no drawing library in it.
#pragma once

namespace platform {

// A rectangle in the box's own pixels.
struct BoxRect {
  int x;
  int y;
  int width;
  int height;
};

// Where a box of that size and scale has its OK button: centred across it, one margin above
// its bottom edge.
BoxRect OkButtonIn(int boxWidth, int boxHeight, double scale = 1.0);

}  // namespace platform
