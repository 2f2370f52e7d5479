// The message box on a real X server: it shows the caption, the text and the error sign, each
// way of dismissing it returns IDOK, and while it waits the program's window is still painted.
// The box blocks its caller, so it runs in a forked child and this process plays the user.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "layer_fixture.h"
#include "platform/x11_messagebox.h"

namespace {

const auto* const kServer =
    ::testing::AddGlobalTestEnvironment(new layer_test::ServerEnvironment(false));

constexpr char kText[] = "The sky fell.";
constexpr int kWaitMs = 10000;

void PressKey(const xtest::Client& client, Window box, KeySym key) {
  XEvent event = {};
  event.xkey.type = KeyPress;
  event.xkey.window = box;
  event.xkey.root = client.root();
  event.xkey.same_screen = True;
  event.xkey.keycode = XKeysymToKeycode(client.display(), key);
  XSendEvent(client.display(), box, True, KeyPressMask, &event);
  XSync(client.display(), False);
}

void PressReturn(const xtest::Client& client, Window box) {
  PressKey(client, box, XK_Return);
}

void PressEscape(const xtest::Client& client, Window box) {
  PressKey(client, box, XK_Escape);
}

// A click in the middle of OK.
void ClickOk(const xtest::Client& client, Window box) {
  const std::pair<int, int> size = client.Size(box);
  const x11::BoxRect ok = x11::OkButtonIn(size.first, size.second);
  for (int type : {ButtonPress, ButtonRelease}) {
    XEvent event = {};
    event.xbutton.type = type;
    event.xbutton.window = box;
    event.xbutton.root = client.root();
    event.xbutton.same_screen = True;
    event.xbutton.button = Button1;
    event.xbutton.x = ok.x + ok.width / 2;
    event.xbutton.y = ok.y + ok.height / 2;
    XSendEvent(client.display(), box, True,
               type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
  }
  XSync(client.display(), False);
}

void CloseBox(const xtest::Client& client, Window box) {
  client.SendDeleteWindow(box);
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
                      Dismissal{"Click", ClickOk}, Dismissal{"CloseBox", CloseBox}),
    [](const ::testing::TestParamInfo<Dismissal>& info) { return std::string(info.param.name); });

// Paints the way the program does before its effect runs: never validates.
int g_paints = 0;
LRESULT CountPaints(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    ++g_paints;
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

TEST(MessageBoxLoopTest, KeepsPaintingTheOwnerWhileItWaits) {
  xtest::Child child(ShowBoxOverAWindow);
  xtest::Client client;
  const Window box = client.WaitForName("Owned box");
  ASSERT_NE(box, 0u);
  const Window owner = client.FindByName("Owner");
  Window transientFor = 0;
  EXPECT_TRUE(XGetTransientForHint(client.display(), box, &transientFor));
  EXPECT_EQ(transientFor, owner);

  PressReturn(client, box);
  const std::optional<int> status = child.Wait(kWaitMs);
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0) << "2: the owner got no WM_PAINT; 3: no owner window";
}

}  // namespace
