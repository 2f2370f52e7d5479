// The Wayland backend's message box: a small modal window of our own, transient for its owner,
// with the caption, the text, an error mark and an OK button, drawn with cairo and pango into
// shared memory, in the compositor's frame or one of our own. OK, Return, Escape or the close
// ends it; the program's other windows stay served meanwhile.
#pragma once

#include <string>

#include "platform/common/windows.h"

namespace wayland {

void ShowMessageBox(HWND__* owner, const std::string& text, const std::string& caption,
                    bool errorSign);

}  // namespace wayland
