// What a modal loop (a message box's) needs of the message calls.
#pragma once

namespace platform {

// Dispatches the queued messages up to a WM_QUIT, which stays queued (returns false when one
// waits); then PaintInvalidWindows sends one WM_PAINT to each invalid window that can be
// painted.
bool DispatchQueuedMessages();
void PaintInvalidWindows();

}  // namespace platform
