// Files that a decoder of untrusted JPEGs must survive, each with the outcome the JPEG layer
// gives it: shared by the decoder's own tests and by the texture's, which must end each one in
// either the decoded image or the fallback.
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

// Lets test reports name a case rather than dump its bytes.
inline void PrintTo(const HostileCase& hostile, std::ostream* out) {
  *out << hostile.name;
}

}  // namespace jpeg_fixtures
