// The Wayland backend's modal message box.
#pragma once

#include <string>

#include "platform/common/windows.h"

namespace wayland {

// Shows the box over owner (null for none) until it is dismissed or a WM_QUIT waits; without a
// frame of our own (no libdecor) or shared memory, the line on standard error is all there is.
void ShowMessageBox(HWND__* owner, const std::string& text, const std::string& caption,
                    bool errorSign);

}  // namespace wayland
