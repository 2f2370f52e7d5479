// The outer size under a window manager that tells its frame only through _NET_FRAME_EXTENTS,
// played by a second client of the test: it claims the screen's manager check, lists
// _NET_FRAME_EXTENTS as supported and writes the extents on the window, with no frame window.
// The window is 640 by 480 outside once the real extents come, fitted once: nothing before
// them counts, and nothing after a resize by someone else undoes that size.
#include <X11/Xatom.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer_fixture.h"
#include "platform/x11/x11_display.h"

namespace {

const auto* const kServer =
    ::testing::AddGlobalTestEnvironment(new layer_test::ServerEnvironment(false));

struct Extents {
  long left, right, top, bottom;
};

// A window manager that draws no frame and only says how big one would be.
class FakeManager {
 public:
  FakeManager() {
    Display* display = client_.display();
    check_ = XCreateSimpleWindow(display, client_.root(), -10, -10, 1, 1, 0, 0, 0);
    SetWindowProperty(check_, "_NET_SUPPORTING_WM_CHECK", check_);
    SetWindowProperty(client_.root(), "_NET_SUPPORTING_WM_CHECK", check_);
    const Atom supported = client_.atom("_NET_FRAME_EXTENTS");
    XChangeProperty(display, client_.root(), client_.atom("_NET_SUPPORTED"), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&supported), 1);
    XSync(display, False);
  }
  ~FakeManager() {
    Display* display = client_.display();
    XDeleteProperty(display, client_.root(), client_.atom("_NET_SUPPORTING_WM_CHECK"));
    XDeleteProperty(display, client_.root(), client_.atom("_NET_SUPPORTED"));
    XDestroyWindow(display, check_);
    XSync(display, False);
  }

  void SetExtents(Window window, const Extents& extents) {
    const long values[4] = {extents.left, extents.right, extents.top, extents.bottom};
    XChangeProperty(client_.display(), window, client_.atom("_NET_FRAME_EXTENTS"), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(values), 4);
    XSync(client_.display(), False);
  }

  const xtest::Client& client() const { return client_; }

 private:
  void SetWindowProperty(Window on, const char* name, Window value) {
    XChangeProperty(client_.display(), on, client_.atom(name), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
  }

  xtest::Client client_;
  Window check_ = 0;
};

// Lets the layer take in and act on everything the server has sent it so far, and the server
// carry out what the layer asked for in turn.
void LetTheLayerCatchUp() {
  for (int pass = 0; pass < 2; ++pass) {
    XSync(x11::Connection(), False);
    MSG msg = {};
    for (int i = 0; i < 1000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
      DispatchMessageA(&msg);
    }
  }
}

std::pair<int, int> ClientInside(const Extents& extents) {
  return {static_cast<int>(640 - extents.left - extents.right),
          static_cast<int>(480 - extents.top - extents.bottom)};
}

class FrameFitTest : public layer_test::LayerTest {
 protected:
  // Shows a fresh window under the fake manager; its X window, 0 when none appeared.
  Window Show(const char* title) {
    HWND hwnd = layer_test::CreateRecordedWindow(title);
    if (hwnd == nullptr) {
      return 0;
    }
    ShowWindow(hwnd, SW_SHOW);
    LetTheLayerCatchUp();
    return manager_.client().WaitForName(title);
  }

  bool ClientSizeBecomes(Window window, std::pair<int, int> size) {
    return layer_test::PumpUntil([&] { return manager_.client().Size(window) == size; });
  }

  FakeManager manager_;
};

struct ExtentsSequence {
  const char* name;
  std::vector<Extents> written;  // in order; the last one is the frame
};

void PrintTo(const ExtentsSequence& sequence, std::ostream* out) {
  *out << sequence.name;
}

class EmptyFrameTest : public FrameFitTest,
                       public ::testing::WithParamInterface<ExtentsSequence> {};

// A frame of nothing first (mutter does this), then the real one; or nothing at all, from a
// manager that draws no frame.
TEST_P(EmptyFrameTest, OuterSizeIs640x480OnceTheRealExtentsCome) {
  const Window window = Show(GetParam().name);
  ASSERT_NE(window, 0u);
  for (const Extents& extents : GetParam().written) {
    manager_.SetExtents(window, extents);
    LetTheLayerCatchUp();
  }
  const std::pair<int, int> expected = ClientInside(GetParam().written.back());
  EXPECT_TRUE(ClientSizeBecomes(window, expected))
      << "client " << manager_.client().Size(window).first << "x"
      << manager_.client().Size(window).second << ", not " << expected.first << "x"
      << expected.second;
}

INSTANTIATE_TEST_SUITE_P(Managers, EmptyFrameTest,
                         ::testing::Values(ExtentsSequence{"NothingThenTheFrame",
                                                           {{0, 0, 0, 0}, {4, 4, 24, 4}}},
                                           ExtentsSequence{"NoFrame", {{0, 0, 0, 0}}}),
                         [](const ::testing::TestParamInfo<ExtentsSequence>& info) {
                           return std::string(info.param.name);
                         });

// Fitted once: after the user has resized the window, a change of the frame leaves their size.
TEST_F(FrameFitTest, ALaterFrameChangeKeepsTheUsersSize) {
  const Window window = Show("Resized by the user");
  ASSERT_NE(window, 0u);
  const Extents frame = {4, 4, 24, 4};
  manager_.SetExtents(window, frame);
  ASSERT_TRUE(ClientSizeBecomes(window, ClientInside(frame)));

  ASSERT_TRUE(manager_.client().Resize(window, 500, 400));
  ASSERT_TRUE(ClientSizeBecomes(window, {500, 400}));
  LetTheLayerCatchUp();
  manager_.SetExtents(window, {6, 6, 30, 6});
  LetTheLayerCatchUp();
  EXPECT_EQ(manager_.client().Size(window), (std::pair<int, int>(500, 400)))
      << "the frame change snapped the window back";
}

}  // namespace
