// The message box's layout, for those that need to find its parts: its tests, which click OK.
#pragma once

namespace x11 {

// A rectangle in the box's own coordinates.
struct BoxRect {
  int x;
  int y;
  int width;
  int height;
};

// Where the box puts its OK button when it is boxWidth by boxHeight: centred across it, one
// margin above its bottom edge.
BoxRect OkButtonIn(int boxWidth, int boxHeight);

}  // namespace x11
