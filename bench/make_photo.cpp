// Writes a binary PPM of the given size with photo-like content for the decode benchmark:
// smooth colour fields and fine detail with a little noise, so the JPEG made from it has the
// mix of flat and busy blocks that real pictures have (pure noise or a flat field would not).
//
//   bench_make_photo WIDTH HEIGHT OUT.ppm
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_make_photo WIDTH HEIGHT OUT.ppm\n");
    return 2;
  }
  const int width = std::atoi(argv[1]);
  const int height = std::atoi(argv[2]);
  if (width <= 0 || height <= 0) {
    std::fprintf(stderr, "bench_make_photo: bad size\n");
    return 2;
  }
  FILE* out = std::fopen(argv[3], "wb");
  if (out == nullptr) {
    std::perror(argv[3]);
    return 1;
  }
  std::fprintf(out, "P6\n%d %d\n255\n", width, height);
  std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
  uint32_t noise = 2463534242u;
  for (int y = 0; y < height; ++y) {
    const double v = static_cast<double>(y) / height;
    for (int x = 0; x < width; ++x) {
      const double u = static_cast<double>(x) / width;
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      const double grain = static_cast<double>(noise % 17) - 8.0;
      // Detail that grows towards the right, over broad gradients.
      const double detail = 40.0 * u * std::sin(x * 0.21 + 3.0 * std::sin(y * 0.05));
      const double channel[3] = {
          128.0 + 90.0 * std::sin(6.0 * u + 2.0 * v) + detail + grain,
          128.0 + 90.0 * std::cos(5.0 * v - 3.0 * u) - detail + grain,
          128.0 + 90.0 * std::sin(4.0 * (u + v)) + 0.5 * detail + grain,
      };
      for (int c = 0; c < 3; ++c) {
        const double value = channel[c] < 0.0 ? 0.0 : (channel[c] > 255.0 ? 255.0 : channel[c]);
        row[static_cast<size_t>(x) * 3 + c] = static_cast<unsigned char>(value);
      }
    }
    if (std::fwrite(row.data(), 1, row.size(), out) != row.size()) {
      std::perror(argv[3]);
      std::fclose(out);
      return 1;
    }
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
