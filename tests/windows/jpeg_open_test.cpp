// The JPEG layer's file opening on Windows: only a plain file is read; a missing file, a folder,
// a device and a pipe are refused before any decoding.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/jpeg/ijl.h"
#include "temp_dir.h"

namespace {

int ReadParams(const std::string& path) {
  JPEG_CORE_PROPERTIES record = {};
  EXPECT_EQ(ijlInit(&record), IJL_OK);
  record.JPGFile = path.c_str();
  const int status = ijlRead(&record, IJL_JFILE_READPARAMS);
  ijlFree(&record);
  return status;
}

TEST(JpegOpen, OnlyAPlainFileIsRead) {
  EXPECT_EQ(ReadParams(SMOKE_SPRITE), IJL_OK);

  test_files::TempDir folder;
  ASSERT_FALSE(folder.path().empty());
  EXPECT_EQ(ReadParams(folder.File("missing.jpg")), IJL_CANNOT_OPEN) << "missing file";
  EXPECT_EQ(ReadParams(folder.path()), IJL_CANNOT_OPEN) << "folder";
  EXPECT_EQ(ReadParams("NUL"), IJL_CANNOT_OPEN) << "device";

  const std::string pipeName = "\\\\.\\pipe\\smoke-jpeg-" + std::to_string(GetCurrentProcessId());
  HANDLE pipe = CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 4096,
                                 4096, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ReadParams(pipeName), IJL_CANNOT_OPEN) << "pipe";
  CloseHandle(pipe);
}

}  // namespace
