// The JPEG layer over real libjpeg-turbo, on files made at test time.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "hostile_files.h"
#include "jpeg_fixtures.h"
#include "platform/jpeg/ijl.h"

namespace {

using jpeg_fixtures::ExpectedGrey;
using jpeg_fixtures::ExpectedRgb;
using jpeg_fixtures::FixtureOptions;
using jpeg_fixtures::HostileCase;
using jpeg_fixtures::MakeJpeg;
using jpeg_fixtures::StoredForm;
using jpeg_fixtures::TempDir;
using jpeg_fixtures::WriteTempFile;

// Largest difference per channel between a decode and the fixture's intended colour: room for
// JPEG's loss at the fixtures' quality, far below what a wrong conversion or a shifted row gives.
constexpr int kTolerance = 8;
constexpr uint8_t kSentinel = 0xA5;
constexpr size_t kGuardBytes = 64;

int Channels(IJL_COLOR colour) {
  return colour == IJL_RGB ? 3 : 1;
}

// A record prepared by ijlInit for the file at path, freed on destruction.
struct Record {
  explicit Record(const std::string& path) : file(path) {
    props = JPEG_CORE_PROPERTIES{};
    initStatus = ijlInit(&props);
    props.JPGFile = file.c_str();
  }
  ~Record() { ijlFree(&props); }

  std::string file;
  JPEG_CORE_PROPERTIES props;
  int initStatus;
};

// A pixel buffer for width x height pixels with pad bytes after each row and guard bytes after
// the last, all filled with the sentinel so that stray writes show.
struct Buffer {
  Buffer(int width, int height, IJL_COLOR colour, int pad)
      : width(width), height(height), channels(Channels(colour)), pad(pad) {
    bytes.assign(static_cast<size_t>(height) * Stride() + kGuardBytes, kSentinel);
  }
  size_t Stride() const { return static_cast<size_t>(width) * channels + pad; }
  const uint8_t* Pixel(int x, int y) const { return &bytes[y * Stride() + x * channels]; }
  void Describe(JPEG_CORE_PROPERTIES* props, IJL_COLOR colour) {
    props->DIBBytes = bytes.data();
    props->DIBWidth = width;
    props->DIBHeight = height;
    props->DIBPadBytes = pad;
    props->DIBChannels = channels;
    props->DIBColor = colour;
  }
  bool AllSentinel() const {
    for (uint8_t byte : bytes) {
      if (byte != kSentinel) {
        return false;
      }
    }
    return true;
  }

  int width;
  int height;
  int channels;
  int pad;
  std::vector<uint8_t> bytes;
};

// Checks every pixel against the fixture, reporting the first mismatch only.
void ExpectPixelsMatch(const FixtureOptions& options, const Buffer& buffer) {
  for (int y = 0; y < buffer.height; ++y) {
    for (int x = 0; x < buffer.width; ++x) {
      const uint8_t* got = buffer.Pixel(x, y);
      const jpeg_fixtures::Rgb rgb = ExpectedRgb(options, x, y);
      const int want[3] = {rgb.red, rgb.green, rgb.blue};
      const int grey = ExpectedGrey(options, x, y);
      for (int c = 0; c < buffer.channels; ++c) {
        const int expected = buffer.channels == 3 ? want[c] : grey;
        if (std::abs(got[c] - expected) > kTolerance) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c << ": got "
                        << int(got[c]) << ", want " << expected;
          return;
        }
      }
    }
  }
}

// The bytes between the rows and after the image are still the sentinel.
void ExpectPadUntouched(const Buffer& buffer) {
  const size_t rowBytes = static_cast<size_t>(buffer.width) * buffer.channels;
  for (int y = 0; y < buffer.height; ++y) {
    for (int i = 0; i < buffer.pad; ++i) {
      ASSERT_EQ(buffer.bytes[y * buffer.Stride() + rowBytes + i], kSentinel) << "row " << y;
    }
  }
  for (size_t i = buffer.bytes.size() - kGuardBytes; i < buffer.bytes.size(); ++i) {
    ASSERT_EQ(buffer.bytes[i], kSentinel) << "guard byte " << i;
  }
}

// How many descriptors the process holds open.
int OpenDescriptors() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

// Reads the parameters, then decodes the file whole into buffer; returns the image read's
// status, or the parameter read's when that fails.
int Decode(const std::string& path, IJL_COLOR colour, Buffer* buffer) {
  Record record(path);
  const int params = ijlRead(&record.props, IJL_JFILE_READPARAMS);
  if (params != IJL_OK) {
    return params;
  }
  buffer->Describe(&record.props, colour);
  return ijlRead(&record.props, IJL_JFILE_READWHOLEIMAGE);
}

TEST(JpegDecode, EveryStoredFormComesOutAsRgbAndAsGrey) {
  struct Row {
    StoredForm form;
    int storedChannels;
    bool subsampled;
  };
  const Row rows[] = {
      {StoredForm::kGrey, 1, false}, {StoredForm::kYCbCr, 3, false},
      {StoredForm::kYCbCr, 3, true}, {StoredForm::kRgb, 3, false},
      {StoredForm::kCmyk, 4, false}, {StoredForm::kAdobeCmyk, 4, false},
      {StoredForm::kYcck, 4, false},
  };
  TempDir dir;
  for (const Row& row : rows) {
    FixtureOptions options;
    options.width = 64;
    options.height = 48;
    options.form = row.form;
    options.subsampled = row.subsampled;
    // Subsampled chroma blurs the gradient's colour edges; decode it at full quality.
    options.quality = row.subsampled ? 100 : 95;
    SCOPED_TRACE(testing::Message() << "stored form " << static_cast<int>(row.form)
                                    << (row.subsampled ? " subsampled" : ""));
    const std::string path = WriteTempFile(dir, "form.jpg", MakeJpeg(options));

    Record record(path);
    ASSERT_EQ(ijlRead(&record.props, IJL_JFILE_READPARAMS), IJL_OK);
    EXPECT_EQ(record.props.JPGWidth, 64);
    EXPECT_EQ(record.props.JPGHeight, 48);
    EXPECT_EQ(record.props.JPGChannels, row.storedChannels);

    for (IJL_COLOR colour : {IJL_RGB, IJL_G}) {
      Buffer buffer(64, 48, colour, 0);
      ASSERT_EQ(Decode(path, colour, &buffer), IJL_OK);
      ExpectPixelsMatch(options, buffer);
    }
  }
}

// A colour row of 101 pixels is 303 bytes, not a multiple of 4; with pad bytes the stride is
// odd too. Each row must start exactly where the caller's stride puts it.
TEST(JpegDecode, RowsStartAtTheCallersStrideAndPadBytesStayUntouched) {
  FixtureOptions options;
  options.width = 101;
  options.height = 37;
  TempDir dir;
  const std::string path = WriteTempFile(dir, "odd.jpg", MakeJpeg(options));
  for (IJL_COLOR colour : {IJL_RGB, IJL_G}) {
    for (int pad : {0, 1, 3, 8}) {
      SCOPED_TRACE(testing::Message() << "channels " << Channels(colour) << " pad " << pad);
      Buffer buffer(101, 37, colour, pad);
      ASSERT_EQ(Decode(path, colour, &buffer), IJL_OK);
      ExpectPixelsMatch(options, buffer);
      ExpectPadUntouched(buffer);
    }
  }
}

TEST(JpegDecode, RefusesABufferThatDoesNotFitTheFileWithoutWritingIt) {
  struct Row {
    const char* what;
    std::function<void(JPEG_CORE_PROPERTIES*)> change;
    int status;
  };
  const Row rows[] = {
      {"wider", [](JPEG_CORE_PROPERTIES* p) { p->DIBWidth += 1; }, IJL_INVALID_ARGUMENT},
      {"shorter", [](JPEG_CORE_PROPERTIES* p) { p->DIBHeight -= 1; }, IJL_INVALID_ARGUMENT},
      {"zero width", [](JPEG_CORE_PROPERTIES* p) { p->DIBWidth = 0; }, IJL_INVALID_ARGUMENT},
      {"RGB with 1 channel", [](JPEG_CORE_PROPERTIES* p) { p->DIBChannels = 1; },
       IJL_INVALID_ARGUMENT},
      {"RGB with 4 channels", [](JPEG_CORE_PROPERTIES* p) { p->DIBChannels = 4; },
       IJL_INVALID_ARGUMENT},
      {"grey with 3 channels", [](JPEG_CORE_PROPERTIES* p) { p->DIBColor = IJL_G; },
       IJL_INVALID_ARGUMENT},
      {"unknown colour", [](JPEG_CORE_PROPERTIES* p) { p->DIBColor = static_cast<IJL_COLOR>(2); },
       IJL_INVALID_ARGUMENT},
      {"null buffer", [](JPEG_CORE_PROPERTIES* p) { p->DIBBytes = nullptr; }, IJL_INVALID_ARGUMENT},
      {"negative pad", [](JPEG_CORE_PROPERTIES* p) { p->DIBPadBytes = -1; }, IJL_INVALID_ARGUMENT},
      {"pad whose byte count overflows", [](JPEG_CORE_PROPERTIES* p) { p->DIBPadBytes = INT_MAX; },
       IJL_TOO_LARGE},
      {"sides whose byte count overflows",
       [](JPEG_CORE_PROPERTIES* p) {
         p->DIBWidth = INT_MAX;
         p->DIBHeight = INT_MAX;
       },
       IJL_TOO_LARGE},
  };
  FixtureOptions options;
  TempDir dir;
  const std::string path = WriteTempFile(dir, "image.jpg", MakeJpeg(options));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Record record(path);
    ASSERT_EQ(ijlRead(&record.props, IJL_JFILE_READPARAMS), IJL_OK);
    Buffer buffer(options.width, options.height, IJL_RGB, 0);
    buffer.Describe(&record.props, IJL_RGB);
    row.change(&record.props);
    EXPECT_EQ(ijlRead(&record.props, IJL_JFILE_READWHOLEIMAGE), row.status);
    EXPECT_TRUE(buffer.AllSentinel());
  }
}

TEST(JpegDecode, WholeImageReadChecksTheFileAgain) {
  FixtureOptions small;
  FixtureOptions large;
  large.width = 32;
  large.height = 32;
  TempDir dir;
  const std::string path = WriteTempFile(dir, "image.jpg", MakeJpeg(small));
  Record record(path);
  ASSERT_EQ(ijlRead(&record.props, IJL_JFILE_READPARAMS), IJL_OK);
  WriteTempFile(dir, "image.jpg", MakeJpeg(large));

  Buffer described(small.width, small.height, IJL_RGB, 0);
  described.Describe(&record.props, IJL_RGB);
  EXPECT_EQ(ijlRead(&record.props, IJL_JFILE_READWHOLEIMAGE), IJL_INVALID_ARGUMENT);
  EXPECT_TRUE(described.AllSentinel());

  Buffer fitting(large.width, large.height, IJL_RGB, 0);
  fitting.Describe(&record.props, IJL_RGB);
  EXPECT_EQ(ijlRead(&record.props, IJL_JFILE_READWHOLEIMAGE), IJL_OK);
  ExpectPixelsMatch(large, fitting);
}

// Above the unchecked size an image needs one byte of file per kIjlMaxPixelsPerFileByte
// pixels, so a file of about 200 bytes passes only up to that size.
TEST(JpegDecode, TinyFileMayClaimOnlyAnUncheckedSize) {
  struct Row {
    int width;
    int height;
    int status;
  };
  const Row rows[] = {
      {2048, 2048, IJL_OK},
      {2048, 2049, IJL_TOO_LARGE},
      {kIjlMaxSide, 2048, IJL_TOO_LARGE},
  };
  static_assert(2048 * 2048 == kIjlUncheckedPixels, "the first row sits at the limit");
  FixtureOptions options;
  options.arithmetic = true;
  const std::vector<uint8_t> tiny = MakeJpeg(options);
  TempDir dir;
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.width << " x " << row.height);
    std::vector<uint8_t> jpeg = tiny;
    ASSERT_TRUE(jpeg_fixtures::PatchFrameSize(&jpeg, row.width, row.height));
    Record record(WriteTempFile(dir, "tiny.jpg", jpeg));
    EXPECT_EQ(ijlRead(&record.props, IJL_JFILE_READPARAMS), row.status);
  }
}

TEST(JpegRecord, OnlyARecordPreparedByInitCanBeRead) {
  TempDir dir;
  const std::string path = WriteTempFile(dir, "image.jpg", MakeJpeg(FixtureOptions{}));
  EXPECT_EQ(ijlInit(nullptr), IJL_INVALID_ARGUMENT);
  EXPECT_EQ(ijlRead(nullptr, IJL_JFILE_READPARAMS), IJL_INVALID_ARGUMENT);
  EXPECT_EQ(ijlFree(nullptr), IJL_INVALID_ARGUMENT);

  JPEG_CORE_PROPERTIES props{};
  props.JPGFile = path.c_str();
  EXPECT_EQ(ijlRead(&props, IJL_JFILE_READPARAMS), IJL_NOT_INITIALIZED);
  ASSERT_EQ(ijlInit(&props), IJL_OK);
  EXPECT_EQ(ijlRead(&props, static_cast<IJLIOTYPE>(1)), IJL_INVALID_ARGUMENT);
  EXPECT_EQ(ijlRead(&props, IJL_JFILE_READPARAMS), IJL_OK);
  EXPECT_EQ(ijlFree(&props), IJL_OK);
  EXPECT_EQ(ijlRead(&props, IJL_JFILE_READPARAMS), IJL_NOT_INITIALIZED);

  ASSERT_EQ(ijlInit(&props), IJL_OK);
  props.JPGFile = nullptr;
  EXPECT_EQ(ijlRead(&props, IJL_JFILE_READPARAMS), IJL_INVALID_ARGUMENT);
  EXPECT_EQ(ijlFree(&props), IJL_OK);
}

class JpegHostile : public testing::TestWithParam<HostileCase> {};

// Each file ends in its stated outcome, in colour and in grey, nothing is printed, and the
// reads, decoded or refused, leave no descriptor open.
TEST_P(JpegHostile, EndsInItsOutcome) {
  const HostileCase& hostile = GetParam();
  TempDir dir;
  const std::string path = hostile.make(dir);
  const int descriptorsBefore = OpenDescriptors();
  for (IJL_COLOR colour : {IJL_RGB, IJL_G}) {
    SCOPED_TRACE(testing::Message() << "channels " << Channels(colour));
    testing::internal::CaptureStderr();
    Record record(path);
    const int params = ijlRead(&record.props, IJL_JFILE_READPARAMS);
    int image = IJL_OK;
    Buffer buffer(record.props.JPGWidth, record.props.JPGHeight, colour, 0);
    if (params == IJL_OK) {
      buffer.Describe(&record.props, colour);
      image = ijlRead(&record.props, IJL_JFILE_READWHOLEIMAGE);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(params, hostile.paramsStatus);
    ASSERT_EQ(image, hostile.imageStatus);
    if (params == IJL_OK && image == IJL_OK) {
      EXPECT_EQ(record.props.JPGWidth, hostile.image.width);
      EXPECT_EQ(record.props.JPGHeight, hostile.image.height);
      ExpectPixelsMatch(hostile.image, buffer);
    }
  }
  EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
}

INSTANTIATE_TEST_SUITE_P(Files, JpegHostile, testing::ValuesIn(jpeg_fixtures::HostileCases()),
                         [](const testing::TestParamInfo<HostileCase>& info) {
                           return info.param.name;
                         });

}  // namespace
