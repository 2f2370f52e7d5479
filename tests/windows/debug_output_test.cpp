// The debugger line on the real Windows call: OutputDebugStringA hands its text to a debugger
// by raising DBG_PRINTEXCEPTION_C with the text's length and address, which a vectored handler
// in the test catches in a debugger's place.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "host/host.h"

namespace {

std::vector<std::string> g_debuggerTexts;

LONG CALLBACK CatchDebuggerText(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD* record = exception->ExceptionRecord;
  if (record->ExceptionCode != DBG_PRINTEXCEPTION_C || record->NumberParameters < 2) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  // The length counts the terminating zero.
  const size_t length = static_cast<size_t>(record->ExceptionInformation[0]);
  const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
  g_debuggerTexts.emplace_back(text, length > 0 ? length - 1 : 0);
  return EXCEPTION_CONTINUE_EXECUTION;
}

class DebugOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_debuggerTexts.clear();
    handler_ = AddVectoredExceptionHandler(1, CatchDebuggerText);
    ASSERT_NE(handler_, nullptr);
  }
  void TearDown() override { RemoveVectoredExceptionHandler(handler_); }

  void* handler_ = nullptr;
};

TEST_F(DebugOutputTest, PixelFormatLineReachesTheDebuggerWhole) {
  DebugPrint("PixelFormat Selected: %d\nBPP: %d\n", 13, 32);
  EXPECT_EQ(g_debuggerTexts, std::vector<std::string>{"PixelFormat Selected: 13\nBPP: 32\n"});
}

TEST_F(DebugOutputTest, TextOfTheBuffersSizeOrMoreIsCutTo1023Characters) {
  for (size_t length : {1023u, 1024u, 5000u}) {
    g_debuggerTexts.clear();
    DebugPrint("%s", std::string(length, 'x').c_str());
    ASSERT_EQ(g_debuggerTexts.size(), 1u) << length;
    EXPECT_EQ(g_debuggerTexts[0], std::string(1023, 'x')) << length;
  }
}

}  // namespace
