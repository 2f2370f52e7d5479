// The smoke program as a user runs it, under a private Xvfb: it draws a lit, coloured cloud
// with the shipped sprite and without one, says which pixel format it took, ends with status 0
// when its window is closed (also when started with standard descriptors closed), and with
// status 1 (not a crash) when there is no display or the display goes away.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "seeded_growth.h"
#include "temp_dir.h"
#include "x_session.h"

namespace {

constexpr int kWaitMs = 10000;
// How long the cloud gets to build up before the test gives up on seeing it.
constexpr int kCloudWaitMs = 20000;

bool CopyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
  return in.good() && out.good();
}

bool FileExists(const std::string& path) {
  return access(path.c_str(), R_OK) == 0;
}

// What a screenshot shows: how many pixels are lit, and how many distinct hues among the
// clearly coloured ones (twelve sectors of the colour wheel, each needing a fair share).
struct Picture {
  int lit = 0;
  int hues = 0;
};

int HueSector(int r, int g, int b) {
  const int high = std::max({r, g, b});
  const int low = std::min({r, g, b});
  const double chroma = high - low;
  double hue = 0.0;
  if (high == r) {
    hue = (g - b) / chroma;
  } else if (high == g) {
    hue = 2.0 + (b - r) / chroma;
  } else {
    hue = 4.0 + (r - g) / chroma;
  }
  const int sector = static_cast<int>((hue < 0 ? hue + 6.0 : hue) * 2.0);
  return std::min(sector, 11);
}

Picture Look(const std::vector<unsigned>& pixels) {
  constexpr int kLit = 40;
  Picture picture;
  int sectors[12] = {};
  int coloured = 0;
  for (unsigned pixel : pixels) {
    const int r = static_cast<int>(pixel >> 16);
    const int g = static_cast<int>((pixel >> 8) & 0xFF);
    const int b = static_cast<int>(pixel & 0xFF);
    const int high = std::max({r, g, b});
    if (high < kLit) {
      continue;
    }
    ++picture.lit;
    if (high - std::min({r, g, b}) >= high / 4) {
      ++sectors[HueSector(r, g, b)];
      ++coloured;
    }
  }
  for (int count : sectors) {
    picture.hues += coloured > 0 && count * 50 >= coloured ? 1 : 0;
  }
  return picture;
}

class SmokeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.ok()) << server_.error(); }

  std::unique_ptr<xtest::Child> Start() {
    return std::make_unique<xtest::Child>(SMOKE_BINARY, directory_.path(), true);
  }

  Window WaitForWindow(const xtest::Child& program) {
    return client().WaitForPid(program.pid(), kWaitMs);
  }

  // Opened once the server runs, which SetUp has checked.
  xtest::Client& client() {
    if (!client_) {
      client_ = std::make_unique<xtest::Client>();
    }
    return *client_;
  }

  xtest::XServer server_;
  test_files::TempDir directory_;
  std::unique_ptr<xtest::Client> client_;
};

struct SpriteCase {
  const char* name;
  bool shipped;
};

void PrintTo(const SpriteCase& sprite, std::ostream* out) {
  *out << sprite.name;
}

class CloudTest : public SmokeTest, public ::testing::WithParamInterface<SpriteCase> {};

TEST_P(CloudTest, DrawsALitColouredCloud) {
  if (GetParam().shipped) {
    if (!FileExists(SMOKE_SPRITE)) {
      GTEST_SKIP() << "no shipped sprite at " << SMOKE_SPRITE;
    }
    ASSERT_TRUE(CopyFile(SMOKE_SPRITE, directory_.path() + "/smoke.jpg"));
  }
  const auto program = Start();
  const Window window = WaitForWindow(*program);
  ASSERT_NE(window, 0u) << "no window appeared; stderr:\n" << program->Stderr();

  // The cloud grows from nothing: look a few times a second until it is there.
  Picture picture;
  int width = 0;
  int height = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCloudWaitMs);
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    picture = Look(client().Capture(window, &width, &height));
  } while ((picture.lit * 50 < width * height || picture.hues < 2) &&
           std::chrono::steady_clock::now() < deadline);
  EXPECT_GE(picture.lit * 50, width * height) << "fewer than 2% of the pixels are lit";
  EXPECT_GE(picture.hues, 2) << "the cloud is all one hue";
}

INSTANTIATE_TEST_SUITE_P(Sprites, CloudTest,
                         ::testing::Values(SpriteCase{"ShippedSprite", true},
                                           SpriteCase{"Checkerboard", false}),
                         [](const ::testing::TestParamInfo<SpriteCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(SmokeTest, ClosingTheWindowEndsWithZeroAfterOnePixelFormatLine) {
  const auto program = Start();
  const Window window = WaitForWindow(*program);
  ASSERT_NE(window, 0u) << "no window appeared; stderr:\n" << program->Stderr();
  client().SendDeleteWindow(window);

  const std::optional<int> status = program->Wait(kWaitMs);
  ASSERT_TRUE(status.has_value()) << "still running after WM_DELETE_WINDOW";
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);

  const std::string text = program->Stderr();
  const std::regex line("PixelFormat Selected: (\\d+)\nBPP: (\\d+)\n");
  const auto matches = std::sregex_iterator(text.begin(), text.end(), line);
  ASSERT_EQ(std::distance(matches, std::sregex_iterator()), 1) << text;
  EXPECT_GE(std::stoi((*matches)[1]), 1) << text;
  EXPECT_EQ(std::stoi((*matches)[2]), 32) << "a 24-bit screen takes 32 bits a pixel";
}

TEST_F(SmokeTest, LosingTheServerEndsWithOneAndNoCrash) {
  const auto program = Start();
  ASSERT_NE(WaitForWindow(*program), 0u) << "no window appeared; stderr:\n" << program->Stderr();
  client_.reset();
  server_.Kill();

  const std::optional<int> status = program->Wait(kWaitMs);
  ASSERT_TRUE(status.has_value()) << "hangs after the server went away";
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 1);
  EXPECT_NE(program->Stderr().find("X11: connection to the X server was lost\n"), std::string::npos)
      << program->Stderr();
}

// A launcher that starts the program with standard descriptors closed (sh -c 'exec smoke 2>&-').
struct ClosedDescriptors {
  const char* name;
  std::vector<int> closed;
};

void PrintTo(const ClosedDescriptors& descriptors, std::ostream* out) {
  *out << descriptors.name;
}

class ClosedDescriptorTest : public SmokeTest,
                             public ::testing::WithParamInterface<ClosedDescriptors> {};

TEST_P(ClosedDescriptorTest, DrawsAndEndsWithZeroWhenClosed) {
  const std::string directory = directory_.path();
  const std::vector<int> closed = GetParam().closed;
  xtest::Child program([&] {
    if (chdir(directory.c_str()) != 0) {
      return 126;
    }
    for (int fd : closed) {
      close(fd);
    }
    execl(SMOKE_BINARY, SMOKE_BINARY, static_cast<char*>(nullptr));
    return 127;
  });
  const Window window = WaitForWindow(program);
  ASSERT_NE(window, 0u) << "no window appeared (blocked on its own X connection?)";

  int width = 0;
  int height = 0;
  const bool lit = xtest::WaitUntil(
      [&] { return Look(client().Capture(window, &width, &height)).lit * 50 >= width * height; },
      kCloudWaitMs);
  EXPECT_TRUE(lit) << "fewer than 2% of the pixels are lit";

  client().SendDeleteWindow(window);
  const std::optional<int> status = program.Wait(kWaitMs);
  ASSERT_TRUE(status.has_value()) << "still running after WM_DELETE_WINDOW";
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

INSTANTIATE_TEST_SUITE_P(Launchers, ClosedDescriptorTest,
                         ::testing::Values(ClosedDescriptors{"Stdin", {0}},
                                           ClosedDescriptors{"Stdout", {1}},
                                           ClosedDescriptors{"Stderr", {2}},
                                           ClosedDescriptors{"All", {0, 1, 2}}),
                         [](const ::testing::TestParamInfo<ClosedDescriptors>& info) {
                           return std::string(info.param.name);
                         });

// Under gdb, stopped in its first RenderFrame: the real program's floating-point control word,
// as its start-up left it, and the growths its set-up computed, as bits.
struct StartUpState {
  bool stopped = false;
  unsigned mxcsr = 0;
  std::vector<uint32_t> growthBits;
};

StartUpState ReadStartUpUnderGdb(const std::string& directory, std::string* transcript) {
  xtest::Child gdb([&directory] {
    if (chdir(directory.c_str()) != 0) {
      return 126;
    }
    dup2(STDERR_FILENO, STDOUT_FILENO);
    execlp("gdb", "gdb", "-q", "-nx", "-batch", "-ex", "set pagination off", "-ex",
           "set startup-with-shell off", "-ex", "break RenderFrame", "-ex", "run", "-ex",
           "printf \"mxcsr=%#x\\n\", $mxcsr", "-ex", "printf \"growth=\"", "-ex",
           "output/x *(unsigned int (*)[24]) &particleGrowth", "-ex", "printf \"\\n\"", "-ex",
           "kill", SMOKE_BINARY, static_cast<char*>(nullptr));
    return 127;
  });
  gdb.Wait(60000);
  *transcript = gdb.Stderr();
  StartUpState state;
  std::smatch match;
  if (std::regex_search(*transcript, match, std::regex("mxcsr=0x([0-9a-f]+)"))) {
    state.stopped = true;
    state.mxcsr = static_cast<unsigned>(std::stoul(match[1], nullptr, 16));
  }
  if (std::regex_search(*transcript, match, std::regex("growth=\\{([^}]*)\\}"))) {
    const std::string list = match[1];
    const std::regex word("0x([0-9a-f]+)");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), word);
         it != std::sregex_iterator(); ++it) {
      state.growthBits.push_back(static_cast<uint32_t>(std::stoul((*it)[1], nullptr, 16)));
    }
  }
  return state;
}

// The start-up's floating-point set-up as the real program has it: the SSE control word with
// round to nearest, flush-to-zero and denormals-are-zero off, and the seeded growths, each
// rounded once to the nearest float (a directed mode gives other values for about half).
TEST_F(SmokeTest, RealProgramStartsWithRoundToNearestAndSubnormalsKept) {
  if (std::system("command -v gdb >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "gdb is not installed";
  }
  std::string transcript;
  const StartUpState state = ReadStartUpUnderGdb(directory_.path(), &transcript);
  ASSERT_TRUE(state.stopped) << "gdb did not stop in RenderFrame:\n" << transcript;
  constexpr unsigned kRoundingControl = 0x6000;
  constexpr unsigned kFlushToZero = 0x8000;
  constexpr unsigned kDenormalsAreZero = 0x40;
  EXPECT_EQ(state.mxcsr & kRoundingControl, 0u) << std::hex << "mxcsr " << state.mxcsr;
  EXPECT_EQ(state.mxcsr & kFlushToZero, 0u) << std::hex << "mxcsr " << state.mxcsr;
  EXPECT_EQ(state.mxcsr & kDenormalsAreZero, 0u) << std::hex << "mxcsr " << state.mxcsr;
  ASSERT_EQ(state.growthBits.size(), 24u) << transcript;
  for (int i = 0; i < 24; ++i) {
    uint32_t want = 0;
    std::memcpy(&want, &seeded::kGrowth[i], sizeof want);
    EXPECT_EQ(state.growthBits[i], want) << "particle " << i << "'s growth";
  }
}

TEST(NoDisplayTest, ReportsTheFatalBlowAndEndsWithOne) {
  test_files::TempDir directory;
  xtest::Child program(SMOKE_BINARY, directory.path(), false);
  const std::optional<int> status = program.Wait(kWaitMs);
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 1);
  EXPECT_NE(program.Stderr().find("Fatal Blow: Failed to create the effect window.\n"),
            std::string::npos)
      << program.Stderr();
}

}  // namespace
