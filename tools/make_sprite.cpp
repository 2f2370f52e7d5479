// Makes the effect's sprite: a soft grey-white smoke puff on black, from fractal value noise
// under a round falloff. Black adds nothing under additive blending, so only the puff shows.
// The noise is seeded with a constant, so the same image comes out every time.
//
//   make_sprite OUT.jpg [SIZE]
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace {

constexpr int kDefaultSize = 256;
constexpr int kOctaves = 6;
constexpr int kQuality = 92;

// A hash of a lattice point to a value in [0, 1).
double LatticeValue(int x, int y, int octave) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               static_cast<uint32_t>(octave) * 2147483647u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return static_cast<double>(h & 0xFFFFFFu) / 16777216.0;
}

double Smooth(double t) {
  return t * t * (3.0 - 2.0 * t);
}

// Bilinear value noise at one octave, smoothly interpolated between lattice points.
double ValueNoise(double x, double y, int octave) {
  const int x0 = static_cast<int>(std::floor(x));
  const int y0 = static_cast<int>(std::floor(y));
  const double tx = Smooth(x - x0);
  const double ty = Smooth(y - y0);
  const double top =
      LatticeValue(x0, y0, octave) * (1.0 - tx) + LatticeValue(x0 + 1, y0, octave) * tx;
  const double bottom =
      LatticeValue(x0, y0 + 1, octave) * (1.0 - tx) + LatticeValue(x0 + 1, y0 + 1, octave) * tx;
  return top * (1.0 - ty) + bottom * ty;
}

// Fractal noise: octaves of doubling frequency and halving weight, normalised to [0, 1).
double FractalNoise(double x, double y) {
  double sum = 0.0;
  double weight = 0.5;
  double total = 0.0;
  double frequency = 4.0;
  for (int octave = 0; octave < kOctaves; ++octave) {
    sum += weight * ValueNoise(x * frequency, y * frequency, octave);
    total += weight;
    weight *= 0.5;
    frequency *= 2.0;
  }
  return sum / total;
}

// 1 at the centre, falling smoothly to 0 at the edge of the inscribed circle.
double RoundFalloff(double u, double v) {
  const double r = std::sqrt(u * u + v * v);
  if (r >= 1.0) {
    return 0.0;
  }
  const double t = 1.0 - r;
  return Smooth(t);
}

std::vector<uint8_t> MakePuff(int size) {
  std::vector<uint8_t> rgb(static_cast<size_t>(size) * size * 3);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double u = (x + 0.5) / size * 2.0 - 1.0;
      const double v = (y + 0.5) / size * 2.0 - 1.0;
      const double noise = FractalNoise((x + 0.5) / size, (y + 0.5) / size);
      // Wisps: noise contrast raised, then shaped by the falloff.
      const double density = std::pow(std::fmax(0.0, noise * 1.6 - 0.3), 1.5) * RoundFalloff(u, v);
      const double grey = std::fmin(1.0, density * 1.5);
      uint8_t* pixel = &rgb[(static_cast<size_t>(y) * size + x) * 3];
      pixel[0] = static_cast<uint8_t>(std::lround(grey * 255.0));
      pixel[1] = static_cast<uint8_t>(std::lround(grey * 250.0));
      pixel[2] = static_cast<uint8_t>(std::lround(grey * 244.0));
    }
  }
  return rgb;
}

bool WriteJpeg(const char* path, const std::vector<uint8_t>& rgb, int size) {
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) {
    std::perror(path);
    return false;
  }
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = static_cast<JDIMENSION>(size);
  cinfo.image_height = static_cast<JDIMENSION>(size);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, kQuality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&rgb[static_cast<size_t>(cinfo.next_scanline) * size * 3]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s OUT.jpg [SIZE]\n", argv[0]);
    return 2;
  }
  const int size = argc == 3 ? std::atoi(argv[2]) : kDefaultSize;
  if (size < 8 || size > 4096) {
    std::fprintf(stderr, "%s: SIZE must be from 8 to 4096\n", argv[0]);
    return 2;
  }
  return WriteJpeg(argv[1], MakePuff(size), size) ? 0 : 1;
}
