// The Windows build of the program under Wine, on a private Xvfb: it draws a lit cloud with the
// shipped sprite and with the checkerboard, creates its window with the class, caption, style
// and outer size it asks of Windows, writes its pixel-format line to the debugger, ends with
// status 0 when its window is closed, and with the start-up failure's box and status 1 when it
// can have no window at all or its floating-point set-up is refused; minimised, it sleeps (it and
// its wineserver use next to no CPU) and draws nothing, and restored it draws again.
//
// SMOKE_EXE names smoke.exe, SMOKE_SPRITE the shipped sprite and WINEPREFIX a prefix whose
// relay trace is limited to the calls these tests read (tests/windows/wine_run.sh makes it).
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "temp_dir.h"
#include "x_session.h"

namespace {

constexpr int kWaitMs = 20000;

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool CopyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
  return in.good() && out.good();
}

int Count(const std::string& text, const std::regex& pattern) {
  return static_cast<int>(
      std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), {}));
}

// How many pixels are lit, and how many of six hue sectors hold a fair share of the clearly
// coloured ones.
struct Picture {
  int lit = 0;
  int hues = 0;
};

Picture Look(const std::vector<unsigned>& pixels) {
  Picture picture;
  int sectors[6] = {};
  int coloured = 0;
  for (unsigned pixel : pixels) {
    const int r = static_cast<int>(pixel >> 16);
    const int g = static_cast<int>((pixel >> 8) & 0xFF);
    const int b = static_cast<int>(pixel & 0xFF);
    const int high = std::max({r, g, b});
    const int low = std::min({r, g, b});
    if (high < 40) {
      continue;
    }
    ++picture.lit;
    if (high - low < high / 4) {
      continue;
    }
    ++coloured;
    ++sectors[high == r ? (g >= b ? 0 : 5) : high == g ? (b >= r ? 2 : 1) : (r >= g ? 4 : 3)];
  }
  for (int count : sectors) {
    picture.hues += coloured > 0 && count * 50 >= coloured ? 1 : 0;
  }
  return picture;
}

class WineProgramTest : public ::testing::Test {
 protected:
  explicit WineProgramTest(bool withWindowManager = false) : server_(withWindowManager) {}

  void SetUp() override {
    ASSERT_FALSE(Setting("SMOKE_EXE").empty()) << "SMOKE_EXE is not set";
    ASSERT_FALSE(Setting("WINEPREFIX").empty()) << "WINEPREFIX is not set";
    ASSERT_TRUE(server_.ok()) << server_.error();
    ASSERT_FALSE(directory_.path().empty());
  }
  void TearDown() override {
    program_.reset();
    client_.reset();
    // What the program's Wine session left running (its wineserver and the desktop process)
    // goes with the test's X server.
    std::system("wineserver -k 2>/dev/null");
  }

  // Runs smoke.exe (or the program named) under Wine in the test's folder, with these Wine
  // debug channels.
  void Start(const std::string& channels, bool withDisplay = true,
             const std::string& exe = Setting("SMOKE_EXE")) {
    const std::string folder = directory_.path();
    program_ = std::make_unique<xtest::Child>([=] {
      if (chdir(folder.c_str()) != 0) {
        return 126;
      }
      if (!withDisplay) {
        unsetenv("DISPLAY");
      }
      setenv("WINEDEBUG", channels.c_str(), 1);
      execlp("wine", "wine", exe.c_str(), static_cast<char*>(nullptr));
      return 127;
    });
  }

  // Wine's X window for the program's window: the client area, named by the caption.
  Window WaitForWindow() { return client().WaitForName("Smoke", kWaitMs); }

  xtest::Client& client() {
    if (!client_) {
      client_ = std::make_unique<xtest::Client>();
    }
    return *client_;
  }

  xtest::XServer server_;
  test_files::TempDir directory_;
  std::unique_ptr<xtest::Client> client_;
  std::unique_ptr<xtest::Child> program_;
};

struct SpriteCase {
  const char* name;
  bool shipped;
};

void PrintTo(const SpriteCase& sprite, std::ostream* out) {
  *out << sprite.name;
}

class WineCloudTest : public WineProgramTest, public ::testing::WithParamInterface<SpriteCase> {};

TEST_P(WineCloudTest, DrawsALitColouredCloudInAClientAreaInsideTheOuterSize) {
  if (GetParam().shipped) {
    ASSERT_TRUE(CopyFile(Setting("SMOKE_SPRITE"), directory_.path() + "/smoke.jpg"));
  }
  Start("-all");
  const Window window = WaitForWindow();
  ASSERT_NE(window, 0u) << "no window appeared; stderr:\n" << program_->Stderr();

  // 640 by 480 is the outer size: the frame and the caption bar come off it.
  const auto [clientWidth, clientHeight] = client().Size(window);
  EXPECT_LT(clientWidth, 640);
  EXPECT_GT(clientWidth, 600);
  EXPECT_LT(clientHeight, 480);
  EXPECT_GT(clientHeight, 420);

  Picture picture;
  int width = 0;
  int height = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    picture = Look(client().Capture(window, &width, &height));
  } while ((picture.lit * 50 < width * height || picture.hues < 2) &&
           std::chrono::steady_clock::now() < deadline);
  EXPECT_GE(picture.lit * 50, width * height) << "fewer than 2% of the pixels are lit";
  EXPECT_GE(picture.hues, 2) << "the cloud is all one hue";
}

INSTANTIATE_TEST_SUITE_P(Sprites, WineCloudTest,
                         ::testing::Values(SpriteCase{"ShippedSprite", true},
                                           SpriteCase{"Checkerboard", false}),
                         [](const ::testing::TestParamInfo<SpriteCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(WineProgramTest, ClosingTheWindowEndsWithZeroAfterOnePixelFormatLine) {
  Start("-all,+debugstr,+relay");
  const Window window = WaitForWindow();
  ASSERT_NE(window, 0u) << "no window appeared; stderr:\n" << program_->Stderr();
  ASSERT_TRUE(client().SendDeleteWindow(window));

  const std::optional<int> status = program_->Wait(kWaitMs);
  ASSERT_TRUE(status.has_value()) << "still running after WM_DELETE_WINDOW";
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);

  // Wine shows the debugger's text quoted, with its line feeds as \n.
  const std::string text = program_->Stderr();
  EXPECT_EQ(Count(text, std::regex("OutputDebugStringA ")), 1) << text;
  std::smatch line;
  ASSERT_TRUE(std::regex_search(
      text, line,
      std::regex(R"(OutputDebugStringA "PixelFormat Selected: (\d+)\\nBPP: (\d+)\\n")")))
      << text;
  EXPECT_GE(std::stoi(line[1]), 1);
  EXPECT_EQ(std::stoi(line[2]), 32) << "a 24-bit screen takes 32 bits a pixel";

  // The one window, as Windows was asked for it: class and caption "Smoke", the overlapped
  // style with clipping (0x06CF0000), placed by the system, 640 by 480 outer. The relay trace
  // shows each argument as a whole register, so only the low 32 bits are compared.
  const std::regex creation(
      R"(Call user32\.CreateWindowExA\(0+,[0-9a-f]+ "Smoke",[0-9a-f]+ "Smoke",0*6cf0000,)"
      R"([0-9a-f]*80000000,[0-9a-f]*80000000,[0-9a-f]*00000280,[0-9a-f]*000001e0,)");
  EXPECT_EQ(Count(text, creation), 1) << text;
}

TEST_F(WineProgramTest, NoWindowShowsTheFatalBlowAndEndsWithOne) {
  Start("-all,+relay", false);
  const std::optional<int> status = program_->Wait(kWaitMs);
  ASSERT_TRUE(status.has_value()) << "still running without a display";
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 1);

  // Without a display Wine can show no box either; the call itself is what is checked.
  const std::string text = program_->Stderr();
  EXPECT_EQ(Count(text, std::regex(R"(Call user32\.MessageBoxA\()")), 1) << text;
  EXPECT_EQ(Count(text, std::regex(R"(Call user32\.MessageBoxA\(0+,[0-9a-f]+ "Failed to create )"
                                   R"(the effect window\.",[0-9a-f]+ "Fatal Blow",0*10\))")),
            1)
      << text;
}

// The CPU time a process has used, user and system, in clock ticks; -1 once it is gone.
long CpuTicks(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The fields after the command name, which is in parentheses and may hold spaces.
  const size_t end = text.rfind(')');
  if (end == std::string::npos) {
    return -1;
  }
  std::istringstream fields(text.substr(end + 2));
  std::string field;
  long utime = 0;
  long stime = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) {
      utime = std::stol(field);
    } else if (index == 15) {
      stime = std::stol(field);
      return utime + stime;
    }
  }
  return -1;
}

// The wineserver that serves the prefix: the process named wineserver (Debian: wineserver64) whose
// environment holds this WINEPREFIX (other Wine sessions may run on the machine).
pid_t WineserverOf(const std::string& prefix) {
  const std::string wanted = "WINEPREFIX=" + prefix;
  std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), closedir);
  while (dirent* entry = proc ? readdir(proc.get()) : nullptr) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) {
      continue;
    }
    const std::string base = std::string("/proc/") + entry->d_name;
    std::ifstream comm(base + "/comm");
    std::string name;
    if (!std::getline(comm, name) || name.rfind("wineserver", 0) != 0) {
      continue;
    }
    std::ifstream environ(base + "/environ", std::ios::binary);
    std::string variable;
    while (std::getline(environ, variable, '\0')) {
      if (variable == wanted) {
        return pid;
      }
    }
  }
  return -1;
}

// The program's own start-up linked with a runtime whose _controlfp_s fails
// (tests/windows/startup_failure.cpp), named by SMOKE_STARTUP_FAILURE_EXE.
TEST_F(WineProgramTest, RefusedFloatingPointSetUpShowsTheFatalBlowAndEndsWithOne) {
  const std::string exe = Setting("SMOKE_STARTUP_FAILURE_EXE");
  ASSERT_FALSE(exe.empty()) << "SMOKE_STARTUP_FAILURE_EXE is not set";
  Start("-all,+relay", false, exe);
  const std::optional<int> status = program_->Wait(kWaitMs);
  ASSERT_TRUE(status.has_value()) << "still running";
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 1);
  const std::string text = program_->Stderr();
  EXPECT_EQ(Count(text, std::regex(R"(Call user32\.MessageBoxA\(0+,[0-9a-f]+ "Failed to set up )"
                                   R"(double-precision, round-to-nearest arithmetic\.",)"
                                   R"([0-9a-f]+ "Fatal Blow",0*10\))")),
            1)
      << text;
}

// Minimising needs a window manager: it is the one that iconifies the window, and Wine follows
// the state it sets.
class WineMinimisedTest : public WineProgramTest {
 protected:
  WineMinimisedTest() : WineProgramTest(true) {}

  int Swaps() { return Count(program_->Stderr(), std::regex(R"(Call gdi32\.SwapBuffers\()")); }

  // Waits until the program has presented more frames than it had.
  bool Draws(int timeoutMs) {
    const int before = Swaps();
    return xtest::WaitUntil([&] { return Swaps() > before + 10; }, timeoutMs);
  }
};

TEST_F(WineMinimisedTest, SleepsAndDrawsNothingWhileMinimisedAndDrawsAgainOnceRestored) {
  ASSERT_TRUE(CopyFile(Setting("SMOKE_SPRITE"), directory_.path() + "/smoke.jpg"));
  // The relay trace shows each SwapBuffers, and nothing else: the prefix traces only a few
  // calls, and the others are not hooked at all.
  Start("-all,+relay");
  const Window window = WaitForWindow();
  ASSERT_NE(window, 0u) << "no window appeared; stderr:\n" << program_->Stderr();
  ASSERT_TRUE(Draws(kWaitMs)) << "no frames before minimising";
  const pid_t server = WineserverOf(Setting("WINEPREFIX"));
  ASSERT_GT(server, 0) << "no wineserver for " << Setting("WINEPREFIX");

  Display* display = client().display();
  ASSERT_TRUE(XIconifyWindow(display, window, DefaultScreen(display)));
  XFlush(display);
  ASSERT_TRUE(xtest::WaitUntil([&] { return !client().Viewable(window); }, kWaitMs))
      << "the window manager did not minimise the window";
  // Frames already asked for may still come while Wine takes the new state in.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));

  const int swapsBefore = Swaps();
  const long ticksBefore = CpuTicks(program_->pid()) + CpuTicks(server);
  constexpr int kMinimisedMs = 3000;
  std::this_thread::sleep_for(std::chrono::milliseconds(kMinimisedMs));
  const long ticksAfter = CpuTicks(program_->pid()) + CpuTicks(server);
  const int swapsAfter = Swaps();
  EXPECT_EQ(swapsAfter, swapsBefore) << "frames were drawn while minimised";
  // Under a tenth of one core for the two together; a spinning loop takes most of a core.
  const double share = static_cast<double>(ticksAfter - ticksBefore) /
                       (static_cast<double>(sysconf(_SC_CLK_TCK)) * kMinimisedMs / 1000.0);
  EXPECT_LT(share, 0.10) << "the program and its wineserver used " << share * 100
                         << "% of a core while minimised";

  XMapRaised(display, window);
  XFlush(display);
  EXPECT_TRUE(Draws(kWaitMs)) << "no frames after restoring";
}

}  // namespace
