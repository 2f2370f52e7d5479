// Writes the two dearest legal sprites of the JPEG layer's hostile table, made with
// libjpeg-turbo's compressor as the tests make them (tests/jpeg/hostile_files.cpp):
//
//   bench_make_hostile DIR   writes DIR/large_444.jpg (9000x9000 progressive, full chroma) and
//                            DIR/many_scans.jpg (4096x4096 progressive in 1513 scans)
#include <cstdio>
#include <string>
#include <vector>

#include "hostile_files.h"

namespace {

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    std::perror(path.c_str());
    return false;
  }
  const bool written =
      !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_make_hostile DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  using jpeg_fixtures::MakeJpeg;
  if (!Write(dir + "/large_444.jpg", MakeJpeg(jpeg_fixtures::LargeFullChromaProgressive())) ||
      !Write(dir + "/many_scans.jpg", MakeJpeg(jpeg_fixtures::ManyScansProgressive()))) {
    std::fprintf(stderr, "bench_make_hostile: cannot write the files\n");
    return 1;
  }
  return 0;
}
