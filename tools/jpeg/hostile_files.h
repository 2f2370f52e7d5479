// Files that a decoder of untrusted JPEGs must survive, each with the outcome the JPEG layer
// gives it: shared by the decoder's own tests, by the texture's, which must end each one in
// either the decoded image or the fallback, and by the benchmarks.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "jpeg_fixtures.h"

namespace jpeg_fixtures {

struct HostileCase {
  std::string name;  // usable as a test name
  // Puts the case's file into dir and returns the path to hand to the decoder.
  std::function<std::string(const TempDir& dir)> make;
  int paramsStatus;  // what the parameter read returns
  int imageStatus;   // what the whole-image read returns, when the parameter read succeeds
  // When both reads succeed: the fixture that the decoded pixels must match.
  FixtureOptions image;
};

const std::vector<HostileCase>& HostileCases();

// The two dearest legal files of the table, also measured by the benchmarks: a flat 9000 x
// 9000 progressive image at full chroma resolution in four scans (about 1 MB), whose
// coefficients alone would take 486 MB of decoder memory; and a flat 4096 x 4096 progressive image
// in 1513 scans of one coefficient each, every scan a pass over the whole image.
FixtureOptions LargeFullChromaProgressive();
FixtureOptions ManyScansProgressive();

// Lets test reports name a case rather than dump its bytes.
inline void PrintTo(const HostileCase& hostile, std::ostream* out) {
  *out << hostile.name;
}

}  // namespace jpeg_fixtures
