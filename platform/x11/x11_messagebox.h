// The X11 backend's modal message box, and its layout for those that need to find its parts:
// its tests, which click OK.
#pragma once

#include <string>

#include "platform/common/box_layout.h"
#include "platform/common/windows.h"

namespace x11 {

// Where the box puts its OK button when it is boxWidth by boxHeight (the shared picture's
// layout, at the scale of a desktop that sets none).
using platform::BoxRect;
using platform::OkButtonIn;

// Shows the box over owner (null for none) until it is dismissed or a WM_QUIT waits.
void ShowMessageBox(HWND__* owner, const std::string& text, const std::string& caption,
                    bool errorSign);

}  // namespace x11
