// Faults made on purpose, one per mode, so that memcheck_canary_test can show that the memcheck
// harness (options and suppressions) fails a run for errors in project code: in the code's own
// frames, and where a bad buffer of ours is used inside libjpeg or Mesa. "clean" does the
// program's sprite load with no fault and must pass.
//
//   memcheck_canary MODE SPRITE.jpg
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "offscreen_gl.h"
#include "platform/jpeg/ijl.h"
#include "texture/texture.h"

namespace {

// Kept out of the optimiser's sight, so that the faults below stay in the binary.
volatile int g_sixteen = 16;
void* volatile g_sink = nullptr;
// Through a pointer the compiler cannot follow, so it does not warn of the read below.
void* (*volatile g_allocate)(size_t) = std::malloc;

int ReadPastEnd() {
  char* bytes = static_cast<char*>(std::malloc(16));
  std::memset(bytes, 1, 16);
  const int value = bytes[g_sixteen];
  std::free(bytes);
  return value == 7 ? 1 : 0;
}

int BranchOnUninitialised() {
  int* value = static_cast<int*>(g_allocate(sizeof(int)));
  if (*value > 0) {
    std::puts("positive");
  }
  std::free(value);
  return 0;
}

int Leak() {
  g_sink = std::malloc(64);
  g_sink = nullptr;
  return 0;
}

// The decode is told the image's size but handed a buffer one byte short: libjpeg's colour
// conversion writes past its end. (Further past, the writes would wreck valgrind's own heap.)
int DecodeIntoShortBuffer(const char* sprite) {
  JPEG_CORE_PROPERTIES jpeg = {};
  ijlInit(&jpeg);
  jpeg.JPGFile = sprite;
  if (ijlRead(&jpeg, IJL_JFILE_READPARAMS) != IJL_OK) {
    return 2;
  }
  const size_t bytes = static_cast<size_t>(jpeg.JPGWidth) * static_cast<size_t>(jpeg.JPGHeight) * 3;
  unsigned char* pixels = static_cast<unsigned char*>(std::malloc(bytes - 1));
  jpeg.DIBBytes = pixels;
  jpeg.DIBWidth = jpeg.JPGWidth;
  jpeg.DIBHeight = jpeg.JPGHeight;
  jpeg.DIBChannels = 3;
  jpeg.DIBColor = IJL_RGB;
  const int status = ijlRead(&jpeg, IJL_JFILE_READWHOLEIMAGE);
  ijlFree(&jpeg);
  std::free(pixels);
  return status == IJL_OK ? 0 : 2;
}

// A 64x64 RGB upload from a buffer of 63 rows: Mesa reads past its end.
int UploadFromShortBuffer() {
  OffscreenGl gl(16, 16);
  if (!gl.ok()) {
    return 2;
  }
  std::vector<unsigned char> pixels(64 * 63 * 3, 128);
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 64, 64, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  glFinish();
  glDeleteTextures(1, &name);
  return 0;
}

// The sprite load as the program does it, on a real Mesa context.
int LoadCleanly(const char* sprite) {
  OffscreenGl gl(16, 16);
  if (!gl.ok()) {
    return 2;
  }
  Texture texture;
  const bool loaded = texture.LoadJpeg(sprite, false);
  glFinish();
  return loaded ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: memcheck_canary MODE SPRITE.jpg\n");
    return 2;
  }
  const std::string mode = argv[1];
  if (mode == "clean") {
    return LoadCleanly(argv[2]);
  }
  if (mode == "read-past-end") {
    return ReadPastEnd();
  }
  if (mode == "uninitialised") {
    return BranchOnUninitialised();
  }
  if (mode == "leak") {
    return Leak();
  }
  if (mode == "decode-short-buffer") {
    return DecodeIntoShortBuffer(argv[2]);
  }
  if (mode == "upload-short-buffer") {
    return UploadFromShortBuffer();
  }
  std::fprintf(stderr, "memcheck_canary: no mode %s\n", argv[1]);
  return 2;
}
