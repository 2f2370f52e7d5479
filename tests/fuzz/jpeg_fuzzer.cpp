// libFuzzer target: each input becomes the sprite file, decoded directly through both ijlRead
// steps in colour and in grey, and loaded through Texture::LoadJpeg as the program loads it.
//
// libjpeg-turbo itself is not instrumented, so a write past the caller's buffer would not be
// seen by AddressSanitizer; the buffers therefore carry guard bytes that are checked after
// every read.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "offscreen_gl.h"
#include "platform/jpeg/ijl.h"
#include "texture/texture.h"

namespace {

constexpr uint8_t kGuard = 0xC3;
constexpr size_t kGuardBytes = 256;

std::string g_workDir;
// The sprite's file, named as the program names it, in a directory of this run's own.
std::string g_spritePath;
OffscreenGl* g_gl = nullptr;

// An invariant broke: report and stop, so libFuzzer records the input.
[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

void Check(bool holds, const char* what) {
  if (!holds) {
    Broken(what);
  }
}

void RemoveWorkDir() {
  std::error_code ignored;
  std::filesystem::remove_all(g_workDir, ignored);
}

bool WriteSprite(const uint8_t* data, size_t size) {
  FILE* file = std::fopen(g_spritePath.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

bool IsFailureCode(int status) {
  return status >= IJL_TOO_LARGE && status <= IJL_INVALID_ARGUMENT;
}

// The parameter read, then the whole-image read into a buffer with pad bytes after each row
// and guard bytes after the last; neither may be written, whatever the file holds.
void DecodeDirectly(IJL_COLOR colour, int pad) {
  JPEG_CORE_PROPERTIES props;
  std::memset(&props, 0, sizeof props);
  Check(ijlInit(&props) == IJL_OK, "ijlInit failed");
  props.JPGFile = g_spritePath.c_str();
  const int params = ijlRead(&props, IJL_JFILE_READPARAMS);
  Check(params == IJL_OK || IsFailureCode(params), "parameter read returned an unknown code");
  if (params == IJL_OK) {
    Check(props.JPGWidth > 0 && props.JPGWidth <= kIjlMaxSide && props.JPGHeight > 0 &&
              props.JPGHeight <= kIjlMaxSide,
          "parameter read reported a size outside the caps");
    Check(static_cast<uint64_t>(props.JPGWidth) * props.JPGHeight * 3 <= kIjlMaxPixelBytes,
          "parameter read passed an image over the byte cap");
    const int channels = colour == IJL_RGB ? 3 : 1;
    const size_t rowBytes = static_cast<size_t>(props.JPGWidth) * channels;
    const size_t stride = rowBytes + pad;
    const size_t imageBytes = stride * props.JPGHeight;
    unsigned char* buffer = static_cast<unsigned char*>(std::malloc(imageBytes + kGuardBytes));
    Check(buffer != nullptr, "no memory for the pixel buffer");
    for (int y = 0; y < props.JPGHeight; ++y) {
      std::memset(buffer + y * stride + rowBytes, kGuard, pad);
    }
    std::memset(buffer + imageBytes, kGuard, kGuardBytes);
    props.DIBBytes = buffer;
    props.DIBWidth = props.JPGWidth;
    props.DIBHeight = props.JPGHeight;
    props.DIBPadBytes = pad;
    props.DIBChannels = channels;
    props.DIBColor = colour;
    const int image = ijlRead(&props, IJL_JFILE_READWHOLEIMAGE);
    Check(image == IJL_OK || IsFailureCode(image), "image read returned an unknown code");
    for (int y = 0; y < props.JPGHeight; ++y) {
      for (int i = 0; i < pad; ++i) {
        Check(buffer[y * stride + rowBytes + i] == kGuard, "image read wrote a pad byte");
      }
    }
    for (size_t i = 0; i < kGuardBytes; ++i) {
      Check(buffer[imageBytes + i] == kGuard, "image read wrote past the buffer");
    }
    std::free(buffer);
  }
  Check(ijlFree(&props) == IJL_OK, "ijlFree failed");
}

// The load as the effect's set-up makes it; it ends in the image or in the checkerboard.
void LoadAsTheProgramDoes() {
  Texture texture;
  const bool loaded = texture.LoadJpeg(g_spritePath.c_str(), false);
  Check(texture.textureId != 0, "LoadJpeg left no texture");
  if (!loaded) {
    Check(texture.width == 2 && texture.height == 2, "failed load without the checkerboard");
  } else {
    Check(texture.width > 0 && texture.width <= kIjlMaxSide && texture.height > 0 &&
              texture.height <= kIjlMaxSide,
          "loaded image outside the caps");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/smoke-fuzz-XXXXXX";
  // No chdir: libFuzzer resolves the corpus paths it was given after this returns.
  if (mkdtemp(pattern) == nullptr) {
    Broken("cannot make the working directory");
  }
  g_workDir = pattern;
  g_spritePath = g_workDir + "/smoke.jpg";
  std::atexit(RemoveWorkDir);
  // Kept for the whole run: one context, current on the fuzzing thread, as in the program.
  g_gl = new OffscreenGl(64, 64);
  if (!g_gl->ok()) {
    Broken("no offscreen OpenGL context");
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!WriteSprite(data, size)) {
    Broken("cannot write the sprite file");
  }
  DecodeDirectly(IJL_RGB, 0);
  DecodeDirectly(IJL_G, 3);
  LoadAsTheProgramDoes();
  return 0;
}
