// JPEG files made at run time with libjpeg-turbo's compressor, in every colour form and coding
// the decoder has to read, and helpers to damage them and to put them on disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace jpeg_fixtures {

using test_files::TempDir;

struct Rgb {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

// How the file stores its pixels.
enum class StoredForm {
  kGrey,        // one component
  kYCbCr,       // the usual colour JPEG (JFIF)
  kRgb,         // three components stored as R, G, B (Adobe marker, no transform)
  kCmyk,        // four components, no Adobe marker: values are ink amounts
  kAdobeCmyk,   // four components with an Adobe marker: values stored inverted
  kYcck,        // Adobe YCCK: inverted CMYK, transformed like YCbCr
  kTwoChannel,  // two components of no known colour space
};

enum class Pattern {
  kFlat,      // every pixel is FixtureOptions::flat
  kGradient,  // red rises along x, green along y, blue falls along x + y
};

struct FixtureOptions {
  int width = 16;
  int height = 16;
  StoredForm form = StoredForm::kYCbCr;
  Pattern pattern = Pattern::kGradient;
  Rgb flat = {200, 100, 50};
  int quality = 95;
  bool subsampled = false;  // 2x2 chroma subsampling instead of full resolution
  bool progressive = false;
  // With progressive: exactly this many scans, every one valid, found by splitting the
  // coefficients into single-coefficient bands with successive approximation. Between 64 and
  // 704 per component; 0 keeps libjpeg's standard progression.
  int scanCount = 0;
  // With progressive and no scanCount: the fewest scans a progressive file can have, the DC
  // coefficients of all components in one, then each component's AC coefficients in one.
  bool fewestScans = false;
  bool arithmetic = false;
  int restartInterval = 0;  // MCUs between restart markers; 0 for none
};

// The compressed file.
std::vector<uint8_t> MakeJpeg(const FixtureOptions& options);

// The colour the fixture means at (x, y): what a correct decode to RGB yields, within JPEG's
// loss. Grey files mean the luma of the pattern.
Rgb ExpectedRgb(const FixtureOptions& options, int x, int y);
// What a correct decode to one grey channel yields at (x, y), within JPEG's loss.
uint8_t ExpectedGrey(const FixtureOptions& options, int x, int y);

// The first keep bytes of the file.
std::vector<uint8_t> Truncated(const std::vector<uint8_t>& jpeg, size_t keep);
// Rewrites the size in the file's start-of-frame header. False when it has none.
bool PatchFrameSize(std::vector<uint8_t>* jpeg, int width, int height);

// Writes bytes to name inside dir and returns the file's path.
std::string WriteTempFile(const TempDir& dir, const std::string& name,
                          const std::vector<uint8_t>& bytes);
// Makes a FIFO called name inside dir and returns its path.
std::string MakeFifo(const TempDir& dir, const std::string& name);

}  // namespace jpeg_fixtures
