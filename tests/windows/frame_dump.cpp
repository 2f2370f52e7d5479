// Draws the effect's first frames offscreen for a fixed list of frame deltas and records what
// they depend on and what they show, so that the Linux and the Windows build can be compared.
//
//   frame_dump SPRITE_FOLDER OUT_FOLDER   (an empty sprite folder gives the checkerboard)
//   frame_dump --compare FOLDER FOLDER    (Linux only)
//
// OUT_FOLDER/record.txt holds hashes of the sprite texture's mipmap levels, the projection
// matrix bit for bit, and after every eighth frame a hash of the particles and the spin; these
// must be equal. OUT_FOLDER/frame_N.rgb holds that frame's pixels, which the two platforms' GL
// paths (a Wine window's drawable, an EGL pbuffer) may shade differently in a few pixels: by a
// level, or along a sharp edge of the checkerboard by more.
#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <direct.h>
#define chdir _chdir
#else
#include <unistd.h>
#endif

#include "effect/effect.h"
#include "offscreen_gl.h"

namespace {

// The client size of the program's window under Wine without a window manager (a 640 by 480
// outer size less Wine's frame), so that the aspect ratio is not a round one.
constexpr int kWidth = 632;
constexpr int kHeight = 453;
constexpr size_t kFrameStep = 8;
// Wine gives a window's GL drawable an alpha channel whatever the pixel format asks; blending
// rounds differently into a buffer without one, so the Linux side asks for one too.
constexpr int kAlphaBits = 8;

uint64_t Fnv1a(const void* data, size_t size, uint64_t hash = 1469598103934665603ull) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) {
    hash = (hash ^ bytes[i]) * 1099511628211ull;
  }
  return hash;
}

void RecordTextureLevels(FILE* record) {
  for (GLint level = 0;; ++level) {
    GLint width = 0;
    GLint height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
    if (width == 0 || height == 0) {
      return;
    }
    std::vector<uint8_t> texels(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    std::fprintf(record, "texture level %d %dx%d %016llx\n", level, width, height,
                 static_cast<unsigned long long>(Fnv1a(texels.data(), texels.size())));
  }
}

void RecordProjection(FILE* record) {
  GLfloat matrix[16];
  glGetFloatv(GL_PROJECTION_MATRIX, matrix);
  std::fprintf(record, "projection");
  for (float value : matrix) {
    std::fprintf(record, " %a", static_cast<double>(value));
  }
  std::fprintf(record, "\n");
}

uint64_t EffectStateHash() {
  const float* arrays[] = {particleSize, particleMaxSize, particleAngle, particleGrowth,
                           particleRed,  particleGreen,   particleBlue};
  uint64_t hash = Fnv1a(nullptr, 0);
  for (const float* values : arrays) {
    hash = Fnv1a(values, sizeof(float) * kParticleCount, hash);
  }
  const float spin[] = {g_spinX, g_spinY, g_spinZ};
  return Fnv1a(spin, sizeof spin, hash);
}

bool WriteRgb(const std::string& path, const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> rgb;
  rgb.reserve(rgba.size() / 4 * 3);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  return out.good();
}

// A long first frame (the set-up), then steady frames, then uneven ones, a zero among them.
std::vector<float> FrameDeltas() {
  std::vector<float> deltas = {0.75f};
  for (int i = 0; i < 90; ++i) {
    deltas.push_back(1.0f / 60.0f);
  }
  for (float delta : {0.1f, 0.0f, 1.0e-4f, 0.033f, 0.5f, 0.0025f}) {
    deltas.push_back(delta);
  }
  return deltas;
}

int Dump(const char* spriteFolder, const std::string& out) {
  OffscreenGl gl(kWidth, kHeight, kAlphaBits);
  if (!gl.ok() || chdir(spriteFolder) != 0) {
    return 1;
  }
  FILE* record = std::fopen((out + "/record.txt").c_str(), "wb");
  if (record == nullptr) {
    return 1;
  }
  g_width = kWidth;
  g_height = kHeight;
  const bool initialised = InitEffect();
  RecordTextureLevels(record);
  RecordProjection(record);
  const std::vector<float> deltas = FrameDeltas();
  bool written = initialised;
  for (size_t frame = 0; frame < deltas.size(); ++frame) {
    g_frameDelta = deltas[frame];
    RenderFrame();
    if (frame % kFrameStep == 0) {
      std::fprintf(record, "frame %zu state %016llx\n", frame,
                   static_cast<unsigned long long>(EffectStateHash()));
      written =
          WriteRgb(out + "/frame_" + std::to_string(frame) + ".rgb", gl.ReadPixels()) && written;
    }
  }
  return std::fclose(record) == 0 && written ? 0 : 1;
}

#if !defined(_WIN32)
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The records must be equal; each frame's pixels may differ in at most one byte in ten thousand.
int Compare(const std::string& a, const std::string& b) {
  if (ReadAll(a + "/record.txt") != ReadAll(b + "/record.txt") ||
      ReadAll(a + "/record.txt").empty()) {
    std::printf("the records differ\n");
    return 1;
  }
  int status = 0;
  for (size_t frame = 0; frame < FrameDeltas().size(); frame += kFrameStep) {
    const std::string name = "/frame_" + std::to_string(frame) + ".rgb";
    const std::vector<uint8_t> first = ReadAll(a + name);
    const std::vector<uint8_t> second = ReadAll(b + name);
    size_t differing = 0;
    int largest = 0;
    for (size_t i = 0; i < first.size() && i < second.size(); ++i) {
      const int difference = std::abs(first[i] - second[i]);
      differing += difference != 0 ? 1 : 0;
      largest = difference > largest ? difference : largest;
    }
    const bool close =
        !first.empty() && first.size() == second.size() && differing * 10000 <= first.size();
    std::printf("frame %zu: %zu bytes differ, by at most %d%s\n", frame, differing, largest,
                close ? "" : " (too far apart)");
    status |= close ? 0 : 1;
  }
  return status;
}
#endif

}  // namespace

int main(int argc, char** argv) {
#if !defined(_WIN32)
  if (argc == 4 && std::string(argv[1]) == "--compare") {
    return Compare(argv[2], argv[3]);
  }
#endif
  if (argc != 3) {
    std::fprintf(stderr, "usage: frame_dump SPRITE_FOLDER OUT_FOLDER\n");
    return 2;
  }
  return Dump(argv[1], argv[2]);
}
