// The posted-message queue: what the event switch and PostQuitMessage leave for the message
// loop, in the order it came.
#pragma once

#include "platform/win32.h"

namespace platform {

void Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Drops every message waiting for the window (it is being destroyed).
void DropQueuedMessages(HWND hwnd);

// Copies the oldest waiting message into *msg, taking it off the queue when remove is set;
// false when none waits.
bool TakePosted(MSG* msg, bool remove);

}  // namespace platform
