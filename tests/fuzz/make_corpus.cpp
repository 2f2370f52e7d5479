// Writes the fuzzer's seed corpus into the directory given: small JPEGs in every stored colour
// form and coding, so that mutation starts from files that reach deep into the decoder.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "jpeg_fixtures.h"

namespace {

using jpeg_fixtures::FixtureOptions;
using jpeg_fixtures::StoredForm;

struct Seed {
  const char* name;
  FixtureOptions options;
};

// 17 x 9 is one more than a multiple of 8 each way, so the last column and row of blocks are only
// partly filled.
FixtureOptions Small(StoredForm form) {
  FixtureOptions options;
  options.form = form;
  options.width = 17;
  options.height = 9;
  options.quality = 75;
  return options;
}

std::vector<Seed> Seeds() {
  std::vector<Seed> seeds = {
      {"grey", Small(StoredForm::kGrey)},
      {"colour", Small(StoredForm::kYCbCr)},
      {"rgb", Small(StoredForm::kRgb)},
      {"cmyk", Small(StoredForm::kCmyk)},
      {"adobe-cmyk", Small(StoredForm::kAdobeCmyk)},
      {"ycck", Small(StoredForm::kYcck)},
  };
  // The later variants are copies that build on each other: progressive, arithmetic and restarts
  // start from subsampled, and arithmeticProgressive from progressive. A change here therefore
  // reaches all four.
  FixtureOptions subsampled = Small(StoredForm::kYCbCr);
  subsampled.subsampled = true;
  seeds.push_back({"subsampled", subsampled});
  FixtureOptions progressive = subsampled;
  progressive.progressive = true;
  seeds.push_back({"progressive", progressive});
  FixtureOptions refined = Small(StoredForm::kGrey);
  // A single 8 x 8 grey block keeps the file small despite its 80 scans.
  refined.width = 8;
  refined.height = 8;
  refined.progressive = true;
  refined.scanCount = 80;
  seeds.push_back({"progressive-refined", refined});
  FixtureOptions arithmetic = subsampled;
  arithmetic.arithmetic = true;
  seeds.push_back({"arithmetic", arithmetic});
  FixtureOptions arithmeticProgressive = progressive;
  arithmeticProgressive.arithmetic = true;
  seeds.push_back({"arithmetic-progressive", arithmeticProgressive});
  FixtureOptions restarts = subsampled;
  restarts.restartInterval = 1;
  seeds.push_back({"restart-markers", restarts});
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  for (const Seed& seed : Seeds()) {
    const std::vector<uint8_t> jpeg = jpeg_fixtures::MakeJpeg(seed.options);
    // An empty result means the encoder failed. The run stops at the first failure, and seeds
    // already written stay in the directory.
    if (jpeg.empty()) {
      std::fprintf(stderr, "cannot make seed %s\n", seed.name);
      return 1;
    }
    // The directory must already exist, as the stream creates only the file; an older seed of the
    // same name is replaced. Binary mode keeps the bytes unchanged.
    std::ofstream out(std::string(argv[1]) + "/" + seed.name + ".jpg", std::ios::binary);
    out.write(reinterpret_cast<const char*>(jpeg.data()),
              static_cast<std::streamsize>(jpeg.size()));
    // If the open failed, the write does nothing and the stream stays failed, so one test covers
    // both steps.
    if (!out) {
      std::fprintf(stderr, "cannot write seed %s\n", seed.name);
      return 1;
    }
  }
  return 0;
}
