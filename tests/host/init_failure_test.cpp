// The one start-up failure the real effect cannot produce: a set-up that reports failure.
// This binary stands in its own scene for the effect's.
#include <gtest/gtest.h>

#include "effect/effect.h"
#include "fake_win32.h"
#include "host/host.h"

namespace {
int g_framesRendered = 0;
}

bool InitEffect() {
  return false;
}
void RenderFrame() {
  ++g_framesRendered;
}

namespace {

TEST(HostInitFailure, ShowsOneBoxOwnedByTheWindowAndReturnsOne) {
  fake::Reset();
  char noArguments[] = "";
  EXPECT_EQ(WinMain(GetModuleHandleA(nullptr), nullptr, noArguments, SW_SHOWDEFAULT), 1);
  ASSERT_EQ(fake::Get().boxes.size(), 1u);
  const fake::MessageBoxCall& box = fake::Get().boxes[0];
  EXPECT_EQ(box.text, "Failed to initialize the visual effect.");
  EXPECT_EQ(box.caption, "Fatal Blow");
  EXPECT_EQ(box.type, 0x10u);
  EXPECT_EQ(box.owner, fake::Window());
  // Nothing is undone and nothing runs after the box; the window and its context stay.
  EXPECT_EQ(fake::Get().calls.back(), "MessageBoxA");
  EXPECT_EQ(fake::CountCalls("DestroyWindow"), 0);
  EXPECT_EQ(fake::CountCalls("wglDeleteContext"), 0);
  EXPECT_FALSE(g_running);
  EXPECT_EQ(g_framesRendered, 0);
}

}  // namespace
