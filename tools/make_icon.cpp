// Makes the desktop icon from the effect's own sprite: three tinted copies of it, added
// together on black as the effect draws them, inside a round, antialiased edge; outside the
// disc the icon is transparent. Written as a PNG with stored (uncompressed) deflate blocks, so
// no compression library is needed; or, for the Windows program, as an icon file holding the
// sizes Windows asks for, each drawn at its own size.
//
//   make_icon SPRITE.jpg OUT.png SIZE
//   make_icon SPRITE.jpg OUT.ico
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // rows top to bottom, three bytes a pixel
};

bool ReadJpeg(const char* path, Image* image) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    return false;
  }
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  image->width = static_cast<int>(cinfo.output_width);
  image->height = static_cast<int>(cinfo.output_height);
  image->rgb.resize(static_cast<size_t>(image->width) * image->height * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = &image->rgb[static_cast<size_t>(cinfo.output_scanline) * image->width * 3];
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(file);
  return true;
}

// The sprite's brightness at (u, v) in [0, 1) squared, bilinearly filtered; 0 outside.
double SpriteAt(const Image& sprite, double u, double v) {
  if (u < 0.0 || v < 0.0 || u >= 1.0 || v >= 1.0) {
    return 0.0;
  }
  const double x = u * static_cast<double>(sprite.width - 1);
  const double y = v * static_cast<double>(sprite.height - 1);
  const int x0 = static_cast<int>(x);
  const int y0 = static_cast<int>(y);
  const int x1 = std::min(x0 + 1, sprite.width - 1);
  const int y1 = std::min(y0 + 1, sprite.height - 1);
  auto grey = [&sprite](int px, int py) {
    const uint8_t* p = &sprite.rgb[(static_cast<size_t>(py) * sprite.width + px) * 3];
    return (static_cast<double>(p[0]) + static_cast<double>(p[1]) + static_cast<double>(p[2])) /
           (3.0 * 255.0);
  };
  const double tx = x - static_cast<double>(x0);
  const double ty = y - static_cast<double>(y0);
  const double top = grey(x0, y0) * (1.0 - tx) + grey(x1, y0) * tx;
  const double bottom = grey(x0, y1) * (1.0 - tx) + grey(x1, y1) * tx;
  return top * (1.0 - ty) + bottom * ty;
}

struct Puff {
  double centreX, centreY, scale;  // in icon units, the icon being 1 by 1
  std::array<double, 3> tint;
};

// The icon's pixels, four bytes each (RGBA, not premultiplied).
std::vector<uint8_t> Render(const Image& sprite, int size) {
  static const Puff kPuffs[] = {
      {0.42, 0.44, 0.80, {1.00, 0.45, 0.15}},
      {0.60, 0.50, 0.70, {0.25, 0.55, 1.00}},
      {0.50, 0.62, 0.60, {0.85, 0.25, 0.90}},
  };
  std::vector<uint8_t> pixels(static_cast<size_t>(size) * size * 4);
  const double half = static_cast<double>(size) / 2.0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double px = (static_cast<double>(x) + 0.5) / static_cast<double>(size);
      const double py = (static_cast<double>(y) + 0.5) / static_cast<double>(size);
      std::array<double, 3> colour = {0.0, 0.0, 0.0};
      for (const Puff& puff : kPuffs) {
        const double value = SpriteAt(sprite, (px - puff.centreX) / puff.scale + 0.5,
                                      (py - puff.centreY) / puff.scale + 0.5);
        for (int c = 0; c < 3; ++c) {
          colour[c] += value * puff.tint[c];
        }
      }
      // Coverage of the disc: one pixel of soft edge.
      const double distance =
          std::hypot(static_cast<double>(x) + 0.5 - half, static_cast<double>(y) + 0.5 - half);
      const double coverage = std::clamp(half - 1.0 - distance + 0.5, 0.0, 1.0);
      uint8_t* out = &pixels[(static_cast<size_t>(y) * size + x) * 4];
      for (int c = 0; c < 3; ++c) {
        out[c] = static_cast<uint8_t>(std::lround(std::clamp(colour[c], 0.0, 1.0) * 255.0));
      }
      out[3] = static_cast<uint8_t>(std::lround(coverage * 255.0));
    }
  }
  return pixels;
}

uint32_t Crc32(const uint8_t* data, size_t length, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < length; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
  }
  return ~crc;
}

void PutBigEndian(std::vector<uint8_t>* out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out->push_back(static_cast<uint8_t>(value >> shift));
  }
}

void PutChunk(std::vector<uint8_t>* out, const char* type, const std::vector<uint8_t>& data) {
  PutBigEndian(out, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  out->insert(out->end(), typed.begin(), typed.end());
  PutBigEndian(out, Crc32(typed.data(), typed.size()));
}

// A zlib stream of stored deflate blocks.
std::vector<uint8_t> StoredZlib(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out = {0x78, 0x01};
  size_t offset = 0;
  do {
    const size_t length = std::min<size_t>(data.size() - offset, 65535);
    const bool last = offset + length == data.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<uint8_t>(length));
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(~length));
    out.push_back(static_cast<uint8_t>(~length >> 8));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(offset),
               data.begin() + static_cast<std::ptrdiff_t>(offset + length));
    offset += length;
  } while (offset < data.size());
  uint32_t a = 1;
  uint32_t b = 0;
  for (uint8_t byte : data) {
    a = (a + byte) % 65521u;
    b = (b + a) % 65521u;
  }
  PutBigEndian(&out, (b << 16) | a);
  return out;
}

std::vector<uint8_t> PngOf(const std::vector<uint8_t>& rgba, int size) {
  std::vector<uint8_t> rows;
  for (int y = 0; y < size; ++y) {
    rows.push_back(0);  // no filter
    const auto row = rgba.begin() + static_cast<std::ptrdiff_t>(y) * size * 4;
    rows.insert(rows.end(), row, row + static_cast<std::ptrdiff_t>(size) * 4);
  }
  std::vector<uint8_t> header;
  PutBigEndian(&header, static_cast<uint32_t>(size));
  PutBigEndian(&header, static_cast<uint32_t>(size));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PutChunk(&png, "IHDR", header);
  PutChunk(&png, "IDAT", StoredZlib(rows));
  PutChunk(&png, "IEND", {});
  return png;
}

void PutLittleEndian(std::vector<uint8_t>* out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out->push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
}

// An icon image as Windows stores one: a bitmap header of twice the height (the colour rows
// and the mask below them), the BGRA rows bottom to top, then a one-bit mask that every
// 32-bit icon still carries, set where the pixel is fully transparent.
std::vector<uint8_t> IconBitmapOf(const std::vector<uint8_t>& rgba, int size) {
  std::vector<uint8_t> out;
  PutLittleEndian(&out, 40, 4);  // BITMAPINFOHEADER
  PutLittleEndian(&out, static_cast<uint32_t>(size), 4);
  PutLittleEndian(&out, static_cast<uint32_t>(size) * 2, 4);
  PutLittleEndian(&out, 1, 2);   // planes
  PutLittleEndian(&out, 32, 2);  // bits a pixel
  for (int field = 0; field < 6; ++field) {
    PutLittleEndian(&out, 0, 4);  // uncompressed; the rest may be zero
  }
  for (int y = size - 1; y >= 0; --y) {
    for (int x = 0; x < size; ++x) {
      const uint8_t* p = &rgba[(static_cast<size_t>(y) * size + x) * 4];
      out.insert(out.end(), {p[2], p[1], p[0], p[3]});
    }
  }
  const int maskRowBytes = (size + 31) / 32 * 4;
  for (int y = size - 1; y >= 0; --y) {
    std::vector<uint8_t> row(static_cast<size_t>(maskRowBytes), 0);
    for (int x = 0; x < size; ++x) {
      if (rgba[(static_cast<size_t>(y) * size + x) * 4 + 3] == 0) {
        row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// The sizes Windows shows a program's icon at: the small and large icons at 100 % to 200 %
// display scale, and Explorer's largest view. The largest is stored as a PNG, as Windows
// Vista and later read it; the others as bitmaps, which every reader takes.
constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 256};
constexpr int kLargestBitmapIcon = 64;

std::vector<uint8_t> IcoOf(const Image& sprite) {
  std::vector<std::vector<uint8_t>> images;
  for (int size : kIconSizes) {
    const std::vector<uint8_t> rgba = Render(sprite, size);
    images.push_back(size > kLargestBitmapIcon ? PngOf(rgba, size) : IconBitmapOf(rgba, size));
  }
  std::vector<uint8_t> out;
  PutLittleEndian(&out, 0, 2);  // reserved
  PutLittleEndian(&out, 1, 2);  // an icon, not a cursor
  PutLittleEndian(&out, static_cast<uint32_t>(images.size()), 2);
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    const int size = kIconSizes[i];
    out.push_back(static_cast<uint8_t>(size == 256 ? 0 : size));  // 0 stands for 256
    out.push_back(static_cast<uint8_t>(size == 256 ? 0 : size));
    PutLittleEndian(&out, 0, 2);   // no palette, reserved
    PutLittleEndian(&out, 1, 2);   // planes
    PutLittleEndian(&out, 32, 2);  // bits a pixel
    PutLittleEndian(&out, static_cast<uint32_t>(images[i].size()), 4);
    PutLittleEndian(&out, offset, 4);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const std::vector<uint8_t>& image : images) {
    out.insert(out.end(), image.begin(), image.end());
  }
  return out;
}

bool WriteFile(const char* path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) {
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool ico = argc == 3 && EndsWith(argv[2], ".ico");
  if (argc != 4 && !ico) {
    std::fprintf(stderr, "usage: %s SPRITE.jpg OUT.png SIZE | %s SPRITE.jpg OUT.ico\n", argv[0],
                 argv[0]);
    return 2;
  }
  const int size = ico ? 0 : std::atoi(argv[3]);
  if (!ico && (size < 16 || size > 1024)) {
    std::fprintf(stderr, "make_icon: SIZE must be from 16 to 1024\n");
    return 2;
  }
  Image sprite;
  if (!ReadJpeg(argv[1], &sprite) || sprite.width < 2 || sprite.height < 2) {
    std::fprintf(stderr, "make_icon: cannot read %s\n", argv[1]);
    return 1;
  }
  if (!WriteFile(argv[2], ico ? IcoOf(sprite) : PngOf(Render(sprite, size), size))) {
    std::fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
