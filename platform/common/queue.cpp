// The posted-message queue: posted and queued messages in the order they came. WM_PAINT is
// never queued; the message calls make it up for an invalid window whenever nothing else waits.
#include "platform/common/queue.h"

#include <algorithm>
#include <deque>

#include "platform/common/clock.h"

namespace {

std::deque<MSG> g_queue;

}  // namespace

namespace platform {

void Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg = {};
  msg.hwnd = hwnd;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = static_cast<DWORD>(NowMilliseconds());
  g_queue.push_back(msg);
}

void DropQueuedMessages(HWND hwnd) {
  g_queue.erase(std::remove_if(g_queue.begin(), g_queue.end(),
                               [hwnd](const MSG& msg) { return msg.hwnd == hwnd; }),
                g_queue.end());
}

bool TakePosted(MSG* msg, bool remove) {
  if (g_queue.empty()) {
    return false;
  }
  *msg = g_queue.front();
  if (remove) {
    g_queue.pop_front();
  }
  return true;
}

}  // namespace platform
