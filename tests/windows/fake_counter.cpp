// The counter half of the recording double, for the tests built for Windows: there the window
// system is the real one and only the counter the frame clock reads is replaced.
#include "fake_win32.h"

namespace fake {
namespace {

State g_state;

}  // namespace

State& Get() {
  return g_state;
}

void Reset() {
  g_state = State();
}

}  // namespace fake

BOOL QueryPerformanceFrequency(int64_t* frequency) {
  fake::Get().calls.push_back("QueryPerformanceFrequency");
  *frequency = fake::Get().frequency;
  return TRUE;
}

BOOL QueryPerformanceCounter(int64_t* count) {
  fake::State& state = fake::Get();
  state.calls.push_back("QueryPerformanceCounter");
  if (!state.counterReadings.empty()) {
    state.lastReading = state.counterReadings.front();
    state.counterReadings.pop_front();
  }
  *count = state.lastReading;
  return TRUE;
}
