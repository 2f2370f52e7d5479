// What a modal loop (the message box's) needs of the message calls.
#pragma once

namespace x11 {

// Dispatches the queued messages up to a WM_QUIT, which stays queued (returns false when one
// waits); then PaintInvalidWindows sends one WM_PAINT to each invalid visible window.
bool DispatchQueuedMessages();
void PaintInvalidWindows();

}  // namespace x11
