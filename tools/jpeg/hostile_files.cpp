#include "hostile_files.h"

#include "platform/jpeg/ijl.h"

namespace jpeg_fixtures {
namespace {

FixtureOptions Flat(StoredForm form, int width = 32, int height = 16) {
  FixtureOptions options;
  options.form = form;
  options.pattern = Pattern::kFlat;
  options.width = width;
  options.height = height;
  return options;
}

FixtureOptions Gradient(int width, int height) {
  FixtureOptions options;
  options.width = width;
  options.height = height;
  return options;
}

FixtureOptions Progressive(StoredForm form, int scanCount) {
  FixtureOptions options = Flat(form, 16, 16);
  options.progressive = true;
  options.scanCount = scanCount;
  return options;
}

// A flat 4096 x 4096 grey image in this many scans, each a pass over all its 262144 blocks.
FixtureOptions LargeGreyProgressive(int scanCount) {
  FixtureOptions options = Progressive(StoredForm::kGrey, scanCount);
  options.width = 4096;
  options.height = 4096;
  return options;
}

// A case whose file is the fixture itself.
HostileCase Decodes(std::string name, FixtureOptions options) {
  return {
      name,
      [options](const TempDir& dir) { return WriteTempFile(dir, "image.jpg", MakeJpeg(options)); },
      IJL_OK, IJL_OK, options};
}

// A case whose file is bytes, with the outcome given.
HostileCase FromBytes(std::string name, std::function<std::vector<uint8_t>()> bytes,
                      int paramsStatus, int imageStatus = IJL_OK) {
  return {name, [bytes](const TempDir& dir) { return WriteTempFile(dir, "image.jpg", bytes()); },
          paramsStatus, imageStatus, FixtureOptions{}};
}

std::vector<uint8_t> WithFrameSize(int width, int height, bool arithmetic = false) {
  FixtureOptions options = Flat(StoredForm::kYCbCr);
  options.arithmetic = arithmetic;
  std::vector<uint8_t> jpeg = MakeJpeg(options);
  PatchFrameSize(&jpeg, width, height);
  return jpeg;
}

// Sixteen stray bytes between the last scan and the end-of-image marker.
std::vector<uint8_t> JunkBeforeEnd() {
  std::vector<uint8_t> jpeg = MakeJpeg(Gradient(32, 32));
  jpeg.insert(jpeg.end() - 2, 16, 0x5A);
  return jpeg;
}

std::vector<HostileCase> MakeCases() {
  std::vector<HostileCase> cases = {
      FromBytes(
          "Empty", [] { return std::vector<uint8_t>(); }, IJL_BAD_IMAGE),
      FromBytes(
          "NotAJpeg",
          [] {
            const std::string text = "P3\n1 1\n255\n0 0 0\n";
            return std::vector<uint8_t>(text.begin(), text.end());
          },
          IJL_BAD_IMAGE),
      FromBytes(
          "TruncatedInHeader", [] { return Truncated(MakeJpeg(Gradient(64, 64)), 40); },
          IJL_BAD_IMAGE),
      FromBytes(
          "TruncatedInScan",
          [] {
            const std::vector<uint8_t> jpeg = MakeJpeg(Gradient(64, 64));
            return Truncated(jpeg, jpeg.size() * 3 / 4);
          },
          IJL_OK, IJL_BAD_IMAGE),
      FromBytes("JunkBeforeEndMarker", JunkBeforeEnd, IJL_OK, IJL_BAD_IMAGE),
      FromBytes(
          "Claims65500x65500", [] { return WithFrameSize(65500, 65500); }, IJL_TOO_LARGE),
      // Over libjpeg's own limit of 65500: its refusal reads as too large, not as damage.
      FromBytes(
          "Claims65535x65535", [] { return WithFrameSize(65535, 65535); }, IJL_TOO_LARGE),
      // The caps at their boundaries, as numbers: 16384 a side, 100 scans, 2^24 blocks over
      // all scans (64 passes over a 4096 x 4096 grey image), libjpeg's memory.
      Decodes("WidthAtCap", Flat(StoredForm::kYCbCr, 16384, 8)),
      Decodes("HeightAtCap", Flat(StoredForm::kGrey, 8, 16384)),
      FromBytes(
          "SideOverCap", [] { return WithFrameSize(16385, 16); }, IJL_TOO_LARGE),
      FromBytes(
          "HeightOverCap", [] { return WithFrameSize(16, 16385); }, IJL_TOO_LARGE),
      FromBytes(
          "ColourBytesOverCap",
          [] { return WithFrameSize(16384, 5462); },  // 5461 rows are the most in 256 MiB
          IJL_TOO_LARGE),
      // Arithmetic decoding supplies zeros once the data ends: a file of about 200 bytes
      // would otherwise fill a 256 MiB image, and a YCCK one takes seconds to convert.
      FromBytes(
          "TinyArithmeticFileClaimsTheLargestImage",
          [] { return WithFrameSize(16384, 5461, true); }, IJL_TOO_LARGE),
      FromBytes(
          "ZeroHeight", [] { return WithFrameSize(32, 0); }, IJL_BAD_IMAGE),
      FromBytes(
          "FarMoreScansThanCap", [] { return MakeJpeg(Progressive(StoredForm::kYCbCr, 2000)); },
          IJL_OK, IJL_TOO_LARGE),
      Decodes("ScansAtCap", Progressive(StoredForm::kGrey, 100)),
      FromBytes(
          "OneScanOverCap", [] { return MakeJpeg(Progressive(StoredForm::kGrey, 101)); }, IJL_OK,
          IJL_TOO_LARGE),
      Decodes("ScanBlocksAtCap", LargeGreyProgressive(64)),
      FromBytes(
          "OneScanOfBlocksOverCap", [] { return MakeJpeg(LargeGreyProgressive(65)); }, IJL_OK,
          IJL_TOO_LARGE),
      FromBytes(
          "LargeFullChromaProgressive", [] { return MakeJpeg(LargeFullChromaProgressive()); },
          IJL_OK, IJL_TOO_LARGE),
      FromBytes(
          "ManyScansProgressive", [] { return MakeJpeg(ManyScansProgressive()); }, IJL_OK,
          IJL_TOO_LARGE),
      FromBytes(
          "TwoComponents", [] { return MakeJpeg(Flat(StoredForm::kTwoChannel)); }, IJL_OK,
          IJL_BAD_IMAGE),
      Decodes("Cmyk", Flat(StoredForm::kCmyk)),
      Decodes("AdobeCmyk", Flat(StoredForm::kAdobeCmyk)),
      Decodes("Ycck", Flat(StoredForm::kYcck)),
      Decodes("Grey", Flat(StoredForm::kGrey)),
      Decodes("OddSize", Flat(StoredForm::kYCbCr, 101, 37)),
      {"Directory", [](const TempDir& dir) { return dir.path(); }, IJL_CANNOT_OPEN, IJL_OK, {}},
      {"Fifo",
       [](const TempDir& dir) { return MakeFifo(dir, "image.jpg"); },
       IJL_CANNOT_OPEN,
       IJL_OK,
       {}},
      {"Missing",
       [](const TempDir& dir) { return dir.File("absent.jpg"); },
       IJL_CANNOT_OPEN,
       IJL_OK,
       {}},
  };
  FixtureOptions arithmetic = Flat(StoredForm::kYCbCr);
  arithmetic.arithmetic = true;
  cases.push_back(Decodes("Arithmetic", arithmetic));
  FixtureOptions progressive = Flat(StoredForm::kYCbCr);
  progressive.progressive = true;
  cases.push_back(Decodes("Progressive", progressive));
  // The most compressible Huffman files, flat and subsampled, are far inside the ratio that
  // refuses tiny files claiming huge images.
  FixtureOptions flatLarge = Flat(StoredForm::kYCbCr, 4096, 2048);
  flatLarge.subsampled = true;
  flatLarge.progressive = true;
  flatLarge.quality = 75;
  cases.push_back(Decodes("FlatProgressiveOverUncheckedPixels", flatLarge));
  FixtureOptions restarts = Flat(StoredForm::kYCbCr);
  restarts.subsampled = true;
  restarts.restartInterval = 1;
  cases.push_back(Decodes("RestartMarkers", restarts));
  return cases;
}

}  // namespace

FixtureOptions LargeFullChromaProgressive() {
  FixtureOptions options = Flat(StoredForm::kYCbCr, 9000, 9000);
  options.progressive = true;
  // Four scans: 7.6 million blocks, well within the scans' budget, so only the memory cap
  // stands between this file and its 486 MB of coefficients.
  options.fewestScans = true;
  options.quality = 75;
  return options;
}

FixtureOptions ManyScansProgressive() {
  FixtureOptions options = Flat(StoredForm::kYCbCr, 4096, 4096);
  options.progressive = true;
  options.scanCount = 1513;
  options.quality = 75;
  return options;
}

const std::vector<HostileCase>& HostileCases() {
  static const std::vector<HostileCase> cases = MakeCases();
  return cases;
}

}  // namespace jpeg_fixtures
