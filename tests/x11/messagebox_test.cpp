// The message box on a real X server: it shows the caption, the text and the error sign, each
// way of dismissing it returns IDOK, a key held from before it does not, it says it is a modal
// dialog of its owner and sits over it, and while it waits the owner is still painted.
// The box blocks its caller, so it runs in a forked child and this process plays the user.
#include <X11/Xatom.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "layer_fixture.h"
#include "platform/x11/x11_messagebox.h"

namespace {

const auto* const kServer =
    ::testing::AddGlobalTestEnvironment(new layer_test::ServerEnvironment(false));

constexpr char kText[] = "The sky fell.";
constexpr int kWaitMs = 10000;

// A press and its release, as typing the key into the box gives.
void PressKey(const xtest::Client& client, Window box, KeySym key) {
  XEvent event = {};
  event.xkey.window = box;
  event.xkey.root = client.root();
  event.xkey.same_screen = True;
  event.xkey.keycode = XKeysymToKeycode(client.display(), key);
  event.xkey.type = KeyPress;
  XSendEvent(client.display(), box, True, KeyPressMask, &event);
  event.xkey.type = KeyRelease;
  XSendEvent(client.display(), box, True, KeyReleaseMask, &event);
  XSync(client.display(), False);
}

void PressReturn(const xtest::Client& client, Window box) {
  PressKey(client, box, XK_Return);
}

void PressEscape(const xtest::Client& client, Window box) {
  PressKey(client, box, XK_Escape);
}

// The middle of the box's OK button, in the box's coordinates.
std::pair<int, int> MiddleOfOk(const xtest::Client& client, Window box) {
  const std::pair<int, int> size = client.Size(box);
  const x11::BoxRect ok = x11::OkButtonIn(size.first, size.second);
  return {ok.x + ok.width / 2, ok.y + ok.height / 2};
}

// A press or release of the first mouse button at (x, y) in the box.
void SendButton(const xtest::Client& client, Window box, int type, std::pair<int, int> at) {
  XEvent event = {};
  event.xbutton.type = type;
  event.xbutton.window = box;
  event.xbutton.root = client.root();
  event.xbutton.same_screen = True;
  event.xbutton.button = Button1;
  event.xbutton.x = at.first;
  event.xbutton.y = at.second;
  XSendEvent(client.display(), box, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask,
             &event);
  XSync(client.display(), False);
}

// A click in the middle of OK.
void ClickOk(const xtest::Client& client, Window box) {
  const std::pair<int, int> ok = MiddleOfOk(client, box);
  SendButton(client, box, ButtonPress, ok);
  SendButton(client, box, ButtonRelease, ok);
}

void CloseBox(const xtest::Client& client, Window box) {
  client.SendDeleteWindow(box);
}

// Another program destroying the box ends it too, rather than leaving the caller waiting.
void DestroyBox(const xtest::Client& client, Window box) {
  XDestroyWindow(client.display(), box);
  XSync(client.display(), False);
}

struct Dismissal {
  const char* name;
  void (*act)(const xtest::Client&, Window);
};

void PrintTo(const Dismissal& dismissal, std::ostream* out) {
  *out << dismissal.name;
}

class MessageBoxTest : public ::testing::TestWithParam<Dismissal> {};

// Counts what the box shows: the red of the sign, the white of its cross, the text's black.
struct Inks {
  int red = 0;
  int white = 0;
  int black = 0;
};

Inks CountInks(const xtest::Client& client, Window box) {
  int width = 0;
  int height = 0;
  Inks inks;
  for (unsigned pixel : client.Capture(box, &width, &height)) {
    const unsigned r = pixel >> 16;
    const unsigned g = (pixel >> 8) & 0xFF;
    const unsigned b = pixel & 0xFF;
    inks.red += r > 150 && g < 80 && b < 80;
    inks.white += r == 0xFF && g == 0xFF && b == 0xFF;
    inks.black += r < 60 && g < 60 && b < 60;
  }
  return inks;
}

TEST_P(MessageBoxTest, ShowsTheErrorAndEndsWithIdOk) {
  const std::string caption = std::string("Fatal Blow by ") + GetParam().name;
  xtest::Child child(
      [&] { return MessageBoxA(nullptr, kText, caption.c_str(), MB_OK | MB_ICONERROR); });
  xtest::Client client;
  const Window box = client.WaitForName(caption);
  ASSERT_NE(box, 0u) << "no box titled \"" << caption << "\" appeared";
  Inks inks;
  EXPECT_TRUE(xtest::WaitUntil(
      [&] {
        inks = CountInks(client, box);
        return inks.red > 200 && inks.white > 20 && inks.black > 20;
      },
      kWaitMs))
      << "red " << inks.red << ", white " << inks.white << ", black " << inks.black;

  // No window manager runs here, so the box takes the keyboard itself.
  EXPECT_TRUE(xtest::WaitUntil(
      [&] {
        Window focus = 0;
        int revertTo = 0;
        XGetInputFocus(client.display(), &focus, &revertTo);
        return focus == box;
      },
      kWaitMs));

  GetParam().act(client, box);
  const std::optional<int> status = child.Wait(kWaitMs);
  ASSERT_TRUE(status.has_value()) << "the box did not end";
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), IDOK);
  EXPECT_EQ(child.Stderr(), caption + ": " + kText + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Dismissals, MessageBoxTest,
    ::testing::Values(Dismissal{"Return", PressReturn}, Dismissal{"Escape", PressEscape},
                      Dismissal{"Click", ClickOk}, Dismissal{"CloseBox", CloseBox},
                      Dismissal{"Destroyed", DestroyBox}),
    [](const ::testing::TestParamInfo<Dismissal>& info) { return std::string(info.param.name); });

// Paints the way the program does before its effect runs: never validates. The first paint
// while the box is up is told to the test through a pipe, so the test answers the box only
// after its modal loop has had its chance to paint.
int g_paints = 0;
int g_firstPaintPipe[2] = {-1, -1};
LRESULT CountPaints(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    if (++g_paints == 1 && g_firstPaintPipe[1] >= 0) {
      const char painted = 'p';
      (void)!write(g_firstPaintPipe[1], &painted, 1);
    }
    return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Exits 0 when the owner window was painted while the box was up.
int ShowBoxOverAWindow() {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = CountPaints;
  windowClass.lpszClassName = "Owner";
  RegisterClassA(&windowClass);
  HWND owner = CreateWindowExA(0, "Owner", "Owner", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                               CW_USEDEFAULT, 640, 480, nullptr, nullptr, nullptr, nullptr);
  if (owner == nullptr) {
    return 3;
  }
  ShowWindow(owner, SW_SHOW);
  g_paints = 0;
  MessageBoxA(owner, kText, "Owned box", MB_OK | MB_ICONERROR);
  return g_paints > 0 ? 0 : 2;
}

// True once the child's owner window was painted while its box is up.
bool OwnerPaintedUnderTheBox() {
  pollfd readable = {g_firstPaintPipe[0], POLLIN, 0};
  char painted = 0;
  return poll(&readable, 1, kWaitMs) == 1 && read(g_firstPaintPipe[0], &painted, 1) == 1;
}

TEST(MessageBoxLoopTest, KeepsPaintingTheOwnerWhileItWaits) {
  ASSERT_EQ(pipe(g_firstPaintPipe), 0);
  xtest::Child child(ShowBoxOverAWindow);
  xtest::Client client;
  const Window box = client.WaitForName("Owned box");
  ASSERT_NE(box, 0u);
  const Window owner = client.FindByName("Owner");
  Window transientFor = 0;
  EXPECT_TRUE(XGetTransientForHint(client.display(), box, &transientFor));
  EXPECT_EQ(transientFor, owner);

  // A modal dialog (EWMH), of the program's class, centred over its owner.
  const std::vector<long> state = client.LongProperty(box, "_NET_WM_STATE");
  EXPECT_EQ(state, std::vector<long>{static_cast<long>(client.atom("_NET_WM_STATE_MODAL"))});
  XClassHint classHint = {};
  ASSERT_TRUE(XGetClassHint(client.display(), box, &classHint));
  EXPECT_STREQ(classHint.res_name, program_invocation_short_name);
  EXPECT_STREQ(classHint.res_class, "Owner");
  XFree(classHint.res_name);
  XFree(classHint.res_class);
  auto centre = [&](Window window) {
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(client.display(), window, client.root(), 0, 0, &x, &y, &child);
    const std::pair<int, int> size = client.Size(window);
    return std::make_pair(x + size.first / 2, y + size.second / 2);
  };
  const std::pair<int, int> boxCentre = centre(box);
  const std::pair<int, int> ownerCentre = centre(owner);
  EXPECT_NEAR(boxCentre.first, ownerCentre.first, 1);
  EXPECT_NEAR(boxCentre.second, ownerCentre.second, 1);

  EXPECT_TRUE(OwnerPaintedUnderTheBox());
  PressReturn(client, box);
  const std::optional<int> status = child.Wait(kWaitMs);
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0) << "2: the owner got no WM_PAINT; 3: no owner window";
  close(g_firstPaintPipe[0]);
  close(g_firstPaintPipe[1]);
}

// Answers once the box has handled everything sent to it before: a ping comes back on the
// root window only after the events ahead of it.
bool BoxHasCaughtUp(const xtest::Client& client, Window box) {
  XSelectInput(client.display(), client.root(), SubstructureNotifyMask);
  XEvent ping = {};
  ping.xclient.type = ClientMessage;
  ping.xclient.window = box;
  ping.xclient.message_type = client.atom("WM_PROTOCOLS");
  ping.xclient.format = 32;
  ping.xclient.data.l[0] = static_cast<long>(client.atom("_NET_WM_PING"));
  ping.xclient.data.l[1] = 77;
  XSendEvent(client.display(), box, False, NoEventMask, &ping);
  XSync(client.display(), False);
  return xtest::WaitUntil(
      [&] {
        while (XPending(client.display()) > 0) {
          XEvent event;
          XNextEvent(client.display(), &event);
          if (event.type == ClientMessage && event.xclient.window == client.root() &&
              event.xclient.data.l[1] == 77) {
            return true;
          }
        }
        return false;
      },
      kWaitMs);
}

// Return held down in the terminal that started the program, let go once the box is up: that
// release is no answer to the box.
TEST(MessageBoxKeysTest, AKeyHeldFromBeforeTheBoxDoesNotDismissIt) {
  xtest::Client client;
  ASSERT_EQ(std::system("xdotool keydown Return"), 0) << "xdotool is needed";
  xtest::Child child([] { return MessageBoxA(nullptr, kText, "Held key", MB_OK); });
  const Window box = client.WaitForName("Held key");
  ASSERT_NE(box, 0u);
  // The box takes the keyboard once it is mapped; held past the server's auto-repeat delay
  // (660 ms), the key repeats into the box, and its release goes there too.
  ASSERT_TRUE(BoxHasCaughtUp(client, box));
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  ASSERT_EQ(std::system("xdotool keyup Return"), 0);
  ASSERT_TRUE(BoxHasCaughtUp(client, box));
  EXPECT_FALSE(child.Wait(0).has_value()) << "the held key's release dismissed the box";

  PressReturn(client, box);
  const std::optional<int> status = child.Wait(kWaitMs);
  ASSERT_TRUE(status.has_value()) << "a fresh Return did not dismiss the box";
  EXPECT_EQ(WEXITSTATUS(*status), IDOK);
}

// OK answers only a press and a release both on it: a release alone (a click that began before
// the box opened), a drag from elsewhere that ends over OK and a press on OK let go outside it
// leave the box up.
TEST(MessageBoxClickTest, OnlyAPressAndReleaseOnOkDismissIt) {
  xtest::Client client;
  xtest::Child child([] { return MessageBoxA(nullptr, kText, "Clicked", MB_OK); });
  const Window box = client.WaitForName("Clicked");
  ASSERT_NE(box, 0u);
  const std::pair<int, int> ok = MiddleOfOk(client, box);
  const std::pair<int, int> outside = {2, 2};
  SendButton(client, box, ButtonRelease, ok);
  SendButton(client, box, ButtonPress, outside);
  SendButton(client, box, ButtonRelease, ok);
  SendButton(client, box, ButtonPress, ok);
  SendButton(client, box, ButtonRelease, outside);
  ASSERT_TRUE(BoxHasCaughtUp(client, box));
  EXPECT_FALSE(child.Wait(0).has_value()) << "a release without its press on OK dismissed it";

  ClickOk(client, box);
  const std::optional<int> status = child.Wait(kWaitMs);
  ASSERT_TRUE(status.has_value()) << "a click on OK did not dismiss the box";
  EXPECT_EQ(WEXITSTATUS(*status), IDOK);
}

}  // namespace
