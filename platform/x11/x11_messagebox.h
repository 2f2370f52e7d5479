// The X11 backend's modal message box, and its layout for those that need to find its parts:
// its tests, which click OK.
#pragma once

#include <string>

#include "platform/common/windows.h"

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

// Shows the box over owner (null for none) until it is dismissed or a WM_QUIT waits.
void ShowMessageBox(HWND__* owner, const std::string& text, const std::string& caption,
                    bool errorSign);

}  // namespace x11
